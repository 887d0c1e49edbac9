#include "app/color_scheme.h"

#include "portivo_version.h"

#include <algorithm>

namespace portivo {

namespace {

constexpr int kFirstColorValue = 8;  // values 8 to 15: four pairs, foreground first

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ColorNumber(const std::string& value) {
    std::size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-') {
        negative = value[i] == '-';
        ++i;
    }
    // Far beyond any 16-bit number; the clamp below decides the rest.
    constexpr long kCap = 1'000'000;
    long whole = 0;
    bool anyDigit = false;
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        anyDigit = true;
        whole = std::min(kCap, whole * 10 + (value[i] - '0'));
    }
    int firstFraction = 0;
    bool restOfFraction = false;  // a non-zero digit after the first
    if (i < value.size() && value[i] == '.') {
        ++i;
        for (std::size_t k = 0; i < value.size() && IsDigit(value[i]); ++i, ++k) {
            anyDigit = true;
            if (k == 0) firstFraction = value[i] - '0';
            else if (value[i] != '0') restOfFraction = true;
        }
    }
    if (!anyDigit) return 0;
    if (firstFraction > 5 || (firstFraction == 5 && (restOfFraction || whole % 2 == 1))) ++whole;
    const long number = negative ? -whole : whole;
    return static_cast<int>(std::clamp(number, -32768L, 32767L));
}

void ApplyColorScheme(ColorScheme& s, bool monoMode, bool fastWrites, const ConfigLines& config, int mouseButtons) {
    s.barMenuTexts = {"", "InputDir", "OutputDir", "Go", "Defaults", "Shell", "View Defaults", "ESC to Exit"};

    ScreenColors& c = s.screenColors;
    if (monoMode) {
        c = {{15, 0}, {0, 7}, {7, 0}, {15, 0}};
        s.menuColors = {0, 7, 0, 0, 7, 15, 16, 7, 0, 0, 7, 0, 7};
    } else {
        ColorPair* pairs[] = {&c.normal, &c.highlight, &c.panel, &c.title};
        int value = kFirstColorValue;
        for (ColorPair* p : pairs) {
            p->fg = ColorNumber(config[value++]);
            p->bg = ColorNumber(config[value++]);
        }
        s.menuColors = {0,
                        c.normal.fg,     // entry
                        c.normal.bg,
                        c.highlight.fg,  // highlighted entry
                        c.highlight.bg,
                        c.title.fg,      // hot character
                        c.normal.bg,     // highlighted hot character
                        c.normal.fg,     // frame
                        c.highlight.fg,
                        c.normal.fg,     // title
                        c.title.bg,
                        c.panel.bg,      // status line
                        c.title.fg};
    }
    s.barNormalAttr = PairAttr(c.normal);
    s.barHighlightAttr = PairAttr(c.highlight);

    s.mouseButtons = mouseButtons;
    s.optionTexts = {"",
                     "Options",
                     "Input path",
                     "Output path",
                     "Work directory",
                     "Archive command",
                     "New file ext.",
                     "Color toggle",
                     "Snow toggle",
                     "saVe configuration"};
    s.menuParams = {.first = 1,
                    .mouse = mouseButtons,
                    .fast = fastWrites ? 1 : 0,
                    .lines = static_cast<int>(s.optionTexts.size()) - 1};  // the title and the entries
}

void TitleBox(ColorScheme& s, FramedWindows& windows) {
    const int titleFg = s.screenColors.title.fg;
    // Single line, no growing, no shadow, and always snow-safe.
    // Across the whole width, 80 columns or more.
    const int right = windows.Video().Cols() - 1;
    s.windowParams = {0, 2, 2, 2, right, 1, titleFg, s.screenColors.normal.bg, 0, 0, titleFg, 0, 0};
    std::string title = std::string("Portivo ") + kTitleVersion;  // emptied by the window
    windows.WINDOW3(s.windowParams, title);
}

}  // namespace portivo
