// The screen in a real terminal: the test program runs in a tmux pane; what
// the pane shows (capture-pane -p -e, read back through libvterm) must be the
// program's video memory, and the pane's modes must be as before once the
// program has ended or been killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "screen_compare.h"
#include "terminal_demo_screen.h"
#include "tmux_pane.h"
#include "vterm_harness.h"

namespace portivo {
namespace {

using testing::ReadFile;
using testing::Sh;
using testing::TmuxPane;

// The pane: a shell of 100 x 30, so that the screen sits at its top-left.
struct Pane {
    testing::TempDir dir;
    TmuxPane tmux {dir.path(), "sh", 100, 30};

    std::string Dir() const { return dir.path().string(); }
    void Type(const std::string& line) const {
        tmux.Text(line);
        tmux.Keys("Enter");
    }
    // mouse reporting with motion, SGR mouse encoding, cursor shown
    std::string Modes() const {
        std::string m = tmux.Tmux("display -p -t t '#{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}'");
        while (!m.empty() && m.back() == '\n') m.pop_back();
        return m;
    }
};

template <typename Done>
bool WaitFor(Done done) {
    return TmuxPane::WaitUntil(done);
}

// Starts the test program in the pane between two `stty -g`, and waits
// until its screen is up. Returns its process id.
pid_t StartDemo(const Pane& pane, const std::string& tag) {
    const std::string d = pane.Dir() + "/" + tag;
    pane.Type("clear; stty -g > " + Sh(d + ".before") + "; " + Sh(PORTIVO_PROGRAM) + " " + Sh(d + ".ready") +
              "; echo $? > " + Sh(d + ".status") + "; stty -g > " + Sh(d + ".after"));
    if (!WaitFor([&] { return std::filesystem::exists(d + ".ready"); })) return -1;
    return static_cast<pid_t>(std::atoi(ReadFile(d + ".ready").c_str()));
}

void ExpectPaneShowsTheDemo(const Pane& pane) {
    // tmux reads the program's output in its own time: wait for the last row
    // and the cursor's place.
    ASSERT_TRUE(WaitFor([&] {
        return pane.tmux.Screen().find("bottom right") != std::string::npos &&
               pane.tmux.Tmux("display -p -t t '#{cursor_y},#{cursor_x}'") == "19,9\n";
    }));
    std::string capture = pane.tmux.Tmux("capture-pane -p -e -N -t t");
    testing::VtermHarness term(30, 100);
    term.FeedCapture(capture);
    VideoMemory expected;
    demo::DrawDemoScreen(expected);
    testing::ExpectSixteenColourScreen(expected, term);
}

void ExpectEndedAsBefore(const Pane& pane, const std::string& tag, const std::string& status) {
    const std::string d = pane.Dir() + "/" + tag;
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(d + ".after").empty(); })) << "the program did not end";
    EXPECT_EQ(ReadFile(d + ".status"), status + "\n");
    EXPECT_EQ(ReadFile(d + ".after"), ReadFile(d + ".before")) << "terminal modes changed";
    EXPECT_EQ(pane.Modes(), "0 0 1");
}

class TerminalInTmux : public ::testing::Test {
protected:
    Pane pane;
};

TEST_F(TerminalInTmux, ScreenAppearsAndTheTerminalComesBackAfterANormalEnd) {
    const pid_t pid = StartDemo(pane, "normal");
    ASSERT_GT(pid, 0);
    ExpectPaneShowsTheDemo(pane);
    EXPECT_EQ(pane.Modes(), "1 1 1");  // mouse reporting while full-screen
    pane.tmux.Keys("q");
    ExpectEndedAsBefore(pane, "normal", "0");
    // No alternate screen: the picture stays when the program has ended.
    EXPECT_NE(pane.tmux.Screen().find("Portivo terminal test"), std::string::npos);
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
    pane.tmux.Tmux("resize-window -t t -x 60 -y 20");
    EXPECT_TRUE(pane.tmux.WaitFor("portivo needs a terminal of at least 80 x 24"));
    pane.tmux.Tmux("resize-window -t t -x 100 -y 30");
    ASSERT_TRUE(pane.tmux.WaitFor("Portivo terminal test"));
    ExpectPaneShowsTheDemo(pane);
    pane.tmux.Keys("q");
    ExpectEndedAsBefore(pane, "resize", "0");
}

}  // namespace
}  // namespace portivo
