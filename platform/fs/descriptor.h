#pragma once
// The file layer's own helpers for descriptors: one closed with its owner,
// the one loop that reads a directory by its descriptor, and the errno value
// a failed call leaves. Not for the layers above.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fs/failure.h"

namespace portivo {

// A directory opened without following a link.
inline constexpr int kDirectoryNoFollow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

// Every entry of the directory dirFd from its start, "." and ".." too, on a
// stream of its own (dirFd stays the caller's); each returns false to stop.
// 0, or the errno value with which the directory could not be read (what
// names it for a device failure).
[[nodiscard]] int ReadEntries(int dirFd, const std::string& what, const std::function<bool(const dirent&)>& each);

// The names in dirFd without "." and "..".
[[nodiscard]] int ReadNames(int dirFd, std::vector<std::string>& names, const std::string& what);

}  // namespace portivo
