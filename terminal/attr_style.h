#pragma once
// How a cell looks on the user's terminal: its glyph and its pen (the SGR
// state it is drawn with).
//
// Sixteen colours: the BIOS colour number becomes the ANSI colour with the
// red and blue bits swapped; foregrounds 8-15 are SGR 90-97. Bit 7 is SGR
// blink over background 0-7 while blinking is on, else the bright
// background 8-15 (SGR 100-107).
//
// Eight colours (the fallback): a bright foreground becomes bold in its
// normal colour, as terminals of that kind show bold; a bright background
// becomes its normal colour. Blinking is as with sixteen colours.
//
// Monochrome (no colour, NO_COLOR, or the monochrome adapter): what a
// monochrome display shows, in the terminal's own colours. Foreground 0 on
// background 7, or on any other background but 0 (a colour highlight), is
// reverse video; foreground 0 on background 0 shows nothing
// (a blank); foreground 1 is underlined; everything else is normal. Bit 3
// makes it bold (except in reverse video), bit 7 blinks while blinking is on.
#include <cstdint>

#include "terminal/terminal_caps.h"
#include "screen/video_memory.h"

namespace portivo {

enum class ColourModel { Sixteen, Eight, Mono };

// The model the presenter uses for these capabilities and this adapter.
ColourModel ColourModelFor(const TerminalCaps& caps, const DisplayState& state);

struct Pen {
    std::int8_t fg = -1;  // ANSI colour 0-15, -1 for the terminal's default
    std::int8_t bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;

    friend bool operator==(const Pen&, const Pen&) = default;
};

// What a cell shows besides a glyph of the code page (see CellText).
inline constexpr std::int32_t kGlyphOnly = 0;
inline constexpr std::int32_t kRightHalf = -1;  // of the wide text to the left
inline constexpr std::int32_t kNotKnown = -2;   // the terminal's cell was spoilt: never alike

struct ShownCell {
    std::uint8_t glyph = ' ';  // code page 437; 0 and hidden cells become 32
    Pen pen;
    // kGlyphOnly, kRightHalf, kNotKnown, or above 0 the presenter's number
    // of a UTF-8 text shown instead of the glyph.
    std::int32_t text = kGlyphOnly;
    bool wide = false;  // that text takes this cell and the next

    bool Blank() const { return glyph == ' ' && text == kGlyphOnly; }
};

// BIOS colour number (0-15) to ANSI colour number.
int AnsiColour(int bios);

ShownCell ShowCell(ScreenCell cell, bool blinkOn, ColourModel model, const TerminalCaps& caps);

// Whether two cells look the same: for blanks the foreground colour and
// blinking do not show (nor bold, outside reverse video).
bool LooksSame(const ShownCell& a, const ShownCell& b);

// Whether drawing `want` with the pen `current` looks right.
bool PenFits(const Pen& current, const ShownCell& want);

// The pen to draw `want` with, starting from `current`: for a blank, the
// parts that do not show stay as they are.
Pen PenFor(const Pen& current, const ShownCell& want);

}  // namespace portivo
