#pragma once
// What the user's terminal can do, as far as the presenter cares. The
// presenter speaks ECMA-48 / xterm sequences; these flags decide which of
// them it may use. The terminal layer fills them from terminfo.
#include "terminal/glyphs.h"

namespace portivo {

struct TerminalCaps {
    int colours = 16;              // 0 (none), 8, or 16 (more counts as 16)
    bool eraseChars = true;        // ECH, erase characters in place
    bool backColourErase = true;   // erased cells take the current background
    bool bold = true;
    bool blink = true;
    bool underline = true;
    bool reverse = true;
    bool cursorVisibility = true;  // DECTCEM show and hide
    bool cursorShape = true;       // DECSCUSR
    GlyphSet glyphs;               // UTF-8, or seven bits with line drawing
};

// An xterm-compatible terminal: what is assumed when terminfo knows nothing.
inline TerminalCaps XtermCaps() { return TerminalCaps {}; }

}  // namespace portivo
