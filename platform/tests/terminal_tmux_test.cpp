// The screen in a real terminal: the test program runs in a tmux pane; what
// the pane shows (capture-pane -p -e, read back through libvterm) must be the
// program's video memory, and the pane's modes must be as before once the
// program has ended or been killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "screen_compare.h"
#include "terminal_demo_screen.h"
#include "vterm_harness.h"

namespace portivo {
namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Waits for something the program under test does; a bound only so that a
// broken build fails instead of hanging.
template <typename Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 1500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class TmuxPane {
public:
    TmuxPane() {
        char pattern[] = "/tmp/portivo-tmux-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::ofstream(dir_ + "/tmux.conf") << "set -g default-terminal tmux-256color\nset -g escape-time 0\n";
        ::unsetenv("NO_COLOR");
        ok_ = Run("-f " + Quote(dir_ + "/tmux.conf") + " new-session -d -x 100 -y 30 -s portivo sh") == 0;
    }
    ~TmuxPane() {
        Run("kill-server");
        std::system(("rm -rf " + Quote(dir_)).c_str());
    }
    bool Ok() const { return ok_; }
    const std::string& Dir() const { return dir_; }

    int Run(const std::string& args) const {
        return std::system(("tmux -S " + Quote(dir_ + "/sock") + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string Output(const std::string& args) const {
        std::string out;
        if (FILE* p = ::popen(("tmux -S " + Quote(dir_ + "/sock") + " " + args).c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    void Type(const std::string& line) const {
        Run("send-keys -t portivo -l " + Quote(line));
        Run("send-keys -t portivo Enter");
    }
    // mouse reporting with motion, SGR mouse encoding, cursor shown
    std::string Modes() const {
        std::string m = Output("display -p -t portivo '#{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}'");
        while (!m.empty() && m.back() == '\n') m.pop_back();
        return m;
    }

private:
    std::string dir_;
    bool ok_ = false;
};

// Starts the test program in the pane between two `stty -g`, and waits
// until its screen is up. Returns its process id.
pid_t StartDemo(const TmuxPane& pane, const std::string& tag) {
    const std::string d = pane.Dir() + "/" + tag;
    pane.Type("clear; stty -g > " + Quote(d + ".before") + "; " + Quote(PORTIVO_TERMINAL_DEMO) + " " +
              Quote(d + ".ready") + "; echo $? > " + Quote(d + ".status") + "; stty -g > " + Quote(d + ".after"));
    if (!WaitFor([&] { return Exists(d + ".ready"); })) return -1;
    return static_cast<pid_t>(std::atoi(ReadFile(d + ".ready").c_str()));
}

void ExpectPaneShowsTheDemo(const TmuxPane& pane) {
    // tmux reads the program's output in its own time: wait for the last row
    // and the cursor's place.
    ASSERT_TRUE(WaitFor([&] {
        return pane.Output("capture-pane -p -t portivo").find("bottom right") != std::string::npos &&
               pane.Output("display -p -t portivo '#{cursor_y},#{cursor_x}'") == "19,9\n";
    }));
    std::string capture = pane.Output("capture-pane -p -e -N -t portivo");
    // One line per pane row: rejoin them as a terminal would receive them.
    std::string bytes;
    for (char c : capture) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    if (bytes.size() >= 2) bytes.resize(bytes.size() - 2);
    testing::VtermHarness term(30, 100);
    term.Feed(bytes);
    VideoMemory expected;
    demo::DrawDemoScreen(expected);
    testing::ExpectSixteenColourScreen(expected, term);
}

void ExpectEndedAsBefore(const TmuxPane& pane, const std::string& tag, const std::string& status) {
    const std::string d = pane.Dir() + "/" + tag;
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(d + ".after").empty(); })) << "the program did not end";
    EXPECT_EQ(ReadFile(d + ".status"), status + "\n");
    EXPECT_EQ(ReadFile(d + ".after"), ReadFile(d + ".before")) << "terminal modes changed";
    EXPECT_EQ(pane.Modes(), "0 0 1");
}

class TerminalInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(pane.Ok());
    }
    TmuxPane pane;
};

TEST_F(TerminalInTmux, ScreenAppearsAndTheTerminalComesBackAfterANormalEnd) {
    const pid_t pid = StartDemo(pane, "normal");
    ASSERT_GT(pid, 0);
    ExpectPaneShowsTheDemo(pane);
    EXPECT_EQ(pane.Modes(), "1 1 1");  // mouse reporting while full-screen
    pane.Run("send-keys -t portivo q");
    ExpectEndedAsBefore(pane, "normal", "0");
    // No alternate screen: the picture stays when the program has ended.
    EXPECT_NE(pane.Output("capture-pane -p -t portivo").find("Portivo terminal test"), std::string::npos);
}

TEST_F(TerminalInTmux, TerminalComesBackAfterSigterm) {
    const pid_t pid = StartDemo(pane, "killed");
    ASSERT_GT(pid, 0);
    ExpectPaneShowsTheDemo(pane);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ExpectEndedAsBefore(pane, "killed", "143");  // the shell's status of a death by SIGTERM
}

TEST_F(TerminalInTmux, ResizeRepaintsAndTooSmallShowsTheNotice) {
    const pid_t pid = StartDemo(pane, "resize");
    ASSERT_GT(pid, 0);
    pane.Run("resize-window -t portivo -x 60 -y 20");
    EXPECT_TRUE(WaitFor([&] {
        return pane.Output("capture-pane -p -t portivo").find("portivo needs a terminal of at least 80 x 25") !=
               std::string::npos;
    }));
    pane.Run("resize-window -t portivo -x 100 -y 30");
    ASSERT_TRUE(WaitFor([&] {
        return pane.Output("capture-pane -p -t portivo").find("Portivo terminal test") != std::string::npos;
    }));
    ExpectPaneShowsTheDemo(pane);
    pane.Run("send-keys -t portivo q");
    ExpectEndedAsBefore(pane, "resize", "0");
}

}  // namespace
}  // namespace portivo
