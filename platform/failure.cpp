#include "platform/failure.h"

#include "platform/visible_text.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace portivo {

bool IsDeviceError(int err) {
    return err == EIO || err == EROFS || err == ENXIO
#ifdef ENOMEDIUM
           || err == ENOMEDIUM
#endif
        ;
}

void CheckDeviceError(int err, const std::string& what) {
    if (IsDeviceError(err)) throw DeviceFailure(what + ": " + std::strerror(err));
}

void WriteErrorLine(const std::string& text) {
    const std::string line = "portivo: " + text;
    WriteAll(STDERR_FILENO, ShowControls(line) + "\n");
}

}  // namespace portivo
