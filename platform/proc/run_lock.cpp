#include "platform/proc/run_lock.h"

#include "platform/fs/failure.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace portivo {

namespace {

std::string ReadRecord(int fd) {
    std::string text;
    char buffer[512];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() > 4096) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// What a run killed outright leaves holding its lock (the jobs and boxes
// it had, each ending on their own as they find it gone) ends within moments:
// a lock whose record names a run that is no more is waited for, this long.
constexpr auto kLeftoversGrace = std::chrono::seconds(5);

bool HeldOnlyByLeftovers(const std::string& record) {
    const std::optional<LockRecord> r = ParseRecord(record);
    return r && r->pid > 0 && ::kill(static_cast<pid_t>(r->pid), 0) != 0 && errno == ESRCH;
}

void PauseBeforeTryingAgain() {
    const timespec tick {0, 20 * 1000 * 1000};
    ::nanosleep(&tick, nullptr);
}

}  // namespace

RunLock::~RunLock() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

int RunLock::HoldDirectory(const std::string& dir, const std::string& lastRecord) {
    if (dirFd_ >= 0) return 0;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        CheckDeviceError(err, "open " + dir);
        return err;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLeftoversGrace;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK && HeldOnlyByLeftovers(lastRecord) && std::chrono::steady_clock::now() < giveUp) {
            PauseBeforeTryingAgain();
            continue;
        }
        ::close(fd);
        return err == EWOULDBLOCK ? EWOULDBLOCK : err;
    }
    dirFd_ = fd;
    return 0;
}

int RunLock::Take(const std::string& path, std::string& record) {
    record.clear();
    // A holder that ends removes the file while it holds it: a lock taken
    // on a name that is gone by then is no lock, and the next try makes it
    // anew.
    const auto giveUp = std::chrono::steady_clock::now() + kLeftoversGrace;
    for (int attempt = 0; attempt < 100; ++attempt) {
        made_ = true;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            made_ = false;
            fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            const int err = errno;
            CheckDeviceError(err, "open " + path);
            return err;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return EINVAL;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            // A holder that has just made the file writes its record a
            // moment later.
            for (int look = 0; look < 50 && (record = ReadRecord(fd)).empty(); ++look) {
                const timespec tick {0, 2 * 1000 * 1000};
                ::nanosleep(&tick, nullptr);
            }
            ::close(fd);
            if (err == EWOULDBLOCK && HeldOnlyByLeftovers(record) && std::chrono::steady_clock::now() < giveUp) {
                PauseBeforeTryingAgain();
                --attempt;
                continue;
            }
            return err == EWOULDBLOCK ? EWOULDBLOCK : err;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        record = ReadRecord(fd);
        fd_ = fd;
        path_ = path;
        return 0;
    }
    return EAGAIN;
}

int RunLock::Write(const std::string& record) {
    if (::ftruncate(fd_, 0) != 0) return errno;
    if (::lseek(fd_, 0, SEEK_SET) < 0) return errno;
    return WriteAll(fd_, record) ? 0 : errno;
}

void RunLock::Release() {
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

std::string FormatRecord(const LockRecord& r) {
    return "pid " + std::to_string(r.pid) + "\njobs " + std::to_string(r.jobs) + "\nwork " +
           std::to_string(r.work.device) + " " + std::to_string(r.work.inode) + "\n";
}

std::optional<LockRecord> ParseRecord(const std::string& text) {
    std::istringstream in(text);
    LockRecord r;
    std::string pid, jobs, work;
    if (!(in >> pid >> r.pid >> jobs >> r.jobs >> work >> r.work.device >> r.work.inode)) return std::nullopt;
    if (pid != "pid" || jobs != "jobs" || work != "work" || r.jobs < 1) return std::nullopt;
    return r;
}

}  // namespace portivo
