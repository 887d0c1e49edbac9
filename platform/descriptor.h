#pragma once
// The file layer's own helpers for descriptors: one closed with its owner,
// a directory stream over a descriptor that stays the caller's, and the
// errno value a failed call leaves.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/failure.h"

namespace portivo {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// errno after noting a device failure, which no caller may ignore.
inline int Err(const std::string& what) {
    int err = errno;
    CheckDeviceError(err, what);
    return err;
}

// A stream of its own over the directory dirFd, or nullptr with errno set.
inline DIR* OpenDirStream(int dirFd) {
    int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return nullptr;
    DIR* d = ::fdopendir(dup);
    if (!d) {
        int err = errno;
        ::close(dup);
        errno = err;
    }
    return d;
}

}  // namespace portivo
