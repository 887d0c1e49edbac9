#pragma once
// The file layer, platform/fs/, and how its failures travel:
//  - a call returns 0 or an errno value and is [[nodiscard]]; a caller that
//    may ignore one says why beside the call. FileServices, the design's
//    facade, reports the same in its status argument, as its header says of
//    each operation; a walk's visit answers in the walk's own values
//    (walk.h). A call that asks nothing of the system (path.h, MaskMatches)
//    cannot fail.
//  - a device that fails (EIO, EROFS, ...) is no status: the call throws
//    DeviceFailure, which no caller may take for an ordinary refusal.
//
// The exceptions of the program. Failure ends the session with the failure
// report (the application catches it at its top); DeviceFailure is the file
// layer's for a device that failed, which no caller may take for an
// ordinary status.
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

}  // namespace portivo
