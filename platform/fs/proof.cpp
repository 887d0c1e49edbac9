/*
 * Compares two files byte for byte and flushes a file to disk together with its name. The two
 * calls are independent, so a caller that needs both makes both.
 */
#include "platform/fs/proof.h"

#include "platform/fs/descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

namespace {

// Reads up to size bytes, fewer only at the end of the file.
ssize_t ReadFull(int fd, char* buf, std::size_t size) {
    std::size_t got = 0;
    // read may return less than asked; filling the block keeps both files in step, so that unequal
    // counts mean unequal files.
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

int CompareFiles(const std::string& a, const std::string& b, bool& same) {
    // Stays false until the last block has matched, so no early return can leave an older true.
    same = false;
    Fd fa(::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fa.fd < 0) return Err("read " + a);
    Fd fb(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fb.fd < 0) return Err("read " + b);
    struct stat sa {}, sb {};
    if (::fstat(fa.fd, &sa) != 0) return Err("read " + a);
    if (::fstat(fb.fd, &sb) != 0) return Err("read " + b);
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return EINVAL;
    // A difference is an answer, not an error: status 0 with same still false.
    if (sa.st_size != sb.st_size) return 0;
    std::unique_ptr<char[]> ba(new char[kBlock]), bb(new char[kBlock]);
    for (;;) {
        ssize_t na = ReadFull(fa.fd, ba.get(), kBlock);
        if (na < 0) return Err("read " + a);
        ssize_t nb = ReadFull(fb.fd, bb.get(), kBlock);
        if (nb < 0) return Err("read " + b);
        if (na != nb || std::memcmp(ba.get(), bb.get(), static_cast<std::size_t>(na)) != 0) return 0;
        // Both files have ended together; two empty files get here in the first round and count as
        // the same.
        if (na == 0) break;
    }
    same = true;
    return 0;
}

int SyncFileAndDirectory(const std::string& path) {
    Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0) return Err("open " + path);
    if (::fsync(f.fd) != 0) return Err("flush " + path);
    const auto slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd < 0) return Err("open " + dir);
    // The name is an entry in the directory, which flushing the file alone need not bring to disk.
    if (::fsync(d.fd) != 0) return Err("flush " + dir);
    return 0;
}

}  // namespace portivo
