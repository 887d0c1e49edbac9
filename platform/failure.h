#pragma once
// How failures travel, one rule per layer:
//  - platform/ and archive/: a call returns an errno value, 0 for success,
//    and is [[nodiscard]]; a caller that may ignore one says why beside the
//    call. Two families keep their own forms: FileServices, the design's
//    directory and file services, reports in its status argument what its
//    header says of each operation (only 0 against the rest counts); a
//    Listing carries its own status and reason; WriteAll, whose callers on
//    the terminal's path have nobody to tell, answers false with errno set;
//    JobPool::Run hands back the failure report's text that a job raised,
//    for the caller to throw once the pool has cleaned up. Device failures (EIO, EROFS,
//    ...) are no status: they throw DeviceFailure.
//  - convert/: turns each status into a refusal of the archive with a reason
//    (a Refusal on the way, the ArchiveOutcome at the end), or into a
//    Failure where the run as a whole cannot go on.
//  - exceptions: Failure only, for the failure report and the end of the
//    session; the application catches them at its top.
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
