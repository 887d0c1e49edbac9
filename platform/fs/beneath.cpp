#include "platform/fs/beneath.h"

#include "platform/fs/descriptor.h"

#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace portivo {

namespace {

// The tests take openat2 away to try the way older kernels go.
bool Openat2ForTests() {
    const char* off = std::getenv("PORTIVO_TEST_WITHOUT");
    return !off || (std::string(",") + off + ",").find(",openat2,") == std::string::npos;
}

bool SplitPath(const std::string& relative, std::string& parent, std::string& name) {
    if (relative.empty() || relative.front() == '/' || relative.back() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const std::size_t last = relative.rfind('/');
    parent = last == std::string::npos ? "" : relative.substr(0, last);
    name = last == std::string::npos ? relative : relative.substr(last + 1);
    return true;
}

// One directory at a time, none of them a link.
int OpenByParts(int dirFd, const std::string& path, int& out) {
    int at = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (at < 0) return errno;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(at);
        if (next < 0) return err == ELOOP || err == ENOTDIR ? kLinkOnThePath : err;
        at = next;
        start = slash == std::string::npos ? path.size() : slash + 1;
    }
    out = at;
    return 0;
}

}  // namespace

int OpenParentBeneath(const std::string& dir, const std::string& relative, int& parentFd, std::string& name) {
    parentFd = -1;
    std::string parent;
    if (!SplitPath(relative, parent, name)) return EINVAL;
    Fd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return Err("open " + dir);
    if (parent.empty()) {
        parentFd = top.fd;
        top.fd = -1;
        return 0;
    }
    if (Openat2ForTests()) {
        open_how how {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, top.fd, parent.c_str(), &how, sizeof how);
        if (fd >= 0) {
            parentFd = static_cast<int>(fd);
            return 0;
        }
        if (errno != ENOSYS) return errno == ELOOP || errno == ENOTDIR || errno == EXDEV ? kLinkOnThePath : Err("open " + dir + "/" + parent);
    }
    return OpenByParts(top.fd, parent, parentFd);
}

int OpenBeneath(const std::string& dir, const std::string& relative, int flags, int& fd) {
    fd = -1;
    int parentFd = -1;
    std::string name;
    if (int err = OpenParentBeneath(dir, relative, parentFd, name)) return err;
    Fd parent(parentFd);
    fd = ::openat(parent.fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? Err("open " + dir + "/" + relative) : 0;
}

int IdentifyBeneath(const std::string& dir, const std::string& relative, FileIdentity& identity) {
    identity = FileIdentity {};
    int parentFd = -1;
    std::string name;
    if (int err = OpenParentBeneath(dir, relative, parentFd, name)) return err == ENOENT ? 0 : err;
    Fd parent(parentFd);
    struct stat st {};
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : Err("inspect " + dir + "/" + relative);
    identity = IdentityOf(st);
    return 0;
}

int RemoveBeneath(const std::string& dir, const std::string& relative, const FileIdentity& expected) {
    int parentFd = -1;
    std::string name;
    if (int err = OpenParentBeneath(dir, relative, parentFd, name)) return err;
    Fd parent(parentFd);
    struct stat st {};
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Err("inspect " + dir + "/" + relative);
    if (!(IdentityOf(st) == expected)) return ESTALE;
    return ::unlinkat(parent.fd, name.c_str(), 0) == 0 ? 0 : Err("delete " + dir + "/" + relative);
}

}  // namespace portivo
