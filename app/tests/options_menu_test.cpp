// The program's own Options menu as the vertical menu shows it and reads
// keys and the mouse in it: its geometry, hot characters, moves and clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/color_scheme.h"
#include "vertical_menu_fixture.h"

namespace portivo {
namespace {

using namespace menutest;

// The texts of the program's Options menu: the title, eight entries, the
// closing entry.
const OptionTexts& Options() {
    static const OptionTexts texts = [] {
        ColorScheme scheme;
        ConfigLines config {};
        ApplyColorScheme(scheme, false, false, config, 3);
        return scheme.optionTexts;
    }();
    return texts;
}

constexpr int kOptionsTop = 8, kOptionsLeft = 30, kOptionsBottom = 18, kOptionsRight = 51;

class VerticalMenuTest : public VerticalMenuFixture {
protected:
    // The Options menu with these keys and parameters.
    int Run(const std::vector<std::string>& keys, MenuParams params = {.first = 1, .lines = 9}) {
        return RunMenu(keys, params, Options());
    }
};

TEST_F(VerticalMenuTest, TheOptionsMenuGeometry) {
    EXPECT_EQ(Run({kEsc}), 9);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];
    EXPECT_FALSE(s.blink);

    // The frame, rows 8 to 18 and columns 30 to 51.
    EXPECT_EQ(s.At(kOptionsTop, kOptionsLeft), (ScreenCell {kTopLeft, kFrame}));
    EXPECT_EQ(s.At(kOptionsTop, kOptionsRight), (ScreenCell {kTopRight, kFrame}));
    EXPECT_EQ(s.At(kOptionsBottom, kOptionsLeft), (ScreenCell {kBottomLeft, kFrame}));
    EXPECT_EQ(s.At(kOptionsBottom, kOptionsRight), (ScreenCell {kBottomRight, kFrame}));
    for (int r = 9; r <= 17; ++r) {
        EXPECT_EQ(s.At(r, kOptionsLeft), (ScreenCell {kSide, kFrame})) << r;
        EXPECT_EQ(s.At(r, kOptionsRight), (ScreenCell {kSide, kFrame})) << r;
        // The blank margins beside the entries.
        EXPECT_EQ(s.At(r, 31), (ScreenCell {' ', kFrame})) << r;
        EXPECT_EQ(s.At(r, 50), (ScreenCell {' ', kFrame})) << r;
    }
    for (int c = 31; c <= 50; ++c) EXPECT_EQ(s.At(kOptionsBottom, c), (ScreenCell {kLine, kFrame})) << c;

    // The title row: the corners, six blanks, the title, seven blanks.
    EXPECT_EQ(s.Text(8, 30, 22), "\xC9      Options       \xBB");
    for (int c = 31; c <= 50; ++c) EXPECT_EQ(s.At(8, c).attr, kTitle) << c;

    // The entries from column 32, padded to 18; the closing entry on row 17.
    for (int i = 1; i <= 8; ++i) {
        std::string text = Options()[static_cast<std::size_t>(i + 1)];
        text.resize(18, ' ');
        EXPECT_EQ(s.Text(8 + i, 32, 18), text) << i;
    }
    EXPECT_EQ(s.Text(17, 32, 18), "ESC to end        ");

    // The hot characters; entry 1 is highlighted.
    struct Hot {
        int entry, col, count;
    };
    const Hot hots[] = {{1, 32, 1}, {2, 32, 1}, {3, 32, 1}, {4, 32, 1}, {5, 32, 1},
                        {6, 32, 1}, {7, 32, 1}, {8, 34, 1}, {9, 32, 3}};
    for (const Hot& h : hots) {
        const int row = 8 + h.entry;
        const bool lit = h.entry == 1;
        for (int c = 32; c <= 49; ++c) {
            const bool hot = c >= h.col && c < h.col + h.count;
            const std::uint8_t want = lit ? (hot ? kHotHighlight : kHighlight) : (hot ? kHot : kEntry);
            EXPECT_EQ(s.At(row, c).attr, want) << "entry " << h.entry << " col " << c;
        }
    }
    EXPECT_EQ(s.At(16, 34).ch, 'V');

    // The status line replaces row 25; nothing else around the menu changed.
    EXPECT_EQ(s.Text(25, 1, 80), kMenuStatusLine);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.At(25, c).attr, kStatus);
    for (auto [r, c] : {std::pair {7, 30}, {8, 29}, {8, 52}, {19, 51}, {24, 1}, {1, 80}})
        EXPECT_EQ(s.At(r, c), (ScreenCell {'#', kMarkAttr})) << r << "," << c;

    // Closed: the caller's screen as it was, blinking on again.
    EXPECT_TRUE(ScreenIsMarked());
    EXPECT_TRUE(video.State().blink);
}

TEST_F(VerticalMenuTest, KeysAndHotCharacters) {
    const std::vector<KeyCase> table = {
        {"v", {"v"}, 8},
        {"V", {"V"}, 8},
        {"i", {"i"}, 1},
        {"s is Snow toggle", {"s"}, 7},
        {"n", {"n"}, 5},
        {"e is no hot character", {"e", kEnter}, 1},
        {"nor a key without an action", {kF1, kLeft, kEnter}, 1},
        {"a hot character closes at once from anywhere", {kDown, kDown, "w"}, 3},
        {"Esc", {kEsc}, 9},
        {"Enter on the closing entry", {kUp, kEnter}, 9},
        {"Down to the closing entry", {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kEnter}, 9},
        {"Down on the closing entry wraps to 1",
         {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kEnter}, 1},
        {"Up and Down", {kDown, kDown, kDown, kUp, kEnter}, 3},
        {"space as Down", {kSpace, kSpace, kEnter}, 3},
        {"space wraps", {kUp, kSpace, kEnter}, 1},
        {"Esc after moves", {kDown, kEsc}, 9},
    };
    for (const KeyCase& k : table) {
        EXPECT_EQ(Run(k.keys), k.choice) << k.what;
        EXPECT_TRUE(script.AllRead()) << k.what;
        EXPECT_TRUE(ScreenIsMarked()) << k.what;
    }
}

TEST_F(VerticalMenuTest, TheHighlightStartsOnTheGivenEntryAndMovesOnTheScreen) {
    EXPECT_EQ(Run({kDown, kEnter}, {.first = 4, .lines = 9}), 5);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].At(12, 33).attr, kHighlight);
    EXPECT_EQ(shots[0].At(12, 32).attr, kHotHighlight);
    EXPECT_EQ(shots[1].At(12, 33).attr, kEntry);
    EXPECT_EQ(shots[1].At(12, 32).attr, kHot);
    EXPECT_EQ(shots[1].At(13, 33).attr, kHighlight);
    EXPECT_EQ(shots[1].At(13, 32).attr, kHotHighlight);
}

TEST_F(VerticalMenuTest, PicturesAreComposedOffScreenAndMovesRepaintTwoEntries) {
    video.State().videoMode = 3;
    const std::uint64_t before = video.RetraceWaits();
    Run({kDown, kDown, kEsc});
    ASSERT_EQ(shots.size(), 3u);
    // Opening: the screen read twice and the picture written in one pass.
    EXPECT_EQ(shots[0].waits - before, 3u * kScreenCells);
    // Each move: two entries of 18 and their hot characters, nothing more.
    EXPECT_EQ(shots[1].waits - shots[0].waits, 2u * (18 + 1));
    EXPECT_EQ(shots[2].waits - shots[1].waits, 2u * (18 + 1));
    for (std::size_t i = 0; i < kScreenCells; ++i) {
        const int row = static_cast<int>(i / kScreenCols) + 1;
        if (row != 9 && row != 10) {
            EXPECT_EQ(shots[0].cells[i], shots[1].cells[i]) << i;
        }
    }

    // The fast flag skips every wait.
    const std::uint64_t fastBefore = video.RetraceWaits();
    Run({kDown, kEsc}, {.first = 1, .fast = 1, .lines = 9});
    EXPECT_EQ(video.RetraceWaits(), fastBefore);
}

TEST_F(VerticalMenuTest, GivenPositionsAndCorrections) {
    struct Place {
        int top, left;
        std::pair<int, int> corner;
    };
    const Place table[] = {
        {3, 5, {3, 5}},
        {14, 59, {14, 59}},   // the lowest and rightmost the limits allow
        {20, 70, {14, 59}},   // pulled back onto the screen
        {0, 10, {8, 10}},
        {2, 0, {2, 30}},
    };
    for (const Place& p : table) {
        Run({kEsc}, {.top = p.top, .left = p.left, .first = 1, .lines = 9});
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].Find(kTopLeft), p.corner) << p.top << "," << p.left;
        EXPECT_EQ(shots[0].At(p.corner.first + 10, p.corner.second + 21).ch, kBottomRight) << p.top;
    }
}

struct MoveCase {
    const char* what;
    std::vector<std::string> keys;  // while Scroll Lock is on
    std::pair<int, int> corner;     // the frame's top-left corner afterwards
};

TEST_F(VerticalMenuTest, MoveModeMovesTheMenuWithinTheScreen) {
    std::vector<std::string> right40(40, kRight);
    const std::vector<MoveCase> table = {
        {"PgDn: bottom edge on row 24, right edge on column 80", {kPgDn}, {14, 59}},
        {"Home: the top-left corner", {kHome}, {1, 1}},
        {"PgUp: top right", {kPgUp}, {1, 59}},
        {"End: bottom left", {kEnd}, {14, 1}},
        {"Up twice", {kUp, kUp}, {6, 30}},
        {"Down stops at the lowest row", {kDown, kDown, kDown, kDown, kDown, kDown, kDown}, {14, 30}},
        {"Left three times", {kLeft, kLeft, kLeft}, {8, 27}},
        {"Right stops at the rightmost column", right40, {8, 59}},
        {"nothing beyond the top-left corner", {kHome, kUp, kLeft}, {1, 1}},
        {"other keys redraw in place, Enter included", {kUp, "x", kEnter, kSpace}, {7, 30}},
    };
    for (const MoveCase& m : table) {
        std::vector<std::string> keys = {kScrollLock};
        keys.insert(keys.end(), m.keys.begin(), m.keys.end());
        keys.push_back(kScrollLock);
        keys.push_back(kEsc);
        EXPECT_EQ(Run(keys), 9) << m.what;
        ASSERT_GE(shots.size(), 2u) << m.what;
        // The last picture in move mode, then the same place with the
        // normal status line once Scroll Lock is off.
        const Shot& moving = shots[shots.size() - 2];
        const Shot& after = shots.back();
        EXPECT_EQ(moving.Text(25, 1, 80), kMenuMoveStatusLine) << m.what;
        EXPECT_EQ(after.Text(25, 1, 80), kMenuStatusLine) << m.what;
        EXPECT_EQ(moving.Find(kTopLeft), m.corner) << m.what;
        EXPECT_EQ(after.Find(kTopLeft), m.corner) << m.what;
        const auto [top, left] = m.corner;
        EXPECT_EQ(after.At(top + 10, left + 21).ch, kBottomRight) << m.what;
        EXPECT_EQ(after.Text(top, left + 1, 20), "      Options       ") << m.what;
        // No trace where the menu was: a frame of 11 rows and 22 columns.
        int marked = 0;
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 80; ++c) marked += after.At(r, c) == ScreenCell {'#', kMarkAttr};
        EXPECT_EQ(marked, 24 * 80 - 11 * 22) << m.what;
        EXPECT_TRUE(ScreenIsMarked()) << m.what;
    }
}

// On a terminal one row short the status line stands over row 24: sent to a
// bottom corner the menu keeps its bottom edge above it, on row 23.
TEST_F(VerticalMenuTest, OnATerminalARowShortTheMenuStaysAboveTheStatusLine) {
    video.State().shownRows = 24;
    for (const auto& [key, corner] : {std::pair {kPgDn, std::pair {13, 59}}, std::pair {kEnd, std::pair {13, 1}}}) {
        EXPECT_EQ(Run({kScrollLock, kDown, kDown, kDown, kDown, kDown, kDown, key, kScrollLock, kEsc}), 9);
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots.back().Find(kTopLeft), corner);
        EXPECT_EQ(shots.back().At(23, corner.second + 21).ch, kBottomRight);
        EXPECT_EQ(shots.back().Text(25, 1, 80), kMenuStatusLine);
    }
}

TEST_F(VerticalMenuTest, MovedMenuStillChoosesAndScrollLockOnAtOpeningStartsInMoveMode) {
    EXPECT_EQ(Run({kScrollLock, kEnd, kScrollLock, kDown, kEnter}), 2);
    EXPECT_EQ(shots.back().Find(kTopLeft), std::make_pair(14, 1));
    EXPECT_EQ(shots.back().At(16, 4).attr, kHighlight);  // entry 2 at its new place

    input.KeyboardFlags() |= kFlagScrollLock;
    EXPECT_EQ(Run({kPgUp, kScrollLock, "o"}), 2);
    ASSERT_GE(shots.size(), 3u);
    // The first picture where the menu opened, already with the move line.
    EXPECT_EQ(shots[0].Find(kTopLeft), std::make_pair(8, 30));
    EXPECT_EQ(shots[0].Text(25, 1, 80), kMenuMoveStatusLine);
    EXPECT_EQ(shots.back().Find(kTopLeft), std::make_pair(1, 59));
    EXPECT_TRUE(ScreenIsMarked());
}

TEST_F(VerticalMenuTest, MouseFollowingAndButtons) {
    const std::vector<KeyCase> table = {
        {"a left click on an entry", {LeftClick(12, 40)}, 4},
        {"a left click on the highlighted entry", {LeftClick(9, 33)}, 1},
        {"a left click on the closing entry", {LeftClick(17, 32)}, 9},
        {"a right click", {RightClick(12, 40)}, 9},
        {"a left and a right press in one poll", {"\x1b[<0;40;12M\x1b[<2;40;12M"}, 9},
        {"motion then Enter", {Motion(14, 35), kEnter}, 6},
        {"motion outside the entries changes nothing", {Motion(2, 70), kEnter}, 1},
        {"motion on an entry, then off the menu", {Motion(14, 35), Motion(20, 70), kEnter}, 6},
        {"motion on an entry, then beside it", {Motion(14, 35), Motion(14, 5), kEnter}, 6},
        {"motion then Down", {Motion(11, 35), kDown, kEnter}, 4},
        {"motion then a hot character", {Motion(11, 35), "i"}, 1},
        // Beside the entries a press closes the menu as Esc does.
        {"a left click beside the entries", {LeftClick(12, 5)}, 9},
        {"a left click on the frame", {LeftClick(8, 40)}, 9},
        {"a left click in the margin", {LeftClick(12, 31)}, 9},
        {"a right click beside the entries", {RightClick(20, 70)}, 9},
        // The wheel moves the highlight a line a notch.
        {"the wheel down", {WheelDown(12, 40), WheelDown(12, 40), kEnter}, 3},
        {"the wheel up wraps", {WheelUp(12, 40), kEnter}, 9},
        {"two notches in one poll", {WheelDown(12, 40) + WheelDown(12, 40) + WheelDown(12, 40) + WheelUp(12, 40), kEnter},
         3},
    };
    for (const KeyCase& k : table) {
        int buttons = 0;
        input.MouseReset(buttons);
        EXPECT_EQ(Run(k.keys, {.first = 1, .mouse = 3, .lines = 9}), k.choice) << k.what;
        EXPECT_TRUE(ScreenIsMarked()) << k.what;
    }
}

TEST_F(VerticalMenuTest, MotionAndAKeyInOnePollLeaveOneEntryHighlighted) {
    // The pointer goes to entry 4 and Down arrives with it.
    EXPECT_EQ(Run({Motion(12, 35) + kDown, kEnter}, {.first = 1, .mouse = 3, .lines = 9}), 5);
    ASSERT_FALSE(shots.empty());
    for (int entry = 1; entry <= 9; ++entry)
        EXPECT_EQ(shots.back().At(8 + entry, 40).attr, entry == 5 ? kHighlight : kEntry) << entry;
}

TEST_F(VerticalMenuTest, ThePointerIsConfinedToTheEntriesAndKeysCarryIt) {
    Run({Motion(12, 35), kDown, kEnter}, {.first = 1, .mouse = 3, .lines = 9});
    // Down put the pointer on the new entry in the column it was last seen.
    EXPECT_EQ(Pointer(), std::make_pair(13, 35));
    // The limits stay on the entry lines after the menu has closed.
    input.MouseSetPosition(1, 1);
    EXPECT_EQ(Pointer(), std::make_pair(9, 32));
    input.MouseSetPosition(25, 80);
    EXPECT_EQ(Pointer(), std::make_pair(17, 49));

    // At opening the pointer stands at the end of the highlighted entry.
    int buttons = 0;
    input.MouseReset(buttons);
    Run({kEnter}, {.first = 3, .mouse = 3, .lines = 9});
    EXPECT_EQ(Pointer(), std::make_pair(11, 49));
    EXPECT_EQ(input.PointerShowLevel(), -1);  // neither shown nor hidden
}

TEST_F(VerticalMenuTest, WithoutTheMouseFlagNoMouseRequestIsMade) {
    input.MouseSetLimits(2, 2, 4, 4);
    input.MouseSetPosition(3, 3);
    EXPECT_EQ(Run({kDown, kEnter}, {.first = 1, .lines = 9}), 2);
    EXPECT_EQ(Pointer(), std::make_pair(3, 3));
    input.MouseSetPosition(25, 80);
    EXPECT_EQ(Pointer(), std::make_pair(4, 4));  // still the old limits
    // Nor are clicks read.
    EXPECT_EQ(Run({RightClick(12, 40), kEnter}, {.first = 1, .lines = 9}), 1);
}

}  // namespace
}  // namespace portivo
