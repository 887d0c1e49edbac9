#pragma once
// Editing one line of text in place on the screen: a fixed-width field drawn
// into video memory, keys read through the keyboard layer.
#include <cstdint>
#include <string>

#include "terminal/keyboard.h"
#include "screen/video_memory.h"

namespace portivo {

// A cursor shape as the video service takes it: first and last scan line.
struct CursorShape {
    int start = 6;
    int end = 7;
    bool operator==(const CursorShape&) const = default;
};

// What the editor needs from the display besides the cells.
class EditorDisplay {
public:
    virtual ~EditorDisplay() = default;
    virtual void GetCursorPosition(int& row, int& col) = 0;
    virtual void SetCursorPosition(int row, int col) = 0;
    virtual CursorShape GetCursorShape() = 0;
    virtual void SetCursorShape(CursorShape shape) = 0;
    virtual void Beep() = 0;
};

// Classes of characters that EditLine may accept.
inline constexpr int kClassLetters = 1;
inline constexpr int kClassDigits = 2;
inline constexpr int kClassOther = 4;
inline constexpr int kClassHigh = 16;
inline constexpr int kClassBlank = 32;

// Characters beyond code page 437 in a field, where the caller has them:
// codes of the field's upper half stand for them.
class FieldCharacters {
public:
    virtual ~FieldCharacters() = default;
    // The code for a typed character (UTF-8) and whether it takes two
    // columns; -1 when the field has no code left for it.
    virtual int CodeFor(const std::string& utf8, bool& wide) = 0;
    // What a code shows as where that is not its glyph; empty otherwise.
    virtual std::string TextOf(std::uint8_t code) const = 0;
    // The code in the second column of a wide character, or -1.
    virtual int RightHalf() const = 0;
};

struct LineEditorSettings {
    std::uint8_t filler = '_';
    bool exitOnOtherKeys = false;
    bool beepOnRefusal = false;
    bool beepAtFieldEnd = false;
    bool fast = false;
};

class LineEditor {
public:
    LineEditor(VideoMemory& video, EditorDisplay& display, KeyboardMouse& keyboard);

    // The first character of filler becomes the filler (none: unchanged);
    // each flag is on when non-zero.
    void EditorSettings(const std::string& filler, int exitOnOtherKeys, int beepOnRefusal, int beepAtFieldEnd,
                        int fast);
    // Edits text (its size is the field's width) from the cursor's place.
    // exitKey: 13 Enter, 27 Esc, minus the scan code of another ending key,
    // 0 for an empty text. cells: the cells the field takes on the screen
    // (0: its whole width); a wider field scrolls sideways in them, so that
    // the cursor is always in view.
    void EditLine(std::string& text, int& length, int classes, int mustFill, int attr, int& exitKey,
                  int cells = 0);

    const LineEditorSettings& Settings() const { return settings_; }

    // While set, a typed or pasted character beyond ASCII goes into the
    // field as its code, a wide one over two positions that the cursor and
    // the deleting keys take together; each shows as itself.
    void SetCharacters(FieldCharacters* characters) { characters_ = characters; }

private:
    struct Field;

    // Draw and PlaceCursor first scroll the cursor into view; each does the
    // other's part too when that moved the text.
    void Draw(Field& field);
    void DrawCells(const Field& field);
    void PlaceCursor(Field& field);
    void SetCursor(const Field& field);
    void ShowInsertMode(const Field& field);
    void Refuse();
    void Type(Field& field, std::uint8_t c);
    void TypeCharacter(Field& field, char32_t character, int classes);
    // After typing over text: the half of a wide character left behind goes.
    void DropLeftHalf(Field& field);
    bool IsHalf(const Field& field, int at) const;
    void DeleteAtCursor(Field& field);
    bool InsertOn() const;

    VideoMemory& video_;
    EditorDisplay& display_;
    KeyboardMouse& keyboard_;
    LineEditorSettings settings_;
    FieldCharacters* characters_ = nullptr;
};

}  // namespace portivo
