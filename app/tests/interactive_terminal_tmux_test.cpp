// The full-screen program and the terminal it runs in: odd terminals, the
// mouse, the shell and back, the terminal going away, stopping and
// continuing, a terminal too small.
#include "interactive_fixture.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sstream>

namespace portivo {
namespace {

// A terminal whose terminfo pads its sequences (vt100): the padding is a
// delay, never text on the screen, in the full-screen program or its log.
TEST_F(Interactive, PaddingOfTheTerminalIsNeverPrinted) {
    pane_ = std::make_unique<TmuxPane>(demo_, "env SHELL=/bin/sh TERM=vt100 " + Sh(PORTIVO_PROGRAM) + "; echo $? > " +
                                                  Sh(File("status")) + "; sleep 600");
    ASSERT_TRUE(pane().WaitFor("Total bytes  0")) << pane().Screen();
    Expect("g", "Beginning Time was");
    EXPECT_EQ(pane().Tmux("capture-pane -p -S - -t t").find("$<"), std::string::npos)
        << pane().Tmux("capture-pane -p -S - -t t");
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    const std::string all = pane().Tmux("capture-pane -p -S - -t t");
    EXPECT_EQ(all.find("$<"), std::string::npos) << all;
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
}

// A terminal that cannot move the cursor is refused with one line, before
// anything is sent to it.
TEST_F(Interactive, ADumbTerminalIsRefusedWithOneLine) {
    pane_ = std::make_unique<TmuxPane>(demo_, "env TERM=dumb " + Sh(PORTIVO_PROGRAM) + " 2> " + Sh(File("err")) +
                                                  "; echo $? > " + Sh(File("status")) + "; sleep 600");
    EXPECT_EQ(ExitStatus(), "1\n");
    const std::string err = ReadFile(File("err"));
    EXPECT_NE(err.find("TERM=dumb"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string screen = pane().Screen();
    EXPECT_EQ(screen.find_first_not_of("\n"), std::string::npos) << "nothing on the terminal: " << screen;
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

TEST_F(Interactive, ShellAndBack) {
    Start();
    Expect("s", "shell$");
    pane().Text("touch in/fromshell.zip; cd /; exit");
    Expect("Enter", "fromshell.zip");
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos);
    // The program's directory is the one from before the shell.
    Expect("v", "Default Settings");
    Expect("x", "[Portivo 2.1]");
    // The empty archive made in the shell is no zip: the run says so first.
    Expect("g", "fromshell.zip was not converted");
    Expect("Enter", "Beginning Time was");
    // The run found its relative paths from the same directory as before.
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
}

TEST_F(Interactive, EscEndsWithTheScreenKeptAndTheCursorBelowIt) {
    Start();
    const std::string screen = pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_EQ(pane().Screen(), screen);
    EXPECT_EQ(pane().CursorAt(), "24 0");  // row 25, column 1: below the last frame
    ExpectTerminalGivenBack();
}

TEST_F(Interactive, MouseClicksOnTheBarAndInTheOptionsMenu) {
    Start();
    pane().Click(2, 33);  // "Defaults"
    ASSERT_TRUE(pane().WaitFor("saVe configuration")) << pane().Screen();
    const auto rows = pane().Rows();
    int row = 0, col = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (auto c = rows[r].find("Snow toggle"); c != std::string::npos) {
            row = static_cast<int>(r) + 1;
            col = 0;
            // Columns are characters, not bytes: count the frame's glyphs.
            for (std::size_t i = 0; i < c; ++i) col += (static_cast<unsigned char>(rows[r][i]) & 0xC0) != 0x80;
            col += 2;
        }
    ASSERT_GT(row, 0);
    pane().Click(row, col);
    EXPECT_TRUE(pane().WaitFor("[Snow toggle]")) << pane().Screen();
    Expect("Escape", "[Portivo 2.1]");
    pane().Click(2, 23);  // "Go"
    EXPECT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
}

// Clicks where nothing reads the mouse are forgotten: the bar that comes
// next neither chooses nor cancels on them. Column 40 of the bar is "Shell",
// column 65 "ESC to Exit".
TEST_F(Interactive, ClicksWhereNothingReadsTheMouseAreNotActedOnLater) {
    Start();
    auto barIsAlive = [&](const char* after) {
        // Right moves the highlight from InputDir: the bar restarted and waits.
        pane().Keys("Right");
        EXPECT_TRUE(pane().WaitFor("Access the File Information")) << after << "\n" << pane().Screen();
        pane().Keys("Left");
        EXPECT_TRUE(pane().WaitFor("Access the Input Directory")) << after << "\n" << pane().Screen();
    };
    // On the line editor's field, then Esc.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    pane().Click(2, 40);
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    barIsAlive("a click on the editor's field");
    // A right click while browsing, then Esc.
    Expect("Enter", "Access the Input Directory");
    pane().Click(10, 20, 2);
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; }));
    barIsAlive("a right click while browsing");
    // On a "Press any key" window.
    Expect("v", "Press any key to continue");
    pane().Click(12, 65);
    pane().Click(12, 65, 2);
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    barIsAlive("clicks on a Press any key window");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A press beside a menu chooses nothing: below the bar it is ignored, beside
// the options menu it closes it as Esc does.
TEST_F(Interactive, ClicksBesideAMenuChooseNothing) {
    Start();
    pane().Click(12, 65);  // on the output window, under "ESC to Exit"
    pane().Click(12, 65, 2);
    // Off the bar the pointer points at nothing: the highlight stays on
    // InputDir, and the program goes on.
    Expect("Left", "Exit the program.");
    Expect("Left", "View all of the Default Settings.");

    Expect("d", "saVe configuration");
    pane().Click(12, 5);  // level with "Archive command", left of the menu
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }))
        << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Archive command"), std::string::npos) << pane().Screen();
    Expect("Right", "Access the File Information");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// The terminal going away ends the program in every state, waiting for
// input or polling for it: by the hang-up signal, or, where that is
// ignored, by the end of its input. Either way the status is 129.
TEST_F(Interactive, ATerminalThatGoesAwayEndsTheProgram) {
    struct State {
        const char* name;
        std::string keys;
        const char* shows;
    };
    const State states[] = {
        {"the bar menu", "", "Access the Input Directory"},
        {"the options menu", "d", "saVe configuration"},
        {"a browse window", "Enter", "Access the Input Directory"},
        {"the line editor", "d Enter", "Instructions"},
        {"a Press any key window", "v", "Press any key to continue"},
    };
    for (bool hupIgnored : {false, true}) {
        for (const State& state : states) {
            const std::string what = std::string(state.name) + (hupIgnored ? ", SIGHUP ignored" : "");
            fs::remove(dir_.path() / "status");
            StartOutlivingThePane(hupIgnored);
            const pid_t pid = ProgramPid();
            ASSERT_GT(pid, 0) << what;
            if (!state.keys.empty()) Expect(state.keys, state.shows);
            // The pane helper waits for every process of the pane to end.
            std::string left;
            EXPECT_TRUE(pane().Close(&left)) << what << ": " << left;
            EXPECT_FALSE(TmuxPane::Running(pid)) << what;
            EXPECT_EQ(ExitStatus(), "129\n") << what;
        }
    }
}

// Stopped with SIGTSTP under a shell with job control, the program gives
// the terminal back as on exit; brought back with fg it takes it again and
// shows the whole screen.
// Under a job-control shell, SIGTSTP and Ctrl+Z (which reaches the raw
// terminal as a byte) stop the program as the terminal's own Ctrl+Z would;
// fg brings it back with the whole screen. Where no shell could continue it,
// Ctrl+Z does nothing (the next test).
TEST_F(Interactive, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
    const struct {
        const char* way;
        bool key;  // Ctrl+Z typed, else SIGTSTP sent
    } ways[] = {{"kill -TSTP", false}, {"Ctrl+Z", true}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        pane_ = std::make_unique<TmuxPane>(demo_, "env SHELL=/bin/sh PS1='shell$ ' bash --norc --noprofile -i");
        ASSERT_TRUE(pane().WaitFor("shell$")) << pane().Screen();
        pane().Text(Sh(PORTIVO_BINARY));
        Expect("Enter", "Total bytes  0");
        const pid_t pid = ProgramPid();
        ASSERT_GT(pid, 0);
        const std::string screen = pane().Screen();
        auto modes = [&] { return pane().Tmux("display -p -t t '#{mouse_any_flag} #{cursor_flag}'"); };
        EXPECT_EQ(modes(), "1 0\n");  // mouse reporting on, cursor hidden

        if (w.key) pane().Keys("C-z");
        else ASSERT_EQ(::kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(pane().WaitFor("Stopped")) << pane().Screen();
        EXPECT_TRUE(TmuxPane::WaitUntil([&] { return modes() == "0 1\n"; })) << modes();
        // The shell has the terminal as it had it: its line is edited and echoed.
        pane().Text("echo back in the shell");
        Expect("Enter", "\nback in the shell");

        pane().Text("fg");
        pane().Keys("Enter");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
        EXPECT_EQ(modes(), "1 0\n");
        // A key acts at once, unechoed: it opens the settings view.
        Expect("v", "Press any key to continue");
        pane().Keys("q");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
        pane().Keys("Escape");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !TmuxPane::Running(pid); }));
        pane().Text("echo status=$?");
        Expect("Enter", "status=0");
        pane_.reset();
    }
}

TEST_F(Interactive, CtrlZWithoutJobControlDoesNothing) {
    Start();  // under sh -c, in the shell's own process group
    const std::string screen = pane().Screen();
    pane().Keys("C-z");
    Expect("v", "Press any key to continue");  // the next key is read as ever
    const pid_t pid = ProgramPid();
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_EQ(stat[stat.rfind(')') + 2], 'S') << stat;  // waiting, not stopped
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// The pointer of a terminal can be anywhere; only on the menu's own cells
// does it move the highlight. Over a file window it chooses nothing.
TEST_F(Interactive, MotionBesideAMenuMovesNoHighlight) {
    Start();
    // Over the input window, below "Go" of the bar: Enter still takes the
    // highlighted InputDir, whose browse recolours the window, and no
    // conversion starts.
    const std::string bar = pane().ScreenWithColours();
    pane().Bytes(typed::Motion(10, 23));
    pane().Bytes(typed::Motion(12, 24));
    pane().Keys("Enter");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != bar; })) << pane().Screen();
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos) << pane().Screen();
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; })) << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports.7z"));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));

    // In the options menu the same by rows: off the entries nothing moves.
    Expect("d", "saVe configuration");
    pane().Bytes(typed::Motion(3, 70));
    pane().Bytes(typed::Motion(22, 5));
    pane().Keys("Enter");
    EXPECT_TRUE(pane().WaitFor("[Input path]")) << pane().Screen();
    pane().Keys("Escape");
}

// While the terminal is too small for the screen, keys wait; once it is
// large enough the screen comes back and they are read.
TEST_F(Interactive, KeysWaitWhileTheTerminalIsTooSmall) {
    Start();
    pane().Tmux("resize-window -t t -x 60 -y 20");
    ASSERT_TRUE(pane().WaitFor("portivo needs a terminal of at least 80 x 24")) << pane().Screen();
    pane().Keys("v");
    pane().Tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(pane().WaitFor("Press any key to continue")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos) << pane().Screen();
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }))
        << pane().Screen();
    // Ctrl+C ends the program while the screen cannot be seen.
    pane().Tmux("resize-window -t t -x 60 -y 20");
    ASSERT_TRUE(pane().WaitFor("portivo needs a terminal of at least 80 x 24")) << pane().Screen();
    pane().Keys("g C-c");
    EXPECT_EQ(ExitStatus(), "130\n") << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports.7z"));  // the g waiting before it never acted
}

}  // namespace
}  // namespace portivo
