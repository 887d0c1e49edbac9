/*
 * Checks the code page 437 conversions in both directions, against known glyphs and by a round
 * trip over the bytes 1 to 255.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

TEST(Cp437, GlyphsOfControlAndUpperCodes) {
    struct Case {
        std::uint8_t ch;
        char32_t code;
        const char* utf8;
    } cases[] = {
        {0, U' ', " "},          {1, U'☺', "\xE2\x98\xBA"}, {24, U'↑', "\xE2\x86\x91"},
        {25, U'↓', "\xE2\x86\x93"}, {26, U'→', "\xE2\x86\x92"}, {27, U'←', "\xE2\x86\x90"},
        {'A', U'A', "A"},        {127, U'⌂', "\xE2\x8C\x82"}, {0x80, U'Ç', "\xC3\x87"},
        {0xB0, U'░', "\xE2\x96\x91"}, {0xC9, U'╔', "\xE2\x95\x94"}, {0xCD, U'═', "\xE2\x95\x90"},
        {0xDB, U'█', "\xE2\x96\x88"}, {0xE1, U'ß', "\xC3\x9F"}, {0xFE, U'■', "\xE2\x96\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToUnicode(c.ch), c.code) << int(c.ch);
        EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
    }
}

TEST(Cp437, EveryGlyphFromByteOneUpMapsBackToItsByte) {
    for (int b = 1; b < 256; ++b) {
        std::uint8_t back = 0;
        // Byte 65 gives U+0041 and must come back as 65; byte 127 shows the house U+2302 and must
        // come back as 127.
        const char32_t code = Cp437ToUnicode(static_cast<std::uint8_t>(b));
        ASSERT_TRUE(UnicodeToCp437(code, back)) << b;
        // Below 128 the character itself comes back, never a picture code.
        EXPECT_EQ(back, code < 0x80 ? code : static_cast<char32_t>(b)) << b;
    }
    std::uint8_t ch = 0;
    // A plain tab keeps its own byte 9, while characters that the code page lacks must be refused
    // with false.
    EXPECT_TRUE(UnicodeToCp437(U'\t', ch));
    EXPECT_EQ(ch, '\t');
    EXPECT_FALSE(UnicodeToCp437(U'€', ch));
    EXPECT_FALSE(UnicodeToCp437(U'日', ch));
}

}  // namespace
}  // namespace portivo
