#include "platform/fs/extracted_tree.h"

#include "platform/fs/walk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace portivo {

int OpenTreeToOwner(const std::string& root, std::string& failedPath) {
    failedPath.clear();
    std::string last;
    const int err = WalkEntries(root, [&](const WalkEntry& e) {
        unsigned wanted = 0;
        if (S_ISDIR(e.mode)) wanted = S_IRUSR | S_IXUSR;
        else if (S_ISREG(e.mode)) wanted = S_IRUSR;
        if (S_ISDIR(e.mode)) last = e.path;
        if ((e.mode & wanted) == wanted) return 0;
        // Root with its capabilities reads them as they are, and they stay.
        const int access = S_ISDIR(e.mode) ? R_OK | X_OK : R_OK;
        if (::faccessat(e.dirFd, e.name.c_str(), access, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return 0;
        if (::fchmodat(e.dirFd, e.name.c_str(), (e.mode & 07777) | wanted, AT_SYMLINK_NOFOLLOW) == 0) return 0;
        const int why = errno;
        failedPath = e.path;
        return why;
    });
    if (err != 0 && failedPath.empty()) failedPath = last;
    return err;
}

int ShapeTree(const std::string& root, std::unordered_map<std::string, TreeShape>& tree, std::string& failedPath) {
    tree.clear();
    failedPath.clear();
    std::string last;
    int err = WalkEntries(root, [&](const WalkEntry& e) {
        TreeShape f;
        f.kind = S_ISREG(e.mode)   ? FileKind::Regular
                 : S_ISDIR(e.mode) ? FileKind::Directory
                 : S_ISLNK(e.mode) ? FileKind::Link
                                   : FileKind::Other;
        if (S_ISDIR(e.mode)) last = e.path;
        if (S_ISREG(e.mode)) {
            struct stat st {};
            if (::fstatat(e.dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                failedPath = e.path;
                return errno;
            }
            f.size = static_cast<std::uint64_t>(st.st_size);
        } else if (S_ISLNK(e.mode)) {
            f.target.resize(4096);
            const ssize_t n = ::readlinkat(e.dirFd, e.name.c_str(), f.target.data(), f.target.size());
            if (n < 0) {
                failedPath = e.path;
                return errno;
            }
            f.target.resize(static_cast<std::size_t>(n));
        }
        tree.emplace(e.path, std::move(f));
        return 0;
    });
    if (err != 0 && failedPath.empty()) failedPath = last;
    return err;
}

bool NoSpaceLeft(const std::string& dir) {
    struct statvfs vfs {};
    if (::statvfs(dir.c_str(), &vfs) != 0) return false;
    const std::uint64_t blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    return blocks * vfs.f_frsize < 64 * 1024;
}

int MakeSymbolicLink(const std::string& target, const std::string& path) {
    return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::string FileHead(const std::string& path, std::size_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    std::string head(n, '\0');
    const ssize_t got = ::pread(fd, head.data(), n, 0);
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

}  // namespace portivo
