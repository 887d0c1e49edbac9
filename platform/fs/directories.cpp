#include "platform/fs/directories.h"

#include "platform/fs/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

int MakeDirectoryIfAbsent(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    CheckDeviceError(err, "make " + path);
    return err;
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

int MakeDirectoryTree(const std::string& base, const std::string& relative, std::string& failed) {
    failed = base;
    Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return Err("open " + base);
    std::string made = base;
    std::size_t from = 0;
    while (from < relative.size()) {
        std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        const std::string name = relative.substr(from, slash - from);
        from = slash + 1;
        if (name.empty()) continue;
        made += "/" + name;
        failed = made;
        // Another job may make it first.
        if (::mkdirat(dir.fd, name.c_str(), 0777) != 0 && errno != EEXIST) return Err("make " + made);
        int next = ::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            int err = Err("open " + made);
            return err == ELOOP ? ENOTDIR : err;
        }
        ::close(dir.fd);
        dir.fd = next;
    }
    failed.clear();
    return 0;
}

int EnterDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace portivo
