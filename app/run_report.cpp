/*
 * Words a run's closing summary and keeps a progress line on a terminal while the run goes on.
 * ProgressLine has a thread that wakes when its error pipe has data, or after 100 ms, copies that
 * data to fd_ and redraws the line. Begin and Done only update the counts the thread draws from.
 * All of this state is shared under mutex_, and the methods ending in Locked need it held by their
 * caller.
 */
#include "app/run_report.h"

#include "platform/write_all.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace portivo {

namespace {

std::string MinutesAndSeconds(double seconds) {
    // Rounds before splitting, so 59.6 seconds become "1:00" and not "0:60". From an hour on the
    // form is "1:01:01".
    long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// A name as it may stand on one terminal line: control characters become
// "?", so that none can move the cursor or end the line.
std::string Printable(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Columns that text takes, counting each UTF-8 character as one.
std::size_t Columns(const std::string& text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a character of two
    // bytes adds one.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The first width columns of text, cut at a character boundary.
std::string FirstColumns(const std::string& text, std::size_t width) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // n grows only at the first byte of a character. The cut falls before the character that
        // would exceed width, so the one before it keeps all its bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == width) return text.substr(0, i);
    }
    return text;
}

std::size_t TerminalWidth(int fd) {
    winsize ws {};
    // A descriptor that is no terminal, or a terminal that reports 0 columns, gets 80.
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

std::string HumanSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    int u = 0;
    // From 1023.95 on, one decimal would print "1024.0", so the next unit is used: 1048575 bytes
    // read "1.0 MiB". The limit on u keeps it inside the six units.
    while (value >= 1023.95 && u < 5) {
        value /= 1024;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[u]);
    return text;
}

// The percentage is the new size as a share of the old: 1000 bytes that became 250 give 25%, and
// archives that grew give more than 100%.
std::string SummaryLine(const RunTotals& t) {
    // Nothing converted is nothing changed in size.
    long percent = t.originalBytes == 0 ? 100
                                        : std::lround(100.0 * static_cast<double>(t.newBytes) /
                                                      static_cast<double>(t.originalBytes));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", t.seconds);
    return "portivo: " + std::to_string(t.converted) + " of " + std::to_string(t.total) + " archives converted in " +
           seconds + " s; " + HumanSize(t.originalBytes) + " became " + HumanSize(t.newBytes) + " (" +
           std::to_string(percent) + "%)";
}

// A negative eta means that no estimate exists yet and shows as "-:--".
std::string ProgressLine::Text(int k, int total, const std::string& name, double elapsed, double eta,
                               std::size_t width) {
    const std::string head = "[" + std::to_string(k) + "/" + std::to_string(total) + "] ";
    const std::string tail = "  " + MinutesAndSeconds(elapsed) + "  ETA " + (eta < 0 ? std::string("-:--") : MinutesAndSeconds(eta));
    // The last column stays free: a line that fills it makes some terminals
    // wrap, and the carriage return would then miss its start.
    const std::size_t room = width > 1 ? width - 1 : 1;
    std::string shown = Printable(name);
    std::size_t fixed = head.size() + tail.size();
    if (fixed + Columns(shown) > room) {
        // The 3 is for the dots. With a width of 40, room is 39; if head and tail take 23, the
        // name keeps 13 columns. When not even one column would be left for it, the name is
        // dropped whole.
        shown = fixed + 3 < room ? FirstColumns(shown, room - fixed - 3) + "..." : "";
    }
    return FirstColumns(head + shown + tail, room);
}

ProgressLine::ProgressLine(int fd, bool enabled, int total, std::uint64_t totalBytes)
    : fd_(fd), enabled_(enabled), total_(total), totalBytes_(totalBytes) {
    if (!enabled_) return;
    int ends[2];
    // Close-on-exec keeps these descriptors from leaking into programs started by the run. The
    // read end does not block, so PassOnLocked can read until the pipe is empty and return.
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        errorRead_ = ends[0];
        errorWrite_ = ends[1];
        ::fcntl(errorRead_, F_SETFL, O_NONBLOCK);
    }
    // Signals stay with the main thread, whose waits they must interrupt.
    sigset_t all, before;
    // A new thread inherits the signal mask of its creator, so everything is blocked just before
    // the start and the old mask restored just after.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread([this] { Loop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ProgressLine::~ProgressLine() {
    if (!enabled_) return;
    {
        // Once stop_ is set under the lock, the thread returns without drawing, so nothing appears
        // after this last erase. The lock must be released before the join, because Loop needs it
        // to see stop_.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        PassOnLocked();
        EraseLocked();
    }
    thread_.join();
    // Closed only after the join, as the thread polls and reads this descriptor until it ends.
    if (errorRead_ >= 0) ::close(errorRead_);
    if (errorWrite_ >= 0) ::close(errorWrite_);
}

void ProgressLine::Begin(int k, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    k_ = k;
    name_ = name;
}

void ProgressLine::Done(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    doneBytes_ += bytes;
}

// Pending error output is passed on first, so it stands before whatever the caller writes next.
// The thread keeps running and draws the line again later.
void ProgressLine::Erase() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    PassOnLocked();
    EraseLocked();
}

void ProgressLine::Loop() {
    for (;;) {
        // Without a pipe, poll watches nothing and only waits out the 100 ms. The lock is taken
        // after the wait, so Begin and Done are not held up by it.
        pollfd p {errorRead_, POLLIN, 0};
        ::poll(&p, errorRead_ >= 0 ? 1 : 0, 100);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        PassOnLocked();
        // A question an archiver asks stays readable until it is answered.
        if (atLineStart_ && Clock::now() - drawn_ >= std::chrono::milliseconds(100)) DrawLocked();
    }
}

void ProgressLine::PassOnLocked() {
    if (errorRead_ < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(errorRead_, buf, sizeof buf);
        // An interrupted read is tried again; an empty pipe also gives -1, and ends the loop on
        // the next line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Clears the progress line so the passed text starts on a free row. On later rounds
        // nothing is shown and this does nothing.
        EraseLocked();
        (void)WriteAll(fd_, buf, static_cast<std::size_t>(n));
        atLineStart_ = buf[n - 1] == '\n';
    }
}

void ProgressLine::DrawLocked() {
    if (k_ == 0) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // By bytes where the finished archives had any, else by count.
    double eta = -1;
    if (doneBytes_ > 0 && totalBytes_ >= doneBytes_)
        eta = elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
    else if (done_ > 0)
        eta = elapsed * (total_ - done_) / done_;
    const std::string text = Text(k_, total_, name_, elapsed, eta, TerminalWidth(fd_));
    if (text == shown_) return;
    const std::size_t wide = Columns(shown_), now = Columns(text);
    std::string bytes = "\r" + text;
    // A shorter text would leave the end of the old one standing. Blanks cover it, and writing the
    // text again puts the cursor back at its end.
    if (wide > now) bytes += std::string(wide - now, ' ') + "\r" + text;
    (void)WriteAll(fd_, bytes);
    shown_ = text;
    drawn_ = Clock::now();
}

void ProgressLine::EraseLocked() {
    if (shown_.empty()) return;
    (void)WriteAll(fd_, "\r" + std::string(Columns(shown_), ' ') + "\r");
    // Marks the row as empty, so a second erase writes nothing and the next draw is not skipped as
    // unchanged.
    shown_.clear();
}

}  // namespace portivo
