#include "terminal/terminal.h"

#include "platform/io/write_all.h"
#include "terminal/terminfo.h"

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace portivo {

namespace {

// What a signal handler needs to give the terminal back. This is the one
// piece of static state: a handler can reach nothing else, and it only
// reads plain data and calls write() and tcsetattr(), which are safe there.
struct RestoreData {
    volatile sig_atomic_t active = 0;   // the full-screen state is on
    volatile sig_atomic_t resized = 0;  // SIGWINCH since the last look
    volatile sig_atomic_t wanted = 0;   // the program is in the full-screen state
    volatile sig_atomic_t retake = 0;   // continued after a stop: take the terminal again
    bool owned = false;                 // a Terminal exists
    int inFd = -1;
    int outFd = -1;
    bool haveSaved = false;
    termios saved {};
    char bytes[96] {};  // pen, mouse, cursor back as found
    std::size_t length = 0;
    char farewell[16] {};  // after a signal: the cursor below the screen
    std::size_t farewellLength = 0;
    struct sigaction previous[NSIG] {};
    bool installed[NSIG] {};
    bool atExitRegistered = false;  // atexit() cannot be undone: once per process
    int wake[2] = {-1, -1};  // a byte in it wakes a wait on the terminal
    char altStack[64 * 1024] {};
};

RestoreData g_restore;

// Every signal whose default action ends the program.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                               SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Async-signal-safe.
void RestoreTerminal(bool afterSignal) {
    if (!g_restore.active) return;
    g_restore.active = 0;
    if (afterSignal) WriteAll(g_restore.outFd, g_restore.farewell, g_restore.farewellLength);
    WriteAll(g_restore.outFd, g_restore.bytes, g_restore.length);
    if (g_restore.haveSaved) ::tcsetattr(g_restore.inFd, TCSANOW, &g_restore.saved);
}

bool IsCrash(int sig) {
    for (int crash : kCrashSignals)
        if (sig == crash) return true;
    return false;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    const int savedErrno = errno;
    RestoreTerminal(true);
    // Hand the signal to whoever had it before (the default action, or a
    // sanitizer's report). A fault the kernel raised comes again when the
    // handler returns; any other signal, sent by whoever (the kernel's
    // SIGHUP when the terminal goes included), is sent once more.
    ::sigaction(sig, &g_restore.previous[sig], nullptr);
    g_restore.installed[sig] = false;
    if (!IsCrash(sig) || info == nullptr || info->si_code <= 0 || sig == SIGABRT) ::raise(sig);
    errno = savedErrno;
}

// Async-signal-safe.
void Wake() {
    if (g_restore.wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(g_restore.wake[1], &byte, 1);
    }
}

// Job control: the terminal goes back as on exit before the program stops,
// and is taken again (by the next flush) when it goes on.
void OnStop(int sig) {
    const int savedErrno = errno;
    const bool had = g_restore.active != 0;
    RestoreTerminal(true);
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(sig, &stop, &ours);
    sigset_t only {};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigset_t before {};
    ::sigprocmask(SIG_UNBLOCK, &only, &before);
    ::raise(sig);  // stops here until SIGCONT
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(sig, &ours, nullptr);
    if (had) g_restore.retake = 1;
    Wake();
    errno = savedErrno;
}

void OnContinue(int) {
    // Also after a SIGSTOP, which no handler sees: the shell may have set
    // the terminal its own way meanwhile.
    const int savedErrno = errno;
    if (g_restore.wanted) g_restore.retake = 1;
    Wake();
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    g_restore.resized = 1;
    Wake();
    errno = savedErrno;
}

void RestoreAtExit() { RestoreTerminal(false); }

void Install(int sig, void (*action)(int, siginfo_t*, void*), void (*plain)(int), int flags) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    if (action) {
        sa.sa_sigaction = action;
        sa.sa_flags |= SA_SIGINFO;
    } else {
        sa.sa_handler = plain;
    }
    if (::sigaction(sig, &sa, &g_restore.previous[sig]) == 0) g_restore.installed[sig] = true;
}

void InstallHandlers() {
    // A stack of its own, so that even a stack overflow gets the terminal
    // back; one already set up (a sanitizer's) is kept.
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours {};
        ours.ss_sp = g_restore.altStack;
        ours.ss_size = sizeof g_restore.altStack;
        ::sigaltstack(&ours, nullptr);
    }
    for (int sig : kEndSignals) Install(sig, OnFatalSignal, nullptr, 0);
    for (int sig : kCrashSignals) Install(sig, OnFatalSignal, nullptr, SA_ONSTACK);
    // No SA_RESTART: a wait on the terminal wakes up to repaint.
    Install(SIGWINCH, nullptr, OnResize, 0);
    Install(SIGTSTP, nullptr, OnStop, 0);
    Install(SIGCONT, nullptr, OnContinue, 0);
}

void RemoveHandlers() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_restore.installed[sig]) {
            ::sigaction(sig, &g_restore.previous[sig], nullptr);
            g_restore.installed[sig] = false;
        }
}

void Append(char* buffer, std::size_t capacity, std::size_t& length, const char* text) {
    const std::size_t n = std::strlen(text);
    if (length + n > capacity) return;
    std::memcpy(buffer + length, text, n);
    length += n;
}

}  // namespace

TerminalCaps ReadTerminalCaps(int fd) { return ReadTerminfo(TermName(), fd).caps; }

bool WantsMonochrome(const TerminalCaps& caps) {
    const char* noColour = std::getenv("NO_COLOR");
    return caps.colours < 8 || (noColour != nullptr && *noColour != '\0');
}

Terminal::Terminal(VideoMemory& video, int inFd, int outFd)
    : Terminal(video, inFd, outFd, ReadTerminalCaps(outFd)) {}

Terminal::Terminal(VideoMemory& video, int inFd, int outFd, TerminalCaps caps)
    : video_(video),
      inFd_(inFd),
      outFd_(outFd),
      inTty_(::isatty(inFd) == 1),
      outTty_(::isatty(outFd) == 1),
      presenter_(outFd, caps) {
    if (g_restore.owned) throw std::logic_error("a second Terminal");
    g_restore.owned = true;
    SetAdapter(video_.State(), WantsMonochrome(presenter_.Caps()));
    if (inTty_ && ::tcgetattr(inFd_, &saved_) == 0) haveSaved_ = true;

    g_restore.inFd = inFd_;
    g_restore.outFd = outFd_;
    g_restore.haveSaved = haveSaved_;
    g_restore.saved = saved_;
    g_restore.length = 0;
    Append(g_restore.bytes, sizeof g_restore.bytes, g_restore.length, "\x1b[0m\x1b[?2004l\x1b[?1006l\x1b[?1003l");
    Append(g_restore.bytes, sizeof g_restore.bytes, g_restore.length, caps.glyphs.Leave().c_str());
    if (caps.cursorShape) Append(g_restore.bytes, sizeof g_restore.bytes, g_restore.length, "\x1b[0 q");
    if (caps.cursorVisibility) Append(g_restore.bytes, sizeof g_restore.bytes, g_restore.length, "\x1b[?25h");
    g_restore.farewellLength = 0;
    Append(g_restore.farewell, sizeof g_restore.farewell, g_restore.farewellLength, "\x1b[25;1H\r\n");
    g_restore.resized = 0;
    if (::pipe2(g_restore.wake, O_NONBLOCK | O_CLOEXEC) != 0) g_restore.wake[0] = g_restore.wake[1] = -1;
    InstallHandlers();
    if (!g_restore.atExitRegistered) g_restore.atExitRegistered = std::atexit(RestoreAtExit) == 0;
}

Terminal::~Terminal() {
    EnterPlain();
    RemoveHandlers();
    for (int& fd : g_restore.wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    g_restore.active = 0;
    g_restore.owned = false;
}

void Terminal::EnterFullScreen() {
    if (fullScreen_ || !outTty_) return;
    Take(false);
}

void Terminal::Take(bool afterStop) {
    g_restore.retake = 0;
    g_restore.active = 1;  // from here on, every way out restores
    if (haveSaved_) {
        termios raw = saved_;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // What was typed while the program stood still was meant for the shell.
        ::tcsetattr(inFd_, afterStop ? TCSAFLUSH : TCSANOW, &raw);
    }
    static const char kMouseOn[] = "\x1b[?1003h\x1b[?1006h\x1b[?2004h";
    WriteAll(outFd_, kMouseOn, sizeof kMouseOn - 1);
    fullScreen_ = true;
    g_restore.wanted = 1;
    g_restore.resized = 0;
    presenter_.Invalidate();
    CheckSize();
    presenter_.Flush(video_);
}

void Terminal::SetRelayout(std::function<void(TextSize)> relayout) {
    relayout_ = std::move(relayout);
    if (relayout_ && fullScreen_) CheckSize();
}

void Terminal::EnterPlain() { GiveBack(false); }

void Terminal::EnterPlainAtEnd() { GiveBack(true); }

void Terminal::GiveBack(bool atEnd) {
    if (!fullScreen_) return;
    if (atEnd) presenter_.FlushForExit(video_);
    else presenter_.FlushForPlain(video_);
    fullScreen_ = false;
    g_restore.wanted = 0;
    if (!g_restore.active) return;  // already given back
    g_restore.active = 0;
    WriteAll(outFd_, g_restore.bytes, g_restore.length);
    // Drop input that was not read: mouse reports still on their way must
    // not reach the shell or an archiver.
    if (haveSaved_) ::tcsetattr(inFd_, TCSAFLUSH, &saved_);
}

void Terminal::Flush() {
    if (!fullScreen_) return;
    if (g_restore.retake) {
        Take(true);  // after a stop: modes, mouse and the whole screen again
        return;
    }
    if (g_restore.resized) {
        g_restore.resized = 0;
        CheckSize();
    }
    presenter_.Flush(video_);
}

int Terminal::WakeFd() const { return g_restore.wake[0]; }

bool Terminal::CanSuspend() const {
    // A job-control shell gives each job a process group of its own, in
    // the terminal's foreground, and can start it again. A session leader
    // (a program started by the terminal itself) or one that shares its
    // shell's group has no one to do that, and a stop that nobody ends
    // would hang it.
    const pid_t self = ::getpid();
    return g_restore.installed[SIGTSTP] && fullScreen_ && inTty_ && ::getpgrp() == self && ::getsid(0) != self &&
           ::tcgetpgrp(inFd_) == self;
}

void Terminal::Suspend() {
    // As the terminal's own Ctrl+Z: the stop handler gives the terminal
    // back, and the next flush takes it again.
    if (CanSuspend()) ::kill(0, SIGTSTP);
}

void Terminal::CheckSize() {
    winsize ws {};
    if (::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        presenter_.Resize(ws.ws_col, ws.ws_row);
        // Up to 80 x 25 the design's mode, shown on 24 or 25 rows; above
        // it a mode of the terminal's size, for a program that lays itself
        // out again. Any other keeps the design's, at the top left.
        const TextSize mode = relayout_ ? FitTextSize(ws.ws_col, ws.ws_row) : TextSize {kScreenCols, kScreenRows};
        video_.State().shownRows = std::clamp<int>(ws.ws_row, Presenter::kMinRows, mode.rows);
        if (mode != TextSize {video_.Cols(), video_.Rows()}) {
            if (relayout_) relayout_(mode);
            else video_.SetTextSize(mode.cols, mode.rows);  // a mode set by a program that has gone
        }
    }
}

}  // namespace portivo
