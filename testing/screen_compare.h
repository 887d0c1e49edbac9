#pragma once
// Comparing what a terminal emulator shows with the video memory.
#include <gtest/gtest.h>

#include "screen/cp437.h"
#include "screen/video_memory.h"
#include "vterm_harness.h"

namespace portivo::testing {

// -1 for the terminal's default colour.
inline int ColourIndex(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -99;
    return c.indexed.idx;
}

inline char32_t Glyph(const VTermScreenCell& cell) { return cell.chars[0] == 0 ? U' ' : cell.chars[0]; }

// BIOS colour order (blue, green, red bits) to ANSI order (red, green, blue).
inline constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// With sixteen colours every cell of the terminal must show the glyph and
// the colours of its video memory cell; blanks show no foreground.
inline void ExpectSixteenColourScreen(const VideoMemory& video, const VtermHarness& term) {
    const bool blink = video.State().blink;
    int mismatches = 0;
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c) {
            const ScreenCell want = video.Cell(r, c);
            const VTermScreenCell got = term.Cell(r, c);
            const char32_t glyph = Cp437ToUnicode(want.ch);
            const int fg = kAnsiOf[want.attr & 15];
            const int bg = kAnsiOf[blink ? (want.attr >> 4) & 7 : want.attr >> 4];
            const bool blinking = blink && (want.attr & 0x80) != 0;
            bool ok = Glyph(got) == glyph && ColourIndex(got.bg) == bg && !got.attrs.reverse && !got.attrs.underline;
            if (glyph != U' ') ok = ok && ColourIndex(got.fg) == fg && bool(got.attrs.blink) == blinking && !got.attrs.bold;
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "cell " << r << "," << c << ": want ch " << int(want.ch) << " attr " << int(want.attr)
                              << "; got U+" << std::hex << uint32_t(Glyph(got)) << std::dec << " fg "
                              << ColourIndex(got.fg) << " bg " << ColourIndex(got.bg) << " blink " << got.attrs.blink;
        }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace portivo::testing
