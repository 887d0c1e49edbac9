#include "menus/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_input.h"
#include "typed_keys.h"

namespace portivo {
namespace {

using namespace typed;

const std::string kEAcute = "\xc3\xa9";  // 130 in code page 437
constexpr std::uint8_t kShade = 176;

class RecordingDisplay : public EditorDisplay {
public:
    void GetCursorPosition(int& r, int& c) override { r = row, c = col; }
    void SetCursorPosition(int r, int c) override {
        row = r, col = c;
        cols.push_back(c);
    }
    CursorShape GetCursorShape() override { return shape; }
    void SetCursorShape(CursorShape s) override {
        shape = s;
        shapes.push_back(s);
    }
    void Beep() override { ++beeps; }

    int row = 2;
    int col = 2;
    CursorShape shape {6, 7};
    std::vector<int> cols;
    std::vector<CursorShape> shapes;
    int beeps = 0;
};

struct Outcome {
    std::string text;
    int length = -1;
    int exitKey = -99;
};

class LineEditorTest : public ::testing::Test {
protected:
    // The settings of the interactive start.
    void SetUp() override { editor.EditorSettings(std::string(1, static_cast<char>(kShade)), 0, 1, 1, 1); }

    void Insert(bool on) {
        if (on) keyboard.KeyboardFlags() |= kFlagInsert;
        else keyboard.KeyboardFlags() &= static_cast<std::uint8_t>(~kFlagInsert);
    }

    // value over width blanks, in use as far as value goes.
    Outcome Edit(const std::string& value, int width, const std::vector<std::string>& keys, int classes = 39,
                 int mustFill = 0) {
        Outcome o;
        o.text = value + std::string(static_cast<std::size_t>(width) - value.size(), ' ');
        o.length = static_cast<int>(value.size());
        script.Keys(keys);
        editor.EditLine(o.text, o.length, classes, mustFill, 0x1E, o.exitKey);
        return o;
    }

    std::string Screen(int row, int col, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(video.Cell(row, col + i).ch);
        return s;
    }
    // Where the cursor stands in the field, from the last place it was put.
    int Cursor() const { return display.col - 2; }

    VideoMemory video;
    RecordingDisplay display;
    ScriptedInput script;
    KeyboardMouse keyboard {script, script, InputDecoder {}, 0};
    LineEditor editor {video, display, keyboard};
};

TEST_F(LineEditorTest, DrawsTheTextAndTheFillerAndPutsTheCursorBehindTheText) {
    Outcome o = Edit("C:\\*.*", 78, {kEnter});
    EXPECT_EQ(Screen(2, 2, 6), "C:\\*.*");
    EXPECT_EQ(Screen(2, 8, 72), std::string(72, static_cast<char>(kShade)));
    for (int c = 2; c <= 79; ++c) EXPECT_EQ(video.Cell(2, c).attr, 0x1E) << c;
    // Nothing outside the field.
    EXPECT_EQ(video.Cell(2, 1).ch, ' ');
    EXPECT_EQ(video.Cell(2, 80).attr, kDefaultAttr);
    ASSERT_FALSE(display.cols.empty());
    EXPECT_EQ(display.cols.front(), 8);  // the 7th cell of the field
    EXPECT_EQ(o.exitKey, 13);
    EXPECT_EQ(o.length, 6);
    EXPECT_EQ(o.text, "C:\\*.*" + std::string(72, ' '));
}

struct EditCase {
    const char* what;
    std::string value;
    int width;
    bool insert;
    std::vector<std::string> keys;
    std::string text;  // in use at the end
    int beeps;
    int cursor;
};

TEST_F(LineEditorTest, EditingKeys) {
    const std::vector<EditCase> table = {
        {"overwrite behind the text lengthens it", "C:\\*.*", 78, false, {"x", kEnter}, "C:\\*.*x", 0, 7},
        {"insert in the middle moves the rest right", "ABCDEF", 10, true, {kHome, kRight, kRight, "x", kEnter},
         "ABxCDEF", 0, 3},
        {"overwrite in the middle replaces", "ABCDEF", 10, false, {kHome, kRight, "x", kEnter}, "AxCDEF", 0, 2},
        {"insert into a full field: nothing, no beep", "ABCD", 4, true, {kHome, "x", kEnter}, "ABCD", 0, 0},
        {"typing behind the field's last position beeps", "ABCD", 4, false, {"x", kEnter}, "ABCD", 1, 4},
        {"insert behind a full field beeps too", "ABCD", 4, true, {"x", kEnter}, "ABCD", 1, 4},
        {"overwrite up to the field's end, then a beep", "AB", 3, false, {"x", "y", kEnter}, "ABx", 1, 3},
        {"classes 39: above 127 refused with a beep, the blank taken", "AB", 10, false,
         {kEAcute, " ", kEnter}, "AB ", 1, 3},
        {"Backspace at the start beeps", "AB", 10, false, {kHome, kBackspace, kEnter}, "AB", 1, 0},
        {"Backspace deletes left of the cursor", "ABCDEF", 10, false,
         {kHome, kRight, kRight, kRight, kBackspace, kEnter}, "ABDEF", 0, 2},
        {"Ctrl+Backspace as Backspace", "ABCDEF", 10, false, {kCtrlBackspace, kCtrlBackspace, kEnter}, "ABCD", 0, 4},
        {"Del at the end of the text does nothing", "AB", 10, false, {kDel, kEnter}, "AB", 0, 2},
        {"Del and Ctrl+G delete at the cursor", "ABCDEF", 10, false, {kHome, kDel, kCtrlG, kEnter}, "CDEF", 0, 0},
        {"Ctrl+End at 3 of ABCDEF", "ABCDEF", 10, false, {kHome, kRight, kRight, kRight, kCtrlEnd, kEnter}, "ABC",
         0, 3},
        {"Ctrl+Q then Ctrl+Y as Ctrl+End", "ABCDEF", 10, false, {kHome, kRight, kCtrlQ, kCtrlY, kEnter}, "A", 0, 1},
        {"Ctrl+Y alone is refused", "ABCDEF", 10, false, {kCtrlY, kEnter}, "ABCDEF", 1, 6},
        {"Ctrl+Q then Ctrl+S goes to the start", "ABCDEF", 10, false, {kCtrlQ, kCtrlS, kEnter}, "ABCDEF", 0, 0},
        {"Ctrl+S alone goes one left", "ABCDEF", 10, false, {kCtrlS, kEnter}, "ABCDEF", 0, 5},
        {"Ctrl+Q then a letter types it and the prefix is gone", "ABCDEF", 10, false, {kCtrlQ, "z", kCtrlS, kEnter},
         "ABCDEFz", 0, 6},
        {"Ctrl+Q then a plain y clears to the end", "ABCDEF", 10, false, {kHome, kRight, kCtrlQ, "y", kEnter}, "A",
         0, 1},
        {"Ctrl+Q then Y, S and D in capitals", "ABCDEF", 10, false,
         {kHome, kRight, kRight, kCtrlQ, "D", kLeft, kCtrlQ, "S", kRight, kCtrlQ, "Y", kEnter}, "A", 0, 1},
        {"Ctrl+Q then s and d", "ABCDEF", 10, false, {kCtrlQ, "s", kRight, kCtrlQ, "d", "x", kEnter}, "ABCDEFx", 0,
         7},
        {"a second Ctrl+Q keeps the prefix", "ABCDEF", 10, false, {kCtrlQ, kCtrlQ, kCtrlS, kEnter}, "ABCDEF", 0, 0},
        {"Ctrl+Q then Ctrl+D goes to the end", "ABCDEF", 10, false, {kHome, kCtrlQ, kCtrlD, kEnter}, "ABCDEF", 0, 6},
        {"Ctrl+D and Ctrl+S as Right and Left", "ABCDEF", 10, false, {kHome, kCtrlD, kCtrlD, kCtrlS, kEnter},
         "ABCDEF", 0, 1},
        {"Home, End, and no move past either end", "ABCDEF", 10, false, {kHome, kLeft, kEnd, kRight, kEnter},
         "ABCDEF", 0, 6},
        {"keys without an action here beep", "AB", 10, false,
         {kUp, kDown, kPgUp, kPgDn, kF1, kCtrlE, kCtrlX, kCtrlR, kCtrlC, kEnter}, "AB", 9, 2},
        {"other control characters beep", "AB", 10, false, {"\x02", "\x0e", "\t", kEnter}, "AB", 3, 2},
    };
    for (const EditCase& c : table) {
        display = RecordingDisplay {};
        Insert(c.insert);
        Outcome o = Edit(c.value, c.width, c.keys);
        std::size_t inUse = c.text.size();
        EXPECT_EQ(o.text, c.text + std::string(static_cast<std::size_t>(c.width) - inUse, ' ')) << c.what;
        EXPECT_EQ(o.length, static_cast<int>(inUse)) << c.what;
        EXPECT_EQ(display.beeps, c.beeps) << c.what;
        EXPECT_EQ(Cursor(), c.cursor) << c.what;
        EXPECT_EQ(o.exitKey, 13) << c.what;
        // The field on the screen shows the text and the filler behind it.
        EXPECT_EQ(Screen(2, 2, c.width),
                  c.text + std::string(static_cast<std::size_t>(c.width) - inUse, static_cast<char>(kShade)))
            << c.what;
    }
}

TEST_F(LineEditorTest, WordMoves) {
    for (bool controlLetters : {false, true}) {
        display = RecordingDisplay {};
        const std::string& left = controlLetters ? kCtrlA : kCtrlLeft;
        const std::string& right = controlLetters ? kCtrlF : kCtrlRight;
        std::vector<std::string> keys = {kHome};
        for (int i = 0; i < 9; ++i) keys.push_back(kRight);
        for (int i = 0; i < 3; ++i) keys.push_back(left);
        for (int i = 0; i < 4; ++i) keys.push_back(right);
        keys.push_back(kEnter);
        Edit("one two three", 20, keys);
        std::vector<int> moves(display.cols.end() - 7, display.cols.end());
        for (int& c : moves) c -= 2;
        EXPECT_EQ(moves, (std::vector<int> {8, 4, 0, 4, 8, 13, 13})) << controlLetters;
        EXPECT_EQ(display.cols[display.cols.size() - 8] - 2, 9);
    }
}

// n characters in words of nine letters and a blank.
std::string Long(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i % 10 == 9 ? ' ' : 'a' + i % 26);
    return s;
}

// The keys of each part, one after another.
std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}
std::vector<std::string> Times(int n, const std::string& key) { return std::vector<std::string>(static_cast<std::size_t>(n), key); }

struct ScrollCase {
    const char* what;
    std::string value;
    bool insert;
    std::vector<std::string> keys;
    std::string text;  // in use at the end
    int cursor;        // its position in the text
    int first;         // the position shown in the field's first cell
};

// A field wider than its cells scrolls sideways: the keys act on the whole
// text, the cells show the part around the cursor.
TEST_F(LineEditorTest, AWideFieldScrollsToKeepTheCursorInView) {
    constexpr int kWidth = 4096, kCells = 78;
    const std::string t = Long(100);
    const std::string a77 = Long(77);
    const std::vector<ScrollCase> table = {
        {"a long value opens at its end", t, false, {kEnter}, t, 100, 23},
        {"Home shows its start", t, false, {kHome, kEnter}, t, 0, 0},
        {"Right moves the text on at the last cell", t, false, Keys({{kHome}, Times(79, kRight), {kEnter}}), t, 79, 2},
        {"typing across the edge", a77, false, {"x", "y", kEnter}, a77 + "xy", 79, 2},
        {"inserting in view moves the hidden rest", t, true, {kHome, "x", kEnter}, "x" + t, 1, 0},
        {"Backspace at the end keeps the cells full", t, false, {kBackspace, kBackspace, kEnter}, t.substr(0, 98),
         98, 21},
        {"Del in the hidden part's view", t, false, {kHome, kDel, kEnd, kEnter}, t.substr(1), 99, 22},
        {"word left out of view", t, false, {kHome, kEnd, kCtrlLeft, kCtrlLeft, kCtrlLeft, kEnter}, t, 70, 23},
        {"word right out of view", t, false, Keys({{kHome}, Times(8, kCtrlRight), {kEnter}}), t, 80, 3},
        {"word left back to the start", t, false, Keys({Times(10, kCtrlLeft), {kEnter}}), t, 0, 0},
        {"Ctrl+End in the hidden part's view", t, false, {kCtrlLeft, kCtrlLeft, kCtrlEnd, kEnter}, t.substr(0, 80),
         80, 3},
        {"Ctrl+End near the start", t, false, {kHome, kRight, kRight, kCtrlEnd, kEnter}, t.substr(0, 2), 2, 0},
    };
    for (const ScrollCase& c : table) {
        display = RecordingDisplay {};
        Insert(c.insert);
        Outcome o;
        o.text = c.value + std::string(static_cast<std::size_t>(kWidth) - c.value.size(), ' ');
        o.length = static_cast<int>(c.value.size());
        script.Keys(c.keys);
        editor.EditLine(o.text, o.length, 39, 0, 0x1E, o.exitKey, kCells);
        EXPECT_EQ(o.exitKey, 13) << c.what;
        ASSERT_EQ(o.length, static_cast<int>(c.text.size())) << c.what;
        EXPECT_EQ(o.text, c.text + std::string(kWidth - c.text.size(), ' ')) << c.what;
        EXPECT_EQ(Cursor(), c.cursor - c.first) << c.what;
        std::string cells;
        for (int i = 0; i < kCells; ++i) {
            const auto p = static_cast<std::size_t>(c.first + i);
            cells += p < c.text.size() ? c.text[p] : static_cast<char>(kShade);
        }
        EXPECT_EQ(Screen(2, 2, kCells), cells) << c.what;
        EXPECT_EQ(video.Cell(2, 2 + kCells).ch, ' ') << c.what;  // nothing drawn beyond the cells
    }
}

TEST_F(LineEditorTest, AWideFieldKeepsTheRulesOfItsWholeWidth) {
    // Full: inserting types nothing and does not beep; behind the last
    // position typing beeps.
    const std::string full = Long(4096);
    std::string text = full;
    int length = 4096, exitKey = 0;
    Insert(true);
    script.Keys({kHome, "x", kEnd, "y", kEnter});
    editor.EditLine(text, length, 39, 0, 0x1E, exitKey, 78);
    EXPECT_EQ(text, full);
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(display.beeps, 1);
    EXPECT_EQ(Cursor(), 77);
    EXPECT_EQ(Screen(2, 2, 77), full.substr(4096 - 77));
}

TEST_F(LineEditorTest, WordLeftFromTheSecondPositionGoesToTheStart) {
    Edit("ab cd", 10, {kHome, kRight, kCtrlLeft, kEnter});
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(LineEditorTest, EndingKeys) {
    Outcome o = Edit("AB", 10, {"c", kEsc});
    EXPECT_EQ(o.exitKey, 27);
    EXPECT_EQ(o.length, 3);  // the caller decides whether to keep the text

    editor.EditorSettings("", 1, 1, 1, 1);
    struct {
        std::string key;
        int exitKey;
    } table[] = {{kUp, -72}, {kDown, -80}, {kPgUp, -73}, {kPgDn, -81}, {kF1, -59},
                 {kCtrlE, -72}, {kCtrlX, -80}, {kCtrlR, -73}, {kCtrlC, -81}, {kEnter, 13}};
    for (const auto& c : table) {
        display.beeps = 0;
        o = Edit("AB", 10, {c.key});
        EXPECT_EQ(o.exitKey, c.exitKey) << c.exitKey;
        EXPECT_EQ(display.beeps, 0);
    }
}

TEST_F(LineEditorTest, MustFillHoldsTheEditUntilTheFieldIsFull) {
    Outcome o = Edit("AB", 3, {kEnter, kEsc, "c", kEnter}, 39, 1);
    EXPECT_EQ(display.beeps, 2);
    EXPECT_EQ(o.exitKey, 13);
    EXPECT_EQ(o.text, "ABc");
    EXPECT_EQ(o.length, 3);

    editor.EditorSettings("", 1, 1, 1, 1);
    display.beeps = 0;
    o = Edit("AB", 3, {kUp, kCtrlE, "d", kDown}, 39, 1);
    EXPECT_EQ(display.beeps, 2);
    EXPECT_EQ(o.exitKey, -80);
}

TEST_F(LineEditorTest, CharacterClasses) {
    struct {
        int classes;
        std::string accepted;
        std::string refused;
    } table[] = {
        {kClassLetters, "aZ", "1! " + kEAcute},
        {kClassDigits, "09", "a!"},
        {kClassOther, "!~/", "a1 "},
        {kClassHigh, kEAcute, "a1! "},
        {kClassBlank, " ", "a1!"},
        {39, "a1! ", kEAcute},
    };
    for (const auto& c : table) {
        display = RecordingDisplay {};
        Insert(false);
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < c.refused.size(); ++i) {
            if (static_cast<std::uint8_t>(c.refused[i]) >= 0x80) {
                keys.push_back(c.refused.substr(i, 2));
                ++i;
            } else {
                keys.push_back(c.refused.substr(i, 1));
            }
        }
        std::size_t refusedKeys = keys.size();
        keys.push_back(c.accepted);
        keys.push_back(kEnter);
        Outcome o = Edit("", 10, keys, c.classes);
        EXPECT_EQ(display.beeps, static_cast<int>(refusedKeys)) << c.classes;
        std::string expected = c.accepted == kEAcute ? std::string(1, '\x82') : c.accepted;
        EXPECT_EQ(o.text.substr(0, static_cast<std::size_t>(o.length)), expected) << c.classes;
    }
}

TEST_F(LineEditorTest, ClassesZeroTakeNothingAndBeepAtNothing) {
    Outcome o = Edit("AB", 10, {"a", "1", " ", kEAcute, kEnter}, 0);
    EXPECT_EQ(o.length, 2);
    EXPECT_EQ(display.beeps, 0);
}

TEST_F(LineEditorTest, AFieldEndingAtTheRightEdgeShowsTheCursorInTheLastColumn) {
    display.col = 75;
    Edit("ABCDEF", 6, {kLeft, kEnter});
    EXPECT_EQ(Screen(2, 75, 6), "ABCDEF");
    ASSERT_EQ(display.cols.size(), 2u);
    EXPECT_EQ(display.cols[0], 80);
    EXPECT_EQ(display.cols[1], 80);  // position 5 of the field
}

TEST_F(LineEditorTest, AnEmptyTextEndsAtOnceAndDrawsNothing) {
    std::vector<std::uint8_t> before(video.Page(0), video.Page(0) + 4000);
    script.Send("q");
    std::string text;
    int length = 0;
    int exitKey = -1;
    editor.EditLine(text, length, 39, 0, 0x1E, exitKey);
    EXPECT_EQ(exitKey, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(video.Page(0), video.Page(0) + 4000), before);
    EXPECT_TRUE(display.shapes.empty());
    int ascii = 0, scan = 0;
    keyboard.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'q');  // no key was taken
}

TEST_F(LineEditorTest, ALengthBeyondTheWidthIsTakenAsTheWidth) {
    std::string text = "ABC";
    int length = 7;
    int exitKey = 0;
    script.Send(kEnter);
    editor.EditLine(text, length, 39, 0, 0x1E, exitKey);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Screen(2, 2, 4), "ABC ");
}

TEST_F(LineEditorTest, CursorShapesFollowInsertWhichOutlastsTheEdit) {
    Insert(false);
    Edit("AB", 10, {kIns, kCtrlV, kIns, kEnter});
    EXPECT_EQ(display.shapes,
              (std::vector<CursorShape> {{4, 7}, {0, 7}, {4, 7}, {0, 7}, {6, 7}}));
    EXPECT_TRUE(keyboard.KeyboardFlags() & kFlagInsert);
    // The next edit starts in insert mode.
    display = RecordingDisplay {};
    Outcome o = Edit("AB", 10, {kHome, "x", kEnter});
    EXPECT_EQ(display.shapes.front(), (CursorShape {0, 7}));
    EXPECT_EQ(o.text.substr(0, 3), "xAB");
}

TEST_F(LineEditorTest, CursorShapesInMonochromeMode) {
    video.State().videoMode = 7;
    Insert(true);
    display.shape = {11, 12};
    Edit("AB", 10, {kCtrlV, kEnter});
    EXPECT_EQ(display.shapes, (std::vector<CursorShape> {{0, 13}, {10, 13}, {11, 12}}));
}

TEST_F(LineEditorTest, SnowSafeWritesWaitPerCellOnlyWhenTheTextChanges) {
    editor.EditorSettings("", 0, 1, 1, 0);
    std::uint64_t before = video.RetraceWaits();
    Edit("ABCDEF", 10, {kLeft, kHome, "x", kEnter});
    // One drawing at the start and one after the typed character.
    EXPECT_EQ(video.RetraceWaits() - before, 20u);

    editor.EditorSettings("", 0, 1, 1, 1);
    before = video.RetraceWaits();
    Edit("ABCDEF", 10, {"x", kEnter});
    EXPECT_EQ(video.RetraceWaits(), before);
}

TEST_F(LineEditorTest, AMonochromeAdapterIsWrittenAtOnceFromThenOn) {
    editor.EditorSettings("", 0, 1, 1, 0);
    video.State().basePort = 0x3B4;
    std::uint64_t before = video.RetraceWaits();
    Edit("AB", 10, {"x", kEnter});
    EXPECT_EQ(video.RetraceWaits(), before);
    video.State().basePort = 0x3D4;
    Edit("AB", 10, {"x", kEnter});
    EXPECT_EQ(video.RetraceWaits(), before);
    EXPECT_TRUE(editor.Settings().fast);
}

TEST(LineEditorDefaults, BeforeAnySettings) {
    VideoMemory video;
    RecordingDisplay display;
    ScriptedInput script;
    KeyboardMouse keyboard(script, script, InputDecoder {}, 0);
    LineEditor editor(video, display, keyboard);
    std::string text = "AB  ";
    int length = 2;
    int exitKey = 0;
    script.Keys({kHome, kBackspace, kEnd, "c", "d", "e", kEnter});
    editor.EditLine(text, length, 39, 0, 0x07, exitKey);
    EXPECT_EQ(display.beeps, 0);  // neither the refusal nor the field's end beeps
    EXPECT_EQ(text, "ABcd");

    text = "AB  ";
    length = 2;
    script.Keys({kEnter});
    display.col = 2;  // the edit leaves the cursor where it was
    editor.EditorSettings("", 0, 0, 0, 0);  // an empty filler keeps the filler
    editor.EditLine(text, length, 39, 0, 0x07, exitKey);
    EXPECT_EQ(static_cast<char>(video.Cell(2, 4).ch), '_');
    EXPECT_EQ(static_cast<char>(video.Cell(2, 5).ch), '_');
}

}  // namespace
}  // namespace portivo
