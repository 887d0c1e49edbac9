#pragma once
// The 16-bit word rules shared by the screen operations, and the choice of
// screen memory that each call on the real screen makes anew.
#include <cstdint>

#include "screen/video_memory.h"

namespace portivo::words {

inline std::uint8_t LowByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }
inline bool EitherByte(int value) { return (value & 0xFFFF) != 0; }
// One row of 80 cells, in every operation but ScreenPutText: the design's
// rows of an image, and of the screen in its mode.
inline constexpr long kRowBytes = 160;
// A row of the screen in the text mode of the moment: 160 bytes in the
// design's mode, whatever the column count says.
inline long ScreenRowBytes(const DisplayState& s) { return static_cast<long>(s.textCols) * 2; }
// The page length of the operations that take it as 4096: the mode's own
// where page 0 outgrows that.
inline long FixedPageBytes(const DisplayState& s) {
    return s.textCols == kScreenCols && s.textRows == kScreenRows ? 4096 : static_cast<long>(s.pageLength);
}

// Offsets inside a segment are 16-bit and wrap.
inline std::uint16_t Word(long value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// Where a call writes: the offset of the page in the screen memory and
// whether each cell waits for a retrace.
struct ScreenTarget {
    std::uint16_t pageStart;
    bool snowSafe;
};

// A colour adapter uses the page and honours the fast flag; a monochrome
// one has a single page and never waits.
inline ScreenTarget ChooseTarget(bool colour, int page, long pageLength, bool fast) {
    if (!colour) return {0, false};
    return {Word(static_cast<long>(Word(page)) * pageLength), !fast};
}

inline bool BasePortIsColour(const DisplayState& s) { return (s.basePort & 0xFF) == 0xD4; }

}  // namespace portivo::words
