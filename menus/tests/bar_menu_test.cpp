#include "menus/bar_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "menu_script.h"

namespace portivo {
namespace {

using namespace menutest;

const std::array<std::string, 8> kMainBar = {"",      "InputDir",      "OutputDir",  "Go", "Defaults",
                                             "Shell", "View Defaults", "ESC to Exit"};
constexpr int kNormal = 0x17;
constexpr int kHighlight = 0x70;
constexpr std::uint8_t kMarkAttr = 0x4E;

struct Item {
    int first, last;
};
constexpr Item kMainItems[8] = {{0, 0}, {2, 11}, {12, 22}, {23, 26}, {27, 36}, {37, 43}, {44, 58}, {59, 71}};

struct Call {
    int choice = -1;
    int column = 2;
    int rightEdge = -1;
};

class BarMenuTest : public ::testing::Test {
protected:
    void SetUp() override { Paint(video, '#', kMarkAttr); }

    // The main bar at row 2, column 2, automatic width, after the keys.
    Call Run(const std::vector<std::string>& keys, int mouseButtons = 0, bool mouseShown = false,
             std::span<const std::string> captions = kMainBar) {
        script.Keys(keys);
        Call c;
        c.choice = 2;
        bar.BarMenu(captions, c.choice, c.column, c.rightEdge, kNormal, kHighlight, mouseButtons, mouseShown);
        return c;
    }

    // The item whose cells carry the highlight colour on row 2, 0 if none.
    int Highlighted() const {
        int found = 0;
        for (int i = 1; i <= 7; ++i)
            if (video.Cell(2, kMainItems[i].first).attr == kHighlight) found = found == 0 ? i : -1;
        return found;
    }

    std::pair<int, int> Pointer() {
        int row = 0, col = 0;
        input.MouseGetPosition(row, col);
        return {row, col};
    }

    VideoMemory video;
    BoundedScript script;
    KeyboardMouse input {script, script, InputDecoder {}, 3};
    BarMenus bar {video, input};
};

TEST_F(BarMenuTest, TheMainBarLaysOutItsItemsAndHelpRow) {
    for (int item = 1; item <= 7; ++item) {
        SetUp();
        std::vector<std::string> keys(static_cast<std::size_t>(item - 1), kRight);
        keys.push_back(kEnter);
        Call c = Run(keys);
        EXPECT_EQ(c.choice, item);
        EXPECT_EQ(c.column, 2);
        EXPECT_EQ(c.rightEdge, 73);

        EXPECT_EQ(Text(video, 2, 2, 71),
                  " InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit  ");
        EXPECT_EQ(video.Cell(2, 1), (ScreenCell {'#', kMarkAttr}));
        EXPECT_EQ(video.Cell(2, 73), (ScreenCell {'#', kMarkAttr}));
        const Item& it = kMainItems[item];
        for (int col = 2; col <= 72; ++col) {
            const bool lit = col >= it.first && col <= it.last;
            EXPECT_EQ(video.Cell(2, col).attr, lit ? kHighlight : kNormal) << "item " << item << " col " << col;
        }

        const std::string help = kBarMenuHelpTexts[item];
        EXPECT_EQ(video.Cell(4, 1), (ScreenCell {' ', 0})) << item;
        EXPECT_EQ(Text(video, 4, 2, static_cast<int>(help.size())), help) << item;
        EXPECT_EQ(video.Cell(4, 2).attr, kHighlight);
        const int after = 2 + static_cast<int>(help.size());
        for (int col = after; col <= 79; ++col) EXPECT_EQ(video.Cell(4, col), (ScreenCell {' ', 0})) << col;
        EXPECT_EQ(video.Cell(4, 80), (ScreenCell {'#', kMarkAttr}));
        EXPECT_EQ(video.Cell(3, 2), (ScreenCell {'#', kMarkAttr}));
    }
}

TEST_F(BarMenuTest, HelpTextsOfTheMainBar) {
    EXPECT_STREQ(kBarMenuHelpTexts[1], " Access the Input Directory window to scroll information.");
    EXPECT_STREQ(kBarMenuHelpTexts[2], " Access the File Information window to scroll information.");
    EXPECT_STREQ(kBarMenuHelpTexts[3], " Start the conversion process.");
    EXPECT_STREQ(kBarMenuHelpTexts[4], " Set default directories and options.");
    EXPECT_STREQ(kBarMenuHelpTexts[5], " Shell to DOS ");
    EXPECT_STREQ(kBarMenuHelpTexts[6], " View all of the Default Settings.");
    EXPECT_STREQ(kBarMenuHelpTexts[7], " Exit the program.");
}

struct KeyCase {
    const char* what;
    std::vector<std::string> keys;
    int choice;
};

TEST_F(BarMenuTest, KeysLettersAndWrapping) {
    const std::vector<KeyCase> table = {
        {"e chooses ESC to Exit at once", {"e"}, 7},
        {"E as e", {"E"}, 7},
        {"g chooses Go", {"g"}, 3},
        {"first letters of the others", {"d"}, 4},
        {"s", {"s"}, 5},
        {"v", {"v"}, 6},
        {"o", {"o"}, 2},
        {"i", {"i"}, 1},
        {"a letter that starts no caption changes nothing", {"x", kEnter}, 1},
        {"nor does a key with no action", {kF1, kUp, "x", kEnter}, 1},
        {"a letter after moves", {kRight, kRight, kRight, "i"}, 1},
        {"Enter takes the highlight", {kRight, kRight, kEnter}, 3},
        {"Right on the last item wraps to the first", {"\x1b[C", kRight, kRight, kRight, kRight, kRight, kRight,
                                                       kEnter}, 1},
        {"Left on the first wraps to the last", {kLeft, kEnter}, 7},
        {"Left back", {kRight, kRight, kLeft, kEnter}, 2},
        {"space moves right", {kSpace, kSpace, kEnter}, 3},
        {"space wraps as Right does", {kLeft, kSpace, kEnter}, 1},
        {"Esc cancels", {kEsc}, 0},
        {"Esc after moves cancels", {kRight, kRight, kEsc}, 0},
    };
    for (const KeyCase& k : table) {
        SetUp();
        Call c = Run(k.keys);
        EXPECT_EQ(c.choice, k.choice) << k.what;
        // The final picture shows the item the menu ended on.
        EXPECT_TRUE(Highlighted() >= 1) << k.what;
        if (k.choice > 0) {
            EXPECT_EQ(Highlighted(), k.choice) << k.what;
        }
        EXPECT_TRUE(script.AllRead()) << k.what;
    }
}

TEST_F(BarMenuTest, ACallAfterACancelledOneReturnsItsChoice) {
    EXPECT_EQ(Run({kRight, kEsc}).choice, 0);
    EXPECT_EQ(Run({"g"}).choice, 3);
    EXPECT_EQ(Run({kEsc}).choice, 0);
    EXPECT_EQ(Run({kEnter}).choice, 1);  // each call starts on item 1
}

TEST_F(BarMenuTest, ItemsWithoutAHelpTextShowTheTextShownLast) {
    std::vector<std::string> nine(kMainBar.begin(), kMainBar.end());
    nine.push_back("Eighth");
    nine.push_back("Ninth");
    const std::string first = kBarMenuHelpTexts[1];
    const std::string seventh = kBarMenuHelpTexts[7];

    Call c = Run({kLeft, kEnter}, 0, false, nine);
    EXPECT_EQ(c.choice, 9);
    EXPECT_EQ(Text(video, 4, 2, static_cast<int>(first.size())), first);
    EXPECT_EQ(bar.HelpText(), first);

    c = Run({kRight, kRight, kRight, kRight, kRight, kRight, kRight, kEnter}, 0, false, nine);
    EXPECT_EQ(c.choice, 8);
    EXPECT_EQ(Text(video, 4, 2, static_cast<int>(seventh.size())), seventh);
    // A longer text shown earlier leaves nothing behind on the help row.
    EXPECT_EQ(Text(video, 4, 2 + static_cast<int>(seventh.size()), 10), std::string(10, ' '));
}

struct LayoutCase {
    int row, column, rightEdge;
    int barRow, columnOut, rightEdgeOut;
};

TEST_F(BarMenuTest, DefaultsOfRowColumnAndRightEdgeAreWrittenBack) {
    const LayoutCase table[] = {
        {2, 2, 0, 2, 2, 80},      // 0: the bar ends at column 79
        {2, 2, 100, 2, 2, 80},    // above 80: 80
        {2, 2, 50, 2, 2, 50},     // as given
        {0, 0, -1, 1, 1, 72},     // row and column 1; automatic width
        {5, 10, -1, 5, 10, 80},   // automatic width cut at 80
        {3, 0, 40, 3, 1, 40},
    };
    for (const LayoutCase& t : table) {
        Paint(video, '#', kMarkAttr);
        script.Keys({kEnter});
        int choice = t.row, column = t.column, rightEdge = t.rightEdge;
        bar.BarMenu(kMainBar, choice, column, rightEdge, kNormal, kHighlight, 0, false);
        EXPECT_EQ(choice, 1);
        EXPECT_EQ(column, t.columnOut);
        EXPECT_EQ(rightEdge, t.rightEdgeOut);
        // The bar covers column to rightEdge - 1 of its row, nothing more.
        for (int col = 1; col <= 80; ++col) {
            const bool inBar = col >= t.columnOut && col < t.rightEdgeOut;
            EXPECT_EQ(video.Cell(t.barRow, col).ch != '#', inBar) << t.rightEdge << " col " << col;
        }
        // The help text two rows lower, from the bar's column.
        EXPECT_EQ(Text(video, t.barRow + 2, t.columnOut, 10), std::string(kBarMenuHelpTexts[1]).substr(0, 10));
    }
}

TEST_F(BarMenuTest, WritesAreAlwaysSnowSafe) {
    video.State().videoMode = 3;
    const std::uint64_t before = video.RetraceWaits();
    Run({kEnter});
    // The bar once, and two repaints of item 1 with the help row.
    const std::uint64_t help = std::string(kBarMenuHelpTexts[1]).size();
    EXPECT_EQ(video.RetraceWaits() - before, 71 + 2 * (10 + 10 + 79 + help));
}

TEST_F(BarMenuTest, ClicksChooseWhatIsClickedAndARightClickCancels) {
    const std::vector<KeyCase> table = {
        {"a left click on the highlighted item", {LeftClick(2, 5)}, 1},
        {"a left click on a far item", {LeftClick(2, 40)}, 5},
        {"on the last cell of the last item", {LeftClick(2, 71)}, 7},
        {"left of the highlight", {kLeft, LeftClick(2, 24)}, 3},
        {"a right click cancels", {RightClick(2, 40)}, 0},
        {"a right click after moves cancels", {kRight, kRight, RightClick(2, 5)}, 0},
        {"motion brings the highlight under the pointer", {Motion(2, 30), kEnter}, 4},
        {"motion back and forth", {Motion(2, 60), Motion(2, 13), kEnter}, 2},
        {"motion then a key", {Motion(2, 30), kRight, kEnter}, 5},
        {"motion, then a click elsewhere", {Motion(2, 40), LeftClick(2, 60)}, 7},
        {"motion, then a click back left", {Motion(2, 60), LeftClick(2, 3)}, 1},
        // Off the bar the pointer points at nothing: the highlight stays.
        {"motion off the bar changes nothing", {Motion(10, 75), kEnter}, 1},
        {"motion on the bar, then onto a window", {Motion(2, 30), Motion(10, 30), kEnter}, 4},
        {"motion right of the last item", {Motion(2, 30), Motion(2, 76), kEnter}, 4},
        // Beside the bar a press chooses nothing and moves nothing.
        {"a left click below the bar", {LeftClick(10, 5), kRight, kEnter}, 2},
        {"a right click below the bar", {RightClick(10, 5), kEnter}, 1},
        {"a left click right of the last item", {LeftClick(2, 75), kEnter}, 1},
        {"the wheel does nothing", {WheelDown(2, 5), WheelUp(2, 5), kEnter}, 1},
    };
    for (const KeyCase& k : table) {
        for (bool shown : {false, true}) {
            SetUp();
            int buttons = 0;
            input.MouseReset(buttons);
            Call c = Run(k.keys, 3, shown);
            EXPECT_EQ(c.choice, k.choice) << k.what << " shown " << shown;
            if (k.choice > 0) {
            EXPECT_EQ(Highlighted(), k.choice) << k.what;
        }
        }
    }
}

TEST_F(BarMenuTest, KeysJumpThePointerToTheNewItemsEdge) {
    int buttons = 0;
    input.MouseReset(buttons);
    Run({kRight, kRight, kEnter}, 3);
    EXPECT_EQ(Pointer(), std::make_pair(2, 23));  // first column of Go
    Run({kLeft, kEnter}, 3);
    EXPECT_EQ(Pointer(), std::make_pair(2, 71));  // last column of ESC to Exit
    Run({kEnter}, 3);
    EXPECT_EQ(Pointer(), std::make_pair(2, 2));  // placed on item 1 at the start
    // The limits are the whole screen again afterwards.
    input.MouseSetPosition(25, 80);
    EXPECT_EQ(Pointer(), std::make_pair(25, 80));
}

TEST_F(BarMenuTest, ThePointerIsShownWhileWaitingOnlyWhenAsked) {
    std::vector<int> levels;
    script.OnWait([&] { levels.push_back(input.PointerShowLevel()); });
    for (bool shown : {true, false}) {
        int buttons = 0;
        input.MouseReset(buttons);
        levels.clear();
        Run({kRight, Motion(2, 40), kEnter}, 3, shown);
        ASSERT_FALSE(levels.empty());
        for (int level : levels) EXPECT_EQ(level, shown ? 0 : -1) << shown;
        // Hidden at the end, whatever was asked.
        EXPECT_EQ(input.PointerShowLevel(), shown ? -1 : -2);
    }
}

TEST_F(BarMenuTest, WithoutAMouseNoMouseRequestIsMade) {
    int buttons = 0;
    input.MouseReset(buttons);
    input.MouseSetLimits(10, 10, 12, 12);
    input.MouseSetPosition(11, 11);
    // The terminal has a mouse, but the caller says there is none.
    Call c = Run({kRight, kEnter}, 0, true);
    EXPECT_EQ(c.choice, 2);
    EXPECT_EQ(input.PointerShowLevel(), -1);
    EXPECT_EQ(Pointer(), std::make_pair(11, 11));
    script.Send(Motion(20, 30));
    int ascii = 0, scan = 0, left = 0, right = 0;
    while (!script.AllRead()) input.PollInput(0, ascii, scan, left, right);
    EXPECT_EQ(Pointer(), std::make_pair(11, 11));  // outside the old limits: nothing moves

    // Nor are clicks read.
    EXPECT_EQ(Run({RightClick(2, 40), kEnter}, 0).choice, 1);
}

}  // namespace
}  // namespace portivo
