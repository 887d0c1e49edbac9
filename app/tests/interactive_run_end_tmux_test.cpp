// The end of a run from the full-screen program in a tmux pane: its summary
// line, and the signals that end the program at the "Press Enter" prompt.
#include "interactive_fixture.h"

#include <csignal>

namespace portivo {
namespace {

// Every archive converted: the summary line is the log's last, kept in the
// terminal's scrollback behind the screen that comes back.
TEST_F(Interactive, ARunThatConvertsEverythingEndsItsLogWithTheSummary) {
    Start();
    pane().Tmux("set -g scroll-on-clear off");
    Expect("g", "Beginning Time was");
    const std::string history = pane().Tmux("capture-pane -p -S - -E - -t t");
    EXPECT_NE(history.find("portivo: 5 of 5 archives converted in "), std::string::npos) << history.substr(history.size() > 3000 ? history.size() - 3000 : 0);
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// With failures the summary stands with the reasons, above the prompt.
TEST_F(Interactive, ARunWithFailuresShowsTheSummaryAboveThePrompt) {
    WriteFile(demo_ / "in" / "broken.zip", "no zip at all");
    Start();
    Expect("g", "1 archive was not converted (see above). Press Enter.");
    const std::string screen = pane().Screen();
    const std::size_t summary = screen.find("portivo: 5 of 6 archives converted in ");
    EXPECT_NE(summary, std::string::npos) << screen;
    EXPECT_LT(summary, screen.find("Press Enter.")) << screen;
    Expect("Enter", "Beginning Time was");
}

// SIGTERM and SIGHUP at the prompt end the program as in every other state:
// the run cleans up first, and the terminal is given back.
TEST_F(Interactive, SigtermAndSighupEndTheProgramAtThePrompt) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        fs::remove(File("status"));
        fs::remove(File("modes.after"));
        fs::remove_all(demo_ / "out");
        fs::create_directory(demo_ / "out");
        WriteFile(demo_ / "in" / "broken.zip", "no zip at all");
        Start();
        const pid_t pid = ProgramPid();
        ASSERT_GT(pid, 0);
        Expect("g", "Press Enter.");
        ASSERT_EQ(::kill(pid, sig), 0);
        EXPECT_EQ(ExitStatus(), std::to_string(128 + sig) + "\n") << sig << "\n" << pane().Screen();
        EXPECT_FALSE(fs::exists(demo_ / "$work$")) << sig;
        ExpectTerminalGivenBack();
    }
}

}  // namespace
}  // namespace portivo
