// The full-screen program in a real terminal: its screens, the settings
// edited and saved, long values and paths, pastes.
#include "interactive_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <sstream>

namespace portivo {
namespace {

TEST_F(Interactive, MainScreenAsLaidOut) {
    Start();
    const auto rows = pane().Rows();
    ASSERT_GE(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_EQ(rows[1], "│ InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit         │");
    EXPECT_TRUE(rows[2].starts_with("└──"));
    EXPECT_EQ(rows[3], "  Access the Input Directory window to scroll information.");
    EXPECT_TRUE(rows[4].starts_with("┌[in/*.*]──")) << rows[4];
    EXPECT_NE(rows[4].find("┐┌[out]──"), std::string::npos) << rows[4];
    const std::string screen = pane().Screen();
    for (const char* name : {"reports.zip", "oldtools.arj", "games.lzh", "sources.tgz", "photos.7z", "readme.txt"})
        EXPECT_NE(screen.find(name), std::string::npos) << name;
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  " + std::to_string(InputBytes()) + "──")) << rows[23];
    EXPECT_NE(rows[23].find("┘└─Total bytes  0──"), std::string::npos) << rows[23];
    pane().Keys("Escape");
}

// In a locale that is not UTF-8 the frames come from the terminal's
// line-drawing set and look the same; nothing beyond seven bits is sent.
TEST_F(Interactive, ALocaleThatIsNotUtf8GetsTheFramesFromTheLineDrawingSet) {
    Start("LANG=C");
    // tmux keeps such cells as the letters of the set; its capture with
    // the attributes shifts them out to the set (G1), as libvterm shows.
    const std::string capture = pane().ScreenWithColours();
    testing::VtermHarness term;
    term.Feed("\x1b)0");
    term.FeedCapture(capture);
    auto row = [&](int r, int from, int to) {
        std::u32string s;
        for (int c = from; c <= to; ++c) s += testing::Glyph(term.Cell(r, c));
        return s;
    };
    EXPECT_EQ(row(1, 1, 16), U"┌[Portivo 2.1]──");
    EXPECT_EQ(row(2, 1, 12), U"│ InputDir  ");
    EXPECT_EQ(row(2, 80, 80), U"│");
    EXPECT_EQ(row(5, 39, 45), U"─┐┌[out");
    EXPECT_EQ(row(24, 1, 15), U"└─Total bytes  ");
    EXPECT_EQ(row(24, 80, 80), U"┘");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, WithoutColourTheScreenIsMonochrome) {
    ChangeSettings({{"\nColor\n", "\nMono\n"}});
    Start("NO_COLOR=1");
    testing::VtermHarness term;
    term.FeedCapture(pane().ScreenWithColours());
    EXPECT_TRUE(term.Cell(2, 4).attrs.reverse) << "the highlighted bar item";
    EXPECT_FALSE(term.Cell(2, 14).attrs.reverse);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            VTermScreenCell cell = term.Cell(r, c);
            ASSERT_EQ(testing::ColourIndex(cell.fg), -1) << r << "," << c;
            ASSERT_EQ(testing::ColourIndex(cell.bg), -1) << r << "," << c;
        }
}

TEST_F(Interactive, BrowsingTheInputWindowScrolls) {
    for (int i = 10; i < 40; ++i) WriteFile(demo_ / "in" / ("extra" + std::to_string(i) + ".txt"), "x");
    Start();
    Expect("Enter", "Access the Input Directory");  // the browse window is open now
    const std::string before = pane().Row(6);
    pane().Keys("PgDn");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(6) != before; })) << pane().Screen();
    pane().Keys("PgUp");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(6) == before; })) << pane().Screen();
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    // Back on the bar, with the window in the panel colours again: Esc now ends.
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, OptionsEditSettingsAndSaveThem) {
    Start();
    // Input path, changed with Enter: the input window follows it.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    pane().Keys("End BSpace");
    pane().Text("zip");
    Expect("Enter", "[in/*.zip]");
    EXPECT_EQ(pane().Screen().find("games.lzh"), std::string::npos);

    // Changed, then Esc: the value stays.
    Expect("d", "saVe configuration");
    Expect("o", "Output path");
    pane().Text("/elsewhere");
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    EXPECT_NE(pane().Screen().find("[out]"), std::string::npos);

    // The archive command, then at once its extension.
    Expect("d", "saVe configuration");
    Expect("a", "[Archive command]");
    Expect("Escape", "[New file ext.]");
    EXPECT_NE(pane().Screen().find("This is the file extension that is the DEFAULT"), std::string::npos);
    Expect("Escape", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));

    // The colour toggle to Mono: the title box and menus change at once,
    // the file windows keep their colours.
    const std::string before = pane().ScreenWithColours();
    Expect("d", "saVe configuration");
    Expect("c", "[Color toggle]");
    pane().Keys("End BSpace BSpace BSpace BSpace BSpace");
    pane().Text("Mono");
    Expect("Enter", "[Portivo 2.1]");
    const auto was = VisibleCells(before);
    const auto now = VisibleCells(pane().ScreenWithColours());
    EXPECT_NE(now[0], was[0]) << "the title box in the monochrome set";
    EXPECT_EQ(now[6], was[6]) << "the file windows keep their colours";

    // The snow toggle, then save.
    Expect("d", "saVe configuration");
    Expect("s", "[Snow toggle]");
    pane().Keys("End BSpace BSpace BSpace BSpace");
    pane().Text("slow");
    Expect("Enter", "[Portivo 2.1]");
    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").starts_with("in/*.zip\r\n"); }));
    const std::string saved = ReadFile(demo_ / "portivo.cfg");
    std::size_t lines = 0;
    for (std::size_t p = saved.find("\r\n"); p != std::string::npos; p = saved.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 60u);
    EXPECT_TRUE(saved.starts_with("in/*.zip\r\nout\r\n$work$\r\n" + kDemoArchiver + "\r\n.7z\r\nMONO\r\nSLOW\r\n")) << saved;
    EXPECT_EQ(saved.find("never read"), std::string::npos);  // the notes after the end mark are gone
}

// Long paths and names stay inside their windows and fields: titles are cut
// with a mark, the settings view's values stop at its frame, and a long file
// name is shortened so that its size and date stay in view.
TEST_F(Interactive, LongPathsAndNamesAreClippedToTheirWindows) {
    const std::string deep = "a-directory-whose-name-is-long-enough/and-another-one-below-it";
    fs::create_directories(demo_ / deep);
    WriteFile(demo_ / deep / "a-very-long-archive-name-that-goes-on.zip", std::string(4321, 'z'));
    WriteFile(demo_ / deep / "short.zip", "zz");
    const std::string far = "/" + std::string(973, 'p');  // 974 characters
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    ASSERT_TRUE(cfg.starts_with("in/*.*\nout\n")) << cfg.substr(0, 20);
    cfg.replace(0, 11, deep + "/*.zip\n" + far + "\n");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    const char32_t kMark = U'\u00BB';
    auto cells = [&] {
        auto term = std::make_unique<testing::VtermHarness>();
        term->FeedCapture(pane().ScreenWithColours());
        return term;
    };
    auto term = cells();
    auto at = [&](int row, int col) { return testing::Glyph(term->Cell(row, col)); };
    // The two frames meet where they should, each title cut on its own border.
    EXPECT_EQ(at(5, 1), U'┌');
    EXPECT_EQ(at(5, 2), U'[');
    EXPECT_EQ(at(5, 37), kMark);
    EXPECT_EQ(at(5, 38), U']');
    EXPECT_EQ(at(5, 40), U'┐');
    EXPECT_EQ(at(5, 41), U'┌');
    EXPECT_EQ(at(5, 42), U'[');
    EXPECT_EQ(at(5, 43), U'/');
    EXPECT_EQ(at(5, 77), kMark);
    EXPECT_EQ(at(5, 78), U']');
    EXPECT_EQ(at(5, 80), U'┐');
    for (int row = 6; row <= 23; ++row)
        for (int col : {1, 40, 41, 80}) EXPECT_EQ(at(row, col), U'│') << row << "," << col << "\n" << pane().Screen();
    // The long name keeps its start and extension; size and date stay in
    // their columns.
    const std::string screen = pane().Screen();
    EXPECT_NE(screen.find("│ a-very-l».zip       4321    "), std::string::npos) << screen;
    EXPECT_NE(screen.find("│ short.zip              2    "), std::string::npos) << screen;

    // The settings view: each value ends at the view's frame, with the mark.
    Expect("v", "Press any key to continue");
    term = cells();
    for (int row = 9; row <= 17; ++row) EXPECT_EQ(at(row, 61), U'│') << row << "\n" << pane().Screen();
    EXPECT_EQ(at(9, 60), kMark) << pane().Screen();  // the input path
    EXPECT_EQ(at(10, 42), U'/');
    EXPECT_EQ(at(10, 60), kMark);  // the output path
    EXPECT_EQ(at(11, 42), U'$');   // a short value as it is
    EXPECT_EQ(at(11, 48), U' ');
    EXPECT_EQ(at(19, 1), U'│');  // below the view, the windows untouched
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    EXPECT_EQ(pane().Screen(), screen);
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A paste goes into the field being edited as text: its line ends do not
// end the edit and what follows them runs nothing. Pasted at the bar, it is
// ignored whole.
TEST_F(Interactive, APasteIsTextInTheFieldAndNothingAtTheBar) {
    Start();
    auto paste = [&](const std::string& text) {
        pane().Tmux("set-buffer -b p -- " + Sh(text));
        pane().Tmux("paste-buffer -p -d -b p -t t");
    };
    Expect("d", "saVe configuration");
    Expect("o", "Output path");
    pane().Keys("End");
    paste("/x\ng\rv");
    ASSERT_TRUE(pane().WaitFor("out/xgv")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("Instructions"), std::string::npos) << "the edit goes on";
    Expect("Enter", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    EXPECT_NE(pane().Screen().find("[out/xgv]"), std::string::npos) << pane().Screen();

    // At the bar: "g" would start a run, "d" open the options.
    const std::string bar = pane().Screen();
    paste("gd\n");
    pane().Keys("Right");  // a key typed after it still works
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() != bar; })) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("saVe configuration"), std::string::npos) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Now we will"), std::string::npos) << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
    EXPECT_TRUE(fs::is_empty(demo_ / "out"));
    // The output path was changed: the end asks whether to keep it.
    Expect("Escape", "Save the changed settings? Y/N/Esc");
    pane().Keys("n");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Values longer than the field's 78 cells: kept whole when left with Enter,
// and typed beyond the field's width, the field scrolling sideways.
TEST_F(Interactive, LongValuesAreEditedWhole) {
    const std::string deep = "a-directory-whose-name-is-long-enough/and-another-one-below-it/and-a-third-to-pass-the-field";
    fs::create_directories(demo_ / deep);
    WriteFile(demo_ / deep / "deep.zip", "");
    const std::string mask = (demo_ / deep).string() + "/*.zip";
    ASSERT_GT(mask.size(), 120u);
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(0, cfg.find('\n'), mask);
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    ASSERT_TRUE(pane().WaitFor("deep.zip")) << pane().Screen();

    // The field shows the end of the value, the cursor in its last cell.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    EXPECT_TRUE(pane().Row(2).starts_with("│" + mask.substr(mask.size() - 77))) << pane().Row(2);
    EXPECT_EQ(pane().CursorAt(), "1 78");
    // Home shows its start.
    pane().Keys("Home");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(2).starts_with("│" + mask.substr(0, 78) + "│"); }))
        << pane().Row(2);
    Expect("Enter", "deep.zip");

    // A value typed far beyond the field's width.
    std::string typed;
    for (int i = 0; typed.size() < 150; ++i) typed += "out-" + std::to_string(i) + "/";
    Expect("d", "saVe configuration");
    Expect("o", "[Output path]");
    pane().Keys("Home C-End");
    pane().Text(typed);
    ASSERT_TRUE(pane().WaitFor(typed.substr(typed.size() - 77))) << pane().Screen();
    Expect("Enter", "[Portivo 2.1]");

    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").starts_with(mask + "\r\n"); }));
    EXPECT_TRUE(ReadFile(demo_ / "portivo.cfg").starts_with(mask + "\r\n" + typed + "\r\n"))
        << ReadFile(demo_ / "portivo.cfg").substr(0, 400);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, ASaveThatCannotKeepAValueSaysWhyAndLeavesTheFile) {
    const std::string old = ReadFile(demo_ / "portivo.cfg");
    Start();
    Expect("d", "saVe configuration");
    Expect("a", "[Archive command]");
    pane().Keys("End");
    pane().Text(" -p\"a,b\"");
    Expect("Enter", "[New file ext.]");
    Expect("Escape", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    const std::string before = pane().ScreenWithColours();
    Expect("d", "saVe configuration");
    Expect("v", "[Not saved]");
    EXPECT_TRUE(pane().WaitFor("without them the comma would split it.")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("not changed: value 4 has a"), std::string::npos) << pane().Screen();
    EXPECT_EQ(ReadFile(demo_ / "portivo.cfg"), old);
    // A key takes the window away and gives the screen back as it was.
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Not saved") == std::string::npos; }))
        << pane().Screen();
    const auto want = VisibleCells(before);
    TmuxPane::WaitUntil([&] { return VisibleCells(pane().ScreenWithColours()) == want; });
    const auto got = VisibleCells(pane().ScreenWithColours());
    for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << "row " << r + 1;
    EXPECT_EQ(ReadFile(demo_ / "portivo.cfg"), old);
}

TEST_F(Interactive, ViewDefaultsLeavesTheScreenExactlyAsItWas) {
    Start();
    const std::string before = pane().ScreenWithColours();
    Expect("v", "Press any key to continue");
    EXPECT_NE(pane().Screen().find("Work Directory      $work$"), std::string::npos) << pane().Screen();
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    // The highlight is back on InputDir: the bar restarts there.
    const auto want = VisibleCells(before);
    const auto got = VisibleCells(pane().ScreenWithColours());
    for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << "row " << r + 1;
}

// Most terminals open at 80 x 24: the screen's rows 1 to 24 show, and the
// options menu's status line, which stands on row 25, shows over row 24
// while the menu is open.
TEST_F(Interactive, EightyByTwentyFourShowsTheScreenAndTheMenusStatusLine) {
    Start("", "", 24);
    auto rows = pane().Rows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_EQ(rows[1], "│ InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit         │");
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  " + std::to_string(InputBytes()) + "──")) << rows[23];
    const std::string bottom = rows[23];

    Expect("d", "saVe configuration");
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).find("Hit [F12] to move menu.") != std::string::npos; }))
        << pane().Screen();
    EXPECT_TRUE(pane().Row(24).starts_with(" Use ")) << pane().Row(24);
    // Moving the menu says so on the same row.
    pane().Keys("F12");
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).find("MOVE MENU") != std::string::npos; }))
        << pane().Screen();
    pane().Keys("F12");
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24) == bottom; })) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("saVe configuration"), std::string::npos);

    // A run from the menu, its report and the screen after it.
    Expect("g", "Beginning Time was");
    EXPECT_NE(pane().Screen().find("Press any key to continue"), std::string::npos) << pane().Screen();
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
    rows = pane().Rows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_NE(pane().Screen().find("reports.7z"), std::string::npos) << pane().Screen();
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  ")) << rows[23];
    EXPECT_EQ(rows[23].find("┘└─Total bytes  0─"), std::string::npos) << rows[23];

    // Leaving puts the prompt below the last frame: the screen scrolls by
    // the one row it has not got.
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_EQ(pane().CursorAt(), "23 0");
    rows = pane().Rows();
    EXPECT_TRUE(rows[22].starts_with("└─Total bytes  ")) << pane().Screen();
    ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace portivo
