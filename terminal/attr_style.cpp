/*
 * Turns a character and attribute byte into the glyph and pen a terminal can show, then helps a
 * caller avoid needless output. The colour model is chosen first and steers the conversion of each
 * cell. Comparing cells and choosing pens share one rule for blanks, so a pen picked for a blank
 * is also one that fits it.
 */
#include "terminal/attr_style.h"

namespace portivo {

ColourModel ColourModelFor(const TerminalCaps& caps, const DisplayState& state) {
    if (state.Monochrome() || caps.colours < 8) return ColourModel::Mono;
    return caps.colours < 16 ? ColourModel::Eight : ColourModel::Sixteen;
}

// Bits 1 and 3 stay while bits 0 and 2 trade places: 6 (binary 110) becomes 3 (011), and 9 becomes
// 12.
int AnsiColour(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios & 4) >> 2); }

namespace {

ShownCell ShowMono(ScreenCell cell, bool blinkOn, const TerminalCaps& caps) {
    const int fg = cell.attr & 7;
    const int bg = (cell.attr >> 4) & 7;
    ShownCell shown {cell.ch == 0 ? std::uint8_t {' '} : cell.ch, {}};
    // Tested before bold and blink, so attributes such as 0x08 and 0x80 also give a plain blank.
    if (fg == 0 && bg == 0) return {' ', {}};
    // Dark text on a lit background is what the colour settings give a
    // highlight (black on cyan, say): without colours only reverse video
    // keeps it apart from the bold text around it.
    if (fg == 0 && bg != 0) {
        shown.pen.reverse = caps.reverse;
    } else {
        shown.pen.bold = caps.bold && (cell.attr & 0x08) != 0;
        shown.pen.underline = caps.underline && fg == 1;
    }
    shown.pen.blink = caps.blink && blinkOn && (cell.attr & 0x80) != 0;
    return shown;
}

}  // namespace

ShownCell ShowCell(ScreenCell cell, bool blinkOn, ColourModel model, const TerminalCaps& caps) {
    if (model == ColourModel::Mono) return ShowMono(cell, blinkOn, caps);
    ShownCell shown {cell.ch == 0 ? std::uint8_t {' '} : cell.ch, {}};
    const int fg = cell.attr & 0x0F;
    // With blinking on, bit 7 is no part of the background, even if the terminal cannot blink:
    // 0x9F gives background 1, otherwise 9.
    const int bg = blinkOn ? (cell.attr >> 4) & 7 : (cell.attr >> 4) & 0x0F;
    shown.pen.blink = caps.blink && blinkOn && (cell.attr & 0x80) != 0;
    if (model == ColourModel::Sixteen) {
        shown.pen.fg = static_cast<std::int8_t>(AnsiColour(fg));
        shown.pen.bg = static_cast<std::int8_t>(AnsiColour(bg));
    } else {
        shown.pen.fg = static_cast<std::int8_t>(AnsiColour(fg & 7));
        shown.pen.bold = caps.bold && (fg & 8) != 0;
        shown.pen.bg = static_cast<std::int8_t>(AnsiColour(bg & 7));
    }
    return shown;
}

namespace {
// What of a pen shows on a blank cell.
bool BlankPensMatch(const Pen& a, const Pen& b) {
    return a.bg == b.bg && a.reverse == b.reverse && a.underline == b.underline &&
           (!a.reverse || (a.fg == b.fg && a.bold == b.bold));
}
}  // namespace

bool LooksSame(const ShownCell& a, const ShownCell& b) {
    // A spoilt cell differs even from another spoilt one, so equal markers never count as a match.
    if (a.text != b.text || a.wide != b.wide || a.text == kNotKnown) return false;
    if (a.glyph != b.glyph) return false;
    // Glyph and text are equal by now, so a being blank means b is too.
    return a.Blank() ? BlankPensMatch(a.pen, b.pen) : a.pen == b.pen;
}

bool PenFits(const Pen& current, const ShownCell& want) {
    return want.Blank() ? BlankPensMatch(current, want.pen) : current == want.pen;
}

Pen PenFor(const Pen& current, const ShownCell& want) {
    // Reverse video paints a blank in the foreground colour, so there the whole pen matters.
    if (!want.Blank() || want.pen.reverse) return want.pen;
    // Foreground, bold and blink carry over from the current pen, sparing changes nobody would
    // see.
    Pen pen = current;
    pen.bg = want.pen.bg;
    pen.underline = want.pen.underline;
    pen.reverse = false;
    return pen;
}

}  // namespace portivo
