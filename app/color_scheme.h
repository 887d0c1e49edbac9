#pragma once
// The state the interactive screens share and that follows from the
// settings: colour pairs, the bar menu's colour bytes, the options menu's
// colours, texts and parameters, the framed windows' record, and the title
// box that heads the main screen.
#include <array>
#include <string>

#include "convert/config.h"
#include "menus/vertical_menu.h"
#include "windows/framed_windows.h"

namespace portivo {

struct ColorPair {
    int fg = 0;
    int bg = 0;
    friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// The colour byte the application forms from a pair: background x 16 +
// foreground, unmasked, so that numbers out of range reach the screen
// routines as they are.
inline int PairAttr(const ColorPair& p) { return p.bg * 16 + p.fg; }

struct ScreenColors {
    ColorPair normal;
    ColorPair highlight;
    ColorPair panel;
    ColorPair title;
    friend bool operator==(const ScreenColors&, const ScreenColors&) = default;
};

// Arrays are used from element 1; element 0 stays empty.
using BarMenuTexts = std::array<std::string, 8>;
using OptionTexts = std::array<std::string, 10>;

// The options menu's choices 1 to 7 edit the setting of that value number
// (ConfigValue); the one after them saves the settings.
inline constexpr int kSaveConfiguration = 8;

struct ColorScheme {
    ScreenColors screenColors;
    int barNormalAttr = 0;
    int barHighlightAttr = 0;
    MenuColors menuColors {};
    BarMenuTexts barMenuTexts;
    OptionTexts optionTexts;
    MenuParams menuParams {};
    int mouseButtons = 0;  // 0: no mouse
    // One record for all the application's framed windows; only TitleBox
    // sets every element, the others change the rectangle.
    WindowParams windowParams {};
};

// A setting turned into a colour number: the decimal number at its start
// (blanks before it skipped; an optional sign, digits and a fraction),
// rounded half to even; 0 when there is none. Numbers beyond a 16-bit word
// stop at -32768 or 32767. No other range check.
int ColorNumber(const std::string& value);

// Rebuilds the colours, menu texts and options-menu parameters from the
// flags and values 8 to 15 of the settings (not read in monochrome mode),
// and records the mouse buttons found at start.
void ApplyColorScheme(ColorScheme& scheme, bool monoMode, bool fastWrites, const ConfigLines& config,
                      int mouseButtons);

// Sets every element of the window record for the title bar and draws the
// box "Portivo 2.1" over rows 1 to 3.
void TitleBox(ColorScheme& scheme, FramedWindows& windows);

}  // namespace portivo
