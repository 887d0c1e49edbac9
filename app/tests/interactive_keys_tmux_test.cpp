// The full-screen program in a tmux pane: the Esc wait, the highlight
// without colours, the question before edits would be lost, the options
// menu on a terminal one row short and the help row after a pop-up.
#include "interactive_fixture.h"

#include <chrono>
#include <thread>

namespace portivo {
namespace {

// An arrow whose bytes come 60 ms apart (a slow ssh link) moves the bar;
// Esc alone still ends the program once its wait is over. The wait is made
// ample here, so that a loaded machine cannot stretch the gap past it; the
// decoder's own tests hold the default of 100 ms to the same gap.
TEST_F(Interactive, AnArrowInPiecesMovesTheBarAndEscAloneStillEnds) {
    Start("ESCDELAY=1000");
    pane().Bytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pane().Bytes("[C");
    EXPECT_TRUE(pane().WaitFor("Access the File Information window")) << pane().Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane().Dead());
    EXPECT_TRUE(pane().Row(1).starts_with("┌[Portivo 2.1]")) << pane().Screen();
    pane().Bytes("\x1b");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// ESCDELAY shortens the wait as it does for ncurses programs: then the
// same pieces are an Esc, which ends the program.
TEST_F(Interactive, EscdelaySetsTheWait) {
    Start("ESCDELAY=10");
    pane().Bytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pane().Bytes("[C");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Without colours the colour settings' highlight, black on cyan, is
// reverse video on the bar and in the options menu; nothing else is.
TEST_F(Interactive, WithoutColoursTheHighlightIsReverseVideo) {
    Start("NO_COLOR=1");
    testing::VtermHarness bar;
    bar.FeedCapture(pane().ScreenWithColours());
    EXPECT_TRUE(bar.Cell(2, 4).attrs.reverse) << "the highlighted bar item";
    EXPECT_FALSE(bar.Cell(2, 14).attrs.reverse) << "the next item";
    Expect("d", "saVe configuration");
    testing::VtermHarness menu;
    menu.FeedCapture(pane().ScreenWithColours());
    EXPECT_TRUE(menu.Cell(9, 33).attrs.reverse) << "the highlighted entry, Input path";
    EXPECT_FALSE(menu.Cell(10, 33).attrs.reverse) << "Output path";
    EXPECT_FALSE(menu.Cell(6, 5).attrs.reverse) << "the file window";
    pane().Keys("Escape");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Edited values that differ from the file are not lost without a word: Esc
// at the bar asks once. Esc goes back to the bar, N ends without saving,
// Y saves and ends.
TEST_F(Interactive, EscWithChangedSettingsAsksWhetherToSaveThem) {
    const std::string original = ReadFile(demo_ / "portivo.cfg");
    Start();
    // Unchanged settings end at once.
    Expect("d", "saVe configuration");
    Expect("w", "[Work directory]");
    Expect("Enter", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));

    Expect("d", "saVe configuration");
    Expect("w", "[Work directory]");
    pane().Text("2");
    Expect("Enter", "[Portivo 2.1]");
    Expect("Escape", "Save the changed settings? Y/N/Esc");
    Expect("Escape", "Access the Input Directory window");
    EXPECT_EQ(pane().Screen().find("Save the changed"), std::string::npos);
    EXPECT_FALSE(pane().Dead());
    Expect("Escape", "Save the changed settings? Y/N/Esc");
    pane().Keys("x");  // neither Y, N nor Esc: still asking
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(pane().Screen().find("Save the changed settings?"), std::string::npos);
    pane().Keys("y");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_TRUE(ReadFile(demo_ / "portivo.cfg").starts_with("in/*.*\r\nout\r\n$work$2\r\n"));
    // The screen stays as the program left it, without the question.
    EXPECT_EQ(pane().Screen().find("Save the changed"), std::string::npos);

    // N ends and leaves the file as it was.
    WriteFile(demo_ / "portivo.cfg", original);
    fs::remove(File("status"));
    Start();
    Expect("d", "saVe configuration");
    Expect("w", "[Work directory]");
    pane().Text("3");
    Expect("Enter", "[Portivo 2.1]");
    Expect("Escape", "Save the changed settings? Y/N/Esc");
    pane().Keys("n");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_EQ(ReadFile(demo_ / "portivo.cfg"), original);
}

// Saved with "saVe configuration", the settings are the file's again.
TEST_F(Interactive, SettingsSavedFromTheMenuEndWithoutAQuestion) {
    Start();
    Expect("d", "saVe configuration");
    Expect("w", "[Work directory]");
    pane().Text("2");
    Expect("Enter", "[Portivo 2.1]");
    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").find("$work$2") != std::string::npos; }));
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A directory name typed and pasted in UTF-8 shows as itself in the field,
// in its columns, and the settings file keeps its bytes.
TEST_F(Interactive, AUtf8NameTypedAndPastedIsSavedAsItsBytes) {
    const std::string typed = "\xc3\xa9/\xc3\xbc/\xe6\x97\xa5\xe6\x9c\xac";  // é/ü/日本
    const std::string pasted = "/\xe4\xb8\xad\xe6\x96\x87\xe2\x82\xac";           // /中文€
    Start();
    Expect("d", "saVe configuration");
    Expect("o", "[Output path]");
    pane().Keys("Home C-End");
    pane().Text(typed);
    pane().Tmux("set-buffer -- " + Sh(pasted));
    pane().Tmux("paste-buffer -p -t t");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(2).starts_with("\xe2\x94\x82" + typed + pasted); }))
        << pane().Screen();
    // Behind the text's 14 columns, in the field that starts in column 2.
    EXPECT_EQ(pane().CursorAt(), "1 15");
    // The output window's title is the name, as itself.
    Expect("Enter", "[" + typed + pasted + "]");
    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").starts_with("in/*.*\r\n" + typed); }))
        << ReadFile(demo_ / "portivo.cfg").substr(0, 200);
    EXPECT_TRUE(ReadFile(demo_ / "portivo.cfg").starts_with("in/*.*\r\n" + typed + pasted + "\r\n"))
        << ReadFile(demo_ / "portivo.cfg").substr(0, 200);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }));
    // The settings view shows it as itself too, and gives the screen back.
    const std::string screen = pane().Screen();
    Expect("v", "Press any key to continue");
    EXPECT_TRUE(pane().Row(10).find(typed + pasted + " ") != std::string::npos) << pane().Screen();
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// At 80 x 24 the menu's status line stands over row 24: the options menu
// sent to a bottom corner keeps its whole frame above it.
TEST_F(Interactive, AtEightyByTwentyFourTheMovedMenuStaysWhole) {
    Start("", "", 24);
    Expect("d", "saVe configuration");
    for (const char* corner : {"PgDn", "End"}) {
        pane().Keys("F12");
        EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).find("MOVE MENU") != std::string::npos; }));
        pane().Keys(corner);
        EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(23).find("╚") != std::string::npos; }))
            << corner << "\n" << pane().Screen();
        EXPECT_NE(pane().Row(22).find("ESC to end"), std::string::npos) << corner << "\n" << pane().Screen();
        pane().Keys("F12");
        EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).starts_with(" Use "); })) << pane().Screen();
    }
    pane().Keys("Escape");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// The help row's last cell is as black after a pop-up as before it.
TEST_F(Interactive, TheHelpRowKeepsItsLastCellAfterAPopUp) {
    Start();
    auto corner = [&] {
        testing::VtermHarness term;
        term.FeedCapture(pane().ScreenWithColours());
        return testing::ColourIndex(term.Cell(4, 80).bg);
    };
    const int before = corner();
    Expect("d", "saVe configuration");
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }));
    EXPECT_EQ(corner(), before);
    Expect("Enter", "Access the Input Directory");
    pane().Keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(corner(), before);
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

}  // namespace
}  // namespace portivo
