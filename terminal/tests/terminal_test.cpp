#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "screen/screen_ops.h"
#include "screen/video_services.h"
#include "terminal/session.h"

namespace portivo {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TerminalCaps, ComeFromTerminfoWithXtermDefaults) {
    struct Case {
        const char* term;
        int colours;
        bool ech, bce, shape;
    } cases[] = {
        {"xterm-256color", 16, true, true, true},
        {"xterm", 8, true, true, true},
        {"screen", 8, false, false, false},
        {"linux", 8, true, true, false},
        {"vt100", 0, false, false, false},
        {"no-such-terminal-anywhere", 16, true, true, true},  // xterm defaults
        {nullptr, 16, true, true, true},
    };
    for (const Case& c : cases) {
        ScopedEnv term("TERM", c.term);
        const TerminalCaps caps = ReadTerminalCaps(STDOUT_FILENO);
        const char* name = c.term ? c.term : "(unset)";
        EXPECT_EQ(caps.colours, c.colours) << name;
        EXPECT_EQ(caps.eraseChars, c.ech) << name;
        EXPECT_EQ(caps.backColourErase, c.bce) << name;
        EXPECT_EQ(caps.cursorShape, c.shape) << name;
    }
}

TEST(TerminalCaps, NoColourOrNoColorMeansMonochrome) {
    TerminalCaps colour = XtermCaps();
    TerminalCaps none = XtermCaps();
    none.colours = 0;
    {
        ScopedEnv noColor("NO_COLOR", nullptr);
        EXPECT_FALSE(WantsMonochrome(colour));
        EXPECT_TRUE(WantsMonochrome(none));
    }
    {
        ScopedEnv noColor("NO_COLOR", "1");
        EXPECT_TRUE(WantsMonochrome(colour));
    }
    {
        ScopedEnv noColor("NO_COLOR", "");
        EXPECT_FALSE(WantsMonochrome(colour));
    }
    {
        ScopedEnv noColor("NO_COLOR", "yes");
        ScopedEnv term("TERM", "xterm-256color");
        VideoMemory video;
        Terminal terminal(video, STDIN_FILENO, STDOUT_FILENO);
        int mode = 0, cols = 0, page = 0;
        GetVideoMode(video, mode, cols, page);
        EXPECT_EQ(mode, 7);
        EXPECT_EQ(video.State().basePort, 0x3B4);
    }
}

// A pseudo-terminal: a real terminal device whose other side the test holds.
class Pty {
public:
    Pty(int cols = 80, int rows = 25) {
        winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::tcgetattr(slave, &original);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // What the program wrote so far.
    std::string Drain() {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    termios Modes() const {
        termios t {};
        ::tcgetattr(slave, &t);
        return t;
    }
    void SetSize(int cols, int rows) {
        winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master, TIOCSWINSZ, &ws);
    }
    int master = -1;
    int slave = -1;
    termios original {};
};

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The last mode switches in the bytes leave mouse reporting and bracketed
// paste off, the cursor shown and the pen reset.
bool EndsRestored(const std::string& bytes) {
    auto after = [&bytes](const char* off, const char* on) {
        const std::size_t o = bytes.rfind(off);
        const std::size_t n = bytes.rfind(on);
        return o != std::string::npos && (n == std::string::npos || n < o);
    };
    return after("\x1b[?1003l", "\x1b[?1003h") && after("\x1b[?1006l", "\x1b[?1006h") &&
           after("\x1b[?2004l", "\x1b[?2004h") && after("\x1b[?25h", "\x1b[?25l") && bytes.rfind("\x1b[0m") != std::string::npos;
}

// UTF-8 goes out only where the locale's character set is UTF-8; the
// terminal's capabilities then say so.
TEST(TerminalCaps, UTF8OnlyInAUtf8Locale) {
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, "C.UTF-8", "C", true},
        {"C", "C.UTF-8", "C.UTF-8", false},       // LC_ALL wins
        {nullptr, nullptr, "xx_YY.UTF-8", true},  // not installed: its name says
        {nullptr, nullptr, "xx_YY.ISO-8859-1", false},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.lcAll), ctype("LC_CTYPE", c.lcCtype), lang("LANG", c.lang);
        EXPECT_EQ(LocaleIsUtf8(), c.utf8) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
                                          << (c.lang ? c.lang : "-");
        ScopedEnv term("TERM", "xterm-256color");
        EXPECT_EQ(ReadTerminalCaps(1).glyphs.Utf8(), c.utf8);
    }
}

TEST(Terminal, FullScreenIsRawWithMouseAndPlainIsAsFound) {
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty;
    VideoMemory video;
    {
        Terminal terminal(video, pty.slave, pty.slave);
        EXPECT_TRUE(terminal.InputIsTerminal());
        terminal.EnterFullScreen();
        const termios raw = pty.Modes();
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        const std::string entered = pty.Drain();
        EXPECT_NE(entered.find("\x1b[?1003h\x1b[?1006h"), std::string::npos);
        EXPECT_NE(entered.find("\x1b[?2004h"), std::string::npos);  // bracketed paste
        EXPECT_NE(entered.find("\x1b[2J"), std::string::npos);

        ScreenPutText(video, "changed", 2, 2, 0x1E, 0, 1);
        terminal.Flush();
        EXPECT_NE(pty.Drain().find("changed"), std::string::npos);

        terminal.EnterPlain();
        EXPECT_TRUE(SameModes(pty.Modes(), pty.original));
        EXPECT_TRUE(EndsRestored(entered + pty.Drain()));

        ScreenPutText(video, "while plain", 3, 3, 0x1E, 0, 1);
        terminal.Flush();  // the plain state is the user's: nothing drawn
        EXPECT_EQ(pty.Drain(), "");

        terminal.EnterFullScreen();  // and back: everything again
        const std::string back = pty.Drain();
        EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
        EXPECT_NE(back.find("changed"), std::string::npos);
        EXPECT_NE(back.find("while plain"), std::string::npos);
    }
    EXPECT_TRUE(SameModes(pty.Modes(), pty.original));  // the end gives it back
    EXPECT_TRUE(EndsRestored(pty.Drain()));
}

TEST(TerminalSession, ThePollBringsTheScreenUpToDateBeforeItWaits) {
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty;
    VideoMemory video;
    TerminalSession session(video, pty.slave, pty.slave);
    session.Term().EnterFullScreen();
    pty.Drain();
    ScreenPutText(video, "drawn", 2, 2, 0x1E, 0, 1);
    EXPECT_EQ(pty.Drain(), "");  // drawing alone sends nothing
    int ascii = 0, scan = 0, left = 0, right = 0;
    // The poll waits with no timeout; a resize is one of the things that
    // end the wait, even one that came before it.
    ::raise(SIGWINCH);
    session.Keyboard().PollInput(1, ascii, scan, left, right);
    EXPECT_EQ(ascii, 0);
    EXPECT_NE(pty.Drain().find("drawn"), std::string::npos);
    // A key already waiting is taken without waiting, and without a flush.
    ASSERT_EQ(::write(pty.master, "q", 1), 1);
    pollfd arrived {pty.slave, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 10000), 1);
    ScreenPutText(video, "later", 3, 3, 0x1E, 0, 1);
    session.Keyboard().PollInput(1, ascii, scan, left, right);
    EXPECT_EQ(ascii, 'q');
    EXPECT_EQ(pty.Drain(), "");
}

TEST(Terminal, ResizeRepaintsAndASmallTerminalGetsTheNotice) {
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty(100, 30);
    VideoMemory video;
    Terminal terminal(video, pty.slave, pty.slave);
    ScreenPutText(video, "picture", 5, 5, 0x2F, 0, 1);
    terminal.EnterFullScreen();
    pty.Drain();

    pty.SetSize(70, 20);
    ::raise(SIGWINCH);  // the kernel sends it only to the terminal's own processes
    terminal.Flush();
    const std::string notice = pty.Drain();
    EXPECT_NE(notice.find("portivo needs a terminal of at least 80 x 24; this one is 70 x 20."), std::string::npos);
    EXPECT_NE(notice.find("Ctrl+C ends portivo."), std::string::npos);
    EXPECT_EQ(notice.find("picture"), std::string::npos);

    pty.SetSize(80, 25);
    ::raise(SIGWINCH);
    terminal.Flush();
    const std::string repaint = pty.Drain();
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(repaint.find("picture"), std::string::npos);
}

// Each way out of a program in the full-screen state, in a child process on
// its own pseudo-terminal.
struct WayOut {
    const char* name;
    std::function<void()> end;
    int signal;  // an end signal that must still end the program by itself
};

class TerminalWayOutTest : public ::testing::TestWithParam<int> {};

// A signal as the kernel sends it (the hang-up of a terminal that went away).
void FromTheKernel(int sig) {
    siginfo_t info {};
    info.si_signo = sig;
    info.si_code = SI_KERNEL;
    ::syscall(SYS_rt_sigqueueinfo, ::getpid(), sig, &info);
}

const WayOut kWaysOut[] = {
    {"NormalEnd", [] {}, 0},
    {"Exit", [] { std::exit(3); }, 0},
    {"Sigterm", [] { ::kill(::getpid(), SIGTERM); }, SIGTERM},
    {"Sigint", [] { ::kill(::getpid(), SIGINT); }, SIGINT},
    {"Sighup", [] { ::kill(::getpid(), SIGHUP); }, SIGHUP},
    {"SighupFromTheKernel", [] { FromTheKernel(SIGHUP); }, SIGHUP},
    {"Sigpipe", [] { ::kill(::getpid(), SIGPIPE); }, SIGPIPE},
    {"Sigusr1", [] { ::kill(::getpid(), SIGUSR1); }, SIGUSR1},
    {"Abort", [] { std::abort(); }, 0},
    {"IllegalInstruction", [] { __builtin_trap(); }, 0},
};

TEST_P(TerminalWayOutTest, GivesTheTerminalBack) {
    ScopedEnv term("TERM", "xterm-256color");
    const WayOut& way = kWaysOut[GetParam()];
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            VideoMemory video;
            Terminal terminal(video, pty.slave, pty.slave);
            terminal.EnterFullScreen();
            ScreenPutText(video, "about to go", 10, 10, 0x4E, 0, 1);
            HideCursor(video);
            terminal.Flush();
            way.end();
        }
        ::_exit(0);
    }
    std::string bytes;
    int status = 0;
    for (;;) {
        bytes += pty.Drain();
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        pollfd p {pty.master, POLLIN, 0};
        ::poll(&p, 1, 100);
    }
    bytes += pty.Drain();
    EXPECT_NE(bytes.find("about to go"), std::string::npos) << way.name;
    EXPECT_TRUE(EndsRestored(bytes)) << way.name;
    EXPECT_TRUE(SameModes(pty.Modes(), pty.original)) << way.name;
    if (way.signal != 0) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signal) << way.name << " " << status;
    }
}

std::string WayName(const ::testing::TestParamInfo<int>& param) { return kWaysOut[param.param].name; }

INSTANTIATE_TEST_SUITE_P(Ways, TerminalWayOutTest, ::testing::Range(0, static_cast<int>(std::size(kWaysOut))),
                         WayName);

TEST(Terminal, AHangUpEndsTheProgramWaitingForInput) {
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The pseudo-terminal is the child's controlling terminal, as a
        // user's terminal is the program's; its other side is the parent's.
        ::close(pty.master);
        ::setsid();
        ::ioctl(pty.slave, TIOCSCTTY, 0);
        VideoMemory video;
        TerminalSession session(video, pty.slave, pty.slave);
        session.Term().EnterFullScreen();
        for (;;) {  // a menu polls until something comes
            int ascii = 0, scan = 0, left = 0, right = 0;
            session.Keyboard().PollInput(1, ascii, scan, left, right);
        }
    }
    std::string bytes;
    for (int i = 0; i < 300 && bytes.find("\x1b[?1006h") == std::string::npos; ++i) {
        pollfd p {pty.master, POLLIN, 0};
        ::poll(&p, 1, 100);
        bytes += pty.Drain();
    }
    ASSERT_NE(bytes.find("\x1b[?1006h"), std::string::npos);
    ::close(pty.master);  // the terminal goes away: the kernel sends SIGHUP
    pty.master = -1;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0) ::poll(nullptr, 0, 100);
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_EQ(done, child) << "still running after the hang-up";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

}  // namespace
}  // namespace portivo
