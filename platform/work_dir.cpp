#include "platform/work_dir.h"

#include "platform/descriptor.h"
#include "platform/failure.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace portivo {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an open directory; the descriptor stays the caller's.
int ReadNames(int dirFd, std::vector<std::string>& names, const std::string& what) {
    DIR* d = OpenDirStream(dirFd);
    if (!d) return Err(what);
    ::rewinddir(d);
    names.clear();
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) err = Err(what);
            break;
        }
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    return err;
}

std::string Below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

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

// Directories open at once below the root: deeper trees reopen a parent
// by ".." on the way back up instead of holding one descriptor a level.
constexpr std::size_t kHeldLevels = 16;

struct Level {
    std::string name;  // in its parent
    std::string path;  // below the root
    std::vector<std::string> names;
    std::size_t next = 0;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

int OpenLevel(int fd, Level& level, const std::string& what) {
    level.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Err("inspect " + what);
    level.device = st.st_dev;
    level.inode = st.st_ino;
    return ReadNames(fd, level.names, "read " + what);
}

}  // namespace

int WalkEntries(const std::string& root, const WalkVisit& visit, const WalkVisit& leave) {
    std::vector<Level> stack(1);
    const int rootFd = ::open(root.c_str(), kDirFlags);
    if (rootFd < 0) return Err("open " + root);
    int err = OpenLevel(rootFd, stack[0], root);
    std::size_t held = 0;  // descriptors of the levels below the root, the deepest ones
    while (err == 0) {
        Level& cur = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;
        if (cur.next < cur.names.size()) {
            const std::string name = cur.names[cur.next++];
            struct stat st {};
            if (::fstatat(cur.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                err = Err("inspect " + name);
                break;
            }
            const std::string path = Below(cur.path, name);
            WalkEntry entry {rootFd, cur.fd, name, path, st.st_mode, st.st_rdev, depth};
            int r = visit ? visit(entry) : 0;
            if (r == kWalkSkip) continue;
            if (r != 0) {
                err = r;
                break;
            }
            if (!S_ISDIR(st.st_mode)) continue;
            const int fd = ::openat(cur.fd, name.c_str(), kDirFlags);
            if (fd < 0) {
                err = Err("open " + path);
                break;
            }
            Level next;
            next.name = name;
            next.path = path;
            next.mode = st.st_mode;
            stack.push_back(std::move(next));
            ++held;
            err = OpenLevel(fd, stack.back(), path);
            if (held > kHeldLevels) {
                Level& shallow = stack[stack.size() - held];
                ::close(shallow.fd);
                shallow.fd = -1;
                --held;
            }
            continue;
        }
        if (stack.size() == 1) break;
        Level& parent = stack[stack.size() - 2];
        if (parent.fd < 0) {
            const int fd = ::openat(cur.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                err = Err("open " + parent.path);
                if (fd >= 0) ::close(fd);
                break;
            }
            parent.fd = fd;
            ++held;
            // Moved while it was walked: its parent is another directory now.
            if (st.st_dev != parent.device || st.st_ino != parent.inode) {
                err = ESTALE;
                break;
            }
        }
        if (leave) err = leave(WalkEntry {rootFd, parent.fd, cur.name, cur.path, cur.mode, 0, depth - 1});
        ::close(cur.fd);
        --held;
        stack.pop_back();
    }
    for (Level& level : stack)
        if (level.fd >= 0) ::close(level.fd);
    return err;
}

int IdentifyFile(const std::string& path, FileIdentity& identity) {
    identity = FileIdentity {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        return Err("inspect " + path);
    }
    identity.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                    : S_ISDIR(st.st_mode) ? FileKind::Directory
                    : S_ISLNK(st.st_mode) ? FileKind::Link
                                          : FileKind::Other;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.mode = st.st_mode & 07777;
    return 0;
}

int CheckDirectory(const std::string& path, bool writable) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Err("inspect " + path);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, path.c_str(), writable ? W_OK | X_OK : X_OK, AT_EACCESS) != 0) return Err("inspect " + path);
    return 0;
}

int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
    Fd d(::open(dir.c_str(), kDirFlags));
    if (d.fd < 0) return Err("open " + dir);
    return ReadNames(d.fd, names, "read " + dir);
}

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

int MakeDirectoryPrivate(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return 0;
    if (errno != EEXIST) return Err("make " + dir);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Err("inspect " + dir);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if ((st.st_mode & 07777) == 0700) return 0;
    return ::fchmodat(AT_FDCWD, dir.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Err("change the mode of " + dir);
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
