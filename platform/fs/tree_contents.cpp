#include "platform/fs/tree_contents.h"

#include "platform/fs/descriptor.h"
#include "platform/fs/walk.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace portivo {

namespace {

// Whether target, read from a link that stands depth levels below the root,
// climbs out by its own ".." components.
bool ClimbsOut(int depth, const std::string& target) {
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        std::string part = target.substr(start, slash - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return false;
}

// Whether the kernel, following every link on the way, leaves root while
// resolving rel: sets outside, or returns the errno value that keeps it
// from telling (a path too long for it).
int ResolvesOutside(int rootFd, const std::string& rel, bool& outside) {
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    outside = true;
    // EAGAIN: a rename anywhere on the system raced a ".." step, and the
    // kernel asks for another try. Only when it keeps saying so is the link
    // taken as leading outside.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        long fd = ::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            outside = false;
            return 0;
        }
        if (errno == ENAMETOOLONG) return errno;
        if (errno != EAGAIN) {
            outside = errno == EXDEV;
            return 0;
        }
    }
    return 0;
}

int OwnerGetsAll(int dirFd, const char* name, mode_t mode) {
    if ((mode & S_IRWXU) == S_IRWXU) return 0;
    if (::fchmodat(dirFd, name, (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

}  // namespace

int FindLinkLeadingOutside(const std::string& root, std::string& link, std::string& target) {
    link.clear();
    target.clear();
    int err = WalkEntries(root, [&](const WalkEntry& e) {
        if (!S_ISLNK(e.mode)) return 0;
        std::string to(4096, '\0');
        for (;;) {
            ssize_t n = ::readlinkat(e.dirFd, e.name.c_str(), to.data(), to.size());
            if (n < 0) return Err("read link " + e.path);
            if (static_cast<std::size_t>(n) < to.size()) {
                to.resize(static_cast<std::size_t>(n));
                break;
            }
            to.resize(to.size() * 2);
        }
        bool outside = to.empty() || to[0] == '/' || ClimbsOut(e.depth, to);
        if (!outside)
            if (int failed = ResolvesOutside(e.rootFd, e.path, outside)) return failed;
        if (!outside) return 0;
        link = e.path;
        target = to;
        return kWalkStop;
    });
    return err == kWalkStop ? 0 : err;
}

int MakeDirectoryUsable(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Err("inspect " + dir);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return OwnerGetsAll(AT_FDCWD, dir.c_str(), st.st_mode);
}

int EmptyDirectory(const std::string& dir, std::string& failedPath) {
    failedPath.clear();
    (void)MakeDirectoryUsable(dir);  // where it fails, the walk names why
    const std::string prefix = dir + "/";
    int err = WalkEntries(
        dir,
        [&](const WalkEntry& e) {
            if (S_ISDIR(e.mode)) {
                OwnerGetsAll(e.dirFd, e.name.c_str(), e.mode);
                return 0;
            }
            if (::unlinkat(e.dirFd, e.name.c_str(), 0) == 0 || errno == ENOENT) return 0;
            failedPath = prefix + e.path;
            return Err("delete " + failedPath);
        },
        [&](const WalkEntry& e) {
            if (::unlinkat(e.dirFd, e.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
            failedPath = prefix + e.path;
            return Err("delete " + failedPath);
        });
    if (err != 0 && failedPath.empty()) failedPath = dir;
    return err;
}

std::string SpecialKind(unsigned mode, std::uint64_t device) {
    const std::string numbers = " (" + std::to_string(major(device)) + ", " + std::to_string(minor(device)) + ")";
    if (S_ISBLK(mode)) return "a block device" + numbers;
    if (S_ISCHR(mode)) return "a character device" + numbers;
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "";
}

int FindSpecialFile(const std::string& root, std::string& path, std::string& kind) {
    path.clear();
    kind.clear();
    int err = WalkEntries(root, [&](const WalkEntry& e) {
        kind = SpecialKind(e.mode, e.device);
        if (kind.empty()) return 0;
        path = e.path;
        return kWalkStop;
    });
    return err == kWalkStop ? 0 : err;
}

}  // namespace portivo
