#include "windows/framed_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screen/screen_ops.h"

namespace portivo {
namespace {

// Code page 437 bytes of the frame characters.
constexpr char kSTl = '\xDA', kSH = '\xC4', kSTr = '\xBF', kSV = '\xB3', kSBl = '\xC0', kSBr = '\xD9';
constexpr char kDTl = '\xC9', kDH = '\xCD', kDTr = '\xBB', kDV = '\xBA', kDBl = '\xC8', kDBr = '\xBC';

std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// ---------------------------------------------------------------- explosion

TEST(ExplosionSteps, RectanglesOfTheExamples) {
    struct Case {
        WindowRect area;
        std::vector<WindowRect> steps;
    } cases[] = {
        {{5, 10, 15, 20}, {{9, 12, 11, 18}, {8, 10, 12, 20}, {7, 10, 13, 20}, {6, 10, 14, 20}, {5, 10, 15, 20}}},
        {{10, 10, 11, 19}, {{10, 12, 11, 17}, {10, 10, 11, 19}}},
        // one row, 30 wide: five steps of three columns each way
        {{5, 10, 5, 39}, {{5, 22, 5, 27}, {5, 19, 5, 30}, {5, 16, 5, 33}, {5, 13, 5, 36}, {5, 10, 5, 39}}},
        // a single cell is drawn once
        {{3, 3, 3, 3}, {{3, 3, 3, 3}}},
        // an empty width or height is reached at once
        {{4, 10, 6, 9}, {{4, 10, 6, 9}}},
        // edges the growth could never reach: drawn once at full size
        {{5, 10, 8, 2}, {{5, 10, 8, 2}}},
        {{9, 1, 3, 80}, {{9, 1, 3, 80}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExplosionSteps(c.area), c.steps)
            << c.area.top << "," << c.area.left << "," << c.area.bottom << "," << c.area.right;
    }
}

TEST(ExplosionSteps, GrowFromTheCentreToTheFullAreaInTheExpectedNumberOfDrawings) {
    for (int height = 1; height <= 23; ++height) {
        for (int width = 1; width <= 76; ++width) {
            const WindowRect area {2, 3, 2 + height - 1, 3 + width - 1};
            const std::vector<WindowRect> steps = ExplosionSteps(area);
            const int halfWidth = width / 2, halfHeight = height / 2;
            const std::size_t expected =
                static_cast<std::size_t>(std::max({(halfWidth + 2) / 3, halfHeight, 1}));
            ASSERT_EQ(steps.size(), expected) << height << "x" << width;
            EXPECT_EQ(steps.back(), area);
            for (std::size_t i = 0; i < steps.size(); ++i) {
                const WindowRect& s = steps[i];
                EXPECT_TRUE(s.top >= area.top && s.left >= area.left && s.bottom <= area.bottom &&
                            s.right <= area.right);
                if (i > 0) {
                    const WindowRect& p = steps[i - 1];
                    EXPECT_TRUE(s.top <= p.top && s.left <= p.left && s.bottom >= p.bottom && s.right >= p.right);
                    EXPECT_NE(s, p);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- the forms

enum class Form { DWindow, Window, Window3 };

std::string FormName(const ::testing::TestParamInfo<Form>& info) {
    switch (info.param) {
    case Form::DWindow: return "DWINDOW";
    case Form::Window: return "WINDOW";
    case Form::Window3: return "WINDOW3";
    }
    return "?";
}

// One call's arguments, as a caller holds them in its variables.
struct Call {
    int top = 5, left = 10, bottom = 7, right = 19;
    int frame = 1;
    int fg = 7, bg = 1;
    int explode = 0, shadow = 0;
    int titleFg = -1;
    std::string title;
    int page = 0, fast = 1;
};

Call Area(int top, int left, int bottom, int right) {
    Call c;
    c.top = top;
    c.left = left;
    c.bottom = bottom;
    c.right = right;
    return c;
}

class Forms : public ::testing::TestWithParam<Form> {
protected:
    // Every cell a different character and colour, so that a stray write
    // shows.
    void FillPattern() {
        for (int r = 1; r <= kScreenRows; ++r) {
            for (int c = 1; c <= kScreenCols; ++c) {
                const ScreenCell cell {static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                                       static_cast<std::uint8_t>(0x40 + (r + c) % 0x30)};
                video.SetCell(r, c, cell);
                image.SetCell(r, c, cell);
            }
        }
    }

    void Draw(Call& c) { Draw(GetParam(), c); }
    void Draw(Form form, Call& c) {
        switch (form) {
        case Form::DWindow:
            windows.DWINDOW(image, c.top, c.left, c.bottom, c.right, c.frame, c.fg, c.bg, c.explode, c.shadow,
                            c.titleFg, c.title);
            break;
        case Form::Window:
            windows.WINDOW(c.top, c.left, c.bottom, c.right, c.frame, c.fg, c.bg, c.explode, c.shadow, c.titleFg,
                           c.title, c.page, c.fast);
            break;
        case Form::Window3: {
            WindowParams p {0, c.top, c.left, c.bottom, c.right, c.frame, c.fg, c.bg,
                            c.explode, c.shadow, c.titleFg, c.page, c.fast};
            windows.WINDOW3(p, c.title);
            c.frame = p[kWpFrame];
            c.explode = p[kWpExplode];
            c.shadow = p[kWpShadow];
            break;
        }
        }
    }

    // What the form drew on: the image for DWINDOW, page 0 otherwise.
    ScreenCell At(int row, int col) const { return At(GetParam(), row, col); }
    ScreenCell At(Form form, int row, int col) const {
        return form == Form::DWindow ? image.Cell(row, col) : video.Cell(row, col);
    }
    std::string Chars(int row, int first, int last) const {
        std::string s;
        for (int c = first; c <= last; ++c) s += static_cast<char>(At(row, c).ch);
        return s;
    }
    std::vector<int> Attrs(int row, int first, int last) const {
        std::vector<int> a;
        for (int c = first; c <= last; ++c) a.push_back(At(row, c).attr);
        return a;
    }

    VideoMemory video;
    ScreenImage image;
    FramedWindows windows {video};
};

INSTANTIATE_TEST_SUITE_P(AllForms, Forms, ::testing::Values(Form::DWindow, Form::Window, Form::Window3), FormName);

TEST_P(Forms, EachFrameStyleDrawsItsCharactersAroundABlankInnerArea) {
    struct Case {
        int frame;
        std::string top, side, bottom;
        int frameAfter;
    } cases[] = {
        {0, Rep(' ', 12), " ", Rep(' ', 12), 0},
        {1, kSTl + Rep(kSH, 10) + kSTr, std::string(1, kSV), kSBl + Rep(kSH, 10) + kSBr, 1},
        {2, kDTl + Rep(kDH, 10) + kDTr, std::string(1, kDV), kDBl + Rep(kDH, 10) + kDBr, 2},
        {3, "\xD6" + Rep(kSH, 10) + "\xB7", std::string(1, kDV), "\xD3" + Rep(kSH, 10) + "\xBD", 3},
        {4, "\xD5" + Rep(kDH, 10) + "\xB8", std::string(1, kSV), "\xD4" + Rep(kDH, 10) + "\xBE", 4},
        // out of range: no frame, and the caller's variable becomes 0
        {5, Rep(' ', 12), " ", Rep(' ', 12), 0},
        {6, Rep(' ', 12), " ", Rep(' ', 12), 0},
        {7, Rep(' ', 12), " ", Rep(' ', 12), 0},
        {-1, Rep(' ', 12), " ", Rep(' ', 12), 0},
        {300, Rep(' ', 12), " ", Rep(' ', 12), 0},
    };
    for (const Case& k : cases) {
        FillPattern();
        Call c;  // inner area (5, 10, 7, 19): 10 wide, 3 high
        c.frame = k.frame;
        c.fg = 14;
        c.bg = 1;
        Draw(c);
        SCOPED_TRACE(k.frame);
        EXPECT_EQ(c.frame, k.frameAfter);
        EXPECT_EQ(Chars(4, 9, 20), k.top);
        for (int row = 5; row <= 7; ++row) EXPECT_EQ(Chars(row, 9, 20), k.side + Rep(' ', 10) + k.side);
        EXPECT_EQ(Chars(8, 9, 20), k.bottom);
        for (int row = 4; row <= 8; ++row) EXPECT_EQ(Attrs(row, 9, 20), std::vector<int>(12, 0x1E));
        // nothing beside the frame
        for (int row = 3; row <= 9; ++row) {
            EXPECT_NE(At(row, 8).attr, 0x1E);
            EXPECT_NE(At(row, 21).attr, 0x1E);
        }
        EXPECT_NE(Chars(3, 9, 20), k.top);
        EXPECT_NE(Chars(9, 9, 20), k.bottom);
    }
}

TEST_P(Forms, TitlesThatFitAndThatDoNot) {
    const bool overBorder = GetParam() != Form::Window3;  // WINDOW3 shows a title only between brackets
    const int F = 0x17;                                    // frame colours: 7 on 1
    const int T = 0x1E;                                    // title colour 14 on 1
    struct Case {
        const char* what;
        int frame;
        std::string title;
        int titleFg;
        std::string top;  // row 4, columns 9 to 20
        std::vector<int> attrs;
    } cases[] = {
        {"7 characters fit, in frame colours", 1, "ABCDEFG", -1, kSTl + std::string("[ABCDEFG]") + kSH + kSTr,
         std::vector<int>(12, F)},
        {"7 characters fit, double frame", 2, "ABCDEFG", -1, kDTl + std::string("[ABCDEFG]") + kDH + kDTr,
         std::vector<int>(12, F)},
        {"7 characters fit, title colour on the text only", 1, "ABCDEFG", 14,
         kSTl + std::string("[ABCDEFG]") + kSH + kSTr, {F, F, T, T, T, T, T, T, T, F, F, F}},
        {"8 characters do not fit: plain border", 1, "ABCDEFGH", -1, kSTl + Rep(kSH, 10) + kSTr,
         std::vector<int>(12, F)},
        {"8 characters, title colour", 1, "ABCDEFGH", 14,
         overBorder ? kSTl + (kSH + std::string("ABCDEFGH")) + kSH + kSTr : kSTl + Rep(kSH, 10) + kSTr,
         overBorder ? std::vector<int> {F, F, T, T, T, T, T, T, T, T, F, F} : std::vector<int>(12, F)},
        {"longer than the border: cut on it with a mark", 1, "ABCDEFGHIJKLMNOP", 14,
         overBorder ? kSTl + (kSH + std::string("ABCDEFGH\xAF")) + kSTr : kSTl + Rep(kSH, 10) + kSTr,
         overBorder ? std::vector<int> {F, F, T, T, T, T, T, T, T, T, T, F} : std::vector<int>(12, F)},
        {"empty title, title colour", 1, "", 14, kSTl + Rep(kSH, 10) + kSTr, std::vector<int>(12, F)},
        {"blinking title colour", 1, "AB", 20, kSTl + std::string("[AB]") + Rep(kSH, 6) + kSTr,
         {F, F, 0x94, 0x94, F, F, F, F, F, F, F, F}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FillPattern();
        Call c;
        c.frame = k.frame;
        c.title = k.title;
        c.titleFg = k.titleFg;
        Draw(c);
        EXPECT_EQ(Chars(4, 9, 20), k.top);
        EXPECT_EQ(Attrs(4, 9, 20), k.attrs);
        EXPECT_EQ(c.title, "");
        for (int col = 21; col <= 24; ++col)  // beyond the border: the pattern as it was
            EXPECT_EQ(Chars(4, col, col)[0], static_cast<char>('!' + (4 * 7 + col) % 90)) << col;
    }
}

TEST_P(Forms, ATitleFitsUpToThreeCellsShortOfTheInnerWidth) {
    for (int len : {75, 76}) {
        for (int titleFg : {-1, 14}) {
            SCOPED_TRACE(std::to_string(len) + " / " + std::to_string(titleFg));
            FillPattern();
            Call c = Area(2, 2, 2, 79);
            c.title = Rep('t', len);
            c.titleFg = titleFg;
            Draw(c);
            const std::string row1 = Chars(1, 1, 80);
            if (len == 75) {
                EXPECT_EQ(row1, kSTl + ("[" + Rep('t', 75) + "]") + kSH + kSTr);
            } else if (titleFg == -1 || GetParam() == Form::Window3) {
                EXPECT_EQ(row1, kSTl + Rep(kSH, 78) + kSTr);
            } else {
                // over the border from column 3 to column 78
                EXPECT_EQ(row1, kSTl + (kSH + Rep('t', 76)) + kSH + kSTr);
            }
        }
    }
}

TEST_P(Forms, AShadowRecoloursCellsBesideAndBelowWithoutChangingACharacter) {
    for (int shadow : {-2, -1}) {
        SCOPED_TRACE(shadow);
        FillPattern();
        std::vector<ScreenCell> before;
        for (int r = 1; r <= kScreenRows; ++r)
            for (int col = 1; col <= kScreenCols; ++col) before.push_back(At(r, col));
        Call c = Area(5, 10, 8, 30);
        c.shadow = shadow;
        Draw(c);
        const int shadowAttr = shadow == -2 ? 0x08 : 0x00;
        for (int r = 1; r <= kScreenRows; ++r) {
            for (int col = 1; col <= kScreenCols; ++col) {
                const ScreenCell was = before[static_cast<std::size_t>((r - 1) * kScreenCols + col - 1)];
                const bool window = r >= 4 && r <= 9 && col >= 9 && col <= 31;
                const bool shaded = ((col == 7 || col == 8) && r >= 5 && r <= 9) || (r == 10 && col >= 7 && col <= 29);
                if (window) {
                    EXPECT_EQ(At(r, col).attr, 0x17) << r << "," << col;
                } else if (shaded) {
                    EXPECT_EQ(At(r, col), (ScreenCell {was.ch, static_cast<std::uint8_t>(shadowAttr)}))
                        << r << "," << col;
                } else {
                    EXPECT_EQ(At(r, col), was) << r << "," << col;
                }
            }
        }
        EXPECT_EQ(c.shadow, 0);
    }
}

TEST_P(Forms, AnExplodingWindowEndsAsTheWindowDrawnAtOnce) {
    for (int shadow : {0, -2}) {
        SCOPED_TRACE(shadow);
        FillPattern();
        Call once = Area(5, 10, 15, 20);
        once.shadow = shadow;
        once.title = "Name";
        once.titleFg = 14;
        Draw(once);
        std::vector<ScreenCell> drawnOnce;
        for (int r = 1; r <= kScreenRows; ++r)
            for (int col = 1; col <= kScreenCols; ++col) drawnOnce.push_back(At(r, col));

        FillPattern();
        Call grown = Area(5, 10, 15, 20);
        grown.shadow = shadow;
        grown.title = "Name";
        grown.titleFg = 14;
        grown.explode = -1;
        Draw(grown);
        std::vector<ScreenCell> drawnGrown;
        for (int r = 1; r <= kScreenRows; ++r)
            for (int col = 1; col <= kScreenCols; ++col) drawnGrown.push_back(At(r, col));
        EXPECT_EQ(drawnGrown, drawnOnce);
        EXPECT_EQ(grown.explode, 0);
    }
}

TEST_P(Forms, CallersVariablesAfterACall) {
    struct Case {
        int frame, explode, shadow, frameAfter;
    } cases[] = {
        {0, 0, 0, 0}, {4, -1, -2, 4}, {2, 5, -1, 2}, {7, -1, 0, 0}, {-3, 0, -2, 0}, {5, 0, 0, 0},
    };
    for (const Case& k : cases) {
        FillPattern();
        Call c;
        c.frame = k.frame;
        c.explode = k.explode;
        c.shadow = k.shadow;
        c.title = "Title";
        c.titleFg = 3;
        Draw(c);
        SCOPED_TRACE(std::to_string(k.frame) + "," + std::to_string(k.explode) + "," + std::to_string(k.shadow));
        EXPECT_EQ(c.title, "");
        EXPECT_EQ(c.explode, 0);
        EXPECT_EQ(c.shadow, 0);
        EXPECT_EQ(c.frame, k.frameAfter);
        EXPECT_TRUE(video.State().CursorHidden());
    }
}

TEST_P(Forms, KeepTheirOwnLastShadowAttributeForOtherShadowValues) {
    // Each form starts at 0 and remembers its own last dark grey or black
    // shadow; the others are not touched by it.
    struct Step {
        int shadow;
        int attr;
    } steps[] = {{3, 0x00}, {-2, 0x08}, {3, 0x08}, {1, 0x08}, {-1, 0x00}, {-7, 0x00}, {-2, 0x08}, {99, 0x08}};
    for (const Step& s : steps) {
        FillPattern();
        Call c = Area(5, 10, 8, 30);
        c.shadow = s.shadow;
        Draw(c);
        EXPECT_EQ(At(6, 7).attr, s.attr) << s.shadow;
        EXPECT_EQ(At(10, 29).attr, s.attr) << s.shadow;
    }
    // The other forms have their own: after the steps above they still give 0.
    for (Form other : {Form::DWindow, Form::Window, Form::Window3}) {
        if (other == GetParam()) continue;
        FillPattern();
        Call c = Area(5, 10, 8, 30);
        c.shadow = 3;
        Draw(other, c);
        EXPECT_EQ(At(other, 6, 7).attr, 0x00);
        EXPECT_EQ(At(other, 10, 29).attr, 0x00);
    }
}

// ---------------------------------------------------------------- image and screen

TEST(DWINDOW, DrawsOnlyIntoTheImageAndNeverWaits) {
    VideoMemory video;
    video.State().cursorStart = 6;
    const std::vector<std::uint8_t> screenBefore(video.Bytes().begin(), video.Bytes().end());
    FramedWindows windows(video);
    ScreenImage image;
    std::string title = "Menu";
    int frame = 2, explode = -1, shadow = -2;
    windows.DWINDOW(image, 5, 10, 15, 20, frame, 7, 1, explode, shadow, 14, title);
    EXPECT_EQ(std::vector<std::uint8_t>(video.Bytes().begin(), video.Bytes().end()), screenBefore);
    EXPECT_EQ(video.RetraceWaits(), 0u);
    EXPECT_TRUE(video.State().CursorHidden());
    EXPECT_EQ(image.Cell(4, 9), (ScreenCell {0xC9, 0x17}));
    EXPECT_EQ(image.Cell(4, 11), (ScreenCell {'M', 0x1E}));
}

TEST(DWINDOW, WritesNothingOutsideAnImageShorterThanTheScreen) {
    VideoMemory video;
    FramedWindows windows(video);
    ScreenImage image(6);  // rows 1 to 6 only
    std::string title;
    int frame = 1, explode = 0, shadow = -2;
    windows.DWINDOW(image, 5, 10, 8, 30, frame, 7, 1, explode, shadow, -1, title);
    EXPECT_EQ(image.Cell(4, 9), (ScreenCell {0xDA, 0x17}));
    EXPECT_EQ(image.Cell(6, 8), (ScreenCell {' ', 0x08}));
}

// Cells written by one drawing of the inner area r: the frame and the inner
// area, plus the shadow's two columns and its row.
int DrawnCells(WindowRect r, bool shadow) {
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    return (w + 2) * (h + 2) + (shadow ? 2 * (h + 1) + (w + 2) : 0);
}

TEST(WINDOW, SnowSafeOnAColourAdapterWaitsForEveryCellOfEveryStep) {
    const WindowRect steps[] = {{9, 12, 11, 18}, {8, 10, 12, 20}, {7, 10, 13, 20}, {6, 10, 14, 20}, {5, 10, 15, 20}};
    struct Case {
        int explode, shadow, fast;
        bool mono;
        int waits;
    } cases[] = {
        {0, 0, 0, false, DrawnCells(steps[4], false)},
        {0, -2, 0, false, DrawnCells(steps[4], true)},
        {-1, 0, 0, false,
         DrawnCells(steps[0], false) + DrawnCells(steps[1], false) + DrawnCells(steps[2], false) +
             DrawnCells(steps[3], false) + DrawnCells(steps[4], false)},
        {-1, -1, 0, false,
         DrawnCells(steps[0], true) + DrawnCells(steps[1], true) + DrawnCells(steps[2], true) +
             DrawnCells(steps[3], true) + DrawnCells(steps[4], true)},
        {-1, -2, 1, false, 0},
        {-1, -2, 0, true, 0},  // a monochrome adapter never waits
    };
    for (const Case& k : cases) {
        VideoMemory video;
        SetAdapter(video.State(), k.mono);
        FramedWindows windows(video);
        std::string title;
        int frame = 1, explode = k.explode, shadow = k.shadow;
        windows.WINDOW(5, 10, 15, 20, frame, 7, 1, explode, shadow, -1, title, 0, k.fast);
        EXPECT_EQ(video.RetraceWaits(), static_cast<std::uint64_t>(k.waits))
            << k.explode << "," << k.shadow << "," << k.fast << "," << k.mono;
        EXPECT_EQ(video.Cell(4, 9), (ScreenCell {0xDA, 0x17}));
    }
}

TEST(WINDOW, DrawsOnTheGivenPageOfAColourAdapter) {
    VideoMemory video;
    FramedWindows windows(video);
    std::string title = "P";
    int frame = 1, explode = 0, shadow = -2;
    windows.WINDOW(5, 10, 8, 30, frame, 7, 1, explode, shadow, 14, title, 1, 1);
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c) ASSERT_EQ(video.Cell(r, c), ScreenCell {}) << r << "," << c;
    const std::uint8_t* page1 = video.Page(1);
    auto cell = [&](int r, int c) {
        const std::size_t at = static_cast<std::size_t>(((r - 1) * 80 + (c - 1)) * 2);
        return ScreenCell {page1[at], page1[at + 1]};
    };
    EXPECT_EQ(cell(4, 9), (ScreenCell {0xDA, 0x17}));
    EXPECT_EQ(cell(4, 10), (ScreenCell {'[', 0x17}));
    EXPECT_EQ(cell(4, 11), (ScreenCell {'P', 0x1E}));
    EXPECT_EQ(cell(9, 31), (ScreenCell {0xD9, 0x17}));
    EXPECT_EQ(cell(10, 7), (ScreenCell {' ', 0x08}));
}

// ---------------------------------------------------------------- the record form

TEST(WINDOW3, ChangesOnlyFrameExplodeAndShadowOfTheRecord) {
    struct Case {
        int frame, explode, shadow, frameAfter;
    } cases[] = {
        {0, 0, 0, 0}, {1, -1, -2, 1}, {4, 0, -1, 4}, {5, -1, 0, 0}, {6, 0, 0, 0}, {7, 0, -2, 0}, {-1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        VideoMemory video;
        FramedWindows windows(video);
        WindowParams p {42, 9, 10, 17, 69, k.frame, 15, 1, k.explode, k.shadow, 14, 0, 0};
        WindowParams expected = p;
        expected[kWpFrame] = k.frameAfter;
        expected[kWpExplode] = 0;
        expected[kWpShadow] = 0;
        std::string title = "Instructions";
        windows.WINDOW3(p, title);
        EXPECT_EQ(p, expected) << k.frame;
        EXPECT_EQ(title, "");
        EXPECT_TRUE(video.State().CursorHidden());
    }
}

TEST(WINDOW3, TakesPageAndFastFromTheRecord) {
    for (int fast : {0, 1}) {
        VideoMemory video;
        FramedWindows windows(video);
        WindowParams p {0, 5, 10, 8, 30, 1, 7, 1, 0, 0, -1, 2, fast};
        std::string title;
        windows.WINDOW3(p, title);
        EXPECT_EQ(video.RetraceWaits(), fast ? 0u : static_cast<std::uint64_t>(DrawnCells({5, 10, 8, 30}, false)));
        EXPECT_EQ(video.Cell(4, 9), ScreenCell {});
        const std::size_t at = 2 * 4096 + static_cast<std::size_t>(((4 - 1) * 80 + (9 - 1)) * 2);
        EXPECT_EQ(video.Byte(at), 0xDA);
        EXPECT_EQ(video.Byte(at + 1), 0x17);
    }
}

}  // namespace
}  // namespace portivo
