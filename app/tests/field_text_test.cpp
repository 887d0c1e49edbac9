/*
 * Checks that a FieldText can turn a UTF-8 value into a field of one-byte codes and back without
 * losing a character. ToField fills the field and reports how much of it is used; FromField
 * reverses that with the codes the same object gave out, so one FieldText has to serve both calls.
 * The later tests put a LineEditor between the two, share the FieldText with it and feed it
 * scripted keys, so that typed characters get codes as well. There MeasureInColumns makes a wide
 * character take two codes, one for each column.
 */
#include "app/field_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_input.h"
#include "typed_keys.h"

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
        // The field is filled up to its width, so only the first length codes belong to the value.
        std::string used = field.substr(0, static_cast<std::size_t>(length));
        EXPECT_EQ(ft.FromField(used), v) << v;
    }
}

TEST(FieldTextTest, CharactersTheCodePageHasShowAsTheirGlyph) {
    FieldText ft;
    int length = 0;
    std::string field = ft.ToField("\xc3\xbc\xc3\xa9x", 10, length);
    EXPECT_EQ(length, 3);
    // Five bytes become three codes: 0x81 for the u with diaeresis, 0x82 for the e acute, and x as
    // it is.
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
    // The deletion has moved both euro signs one place to the left, so they must be found by their
    // code, not by their position.
    EXPECT_EQ(ft.FromField(edited), euro + "b" + euro + "zz");
}

TEST(FieldTextTest, ALongValueIsCutAtACharacterBoundary) {
    FieldText ft;
    int length = 0;
    // A cut at 78 bytes would keep just half of the first two-byte character; the cut at 78
    // characters keeps it whole.
    std::string v(77, 'x');
    v += "\xc3\xbc\xc3\xbc";  // two two-byte characters: 79 characters in all
    std::string field = ft.ToField(v, 78, length);
    EXPECT_EQ(length, 78);
    EXPECT_EQ(ft.FromField(field), std::string(77, 'x') + "\xc3\xbc");
}

// In a UTF-8 locale the editor takes characters typed or pasted, as the
// terminal sends them through the real decoder, counts the field in
// columns, and the value comes back as their UTF-8 bytes.
class EditorDisplayStub : public EditorDisplay {
public:
    // The cursor is reported at row 2, column 2 whatever was set, which fixes where the field
    // starts on the screen.
    void GetCursorPosition(int& r, int& c) override { r = 2, c = 2; }
    void SetCursorPosition(int, int c) override { col = c; }
    CursorShape GetCursorShape() override { return {}; }
    void SetCursorShape(CursorShape) override {}
    void Beep() override { ++beeps; }
    int col = 0;
    int beeps = 0;
};

// Each case edits a value and compares what comes back. Typing a wide character over "abc"
// replaces a and b, which leaves c and the cursor at 2. With a width of 3, "ab" has one column
// free, so a wide character is refused whole. In the last case the value takes 1 + 2 + 1 columns,
// and two steps left go from 4 to 3 and then over the wide character to 1.
TEST(FieldTextTest, TypedAndPastedCharactersGoInAsUtf8CountedInColumns) {
    using namespace typed;
    const std::string ri = "\xe6\x97\xa5", ben = "\xe6\x9c\xac";  // 日本: two columns each
    const std::string eacute = "\xc3\xa9", uuml = "\xc3\xbc", euro = "\xe2\x82\xac";
    const struct {
        const char* what;
        std::string value;
        int width;
        bool insert;
        std::vector<std::string> keys;
        std::string saved;
        int cursor;  // in columns
    } cases[] = {
        {"letters of the code page and others", "", 20, true, {eacute, "/", uuml, euro, kEnter}, eacute + "/" + uuml + euro, 4},
        {"wide characters take two columns", "/in/", 20, true, {ri, ben, kEnter}, "/in/" + ri + ben, 8},
        {"Left passes a wide character whole", "", 20, true, {ri, ben, kLeft, "x", kEnter}, ri + "x" + ben, 3},
        {"Backspace deletes both its columns", "", 20, true, {ri, ben, kBackspace, kEnter}, ri, 2},
        {"Del too", ri + ben, 20, true, {kHome, kDel, kEnter}, ben, 0},
        {"typed over, it takes two columns", "abc", 20, false, {kHome, ri, kEnter}, ri + "c", 2},
        {"a half left by typing over goes", ri + ben, 20, false, {kHome, "x", kEnter}, "x" + ben, 1},
        {"a paste", "", 20, true, {"\x1b[200~" + ri + eacute + "\x1b[201~", kEnter}, ri + eacute, 3},
        {"no room for its second column: refused", "ab", 3, true, {ri, kEnter}, "ab", 2},
        {"a value's wide characters keep two columns", "x" + ri + "y", 20, true, {kLeft, kLeft, kEnter}, "x" + ri + "y", 1},
    };
    for (const auto& c : cases) {
        FieldText ft;
        // Has to come before ToField, which decides there how many codes a wide character of the
        // value gets.
        ft.MeasureInColumns(true);
        int length = 0;
        std::string field = ft.ToField(c.value, static_cast<std::size_t>(c.width), length);
        VideoMemory video;
        EditorDisplayStub display;
        ScriptedInput script;
        InputDecoder decoder;
        // Set before the keyboard is built with this decoder.
        decoder.KeepCharacters(true);
        KeyboardMouse keyboard {script, script, decoder, 0};
        // Without this bit the editor types over what is there, as the cases with insert false
        // need.
        if (c.insert) keyboard.KeyboardFlags() |= kFlagInsert;
        LineEditor editor {video, display, keyboard};
        // The editor enters new characters in this same table; without it FromField could not give
        // back a euro sign that the value never held.
        editor.SetCharacters(&ft);
        script.Keys(c.keys);
        int exitKey = 0;
        // field and length are changed in place. Every key list ends with Enter, which is what
        // makes the call return, with 13 as the exit key.
        editor.EditLine(field, length, 39, 0, 0x1E, exitKey);
        EXPECT_EQ(exitKey, 13) << c.what;
        EXPECT_EQ(ft.FromField(field.substr(0, static_cast<std::size_t>(length))), c.saved) << c.what;
        // The field starts at column 2, so this is the cursor's offset in columns.
        EXPECT_EQ(display.col - 2, c.cursor) << c.what;
    }
}

// What the field shows: each character as itself in its columns.
TEST(FieldTextTest, TheFieldShowsTheCharactersAsThemselves) {
    FieldText ft;
    ft.MeasureInColumns(true);
    int length = 0;
    const std::string ri = "\xe6\x97\xa5", euro = "\xe2\x82\xac";
    std::string field = ft.ToField("a" + ri + euro + "\xc3\xa9", 20, length);
    // The wide character counts 2 and the other three 1 each.
    EXPECT_EQ(length, 5);
    VideoMemory video;
    EditorDisplayStub display;
    ScriptedInput script;
    KeyboardMouse keyboard {script, script, InputDecoder {}, 0};
    LineEditor editor {video, display, keyboard};
    editor.SetCharacters(&ft);
    script.Keys({typed::kEnter});
    int exitKey = 0;
    editor.EditLine(field, length, 39, 0, 0x1E, exitKey);
    // TextAt counts cells from 0 through the whole screen: row 2, column 3 is 80 + 3 - 1 = 82.
    const auto at = [&](int col) { return video.TextAt(static_cast<std::size_t>(kScreenCols + col - 1)); };
    EXPECT_EQ(video.Cell(2, 2).ch, 'a');
    // A character that the code page has is drawn by its code alone and has no text of its own.
    EXPECT_EQ(at(2), nullptr);
    ASSERT_NE(at(3), nullptr);
    // The columns run on from 2: a in 2, the wide character in 3 and 4, the euro sign in 5 and the
    // e acute in 6.
    EXPECT_EQ(at(3)->utf8, ri);
    EXPECT_TRUE(at(3)->wide);
    ASSERT_NE(at(5), nullptr);
    EXPECT_EQ(at(5)->utf8, euro);
    EXPECT_EQ(video.Cell(2, 6).ch, 0x82);  // é is the code page's own
    EXPECT_EQ(at(6), nullptr);
}

// Outside UTF-8, the field is as it was: one code a character.
TEST(FieldTextTest, OutsideColumnsEachCharacterTakesOneCode) {
    FieldText ft;
    int length = 0;
    std::string field = ft.ToField("\xe6\x97\xa5\xe6\x9c\xac", 20, length);
    EXPECT_EQ(length, 2);
    // With one code a character there are no second halves, so no code is set aside for them.
    EXPECT_EQ(ft.RightHalf(), -1);
    // The code offers no text of its own here, although the code page lacks the character.
    EXPECT_EQ(ft.TextOf(static_cast<std::uint8_t>(field[0])), "");
}

}  // namespace
}  // namespace portivo
