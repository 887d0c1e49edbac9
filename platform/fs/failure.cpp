/*
 * Tells device errors from ordinary errno values; any other value, 0 included, passes the check
 * without a throw.
 */
#include "platform/fs/failure.h"

#include <cerrno>
#include <cstring>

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

}  // namespace portivo
