#include "platform/io/error_tail.h"

#include "platform/io/thread_without_signals.h"
#include "platform/io/write_all.h"
#include "platform/text/text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace portivo {

namespace {

// A reason holds no more of a line than this.
constexpr std::size_t kLongestKept = 300;

std::string Trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

void ErrorTail::Take(const std::string& raw) {
    std::string line = Trimmed(raw);
    if (line.empty()) return;
    // An indented line goes on with the one before it, as unzip wraps its own.
    if ((raw[0] == ' ' || raw[0] == '\t') && !last_.empty()) {
        if (last_.size() < kLongestKept) last_ += " " + line;
        return;
    }
    last_ = std::move(line);
}

int ErrorTail::Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    read_ = ends[0];
    write_ = ends[1];
    relay_ = StartWithoutSignals<std::thread>([this] { Relay(); });
    return 0;
}

ErrorTail::~ErrorTail() {
    if (relay_.joinable()) (void)Finish();
}

void ErrorTail::Relay() {
    char buf[4096];
    for (;;) {
        pollfd p {read_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        // Once told to stop, what is left in the pipe is all there will be:
        // the command and whatever it left running have ended.
        if (ready == 0) {
            if (std::atomic_ref<bool>(stop_).load()) break;
            continue;
        }
        const ssize_t n = ::read(read_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // What cannot be passed on is still kept for the reason.
        (void)WriteAll(out_, buf, static_cast<std::size_t>(n));
        partial_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
            Take(partial_.substr(0, end));
        if (partial_.size() > 64 * 1024) partial_.erase(0, partial_.size() - kLongestKept);
    }
}

std::string ErrorTail::Finish() {
    if (!relay_.joinable()) return "";
    if (write_ >= 0) ::close(write_);
    write_ = -1;
    std::atomic_ref<bool>(stop_).store(true);
    relay_.join();
    ::close(read_);
    read_ = -1;
    Take(partial_);
    partial_.clear();
    std::string shown = ShowControls(last_);
    if (shown.size() > kLongestKept) shown = shown.substr(0, kLongestKept) + "...";
    return shown;
}

}  // namespace portivo
