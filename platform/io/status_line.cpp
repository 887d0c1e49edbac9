#include "platform/io/status_line.h"

#include "platform/io/thread_without_signals.h"
#include "platform/io/write_all.h"
#include "platform/io/columns.h"
#include "platform/text/text.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore>
#include <sys/ioctl.h>
#include <unistd.h>

namespace portivo {

namespace {

std::size_t TerminalWidth(int fd) {
    winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// The line's lock while one is drawn. A fork waits for it, so that the
// line's thread is never inside the allocator when the process is copied:
// a child would find the allocator's locks held for ever.
std::mutex* g_drawing = nullptr;

void HoldDrawing() {
    if (g_drawing) g_drawing->lock();
}

void LetDrawingGo() {
    if (g_drawing) g_drawing->unlock();
}

}  // namespace

StatusLine::StatusLine(int fd, TextFor text) : fd_(fd), text_(std::move(text)) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(HoldDrawing, LetDrawingGo, LetDrawingGo); });
    g_drawing = &mutex_;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        errorRead_ = ends[0];
        errorWrite_ = ends[1];
        ::fcntl(errorRead_, F_SETFL, O_NONBLOCK);
    }
    // Signals stay with the main thread, whose waits they must interrupt.
    // A thread allocates as it starts, outside the lock that forks wait
    // for: no fork until it is in its loop.
    std::binary_semaphore started {0};
    thread_ = StartWithoutSignals<std::thread>([this, &started] {
        started.release();
        Loop();
    });
    started.acquire();
}

StatusLine::~StatusLine() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        PassOnLocked();
        EraseLocked();
    }
    thread_.join();
    if (g_drawing == &mutex_) g_drawing = nullptr;
    if (errorRead_ >= 0) ::close(errorRead_);
    if (errorWrite_ >= 0) ::close(errorWrite_);
}

void StatusLine::Erase() {
    std::lock_guard<std::mutex> lock(mutex_);
    PassOnLocked();
    EraseLocked();
}

void StatusLine::Above(const std::function<void()>& write) {
    std::lock_guard<std::mutex> lock(mutex_);
    PassOnLocked();
    EraseLocked();
    write();
}

void StatusLine::Loop() {
    for (;;) {
        pollfd p {errorRead_, POLLIN, 0};
        ::poll(&p, errorRead_ >= 0 ? 1 : 0, 100);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        PassOnLocked();
        // A question an outside program asks stays readable until answered.
        if (atLineStart_ && Clock::now() - drawn_ >= std::chrono::milliseconds(100)) DrawLocked();
    }
}

void StatusLine::PassOnLocked() {
    if (errorRead_ < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(errorRead_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        EraseLocked();
        (void)WriteAll(fd_, buf, static_cast<std::size_t>(n));
        atLineStart_ = buf[n - 1] == '\n';
    }
}

void StatusLine::DrawLocked() {
    // The last column stays free: a line that fills it makes some terminals
    // wrap, and the carriage return would then miss its start.
    const std::size_t width = TerminalWidth(fd_);
    const std::string text = FirstColumns(text_(width > 1 ? width - 1 : 1), width > 1 ? width - 1 : 1);
    if (text == shown_) return;
    const std::size_t wide = TextColumns(shown_), now = TextColumns(text);
    std::string bytes = "\r" + text;
    if (wide > now) bytes += std::string(wide - now, ' ') + "\r" + text;
    (void)WriteAll(fd_, bytes);
    shown_ = text;
    drawn_ = Clock::now();
}

void StatusLine::EraseLocked() {
    if (shown_.empty()) return;
    (void)WriteAll(fd_, "\r" + std::string(TextColumns(shown_), ' ') + "\r");
    shown_.clear();
}

}  // namespace portivo
