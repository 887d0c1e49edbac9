#include "platform/whole_file.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

namespace {

// A file being made beside its target: closed and removed on every way out
// unless it took the target's place.
class TempFile {
public:
    explicit TempFile(std::string name) : name_(std::move(name)) {
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0) name_.clear();
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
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
};

}  // namespace

int ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    char buf[8192];
    while (err == 0) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    CheckDeviceError(err, "read " + path);
    return err;
}

int ReplaceFile(const std::string& path, const std::function<int(int fd)>& write, const ReplaceOptions& options) {
    std::string target = path;
    char resolved[PATH_MAX];
    if (options.throughLink && ::realpath(path.c_str(), resolved)) target = resolved;
    struct stat old {};
    const bool keep = options.keepAttributes && ::stat(target.c_str(), &old) == 0;

    TempFile temp(DirectoryPart(target) + ".portivo-XXXXXX");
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

int WriteNewFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    int err = WriteAll(fd, text) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(path.c_str());
    CheckDeviceError(err, "write " + path);
    return err;
}

int MakeDirectoryIfAbsent(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    CheckDeviceError(err, "make " + path);
    return err;
}

}  // namespace portivo
