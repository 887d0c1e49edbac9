#include "menus/string_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_script.h"

namespace portivo {
namespace {

using namespace menutest;

const std::string kCtrlC = "\x03", kCtrlD = "\x04", kCtrlE = "\x05", kCtrlR = "\x12", kCtrlS = "\x13",
                  kCtrlX = "\x18";
constexpr std::uint8_t kMarkAttr = 0x2A;
constexpr int kFrameAttr = 0x1E, kTextAttr = 0x17;

// The application's input window: text rows 6 to 23, margins in columns 2
// and 39, so 18 rows of 36 characters.
constexpr int kTextTop = 6, kMarginLeft = 2, kTextBottom = 23, kMarginRight = 39;
constexpr int kH = 18, kW = 36;

// Lines 1..count, each telling its number, as long as width (at least 8).
std::vector<std::string> NumberedLines(int count, int width = 8) {
    std::vector<std::string> lines = {""};
    for (int i = 1; i <= count; ++i) {
        std::string s = "Line " + std::to_string(100 + i).substr(1);
        for (int k = static_cast<int>(s.size()); k < width; ++k) s += static_cast<char>('a' + k % 26);
        lines.push_back(s);
    }
    return lines;
}

class StringWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Paint(video, '#', kMarkAttr); }

    void Run(const std::vector<std::string>& lines, const std::vector<std::string>& keys, int drawOnly = 0,
             int page = 0, int fast = 0, int frameAttr = kFrameAttr) {
        script.Keys(keys);
        title = "/in/*.arc";
        int frame = 1;
        strings.StringWindow(lines, kTextTop, kMarginLeft, kTextBottom, kMarginRight, frame, frameAttr, kTextAttr, 15, title, page,
                             fast, drawOnly);
    }

    // The window shows the lines from firstLine and firstCol, blank rows
    // below the last line, blank margins.
    void ExpectView(const std::vector<std::string>& lines, int n, int firstLine, int firstCol, const char* what) {
        for (int k = 0; k < kH; ++k) {
            const int index = firstLine + k;
            std::string text;
            if (index <= n && static_cast<std::size_t>(firstCol - 1) < lines[static_cast<std::size_t>(index)].size())
                text = lines[static_cast<std::size_t>(index)].substr(static_cast<std::size_t>(firstCol - 1), kW);
            text.resize(kW, ' ');
            const int row = kTextTop + k;
            EXPECT_EQ(Text(video, row, kMarginLeft + 1, kW), text) << what << ", row " << row;
            EXPECT_EQ(video.Cell(row, kMarginLeft), (ScreenCell {' ', kTextAttr})) << what;
            EXPECT_EQ(video.Cell(row, kMarginRight), (ScreenCell {' ', kTextAttr})) << what;
        }
    }

    VideoMemory video;
    BoundedScript script;
    KeyboardMouse input {script, script, InputDecoder {}, 0};
    FramedWindows windows {video};
    StringWindows strings {video, windows, input};
    std::string title;
};

TEST_F(StringWindowTest, TheInputWindowsGeometry) {
    const std::vector<std::string> lines = NumberedLines(20, 40);
    Run(lines, {"x"}, 1);
    // Drawn without reading a key.
    EXPECT_FALSE(script.AllRead());
    EXPECT_EQ(title, "");

    EXPECT_EQ(video.Cell(5, 1), (ScreenCell {218, kFrameAttr}));
    EXPECT_EQ(video.Cell(5, 40), (ScreenCell {191, kFrameAttr}));
    EXPECT_EQ(video.Cell(24, 1), (ScreenCell {192, kFrameAttr}));
    EXPECT_EQ(video.Cell(24, 40), (ScreenCell {217, kFrameAttr}));
    for (int r = 6; r <= 23; ++r) {
        EXPECT_EQ(video.Cell(r, 1), (ScreenCell {179, kFrameAttr})) << r;
        EXPECT_EQ(video.Cell(r, 40), (ScreenCell {179, kFrameAttr})) << r;
    }
    EXPECT_EQ(Text(video, 5, 2, 11), "[/in/*.arc]");
    EXPECT_EQ(video.Cell(5, 3).attr, 0x1F);  // the title in its own colour
    for (int c = 3; c <= 38; ++c) EXPECT_EQ(video.Cell(6, c).attr, kTextAttr) << c;
    ExpectView(lines, 20, 1, 1, "first page");
    EXPECT_EQ(Text(video, 6, 3, 36), lines[1].substr(0, 36));
    EXPECT_EQ(Text(video, 23, 3, 36), lines[18].substr(0, 36));

    // Nothing beyond the frame.
    for (auto [r, c] : {std::pair {4, 1}, {5, 41}, {25, 1}, {12, 41}, {24, 41}})
        EXPECT_EQ(video.Cell(r, c), (ScreenCell {'#', kMarkAttr})) << r << "," << c;
}

TEST_F(StringWindowTest, TheFrameTakesItsColourApartFromTheAttribute) {
    for (int attr : {0x1E, 0xCE, 0x70, 0x8F}) {
        Run(NumberedLines(3), {}, 1, 0, 0, attr);
        EXPECT_EQ(video.Cell(5, 1), (ScreenCell {218, static_cast<std::uint8_t>(attr)})) << attr;
        EXPECT_EQ(video.Cell(24, 20).attr, attr) << attr;
    }
}

struct ViewCase {
    const char* what;
    std::vector<std::string> keys;
    int firstLine;
    int firstCol;
};

TEST_F(StringWindowTest, PagingThirtyLinesInEighteenRows) {
    const std::vector<std::string> lines = NumberedLines(30, 50);
    const std::vector<ViewCase> table = {
        {"PgDn from the top shows 19 to 36", {kPgDn}, 19, 1},
        {"a second PgDn shows the last 18", {kPgDn, kPgDn}, 13, 1},
        {"a third stays there", {kPgDn, kPgDn, kPgDn}, 13, 1},
        {"Ctrl+End from the top", {kCtrlEnd}, 13, 1},
        {"PgUp back to the top", {kPgDn, kPgUp}, 1, 1},
        {"PgUp by a whole page", {kPgDn, kPgDn, kDown, kDown, kDown, kDown, kDown, kDown, kPgUp}, 1, 1},
        {"Ctrl+Home", {kPgDn, kCtrlHome}, 1, 1},
        {"Down three times", {kDown, kDown, kDown}, 4, 1},
        {"Down stops once the last line is on the last row",
         {kPgDn, kPgDn, kUp, kUp, kDown, kDown, kDown}, 13, 1},
        {"Up stops at the first line", {kDown, kUp, kUp}, 1, 1},
        {"Ctrl+C and Ctrl+R as PgDn and PgUp", {kCtrlC, kCtrlC, kCtrlR}, 1, 1},
        {"Ctrl+C once", {kCtrlC}, 19, 1},
        {"Ctrl+X and Ctrl+E as Down and Up", {kCtrlX, kCtrlX, kCtrlX, kCtrlE}, 3, 1},
        {"other keys are ignored", {"x", kF1, kEnter, kDown}, 2, 1},
    };
    for (const ViewCase& v : table) {
        std::vector<std::string> keys = v.keys;
        keys.push_back(kEsc);
        Run(lines, keys);
        EXPECT_TRUE(script.AllRead()) << v.what;
        ExpectView(lines, 30, v.firstLine, v.firstCol, v.what);
    }
}

TEST_F(StringWindowTest, PgDnWithExactlyOnePageMoreShowsTheLastPage) {
    // 19 lines: a whole page down would leave nothing below line 19.
    const std::vector<std::string> lines = NumberedLines(19);
    Run(lines, {kPgDn, kEsc});
    ExpectView(lines, 19, 2, 1, "19 lines");
}

// In a list of more than ten windows the bottom border tells which line stands at the top, of
// how many, while the window is scrolled; Esc gives the border back.
TEST_F(StringWindowTest, ALongListShowsThePositionOnTheBottomBorder) {
    const std::vector<std::string> lines(100001, "x");
    std::vector<Shot> shots;
    RecordShots(script, video, shots);
    const std::string line = "\xC4";
    Run(lines, {kPgDn, kCtrlEnd, kPgUp, kEsc});
    ASSERT_EQ(shots.size(), 4u);
    const std::string shown[] = {line + line + line + line + line + "1/100000", line + line + line + line + "19/100000",
                                 line + "99983/100000", line + "99965/100000"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shots[i].Text(kTextBottom + 1, kMarginRight - 14, 16), line + shown[i] + line + "\xD9") << i;
        EXPECT_EQ(shots[i].At(kTextBottom + 1, kMarginRight - 1).attr, kFrameAttr) << i;
    }
    std::string border;
    for (int c = kMarginLeft; c <= kMarginRight; ++c) border += line;
    EXPECT_EQ(Text(video, kTextBottom + 1, kMarginLeft, kMarginRight - kMarginLeft + 1), border);

    // One of ten windows or fewer has no position to tell.
    shots.clear();
    Run(NumberedLines(10 * kH), {kDown, kEsc});
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.back().Text(kTextBottom + 1, kMarginLeft, kMarginRight - kMarginLeft + 1), border);
}

TEST_F(StringWindowTest, SidewaysScrolling) {
    // The widest line has 50 characters: 15 columns of scrolling for 36.
    std::vector<std::string> lines = NumberedLines(5, 40);
    lines[3] = std::string(50, 'w');
    std::vector<std::string> right20(20, kRight);
    const std::vector<ViewCase> table = {
        {"Right three times", {kRight, kRight, kRight}, 1, 4},
        {"Right stops when the widest line's end shows", right20, 1, 15},
        {"End", {kEnd}, 1, 15},
        {"End then Home", {kEnd, kHome}, 1, 1},
        {"End then Left", {kEnd, kLeft}, 1, 14},
        {"Left at the first column", {kLeft}, 1, 1},
        {"Ctrl+D and Ctrl+S as Right and Left", {kCtrlD, kCtrlD, kCtrlS}, 1, 2},
        {"Down with fewer lines than rows", {kEnd, kDown}, 1, 15},
    };
    for (const ViewCase& v : table) {
        std::vector<std::string> keys = v.keys;
        keys.push_back(kEsc);
        Run(lines, keys);
        ExpectView(lines, 5, v.firstLine, v.firstCol, v.what);
    }

    // All lines shorter than the view: neither Right nor End moves it.
    const std::vector<std::string> narrow = NumberedLines(5, 36);
    Run(narrow, {kRight, kEnd, kEsc});
    ExpectView(narrow, 5, 1, 1, "narrow");
}

TEST_F(StringWindowTest, EmptyLinesAtTheEndAreNotShown) {
    std::vector<std::string> lines = NumberedLines(20);
    lines.resize(31);  // 21 to 30 empty
    lines[25] = "   ";  // blanks count as text: n = 25
    const std::vector<ViewCase> table = {
        {"Down stops at the last non-empty line", std::vector<std::string>(12, kDown), 8, 1},
        {"Ctrl+End", {kCtrlEnd}, 8, 1},
        {"PgDn while lines stay below", {kPgDn}, 19, 1},
        {"PgDn near the end shows the last page", {kPgDn, kPgDn}, 8, 1},
    };
    for (const ViewCase& v : table) {
        std::vector<std::string> keys = v.keys;
        keys.push_back(kEsc);
        Run(lines, keys);
        ExpectView(lines, 25, v.firstLine, v.firstCol, v.what);
    }

    // One empty string, or no line at all: an empty window that stays put.
    const std::vector<std::vector<std::string>> empties = {{"", ""}, {""}, {"", "", "", ""}};
    for (const auto& empty : empties) {
        Run(empty, {kDown, kPgDn, kCtrlEnd, kRight, kEnd, kEsc});
        for (int r = kTextTop; r <= kTextBottom; ++r)
            EXPECT_EQ(Text(video, r, kMarginLeft, kW + 2), std::string(kW + 2, ' ')) << empty.size();
    }
}

TEST_F(StringWindowTest, KeysThatCannotMoveTheViewDoNotRedraw) {
    const std::vector<std::string> lines = NumberedLines(30, 50);
    const std::uint64_t picture = kH * (kW + 2);  // one block copy, snow-safe
    struct RedrawCase {
        const char* what;
        std::vector<std::string> keys;
        std::uint64_t pictures;
    };
    const std::vector<RedrawCase> table = {
        {"Up on the first line", {kUp}, 0},
        {"Left at the first column", {kLeft}, 0},
        {"Home at the first column", {kHome}, 0},
        {"Ctrl+E and Ctrl+S likewise", {kCtrlE, kCtrlS}, 0},
        {"ignored keys", {"x", kF1}, 0},
        {"Down on the last page", {kCtrlEnd, kDown}, 1},
        {"Right at the widest", {kEnd, kRight}, 1},
        {"Down moves", {kDown}, 1},
        {"Right moves", {kRight}, 1},
        {"PgUp redraws even at the top", {kPgUp}, 1},
        {"Ctrl+Home redraws always", {kCtrlHome}, 1},
        {"End redraws always", {kEnd, kEnd}, 2},
        {"PgDn redraws always", {kCtrlEnd, kPgDn}, 2},
    };
    Run(lines, {kEsc});
    const std::uint64_t before = video.RetraceWaits();
    Run(lines, {kEsc});
    const std::uint64_t opening = video.RetraceWaits() - before;
    for (const RedrawCase& r : table) {
        std::vector<std::string> keys = r.keys;
        keys.push_back(kEsc);
        const std::uint64_t start = video.RetraceWaits();
        Run(lines, keys);
        EXPECT_EQ(video.RetraceWaits() - start - opening, r.pictures * picture) << r.what;
    }
}

TEST_F(StringWindowTest, OnlyDrawOnlyOneReturnsWithoutKeys) {
    const std::vector<std::string> lines = NumberedLines(30);
    for (int drawOnly : {0, 2, -1}) {
        Run(lines, {kDown, kEsc}, drawOnly);
        EXPECT_TRUE(script.AllRead()) << drawOnly;
        ExpectView(lines, 30, 2, 1, "scrolled");
    }
}

TEST_F(StringWindowTest, PageAndFastReachTheScreen) {
    const std::uint64_t before = video.RetraceWaits();
    Run(NumberedLines(30), {kDown, kEsc}, 0, 0, 1);
    EXPECT_EQ(video.RetraceWaits(), before);

    Run(NumberedLines(30), {}, 1, 1, 0);
    const std::uint8_t* page1 = video.Page(1);
    EXPECT_EQ(page1[(5 * 80 + 2) * 2], 'L');  // row 6, column 3 of page 1
    EXPECT_EQ(page1[(4 * 80 + 0) * 2], 218);
    EXPECT_EQ(video.Cell(6, 3), (ScreenCell {'L', kTextAttr}));  // page 0 still shows the last call
}

TEST_F(StringWindowTest, TheWheelScrollsThreeLinesANotch) {
    KeyboardMouse mouse {script, script, InputDecoder {}, 3};
    StringWindows withMouse {video, windows, mouse};
    const std::vector<std::string> lines = NumberedLines(30);
    struct {
        const char* what;
        std::vector<std::string> keys;
        int firstLine;
    } table[] = {
        {"a notch down", {WheelDown(10, 10)}, 4},
        {"three notches down", {WheelDown(10, 10), WheelDown(10, 10), WheelDown(10, 10)}, 10},
        {"down stops at the last line", {WheelDown(10, 10), WheelDown(10, 10), WheelDown(10, 10), WheelDown(10, 10),
                                         WheelDown(10, 10)}, 13},
        {"down, then up", {WheelDown(10, 10), WheelDown(10, 10), WheelUp(10, 10)}, 4},
        {"up stops at the first line", {WheelDown(10, 10), WheelUp(10, 10), WheelUp(10, 10)}, 1},
        {"notches anywhere on the screen", {WheelDown(1, 70) + WheelDown(25, 1)}, 7},
    };
    for (const auto& c : table) {
        SetUp();
        std::vector<std::string> keys = c.keys;
        keys.push_back(kEsc);
        script.Keys(keys);
        title = "/in/*.arc";
        int frame = 1;
        withMouse.StringWindow(lines, kTextTop, kMarginLeft, kTextBottom, kMarginRight, frame, kFrameAttr, kTextAttr, 15,
                               title, 0, 0, 0);
        ExpectView(lines, 30, c.firstLine, 1, c.what);
    }
}

// A window drawn while another scrolls (the screen laid out again under it
// after a resize) leaves the scrolling one's view and colours as they were.
TEST_F(StringWindowTest, AWindowDrawnWhileOneScrollsLeavesItsView) {
    const std::vector<std::string> lines = NumberedLines(40, 50);
    const std::vector<std::string> other = {"", "another window"};
    bool drawn = false;
    script.OnWait([&] {
        if (drawn || Text(video, kTextTop, kMarginLeft + 1, 7) != "Line 19") return;
        drawn = true;
        std::string otherTitle = "other";
        int frame = 1;
        strings.StringWindow(other, 6, 45, 10, 70, frame, 0x4F, 0x4F, 15, otherTitle, 0, 1, 1);
        strings.Relayout(lines, kTextTop, kMarginLeft, kTextBottom, kMarginRight);
    });
    Run(lines, {kPgDn, kDown, kEsc});
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(script.AllRead());
    ExpectView(lines, 40, 20, 1, "after the other window and a Down");
    EXPECT_EQ(Text(video, 6, 46, 14), "another window");
}

}  // namespace
}  // namespace portivo
