/*
 * Checks how ApplyColorScheme turns the eight colour values of a settings file, the monochrome and
 * snow flags and the mouse buttons into one ColorScheme record, and how TitleBox draws from that
 * record. ApplyColorScheme has to run first, because TitleBox takes its colours and the snow
 * setting from what it filled in. TitleBox in turn fills windowParams, which a later window can
 * reuse with a new rectangle and title. The drawing tests read characters, attributes and retrace
 * waits back from a VideoMemory.
 */
#include "app/color_scheme.h"

#include <gtest/gtest.h>

#include "screen/video_memory.h"

namespace portivo {
namespace {

// Values 8 to 15 of a settings file.
ConfigLines WithColors(std::array<const char*, 8> values) {
    // The first value given lands in slot 8 and the last in slot 15; the other slots keep their
    // defaults.
    ConfigLines lines;
    for (int k = 0; k < 8; ++k) lines[static_cast<std::size_t>(8 + k)] = values[static_cast<std::size_t>(k)];
    return lines;
}

// Halves round to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Reading stops at the first
// character that cannot continue the number, text that starts with no number counts as 0, and
// results are held within 16 signed bits: 32767.5 would round to 32768 and becomes 32767.
TEST(ApplyColorScheme, ReadsEachColourValueAsARoundedNumber) {
    struct Case {
        const char* value;
        int number;
    } cases[] = {
        {"14 and a word", 14}, {"Blue", 0}, {"2.5", 2}, {"3.5", 4}, {"0.5", 0}, {"1.5", 2},
        {"2.51", 3}, {"2.49", 2}, {"2.500", 2}, {"   7", 7}, {"\t9", 9}, {"", 0}, {"   ", 0},
        {"20", 20},  // no range check
        {"-3", -3}, {"-2.5", -2}, {"-3.5", -4}, {"+6", 6}, {".7", 1}, {"5.", 5}, {"12abc", 12},
        {"1 4", 1},  // a blank ends the number
        {"- 5", 0}, {"-", 0}, {"x12", 0},
        {"99999", 32767}, {"-99999", -32768}, {"32767.5", 32767}, {"123456789012345678901234", 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorNumber(c.value), c.number) << '"' << c.value << '"';
        // the same through every one of the eight values
        for (std::size_t v = 8; v <= 15; ++v) {
            // The neighbours hold 1 to 8, all different, so that a value read into the wrong slot
            // is noticed.
            ConfigLines lines = WithColors({"1", "2", "3", "4", "5", "6", "7", "8"});
            lines[v] = c.value;
            ColorScheme s;
            ApplyColorScheme(s, false, false, lines, 0);
            const int got[] = {s.screenColors.normal.fg, s.screenColors.normal.bg, s.screenColors.highlight.fg,
                               s.screenColors.highlight.bg, s.screenColors.panel.fg, s.screenColors.panel.bg,
                               s.screenColors.title.fg, s.screenColors.title.bg};
            for (std::size_t k = 0; k < 8; ++k) {
                // Slot k is fed by value k + 8. With v at 10 the tested value must turn up in slot
                // 2, the highlight foreground, while slot 0 still holds 1 and slot 7 holds 8.
                const int expected = (k + 8 == v) ? c.number : static_cast<int>(k + 1);
                EXPECT_EQ(got[k], expected) << '"' << c.value << "\" in value " << v << ", pair slot " << k;
            }
        }
    }
}

TEST(ApplyColorScheme, ColourModeTakesThePairsFromTheSettings) {
    // normal 1/2, highlight 3/4, panel 5/6, title 7/8 (foreground first)
    const ConfigLines lines = WithColors({"1", "2", "3", "4", "5", "6", "7", "8"});
    ColorScheme s;
    ApplyColorScheme(s, false, false, lines, 0);
    EXPECT_EQ(s.screenColors, (ScreenColors {{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    // An attribute is the background times 16 plus the foreground: 33 for 1 on 2, and 67 for the
    // highlight's 3 on 4.
    EXPECT_EQ(s.barNormalAttr, 2 * 16 + 1);
    EXPECT_EQ(s.barHighlightAttr, 4 * 16 + 3);
    EXPECT_EQ(s.menuColors, (MenuColors {0, 1, 2, 3, 4, 7, 2, 1, 3, 1, 8, 6, 7}));
}

TEST(ApplyColorScheme, ColourBytesAreNotMasked) {
    const ConfigLines lines = WithColors({"20", "9", "14 and a word", "17", "0", "0", "0", "0"});
    ColorScheme s;
    ApplyColorScheme(s, false, false, lines, 0);
    // 20 needs a fifth bit, which runs into the background: 144 + 20 is 0xA4, where a foreground
    // cut to four bits would give 0x94. The highlight comes to 286, so its field must hold more
    // than a byte.
    EXPECT_EQ(s.barNormalAttr, 9 * 16 + 20);
    EXPECT_EQ(s.barHighlightAttr, 17 * 16 + 14);
}

TEST(ApplyColorScheme, MonochromeModeIgnoresTheSettings) {
    // The second set mixes words, an overflow, a negative and fractions, and has to give the same
    // result as the orderly one.
    for (auto values : {std::array<const char*, 8> {"1", "2", "3", "4", "5", "6", "7", "8"},
                        std::array<const char*, 8> {"x", "", "99999", "2.5", "14 and a word", "-1", "3.5", "y"}}) {
        const ConfigLines lines = WithColors(values);
        ColorScheme s;
        ApplyColorScheme(s, true, false, lines, 0);
        EXPECT_EQ(s.screenColors, (ScreenColors {{15, 0}, {0, 7}, {7, 0}, {15, 0}}));
        EXPECT_EQ(s.barNormalAttr, 0x0F);
        EXPECT_EQ(s.barHighlightAttr, 0x70);
        // the highlighted hot character is black with the blink bit, on 7
        EXPECT_EQ(s.menuColors, (MenuColors {0, 7, 0, 0, 7, 15, 16, 7, 0, 0, 7, 0, 7}));
    }
}

TEST(ApplyColorScheme, EachRunRebuildsFromTheFlagsOfTheMoment) {
    const ConfigLines lines = WithColors({"1", "2", "3", "4", "5", "6", "7", "8"});
    // One record goes through all three calls, so whatever a call failed to rewrite would carry
    // over into the next.
    ColorScheme s;
    ApplyColorScheme(s, false, true, lines, 3);
    EXPECT_EQ(s.menuParams, (MenuParams {.first = 1, .mouse = 3, .fast = 1, .lines = 9}));
    EXPECT_EQ(s.mouseButtons, 3);

    ApplyColorScheme(s, true, false, lines, 3);  // the colour toggle, with the snow toggle changed meanwhile
    EXPECT_EQ(s.screenColors.normal, (ColorPair {15, 0}));
    // fast follows the third argument: 1 after true, back to its default after false.
    EXPECT_EQ(s.menuParams, (MenuParams {.first = 1, .mouse = 3, .lines = 9}));

    ApplyColorScheme(s, false, false, lines, 0);
    EXPECT_EQ(s.screenColors, (ScreenColors {{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    // The monochrome call puts 16 in this entry; going back to colour must bring the normal
    // background here again.
    EXPECT_EQ(s.menuColors[6], 2);
    EXPECT_EQ(s.menuParams, (MenuParams {.first = 1, .lines = 9}));
}

TEST(ApplyColorScheme, WritesTheMenuTexts) {
    ColorScheme s;
    ApplyColorScheme(s, true, false, ConfigLines {}, 0);
    // Text 0 stays empty, so the entries are numbered from 1, as the bar menu reports its choice.
    EXPECT_EQ(s.barMenuTexts, (BarMenuTexts {"", "InputDir", "OutputDir", "Go", "Defaults", "Shell",
                                             "View Defaults", "ESC to Exit"}));
    EXPECT_EQ(s.optionTexts,
              (OptionTexts {"", "Options", "Input path", "Output path", "Work directory", "Archive command",
                            "New file ext.", "Color toggle", "Snow toggle", "saVe configuration"}));
}

// ---------------------------------------------------------------- title box

std::string RowChars(const VideoMemory& v, int row) {
    std::string s;
    // The cast lets codes above 127 compare equal to escapes such as \xDA in the expected strings.
    for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(v.Cell(row, c).ch);
    return s;
}

// In the third case 20 is 16 + 4, and the window drawing turns the 16 into the blink bit: 0x80 +
// 0x10 + 4 is 0x94. The plain sum used for the bar attributes would give 0x24.
TEST(TitleBox, DrawsRowsOneToThreeSnowSafe) {
    struct Case {
        const char* what;
        bool mono;
        ConfigLines lines;
        int attr;
    } cases[] = {
        {"colour: title 14 on normal background 1", false, WithColors({"7", "1", "0", "7", "7", "0", "14", "3"}),
         0x1E},
        {"monochrome: 15 on 0", true, WithColors({"7", "1", "0", "7", "7", "0", "14", "3"}), 0x0F},
        {"an out-of-range title colour blinks", false, WithColors({"7", "1", "0", "7", "7", "0", "20", "3"}), 0x94},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VideoMemory video;
        FramedWindows windows(video);
        ColorScheme s;
        ApplyColorScheme(s, k.mono, true, k.lines, 0);
        TitleBox(s, windows);

        // One corner, 13 cells of bracketed title, 65 of line and one corner make the 80 columns.
        EXPECT_EQ(RowChars(video, 1), "\xDA[Portivo 2.1]" + std::string(65, '\xC4') + "\xBF");
        EXPECT_EQ(RowChars(video, 2), "\xB3" + std::string(78, ' ') + "\xB3");
        EXPECT_EQ(RowChars(video, 3), "\xC0" + std::string(78, '\xC4') + "\xD9");
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= kScreenCols; ++c) EXPECT_EQ(video.Cell(r, c).attr, k.attr) << r << "," << c;
        EXPECT_EQ(video.Cell(4, 1), ScreenCell {});
        // every cell waited for a retrace, the title's eleven twice
        EXPECT_EQ(video.RetraceWaits(), 3u * 80u + 11u);

        const int t = s.screenColors.title.fg;
        // The rectangle is the inside of the box, row 2 and columns 2 to 79. The frame lies one
        // cell outside it, which gives rows 1 to 3 and columns 1 to 80.
        EXPECT_EQ(s.windowParams, (WindowParams {0, 2, 2, 2, 79, 1, t, s.screenColors.normal.bg, 0, 0, t, 0, 0}));
    }
}

TEST(TitleBox, LeavesTheRecordForTheOtherWindows) {
    VideoMemory video;
    FramedWindows windows(video);
    ColorScheme s;
    ApplyColorScheme(s, false, false, WithColors({"7", "1", "0", "7", "7", "0", "14", "3"}), 0);
    s.windowParams = {};
    // A leftover that TitleBox has to overwrite; the single-line corners expected below depend on
    // it.
    s.windowParams[kWpFrame] = 9;
    TitleBox(s, windows);

    // the help box changes only the rectangle and the title
    s.windowParams[kWpTop] = 9;
    s.windowParams[kWpLeft] = 10;
    s.windowParams[kWpBottom] = 17;
    s.windowParams[kWpRight] = 69;
    std::string title = "Instructions";
    windows.WINDOW3(s.windowParams, title);
    // Rows 9 to 17 and columns 10 to 69 put the corners at 8,9 and 18,70. No colour was set again,
    // so 0x1E is still the title box's 14 on 1.
    EXPECT_EQ(video.Cell(8, 9), (ScreenCell {0xDA, 0x1E}));
    EXPECT_EQ(video.Cell(8, 10), (ScreenCell {'[', 0x1E}));
    EXPECT_EQ(video.Cell(8, 11), (ScreenCell {'I', 0x1E}));
    EXPECT_EQ(video.Cell(18, 70), (ScreenCell {0xD9, 0x1E}));
    EXPECT_EQ(video.Cell(10, 20), (ScreenCell {' ', 0x1E}));
    EXPECT_EQ(RowChars(video, 1).substr(0, 14), "\xDA[Portivo 2.1]");
}

}  // namespace
}  // namespace portivo
