#pragma once
// The one way out of the program besides a normal end: every failure that is
// not handled in place is thrown as a Failure and ends in the failure report.
#include <stdexcept>
#include <string>

namespace portivo {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by the file layer for errors of the device itself (EIO, EROFS, ...),
// which no caller may ignore.
class DeviceFailure : public Failure {
public:
    using Failure::Failure;
};

// True for the errno values that mean the device failed rather than the call.
bool IsDeviceError(int err);

// Throws DeviceFailure when err is a device error; what names the operation.
void CheckDeviceError(int err, const std::string& what);

// "portivo: " and text as one line on standard error, its control
// characters shown rather than obeyed, whatever standard error is: a name
// with a line feed must not forge a line of its own in a script's log.
void WriteErrorLine(const std::string& text);

}  // namespace portivo
