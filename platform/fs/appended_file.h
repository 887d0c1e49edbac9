#pragma once
// A file that grows by lines written at its end and is read back from any
// place, through a descriptor its caller holds: its size, a stretch of it,
// and a write that first cuts it back to where the write goes. Statuses are
// 0 or an errno value.
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/write_all.h"

namespace portivo {

inline int SizeOfOpenFile(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

// Bytes [at, at + length) of fd in text, fewer where the file ends first.
inline int ReadStretch(int fd, std::uint64_t at, std::uint64_t length, std::string& text) {
    text.resize(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, text.data() + got, length - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return 0;
}

// The file cut back to at.
inline int CutOpenFile(int fd, std::uint64_t at) {
    return ::ftruncate(fd, static_cast<off_t>(at)) == 0 ? 0 : errno;
}

// bytes written at at, the file cut back to at first where it is longer.
inline int WriteAtEnd(int fd, std::uint64_t at, std::string_view bytes) {
    std::uint64_t size = 0;
    if (int err = SizeOfOpenFile(fd, size)) return err;
    if (size > at)
        if (int err = CutOpenFile(fd, at)) return err;
    if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return errno;
    return WriteAll(fd, bytes) ? 0 : errno;
}

}  // namespace portivo
