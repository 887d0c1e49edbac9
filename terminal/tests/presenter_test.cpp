#include "terminal/presenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "screen/cp437.h"
#include "screen/rects.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"
#include "screen_compare.h"
#include "vterm_harness.h"

namespace portivo {
namespace {

using testing::ColourIndex;
using testing::ExpectSixteenColourScreen;
using testing::Glyph;
using testing::VtermHarness;

// For any colour model: the terminal shows what ShowCell says the cell
// looks like.
void ExpectShownScreen(const VideoMemory& video, const VtermHarness& term, const TerminalCaps& caps) {
    const ColourModel model = ColourModelFor(caps, video.State());
    int mismatches = 0;
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c) {
            const ShownCell want = ShowCell(video.Cell(r, c), video.State().blink, model, caps);
            const VTermScreenCell got = term.Cell(r, c);
            ShownCell seen {};
            std::uint8_t back = 0;
            const char32_t g = Glyph(got);
            seen.glyph = g == U' ' ? std::uint8_t {' '} : (UnicodeToCp437(g, back) ? back : std::uint8_t {'?'});
            if (g != U' ' && g < 0x80) seen.glyph = static_cast<std::uint8_t>(g);
            if (g != U' ' && g >= 0x80) {
                // Pictures of codes 1-31 and 127 come back as those codes.
                for (int b = 1; b < 256; ++b)
                    if (Cp437ToUnicode(static_cast<std::uint8_t>(b)) == g) seen.glyph = static_cast<std::uint8_t>(b);
            }
            seen.pen.fg = static_cast<std::int8_t>(ColourIndex(got.fg));
            seen.pen.bg = static_cast<std::int8_t>(ColourIndex(got.bg));
            seen.pen.bold = got.attrs.bold;
            seen.pen.blink = got.attrs.blink;
            seen.pen.underline = got.attrs.underline != 0;
            seen.pen.reverse = got.attrs.reverse;
            if (!LooksSame(seen, want) && ++mismatches <= 5)
                ADD_FAILURE() << "cell " << r << "," << c << ": want glyph " << int(want.glyph) << " fg "
                              << int(want.pen.fg) << " bg " << int(want.pen.bg) << " bold " << want.pen.bold << " ul "
                              << want.pen.underline << " rev " << want.pen.reverse << "; got glyph " << int(seen.glyph)
                              << " fg " << int(seen.pen.fg) << " bg " << int(seen.pen.bg) << " bold " << seen.pen.bold
                              << " ul " << seen.pen.underline << " rev " << seen.pen.reverse;
        }
    EXPECT_EQ(mismatches, 0);
}

void ExpectCursor(const VideoMemory& video, const VtermHarness& term) {
    const DisplayState& s = video.State();
    EXPECT_EQ(term.cursorVisible, !s.CursorHidden());
    if (s.CursorHidden()) return;
    int row = 0, col = 0;
    term.Cursor(row, col);
    EXPECT_EQ(row, s.cursorRow);
    EXPECT_EQ(col, s.cursorCol);
}

TEST(AttrStyle, SixteenColoursSwapRedAndBlueAndHonourBlink) {
    const TerminalCaps caps = XtermCaps();
    struct Case {
        std::uint8_t attr;
        bool blink;
        int fg, bg;
        bool blinking;
    } cases[] = {
        {0x07, true, 7, 0, false},  {0x1E, true, 11, 4, false}, {0x4F, true, 15, 1, false},
        {0x9C, true, 9, 4, true},   {0x9C, false, 9, 12, false}, {0xF0, false, 0, 15, false},
        {0x31, true, 4, 6, false},  {0x86, true, 3, 0, true},
    };
    for (const Case& c : cases) {
        const ShownCell s = ShowCell({'x', c.attr}, c.blink, ColourModel::Sixteen, caps);
        EXPECT_EQ(s.pen.fg, c.fg) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.bg, c.bg) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.blink, c.blinking) << std::hex << int(c.attr);
        EXPECT_FALSE(s.pen.bold);
    }
}

TEST(AttrStyle, EightColourFallback) {
    TerminalCaps caps = XtermCaps();
    caps.colours = 8;
    struct Case {
        std::uint8_t attr;
        bool blink;
        int fg, bg;
        bool bold, blinking;
    } cases[] = {
        {0x07, true, 7, 0, false, false}, {0x1E, true, 3, 4, true, false},  // yellow: bold brown
        {0x9C, false, 1, 4, true, false},                                   // bright blue background: blue
        {0x9C, true, 1, 4, true, true},
    };
    for (const Case& c : cases) {
        const ShownCell s = ShowCell({'x', c.attr}, c.blink, ColourModel::Eight, caps);
        EXPECT_EQ(s.pen.fg, c.fg) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.bg, c.bg) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.blink, c.blinking) << std::hex << int(c.attr);
    }
}

TEST(AttrStyle, MonochromeShowsWhatAMonochromeDisplayWould) {
    const TerminalCaps caps = XtermCaps();
    struct Case {
        std::uint8_t attr;
        std::uint8_t glyph;
        bool bold, underline, reverse, blinking;
    } cases[] = {
        {0x07, 'x', false, false, false, false}, {0x0F, 'x', true, false, false, false},
        {0x01, 'x', false, true, false, false},  {0x09, 'x', true, true, false, false},
        {0x70, 'x', false, false, true, false},  {0xF0, 'x', false, false, true, true},
        {0x00, ' ', false, false, false, false}, {0x88, ' ', false, false, false, false},  // nothing shows
        {0x87, 'x', false, false, false, true},  {0x1F, 'x', true, false, false, false},
        // A highlight of the colour settings (black on cyan, on red) stands
        // out as reverse video, not only by being the one cell not bold.
        {0x30, 'x', false, false, true, false},  {0x40, 'x', false, false, true, false},
        {0x38, 'x', false, false, true, false},
    };
    for (const Case& c : cases) {
        const ShownCell s = ShowCell({'x', c.attr}, true, ColourModel::Mono, caps);
        EXPECT_EQ(s.glyph, c.glyph) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.fg, -1);
        EXPECT_EQ(s.pen.bg, -1);
        EXPECT_EQ(s.pen.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(s.pen.blink, c.blinking) << std::hex << int(c.attr);
    }
}

TEST(AttrStyle, ModelFollowsCapabilitiesAndAdapter) {
    TerminalCaps caps = XtermCaps();
    DisplayState colour, mono;
    SetAdapter(mono, true);
    EXPECT_EQ(ColourModelFor(caps, colour), ColourModel::Sixteen);
    EXPECT_EQ(ColourModelFor(caps, mono), ColourModel::Mono);
    caps.colours = 8;
    EXPECT_EQ(ColourModelFor(caps, colour), ColourModel::Eight);
    caps.colours = 0;
    EXPECT_EQ(ColourModelFor(caps, colour), ColourModel::Mono);
}

// A scripted screen: every character and every colour byte, blink on and off.
TEST(PresenterRoundTrip, EveryCharacterAndColourByte) {
    for (bool blink : {true, false}) {
        VideoMemory video;
        SetBlink(video, blink ? 1 : 0);
        for (int i = 0; i < 256; ++i) {
            const int row = 1 + i / 40, col = 1 + (i % 40) * 2;
            video.SetCell(row, col, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i)});
            video.SetCell(row + 8, col, {'A', static_cast<std::uint8_t>(i)});
            video.SetCell(row + 8, col + 1, {' ', static_cast<std::uint8_t>(i)});
        }
        ScreenPutText(video, "last cells", 25, 71, 0x4E, 0, 1);  // ends in the bottom right corner
        VtermHarness term;
        Presenter presenter(-1, XtermCaps());
        term.Feed(presenter.Render(video));
        ExpectSixteenColourScreen(video, term);
        ExpectCursor(video, term);
    }
}

// Random drawing and blink changes, presented in batches, under each kind
// of terminal.
class PresenterRandomTest : public ::testing::TestWithParam<int> {};

TerminalCaps CapsVariant(int variant) {
    TerminalCaps caps = XtermCaps();
    switch (variant) {
    case 1: caps.eraseChars = false; break;
    case 2: caps.backColourErase = false; break;
    case 3: caps.colours = 8; break;
    case 4: caps.colours = 0; break;
    default: break;
    }
    return caps;
}

void RandomDrawing(std::mt19937& rng, VideoMemory& video, CellBlock& saved) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    switch (pick(0, 9)) {
    case 0:
    case 1:
    case 2: {
        std::string text(static_cast<std::size_t>(pick(1, 120)), ' ');
        for (char& ch : text) ch = static_cast<char>(pick(0, 3) == 0 ? ' ' : pick(0, 255));
        ScreenPutText(video, text, pick(1, 25), pick(1, 80), pick(0, 255), 0, pick(0, 1));
        break;
    }
    case 3: {
        const int top = pick(1, 25), left = pick(1, 80);
        ScreenFillAttrRect(video, top, left, pick(top, 25), pick(left, 80), pick(0, 255), 0, 1);
        break;
    }
    case 4: {  // a blank window, as a framed window's inside
        const int top = pick(1, 25), left = pick(1, 80);
        const int attr = pick(0, 255);
        for (int r = top, bottom = pick(top, 25), right = pick(left, 80); r <= bottom; ++r)
            ScreenPutText(video, std::string(static_cast<std::size_t>(right - left + 1), ' '), r, left, attr, 0, 1);
        break;
    }
    case 5: ScreenSaveRect(video, saved, 1, 1, 25, 80, 0, 1); break;
    case 6: ScreenRestoreRect(video, saved, 1, 1, 25, 80, 0, 1); break;
    case 7: SetBlink(video, pick(0, 1)); break;
    case 8: SetCursorPosition(video, pick(1, 25), pick(1, 80)); break;
    case 9:
        if (pick(0, 1)) HideCursor(video);
        else SetCursorShape(video, pick(0, 7), 7);
        break;
    }
}

TEST_P(PresenterRandomTest, TerminalShowsTheVideoMemoryAfterEveryFlush) {
    const TerminalCaps caps = CapsVariant(GetParam());
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(GetParam()));
        VideoMemory video;
        CellBlock saved(2000);
        const bool wide = GetParam() == 5;  // a terminal larger than the screen
        VtermHarness term(wide ? 30 : 25, wide ? 100 : 80);
        Presenter presenter(-1, caps);
        if (wide) presenter.Resize(100, 30);
        for (int batch = 0; batch < 40; ++batch) {
            for (int n = std::uniform_int_distribution<int>(1, 6)(rng); n > 0; --n) RandomDrawing(rng, video, saved);
            if (batch == 20) presenter.Invalidate();
            term.Feed(presenter.Render(video));
            if (caps.colours == 16) ExpectSixteenColourScreen(video, term);
            ExpectShownScreen(video, term, caps);
            ExpectCursor(video, term);
            if (HasFailure()) {
                ADD_FAILURE() << "seed " << seed << " batch " << batch;
                return;
            }
        }
    }
}

std::string VariantName(const ::testing::TestParamInfo<int>& param) {
    static const char* const kNames[] = {"Xterm", "NoErase", "NoBackColourErase", "EightColours", "NoColour", "Wide"};
    return kNames[param.param];
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterRandomTest, ::testing::Range(0, 6), VariantName);

// In a locale that is not UTF-8 nothing beyond seven bits is sent: frames
// come from the terminal's line-drawing set, every other glyph as its
// nearest ASCII; a terminal that reads the bytes shows the frames whole and
// the text after them (no byte 0x90 starts a control string).
TEST(PresenterRoundTrip, SevenBitsWithTheLineDrawingSetOutsideUtf8) {
    const std::string acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    TerminalCaps caps = XtermCaps();
    caps.glyphs = GlyphSet(acsc, "\x1b(0", "\x1b(B");
    VideoMemory video;
    // A single and a double frame, shades, and text with letters of the
    // code page around them.
    const std::string single = "\xDA\xC4\xC2\xC4\xBF";  // ┌─┬─┐
    const std::string doubled = "\xC9\xCD\xCB\xCD\xBB";  // ╔═╦═╗
    ScreenPutText(video, single + "after", 1, 1, 0x1F, 0, 1);
    ScreenPutText(video, "\xB3\x82t\x82\xB3 \xB0\xB1\xB2 \x18\x19 \xAF", 2, 1, 0x1F, 0, 1);
    ScreenPutText(video, doubled + "text", 3, 1, 0x1E, 0, 1);
    ScreenPutText(video, "\xC0\xC4\xC1\xC4\xD9", 4, 1, 0x1F, 0, 1);
    Presenter presenter(-1, caps);
    const std::string bytes = presenter.Render(video);
    for (unsigned char b : bytes) ASSERT_LT(b, 0x80) << "a byte beyond seven bits";
    VtermHarness term;
    term.Feed(bytes);
    auto row = [&](int r, int from, int to) {
        std::u32string s;
        for (int c = from; c <= to; ++c) s += Glyph(term.Cell(r, c));
        return s;
    };
    EXPECT_EQ(row(1, 1, 10), U"┌─┬─┐after");
    EXPECT_EQ(row(2, 1, 14), U"│ete│ ▒▒▒ ^v >");  // this set has no arrows
    EXPECT_EQ(row(3, 1, 9), U"┌─┬─┐text");  // double lines as single ones
    EXPECT_EQ(row(4, 1, 5), U"└─┴─┘");
    // Written again in parts, and left in the normal set at the end.
    ScreenPutText(video, "x\xC5y", 1, 7, 0x1F, 0, 1);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(row(1, 1, 10), U"┌─┬─┐ax┼yr");
    term.Feed("q");
    EXPECT_EQ(Glyph(term.Cell(25, 80)), U' ');
    int r = 0, c = 0;
    term.Cursor(r, c);
    EXPECT_EQ(Glyph(term.Cell(r, c - 1)), U'q') << "the plain text after it is no line drawing";
}

// The other forms of seven bits: shift out and in with the set made ready
// first (the Linux console, tmux), and ASCII frames where the terminal has
// no line-drawing set.
TEST(PresenterRoundTrip, SevenBitsInEachFormOfTheLineDrawingSet) {
    const std::string vt100 = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    const struct {
        const char* what;
        GlyphSet glyphs;
        std::string text;
        std::u32string shown;
    } cases[] = {
        {"shift out and in", GlyphSet(vt100, "\x0e", "\x0f", "\x1b(B\x1b)0"), "\xC9\xCD\xBBok\xB3", U"┌─┐ok│"},
        {"no line-drawing set", GlyphSet("", "", ""), "\xDA\xC4\xBF\xB3\xC9\xCD\xBB\xBA \x80\x94\xE1",
         U"+-+|+-+| CoB"},
        {"a set without smacs", GlyphSet(vt100, "", "\x0f"), "\xDA\xC4\xBF", U"+-+"},
    };
    for (const auto& c : cases) {
        TerminalCaps caps = XtermCaps();
        caps.glyphs = c.glyphs;
        VideoMemory video;
        ScreenPutText(video, c.text, 1, 1, 0x1F, 0, 1);
        const std::string bytes = Presenter(-1, caps).Render(video);
        for (unsigned char b : bytes) ASSERT_LT(b, 0x80) << c.what;
        VtermHarness term;
        term.Feed(bytes);
        std::u32string s;
        for (int col = 1; col <= static_cast<int>(c.shown.size()); ++col) s += Glyph(term.Cell(1, col));
        EXPECT_EQ(s, c.shown) << c.what;
    }
}

TEST(PresenterRoundTrip, MonochromeAdapterOnAColourTerminal) {
    VideoMemory video;
    SetAdapter(video.State(), true);
    const std::uint8_t attrs[] = {0x07, 0x0F, 0x01, 0x70, 0x00, 0xF0, 0x87};
    for (int i = 0; i < 7; ++i) ScreenPutText(video, "Mono text", i + 2, 3, attrs[i], 3, 0);
    VtermHarness term;
    Presenter presenter(-1, XtermCaps());
    term.Feed(presenter.Render(video));
    ExpectShownScreen(video, term, XtermCaps());
    EXPECT_TRUE(term.Cell(5, 3).attrs.reverse);
    EXPECT_EQ(ColourIndex(term.Cell(5, 3).fg), -1);  // no colours at all
    EXPECT_EQ(Glyph(term.Cell(6, 3)), U' ');         // 0x00 shows nothing
}

TEST(Presenter, SendsNothingWhenNothingChanged) {
    VideoMemory video;
    ScreenPutText(video, "steady", 3, 3, 0x1F, 0, 1);
    Presenter presenter(-1, XtermCaps());
    EXPECT_FALSE(presenter.Render(video).empty());
    EXPECT_EQ(presenter.Render(video), "");
}

TEST(Presenter, OneChangedCellIsOneMoveAndTheCharacter) {
    VideoMemory video;
    video.BlankRows(1, 25, 0x1F);
    Presenter presenter(-1, XtermCaps());
    HideCursor(video);
    presenter.Render(video);
    ScreenPutText(video, "Q", 12, 40, 0x1F, 0, 1);
    // The move, the foreground the blanks around it did not need, the glyph.
    EXPECT_EQ(presenter.Render(video), "\x1b[12;40H\x1b[97mQ");
}

TEST(Presenter, BlankRunsAreErasedWhereTheTerminalCan) {
    VideoMemory video;
    ScreenPutText(video, std::string(80, 'x'), 4, 1, 0x17, 0, 1);
    HideCursor(video);
    Presenter with(-1, XtermCaps());
    TerminalCaps noBce = XtermCaps();
    noBce.backColourErase = false;
    Presenter without(-1, noBce);
    with.Render(video);
    without.Render(video);
    ScreenPutText(video, std::string(60, ' '), 4, 11, 0x17, 0, 1);
    EXPECT_EQ(with.Render(video), "\x1b[4;11H\x1b[44m\x1b[60X");
    EXPECT_EQ(without.Render(video), "\x1b[4;11H\x1b[44m" + std::string(60, ' '));
}

TEST(Presenter, CursorShapeVisibilityAndBell) {
    VideoMemory video;
    VtermHarness term;
    Presenter presenter(-1, XtermCaps());
    SetCursorPosition(video, 24, 1);
    term.Feed(presenter.Render(video));
    ExpectCursor(video, term);
    EXPECT_EQ(term.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);  // the terminal's default

    SetCursorShape(video, 0, 7);  // insert: full block
    term.Feed(presenter.Render(video));
    EXPECT_EQ(term.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(term.cursorBlink);
    SetCursorShape(video, 4, 7);  // overwrite: lower half
    term.Feed(presenter.Render(video));
    EXPECT_EQ(term.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

    HideCursor(video);
    term.Feed(presenter.Render(video));
    EXPECT_FALSE(term.cursorVisible);
    SetCursorShape(video, 6, 7);
    SetCursorPosition(video, 2, 2);
    term.Feed(presenter.Render(video));
    ExpectCursor(video, term);

    Beep(video);
    Beep(video);
    const std::string bytes = presenter.Render(video);
    EXPECT_EQ(bytes, "\a");
    term.Feed(bytes);
    EXPECT_EQ(term.bells, 1);
}

std::string RowText(const VtermHarness& term, int row, int cols) {
    std::string line;
    for (int c = 1; c <= cols; ++c) line += static_cast<char>(Glyph(term.Cell(row, c)));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

TEST(Presenter, SmallTerminalGetsTheNoticeUntilItGrows) {
    VideoMemory video;
    ScreenPutText(video, "content", 1, 1, 0x2F, 0, 1);
    VtermHarness small(20, 60);
    Presenter presenter(-1, XtermCaps());
    presenter.Resize(60, 20);
    EXPECT_TRUE(presenter.TooSmall());
    small.Feed(presenter.Render(video));
    EXPECT_EQ(RowText(small, 1, 60), "portivo needs a terminal of at least 80 x 24; this one is");
    EXPECT_EQ(RowText(small, 2, 60), "60 x 20. Ctrl+C ends portivo.");
    EXPECT_EQ(presenter.Render(video), "");  // shown once

    VtermHarness big(25, 80);
    presenter.Resize(80, 25);
    big.Feed(presenter.Render(video));
    ExpectSixteenColourScreen(video, big);
}

// Whatever the size, the notice stays inside the terminal (short of its last
// column, where it would wrap) and ends by saying how to leave.
TEST(Presenter, TheNoticeFitsTheTerminalItIsShownIn) {
    const std::pair<int, int> sizes[] = {{79, 24}, {80, 23}, {40, 10}, {20, 3}, {12, 2}, {8, 1}, {3, 1}, {1, 1}};
    for (auto [cols, rows] : sizes) {
        const std::vector<std::string> lines = NoticeLines(cols, rows);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(static_cast<int>(lines.size()), rows) << cols << " x " << rows;
        std::string all;
        for (const std::string& line : lines) {
            EXPECT_LE(static_cast<int>(line.size()), std::max(cols - 1, 1)) << cols << " x " << rows << ": " << line;
            all += line + " ";
        }
        if (cols >= 22) {
            EXPECT_NE(all.find("Ctrl+C ends portivo."), std::string::npos) << cols << " x " << rows << ": " << all;
        } else if (cols >= 3) {
            EXPECT_TRUE(all.find("Ctrl+C") != std::string::npos || all.find("^C") != std::string::npos) << all;
        }

        VtermHarness term(rows, cols);
        Presenter presenter(-1, XtermCaps());
        presenter.Resize(cols, rows);
        term.Feed(presenter.Render(VideoMemory {}));
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(RowText(term, static_cast<int>(i) + 1, cols), lines[i]) << cols << " x " << rows;
    }
}

// A terminal of 24 rows shows rows 1 to 24; row 25 holds text only while a
// menu's status line stands there, and then it is shown over row 24, which
// comes back when it goes.
TEST(Presenter, TwentyFourRowsShowTheBottomRowOverTheOneAboveWhileItHoldsText) {
    VideoMemory video;
    ScreenPutText(video, "frame of row 24", 24, 1, 0x1F, 0, 1);
    ScreenPutText(video, "top", 1, 1, 0x1F, 0, 1);
    SetCursorPosition(video, 25, 10);
    VtermHarness term(24, 80);
    term.Feed("\x1b[24;1Hjunk");
    Presenter presenter(-1, XtermCaps());
    presenter.Resize(80, 24);
    EXPECT_FALSE(presenter.TooSmall());
    term.Feed(presenter.Render(video));
    EXPECT_EQ(RowText(term, 1, 80), "top");
    EXPECT_EQ(RowText(term, 24, 80), "frame of row 24");
    int row = 0, col = 0;
    term.Cursor(row, col);
    EXPECT_EQ(row, 24);  // a cursor on row 25 shows on the last row there is

    const struct {
        const char* bottom;
        const char* shown;
    } steps[] = {
        {" Use the arrows ", " Use the arrows"},
        {" MOVE MENU ", " MOVE MENU"},
        {"", "frame of row 24"},
        {" again ", " again"},
        {"", "frame of row 24"},
    };
    for (const auto& step : steps) {
        video.BlankRows(25, 25, 0x07);
        ScreenPutText(video, step.bottom, 25, 1, 0x70, 0, 1);
        term.Feed(presenter.Render(video));
        EXPECT_EQ(RowText(term, 24, 80), step.shown) << step.bottom;
        EXPECT_EQ(RowText(term, 23, 80), "");
        EXPECT_EQ(RowText(term, 1, 80), "top");
    }
    // The colours follow the row shown.
    ScreenPutText(video, "status", 25, 1, 0x4E, 0, 1);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(ColourIndex(term.Cell(24, 1).bg), 1);  // BIOS red 4 is ANSI 1
    video.BlankRows(25, 25, 0x07);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(ColourIndex(term.Cell(24, 1).bg), 4);  // BIOS blue 1 is ANSI 4
}

// At the end the cursor goes to the start of the line below what the screen
// shows: the shell's prompt never lands on the program's last frame.
TEST(Presenter, AtTheEndTheCursorGoesBelowWhatIsShown) {
    const struct {
        int rows;
        int lastDrawn;  // the last row of video memory with something on it
        int cursorRow;  // where the terminal's cursor ends
        int scrolled;   // rows the terminal scrolled for it
    } cases[] = {
        {25, 24, 25, 0}, {25, 25, 25, 1}, {24, 24, 24, 1}, {40, 24, 25, 0}, {40, 25, 26, 0}, {25, 3, 4, 0},
    };
    for (const auto& c : cases) {
        VideoMemory video;
        ScreenPutText(video, "first", 1, 1, 0x07, 0, 1);
        ScreenPutText(video, "last", c.lastDrawn, 1, 0x1F, 0, 1);
        SetCursorPosition(video, 5, 5);
        VtermHarness term(c.rows, 80);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        Presenter piped(fds[1], XtermCaps());
        piped.Resize(80, c.rows);
        ASSERT_TRUE(piped.FlushForExit(video));
        ::close(fds[1]);
        std::string bytes;
        char buffer[8192];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        term.Feed(bytes);
        int row = 0, col = 0;
        term.Cursor(row, col);
        EXPECT_EQ(row, c.cursorRow) << c.rows << " rows, last " << c.lastDrawn;
        EXPECT_EQ(col, 1);
        EXPECT_EQ(RowText(term, 1, 80), c.scrolled ? "" : "first")
            << c.rows << " rows, last " << c.lastDrawn;
        // The new line takes the terminal's own colours.
        term.Feed("x");
        EXPECT_EQ(ColourIndex(term.Cell(row, 1).bg), -1);
    }
}

TEST(Presenter, LargerTerminalShowsTheScreenAtItsTopLeft) {
    VideoMemory video;
    ScreenPutText(video, "corner", 25, 75, 0x5E, 0, 1);
    VtermHarness term(40, 120);
    term.Feed("junk everywhere\r\n\x1b[30;100Hmore junk");
    Presenter presenter(-1, XtermCaps());
    presenter.Resize(120, 40);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(Glyph(term.Cell(25, 80)), U'r');
    EXPECT_EQ(Glyph(term.Cell(30, 100)), U' ');  // cleared, not left over
    EXPECT_EQ(Glyph(term.Cell(26, 1)), U' ');
}

TEST(Presenter, FlushWritesTheBytesToItsFileDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    VideoMemory video;
    ScreenPutText(video, "through a pipe", 7, 7, 0x3F, 0, 1);
    Presenter presenter(fds[1], XtermCaps());
    ASSERT_TRUE(presenter.Flush(video));
    ::close(fds[1]);
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    VtermHarness term;
    term.Feed(bytes);
    ExpectSixteenColourScreen(video, term);
}

// Names in a UTF-8 locale: the cells' texts reach the terminal as themselves,
// a wide character over two cells and a combining mark in its letter's cell,
// and what follows stays in its column. They go where something is drawn
// over them, and come back with the cells they were laid over.
TEST(Presenter, CellTextsShowAsThemselvesInTheirColumns) {
    VideoMemory video;
    HideCursor(video);
    const std::string row = "[????e?x]";  // 日, 😀, e with an acute, x
    ScreenPutText(video, row, 3, 10, 0x1F, 0, 1);
    video.SetCellText(3, 11, "\xe6\x97\xa5", true);
    video.SetCellText(3, 13, "\xf0\x9f\x98\x80", true);
    video.SetCellText(3, 15, "e\xcc\x81", false);
    video.ClearCellTexts(3, 16, 3, 16);  // the ? after it stays a ?
    VtermHarness term;
    Presenter presenter(-1, XtermCaps());
    auto expectNames = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Glyph(term.Cell(3, 10)), U'[');
        EXPECT_EQ(Glyph(term.Cell(3, 11)), U'日');
        EXPECT_EQ(term.Cell(3, 11).width, 2);
        EXPECT_EQ(Glyph(term.Cell(3, 13)), U'\U0001F600');
        EXPECT_EQ(term.Cell(3, 13).width, 2);
        EXPECT_EQ(term.Cell(3, 15).chars[0], U'e');
        EXPECT_EQ(term.Cell(3, 15).chars[1], U'\u0301');
        EXPECT_EQ(Glyph(term.Cell(3, 16)), U'?');
        EXPECT_EQ(Glyph(term.Cell(3, 17)), U'x');
        EXPECT_EQ(Glyph(term.Cell(3, 18)), U']');
        EXPECT_EQ(ColourIndex(term.Cell(3, 11).bg), 4);
    };
    term.Feed(presenter.Render(video));
    expectNames("first drawn");

    // A pop-up over the right half of 日 and the left of 😀, then gone.
    CellBlock under(4);
    ScreenSaveRect(video, under, 3, 12, 3, 13, 0, 1);
    ScreenPutText(video, "##", 3, 12, 0x4E, 0, 1);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(Glyph(term.Cell(3, 11)), U'?');  // half a character is none
    EXPECT_EQ(Glyph(term.Cell(3, 12)), U'#');
    EXPECT_EQ(Glyph(term.Cell(3, 13)), U'#');
    EXPECT_EQ(Glyph(term.Cell(3, 14)), U'?');
    EXPECT_EQ(Glyph(term.Cell(3, 17)), U'x');
    ScreenRestoreRect(video, under, 3, 12, 3, 13, 0, 1);
    term.Feed(presenter.Render(video));
    expectNames("after the pop-up");

    // Drawn over for good with other text: the text is gone with it.
    ScreenPutText(video, "ab", 3, 11, 0x1F, 0, 1);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(Glyph(term.Cell(3, 11)), U'a');
    EXPECT_EQ(Glyph(term.Cell(3, 12)), U'b');
    EXPECT_EQ(Glyph(term.Cell(3, 13)), U'\U0001F600');
    ExpectCursor(video, term);

    // Outside UTF-8 the cells show their bytes, as ever.
    TerminalCaps seven = XtermCaps();
    seven.glyphs = GlyphSet("", "", "");
    Presenter plain(-1, seven);
    VtermHarness other;
    other.Feed(plain.Render(video));
    EXPECT_EQ(Glyph(other.Cell(3, 13)), U'?');
    EXPECT_EQ(Glyph(other.Cell(3, 14)), U'?');
    EXPECT_EQ(Glyph(other.Cell(3, 15)), U'e');
}

// A wide character in the last two columns and the cursor after it: the
// next cell drawn lands where the screen has it.
TEST(Presenter, AWideCharacterAtTheRightEdgeKeepsTheCursorArithmetic) {
    VideoMemory video;
    ScreenPutText(video, "??", 5, 79, 0x07, 0, 1);
    video.SetCellText(5, 79, "\xe4\xb8\xad", true);
    video.SetCellText(6, 80, "\xe4\xb8\xad", true);  // no room for its right half: refused
    ScreenPutText(video, "z", 6, 1, 0x07, 0, 1);
    SetCursorPosition(video, 7, 3);
    VtermHarness term;
    Presenter presenter(-1, XtermCaps());
    term.Feed(presenter.Render(video));
    EXPECT_EQ(Glyph(term.Cell(5, 79)), U'中');
    EXPECT_EQ(Glyph(term.Cell(6, 1)), U'z');
    EXPECT_EQ(Glyph(term.Cell(6, 80)), U' ');
    ExpectCursor(video, term);
    // Changed again cell by cell, the texts and the glyphs keep their places.
    ScreenPutText(video, "q", 5, 78, 0x07, 0, 1);
    ScreenPutText(video, "w", 6, 2, 0x07, 0, 1);
    term.Feed(presenter.Render(video));
    EXPECT_EQ(Glyph(term.Cell(5, 78)), U'q');
    EXPECT_EQ(Glyph(term.Cell(5, 79)), U'中');
    EXPECT_EQ(Glyph(term.Cell(6, 2)), U'w');
    ExpectCursor(video, term);
    EXPECT_EQ(presenter.Render(video), "");
}

// Random drawing over names whose cells show texts: after every flush the
// terminal shows each text whole where it holds, and every other cell's
// glyph where the screen has it, so no wide character shifts a column.
TEST(PresenterRoundTrip, RandomDrawingOverWideAndCombiningTexts) {
    const struct {
        const char* utf8;
        char32_t first;
        bool wide;
    } kTexts[] = {{"\xe6\x97\xa5", U'日', true}, {"\xf0\x9f\x98\x80", U'\U0001F600', true},
                  {"e\xcc\x81", U'e', false}, {"\xe2\x82\xac", U'€', false}, {"\xed\x95\x9c", U'한', true}};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed * 104729u);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        VideoMemory video;
        CellBlock saved(2000);
        VtermHarness term;
        Presenter presenter(-1, XtermCaps());
        for (int batch = 0; batch < 40; ++batch) {
            for (int n = pick(1, 6); n > 0; --n) {
                if (pick(0, 2) == 0) {
                    RandomDrawing(rng, video, saved);
                    continue;
                }
                // A name: its placeholders, then its texts.
                const int row = pick(1, 25), col = pick(1, 70), attr = pick(1, 255);
                ScreenPutText(video, "??????????", row, col, attr, 0, 1);
                video.ClearCellTexts(row, col, row, col + 9);
                for (int c = col; c < col + 10;) {
                    const auto& drawn = kTexts[pick(0, 4)];
                    if (pick(0, 3) == 0) {
                        ++c;  // a plain ?
                        continue;
                    }
                    // No room for a wide one in the last cell: the euro sign.
                    const auto& t = drawn.wide && c + 1 == col + 10 ? kTexts[3] : drawn;
                    video.SetCellText(row, c, t.utf8, t.wide);
                    c += t.wide ? 2 : 1;
                }
            }
            if (batch == 20) presenter.Invalidate();
            term.Feed(presenter.Render(video));
            int wrong = 0;
            for (int r = 1; r <= kScreenRows; ++r)
                for (int c = 1; c <= kScreenCols; ++c) {
                    const std::size_t i = static_cast<std::size_t>(r - 1) * kScreenCols + static_cast<std::size_t>(c - 1);
                    const CellText* text = video.TextAt(i);
                    const VTermScreenCell got = term.Cell(r, c);
                    const ScreenCell cell = video.Cell(r, c);
                    char32_t want = Cp437ToUnicode(cell.ch);
                    int width = 1;
                    if (text != nullptr && text->utf8.empty()) continue;  // the right half of the one before
                    if (text != nullptr) {
                        std::size_t p = 0;
                        NextUtf8(text->utf8, p, want);
                        width = text->wide ? 2 : 1;
                    }
                    const bool ok = Glyph(got) == want && got.width == width;
                    if (!ok && ++wrong <= 3)
                        ADD_FAILURE() << "seed " << seed << " batch " << batch << " cell " << r << "," << c
                                      << ": want U+" << std::hex << std::uint32_t(want) << " got U+"
                                      << std::uint32_t(Glyph(got)) << std::dec << " width " << int(got.width);
                }
            if (wrong > 0) return;
            ExpectCursor(video, term);
        }
    }
}

}  // namespace
}  // namespace portivo
