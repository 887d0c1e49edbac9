#include "platform/fs/replace_file.h"

#include "platform/fs/failure.h"
#include "platform/fs/path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace portivo {

namespace {

constexpr char kTempPrefix[] = ".portivo-";
constexpr std::size_t kTempNameSize = sizeof kTempPrefix - 1 + 6;
constexpr char kTempMark[] = "user.portivo";
constexpr char kTempMarkValue[] = "temporary";

bool BearsTheMark(int fd) {
    char value[sizeof kTempMarkValue] = {};
    const ssize_t n = ::fgetxattr(fd, kTempMark, value, sizeof value);
    return n == static_cast<ssize_t>(sizeof kTempMarkValue - 1) &&
           std::string(value, static_cast<std::size_t>(n)) == kTempMarkValue;
}

// A file being made beside its target: closed and removed on every way out
// unless it took the target's place. Its maker holds an flock on it for as
// long as it lives, so that a file whose maker died can be told from one
// still being written.
class TempFile {
public:
    explicit TempFile(const std::string& dir) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = dir + kTempPrefix + "XXXXXX";
            fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
            if (fd_ < 0) break;
            struct stat st {};
            // Its mark: only a file that bears it is ever taken for a dead
            // maker's. Where the file system keeps no such attribute, a dead
            // maker's file stays, as every file not known to be ours.
            (void)::fsetxattr(fd_, kTempMark, kTempMarkValue, sizeof kTempMarkValue - 1, 0);
            // Gone before it was held: taken for a dead run's by another.
            if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0) {
                // Held on through the rename, after Close has reported.
                hold_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
                if (hold_ >= 0) return;
            }
            ::close(fd_);
            fd_ = -1;
            errno = EAGAIN;
        }
        name_.clear();
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
        if (hold_ >= 0) ::close(hold_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    int Close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }
    int RenameOnto(const std::string& target) {
        if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
        name_.clear();
        return 0;
    }

private:
    std::string name_;
    int fd_ = -1;
    int hold_ = -1;
};

}  // namespace

mode_t CurrentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

int ReplaceFile(const std::string& path, const std::function<int(int fd)>& write, const ReplaceOptions& options) {
    std::string target = path;
    char resolved[PATH_MAX];
    if (options.throughLink && ::realpath(path.c_str(), resolved)) target = resolved;
    struct stat old {};
    const bool keep = options.keepAttributes && ::stat(target.c_str(), &old) == 0;

    TempFile temp(path::DirectoryPart(target));
    int err = temp.fd() < 0 ? errno : write(temp.fd());
    // Only root can give a file away; anyone else makes it their own. The
    // mode comes after, since a change of owner clears the set-id bits.
    if (err == 0 && keep) (void)!::fchown(temp.fd(), old.st_uid, old.st_gid);
    const mode_t mode = keep                ? (old.st_mode & 07777)
                        : options.mode >= 0 ? static_cast<mode_t>(options.mode)
                                            : (0666 & ~CurrentUmask());
    if (err == 0 && ::fchmod(temp.fd(), mode) != 0) err = errno;
    if (err == 0 && options.times && ::futimens(temp.fd(), options.times) != 0) err = errno;
    if (err == 0 && options.durable && ::fsync(temp.fd()) != 0) err = errno;
    if (err == 0) err = temp.Close();
    if (err == 0) err = temp.RenameOnto(target);
    CheckDeviceError(err, "replace " + target);
    return err;
}

int RemoveDeadTemporaries(const std::string& dir, std::vector<std::string>& removed) {
    removed.clear();
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        const int err = errno;
        CheckDeviceError(err, "open " + dir);
        return err;
    }
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        const int err = errno;
        ::close(dirFd);
        return err;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() == kTempNameSize && name.starts_with(kTempPrefix)) names.push_back(name);
    }
    int first = 0;
    for (const std::string& name : names) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // gone, or a link: no temporary of ours
        struct stat held {}, named {};
        // Held: its maker lives. Unmarked: no maker of ours. The name must
        // still be the file held.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && BearsTheMark(fd) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            if (::unlinkat(dirFd, name.c_str(), 0) == 0)
                removed.push_back(name);
            else if (first == 0)
                first = errno;
        }
        ::close(fd);
    }
    ::closedir(d);
    CheckDeviceError(first, "delete in " + dir);
    return first;
}

}  // namespace portivo
