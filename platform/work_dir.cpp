#include "platform/work_dir.h"

#include "platform/failure.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace portivo {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Returns errno after noting a device failure, which no caller may ignore.
int Err(const std::string& what) {
    int err = errno;
    CheckDeviceError(err, what);
    return err;
}

// The names in an open directory; the descriptor stays the caller's.
int ReadNames(int dirFd, std::vector<std::string>& names, const std::string& what) {
    int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return Err(what);
    DIR* d = ::fdopendir(dup);
    if (!d) {
        int err = Err(what);
        ::close(dup);
        return err;
    }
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
// resolving rel. Without openat2 the component check has to do.
bool ResolvesOutside(int rootFd, const std::string& rel) {
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename anywhere on the system raced a ".." step, and the
    // kernel asks for another try. Only when it keeps saying so is the link
    // taken as leading outside.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        long fd = ::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            return false;
        }
        if (errno != EAGAIN) return errno == EXDEV;
    }
    return true;
}

int FindIn(int rootFd, int dirFd, const std::string& rel, int depth, std::string& link, std::string& target) {
    std::vector<std::string> names;
    if (int err = ReadNames(dirFd, names, "read " + rel)) return err;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Err("inspect " + name);
        const std::string path = Below(rel, name);
        if (S_ISLNK(st.st_mode)) {
            std::string to(static_cast<std::size_t>(st.st_size) + 256, '\0');
            ssize_t n = ::readlinkat(dirFd, name.c_str(), to.data(), to.size());
            if (n < 0) return Err("read link " + path);
            to.resize(static_cast<std::size_t>(n));
            if (to.empty() || to[0] == '/' || ClimbsOut(depth, to) || ResolvesOutside(rootFd, path)) {
                link = path;
                target = to;
                return 0;
            }
        } else if (S_ISDIR(st.st_mode)) {
            Fd sub(::openat(dirFd, name.c_str(), kDirFlags));
            if (sub.fd < 0) return Err("open " + path);
            if (int err = FindIn(rootFd, sub.fd, path, depth + 1, link, target)) return err;
            if (!link.empty()) return 0;
        }
    }
    return 0;
}

int OwnerGetsAll(int dirFd, const char* name, mode_t mode) {
    if ((mode & S_IRWXU) == S_IRWXU) return 0;
    if (::fchmodat(dirFd, name, (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

int RemoveContents(int dirFd, const std::string& path, std::string& failedPath);

int RemoveEntry(int dirFd, const std::string& name, const std::string& path, std::string& failedPath) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;
        failedPath = path;
        return Err("inspect " + path);
    }
    if (S_ISDIR(st.st_mode)) {
        OwnerGetsAll(dirFd, name.c_str(), st.st_mode);
        Fd sub(::openat(dirFd, name.c_str(), kDirFlags));
        if (sub.fd < 0) {
            failedPath = path;
            return Err("open " + path);
        }
        if (int err = RemoveContents(sub.fd, path, failedPath)) return err;
    }
    if (::unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        failedPath = path;
        return Err("delete " + path);
    }
    return 0;
}

int RemoveContents(int dirFd, const std::string& path, std::string& failedPath) {
    std::vector<std::string> names;
    if (int err = ReadNames(dirFd, names, "read " + path)) {
        failedPath = path;
        return err;
    }
    int first = 0;
    for (const std::string& name : names) {
        std::string failed;
        int err = RemoveEntry(dirFd, name, path + "/" + name, failed);
        if (err != 0 && first == 0) {
            first = err;
            failedPath = failed;
        }
    }
    return first;
}

}  // namespace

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
    Fd d(::open(root.c_str(), kDirFlags));
    if (d.fd < 0) return Err("open " + root);
    return FindIn(d.fd, d.fd, "", 0, link, target);
}

int MakeDirectoryUsable(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Err("inspect " + dir);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return OwnerGetsAll(AT_FDCWD, dir.c_str(), st.st_mode);
}

int EmptyDirectory(const std::string& dir, std::string& failedPath) {
    failedPath.clear();
    (void)MakeDirectoryUsable(dir);  // where it fails, the open below names why
    Fd d(::open(dir.c_str(), kDirFlags));
    if (d.fd < 0) {
        failedPath = dir;
        return Err("open " + dir);
    }
    return RemoveContents(d.fd, dir, failedPath);
}

}  // namespace portivo
