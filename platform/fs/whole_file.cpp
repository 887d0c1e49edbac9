#include "platform/fs/whole_file.h"

#include "platform/fs/failure.h"
#include "platform/fs/replace_file.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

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

LineFile::~LineFile() {
    if (fd_ >= 0) ::close(fd_);
}

int LineFile::Open(const std::string& path) {
    path_ = path;
    temporary_ = path + ".XXXXXX.part";
    fd_ = ::mkostemps(temporary_.data(), 5, O_CLOEXEC | O_APPEND);
    if (fd_ >= 0) return 0;
    const int err = errno;
    temporary_.clear();
    CheckDeviceError(err, "make " + path);
    return err;
}

void LineFile::Add(const std::string& line) {
    if (fd_ < 0 || error_ != 0) return;
    if (!WriteAll(fd_, line + "\n")) error_ = errno;
}

int LineFile::Finish() {
    if (fd_ < 0) return EBADF;
    if (error_ == 0 && ::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
    CheckDeviceError(error_, "write " + path_);
    return error_;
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

}  // namespace portivo
