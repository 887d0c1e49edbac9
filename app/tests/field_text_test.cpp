#include "app/field_text.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

TEST(FieldTextTest, UntouchedCharactersComeBackByteForByte) {
    const std::string values[] = {
        "C:\\IN\\*.ARC",
        "/home/m\xc3\xbcller/archives/*.zip",          // a character the code page has
        "/data/\xe2\x82\xac/\xe6\x97\xa5\xe6\x9c\xac",  // characters it lacks
        "old \x81 cp437 bytes \xff",                   // no UTF-8 at all
        "",
    };
    for (const std::string& v : values) {
        FieldText ft;
        int length = -1;
        std::string field = ft.ToField(v, 78, length);
        EXPECT_EQ(field.size(), 78u);
        std::string used = field.substr(0, static_cast<std::size_t>(length));
        EXPECT_EQ(ft.FromField(used), v) << v;
    }
}

TEST(FieldTextTest, CharactersTheCodePageHasShowAsTheirGlyph) {
    FieldText ft;
    int length = 0;
    std::string field = ft.ToField("\xc3\xbc\xc3\xa9x", 10, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(field.substr(0, 3), "\x81\x82x");
}

TEST(FieldTextTest, EditsAroundForeignCharactersKeepThem) {
    FieldText ft;
    int length = 0;
    const std::string euro = "\xe2\x82\xac";
    std::string field = ft.ToField("a" + euro + "b" + euro, 20, length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(field[1], field[3]);  // one code for one character
    EXPECT_GE(static_cast<unsigned char>(field[1]), 128);
    // The user deletes "a" and types "zz" at the end.
    std::string edited = field.substr(1, 3) + "zz";
    EXPECT_EQ(ft.FromField(edited), euro + "b" + euro + "zz");
}

TEST(FieldTextTest, ALongValueIsCutAtACharacterBoundary) {
    FieldText ft;
    int length = 0;
    std::string v(77, 'x');
    v += "\xc3\xbc\xc3\xbc";  // two two-byte characters: 79 characters in all
    std::string field = ft.ToField(v, 78, length);
    EXPECT_EQ(length, 78);
    EXPECT_EQ(ft.FromField(field), std::string(77, 'x') + "\xc3\xbc");
}

}  // namespace
}  // namespace portivo
