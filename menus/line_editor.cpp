#include "menus/line_editor.h"

#include <algorithm>

#include "terminal/pc_keys.h"

namespace portivo {

namespace {

int ClassOf(std::uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kClassLetters;
    if (c >= '0' && c <= '9') return kClassDigits;
    if (c == ' ') return kClassBlank;
    if (c >= 128) return kClassHigh;
    return kClassOther;
}

}  // namespace

struct LineEditor::Field {
    std::string& text;
    int width;
    int length;
    int cursor;
    int row;
    int col;
    std::uint8_t attr;
    bool monoMode;  // video mode 7: the cursor has 14 scan lines
    int cells;      // on the screen, at most the width
    int first = 0;  // the position shown in the first cell

    // Keeps the cursor within the cells, and the cells as full of text as
    // that allows; true when the text moved.
    bool Scroll() {
        if (cells >= width) return false;
        const int low = std::max(0, cursor - cells + 1);
        const int high = std::min(cursor, std::max(0, length - cells + 1));
        const int was = first;
        first = std::clamp(first, low, high);
        return first != was;
    }

    bool Blank(int at) const { return text[static_cast<std::size_t>(at)] == ' '; }

    // The start of the word before the cursor, or 0.
    int WordLeft() const {
        for (int k = cursor - 2; k >= 1; --k)
            if (Blank(k) && !Blank(k + 1)) return k + 1;
        return 0;
    }
    // The start of the next word, or the end of the text.
    int WordRight() const {
        if (cursor >= length) return cursor;
        for (int k = cursor + 1; k < length; ++k)
            if (!Blank(k) && Blank(k - 1)) return k;
        return length;
    }
};

LineEditor::LineEditor(VideoMemory& video, EditorDisplay& display, KeyboardMouse& keyboard)
    : video_(video), display_(display), keyboard_(keyboard) {}

void LineEditor::EditorSettings(const std::string& filler, int exitOnOtherKeys, int beepOnRefusal,
                                int beepAtFieldEnd, int fast) {
    if (!filler.empty()) settings_.filler = static_cast<std::uint8_t>(filler[0]);
    settings_.exitOnOtherKeys = exitOnOtherKeys != 0;
    settings_.beepOnRefusal = beepOnRefusal != 0;
    settings_.beepAtFieldEnd = beepAtFieldEnd != 0;
    settings_.fast = fast != 0;
}

bool LineEditor::InsertOn() const { return (keyboard_.KeyboardFlags() & kFlagInsert) != 0; }

void LineEditor::Draw(Field& field) {
    const bool moved = field.Scroll();
    DrawCells(field);
    if (moved) SetCursor(field);
}

void LineEditor::DrawCells(const Field& field) {
    const DisplayState& state = video_.State();
    // A monochrome adapter never snows; once seen, writes stay fast.
    if (state.Monochrome()) settings_.fast = true;
    std::uint8_t* page = video_.Page(0);  // the page that is shown
    std::size_t at = (static_cast<std::size_t>(field.row - 1) * state.columns + static_cast<std::size_t>(field.col - 1)) * 2;
    for (int i = 0; i < field.cells; ++i, at += 2) {
        if (at + 1 >= VideoMemory::kBytes) break;  // never past the end of video memory
        if (!settings_.fast) video_.WaitRetrace();
        const int p = field.first + i;
        page[at] = p < field.length ? static_cast<std::uint8_t>(field.text[static_cast<std::size_t>(p)]) : settings_.filler;
        page[at + 1] = field.attr;
    }
    if (characters_ == nullptr) return;
    // The characters beyond the code page as themselves; half of a wide one
    // at either edge is blank.
    video_.ClearCellTexts(field.row, field.col, field.row, field.col + field.cells - 1);
    at = (static_cast<std::size_t>(field.row - 1) * state.columns + static_cast<std::size_t>(field.col - 1)) * 2;
    for (int i = 0; i < field.cells && at + 1 < VideoMemory::kBytes; ++i, at += 2) {
        const int p = field.first + i;
        if (p >= field.length) break;
        const bool wide = IsHalf(field, p + 1);
        if ((i == 0 && IsHalf(field, p)) || (wide && i == field.cells - 1)) {
            page[at] = ' ';
            continue;
        }
        const std::string text = characters_->TextOf(static_cast<std::uint8_t>(field.text[static_cast<std::size_t>(p)]));
        if (!text.empty()) video_.SetCellText(field.row, field.col + i, text, wide);
    }
}

bool LineEditor::IsHalf(const Field& field, int at) const {
    const int half = characters_ != nullptr ? characters_->RightHalf() : -1;
    return half >= 0 && at > 0 && at < field.length &&
           static_cast<std::uint8_t>(field.text[static_cast<std::size_t>(at)]) == half;
}

void LineEditor::TypeCharacter(Field& field, char32_t character, int classes) {
    if (classes == 0) return;  // nothing can be typed, and nothing is refused aloud
    if ((classes & (kClassLetters | kClassOther | kClassHigh)) == 0) return Refuse();
    std::string utf8;
    if (character < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (character >> 6)), static_cast<char>(0x80 | (character & 0x3F))};
    } else if (character < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (character >> 12)), static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
                static_cast<char>(0x80 | (character & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | (character >> 18)), static_cast<char>(0x80 | ((character >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((character >> 6) & 0x3F)), static_cast<char>(0x80 | (character & 0x3F))};
    }
    bool wide = false;
    const int code = characters_->CodeFor(utf8, wide);
    const int half = characters_->RightHalf();
    if (code < 0 || (wide && half < 0)) return Refuse();
    // A wide character goes in whole or not at all.
    const int room = InsertOn() ? field.width - field.length : field.width - field.cursor;
    if (wide && room < 2) {
        if (settings_.beepAtFieldEnd) display_.Beep();
        return;
    }
    Type(field, static_cast<std::uint8_t>(code));
    if (wide) Type(field, static_cast<std::uint8_t>(half));
    DropLeftHalf(field);
}

void LineEditor::DropLeftHalf(Field& field) {
    if (InsertOn()) return;
    bool dropped = false;
    while (IsHalf(field, field.cursor)) {
        DeleteAtCursor(field);
        dropped = true;
    }
    if (dropped) PlaceCursor(field);
}

void LineEditor::PlaceCursor(Field& field) {
    if (field.Scroll()) DrawCells(field);
    SetCursor(field);
}

void LineEditor::SetCursor(const Field& field) {
    int columns = video_.State().columns;
    // Behind a field that ends at the right edge the cursor shows in the last column.
    display_.SetCursorPosition(field.row, std::min(field.col + field.cursor - field.first, columns));
}

void LineEditor::ShowInsertMode(const Field& field) {
    if (InsertOn()) {
        display_.SetCursorShape(field.monoMode ? CursorShape {0, 13} : CursorShape {0, 7});
    } else {
        display_.SetCursorShape(field.monoMode ? CursorShape {10, 13} : CursorShape {4, 7});
    }
}

void LineEditor::Refuse() {
    if (settings_.beepOnRefusal) display_.Beep();
}

void LineEditor::Type(Field& field, std::uint8_t c) {
    if (field.cursor >= field.width) {
        if (settings_.beepAtFieldEnd) display_.Beep();
        return;
    }
    auto at = static_cast<std::size_t>(field.cursor);
    if (InsertOn()) {
        if (field.length >= field.width) return;
        auto end = static_cast<std::size_t>(field.length);
        std::copy_backward(field.text.begin() + static_cast<std::ptrdiff_t>(at),
                           field.text.begin() + static_cast<std::ptrdiff_t>(end),
                           field.text.begin() + static_cast<std::ptrdiff_t>(end + 1));
        ++field.length;
    } else if (field.cursor == field.length) {
        ++field.length;
    }
    field.text[at] = static_cast<char>(c);
    ++field.cursor;
    Draw(field);
    PlaceCursor(field);
}

void LineEditor::DeleteAtCursor(Field& field) {
    if (field.cursor >= field.length) return;
    // A wide character goes with both its columns.
    const int count = IsHalf(field, field.cursor + 1) ? 2 : 1;
    for (int k = 0; k < count; ++k) {
        auto at = static_cast<std::size_t>(field.cursor);
        auto end = static_cast<std::size_t>(field.length);
        std::copy(field.text.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  field.text.begin() + static_cast<std::ptrdiff_t>(end),
                  field.text.begin() + static_cast<std::ptrdiff_t>(at));
        field.text[end - 1] = ' ';
        --field.length;
    }
    Draw(field);
}

void LineEditor::EditLine(std::string& text, int& length, int classes, int mustFill, int attr, int& exitKey,
                          int cells) {
    int row = 1;
    int col = 1;
    display_.GetCursorPosition(row, col);
    CursorShape entryShape = display_.GetCursorShape();
    int width = static_cast<int>(text.size());
    // No caller passes more than the width; beyond it there is no text to show.
    int inUse = std::clamp(length, 0, width);
    Field field {text, width, inUse, inUse, row, col, static_cast<std::uint8_t>(attr & 0xFF),
                 video_.State().videoMode == 7, cells > 0 ? std::min(cells, width) : width};
    field.Scroll();
    if (text.empty()) {
        exitKey = 0;
        return;
    }
    classes &= 0xFF;
    // The editor reads no mouse: a click on it must not reach the next menu.
    keyboard_.DiscardClicks();
    // A paste is typed into the field while it is edited, and only then.
    struct PasteScope {
        KeyboardMouse& keyboard;
        explicit PasteScope(KeyboardMouse& k) : keyboard(k) { keyboard.TakePastes(true); }
        ~PasteScope() { keyboard.TakePastes(false); }
    } pasteScope(keyboard_);
    Draw(field);
    PlaceCursor(field);
    ShowInsertMode(field);

    bool prefix = false;
    for (;;) {
        int ascii = 0;
        int scan = 0;
        keyboard_.WaitKey(ascii, scan);
        bool afterPrefix = prefix;
        prefix = false;
        if (characters_ != nullptr && keyboard_.LastCharacter() != 0) {
            if (field.cursor >= field.width) Type(field, ' ');  // beeps at the field's end
            else TypeCharacter(field, keyboard_.LastCharacter(), classes);
            continue;
        }
        if (ascii == kAsciiCtrlQ) {  // the next key may mean something else
            prefix = true;
            continue;
        }
        if (afterPrefix) {
            // The second key of Ctrl+Q counts with or without Ctrl, in either
            // case, as the key's convention has it.
            const int second = ascii >= 'a' && ascii <= 'z' ? ascii - 'a' + 1 : ascii >= 'A' && ascii <= 'Z' ? ascii - 'A' + 1 : ascii;
            if (second == kAsciiCtrlS) scan = kScanHome, ascii = 0;
            else if (second == kAsciiCtrlD) scan = kScanEnd, ascii = 0;
            else if (second == kAsciiCtrlY) scan = kScanCtrlEnd, ascii = 0;
        }
        // The control keys that stand for the cursor and paging keys.
        switch (ascii) {
            case kAsciiCtrlG: scan = kScanDel, ascii = 0; break;
            case kAsciiCtrlS: scan = kScanLeft, ascii = 0; break;
            case kAsciiCtrlD: scan = kScanRight, ascii = 0; break;
            case kAsciiCtrlA: scan = kScanCtrlLeft, ascii = 0; break;
            case kAsciiCtrlF: scan = kScanCtrlRight, ascii = 0; break;
            case kAsciiCtrlE: scan = kScanUp, ascii = 0; break;
            case kAsciiCtrlX: scan = kScanDown, ascii = 0; break;
            case kAsciiCtrlR: scan = kScanPgUp, ascii = 0; break;
            case kAsciiCtrlC: scan = kScanPgDn, ascii = 0; break;
            case kAsciiCtrlV:  // flips Insert, then acts as Ins
                keyboard_.KeyboardFlags() ^= kFlagInsert;
                scan = kScanIns, ascii = 0;
                break;
            default: break;
        }

        int ending = 0;
        if (ascii == 0) {
            switch (scan) {
                case kScanDel: DeleteAtCursor(field); break;
                case kScanLeft:
                    if (field.cursor > 0) {
                        --field.cursor;
                        if (IsHalf(field, field.cursor)) --field.cursor;
                        PlaceCursor(field);
                    }
                    break;
                case kScanRight:
                    if (field.cursor < field.length) {
                        ++field.cursor;
                        if (IsHalf(field, field.cursor)) ++field.cursor;
                        PlaceCursor(field);
                    }
                    break;
                case kScanCtrlLeft: field.cursor = field.WordLeft(), PlaceCursor(field); break;
                case kScanCtrlRight: field.cursor = field.WordRight(), PlaceCursor(field); break;
                case kScanHome: field.cursor = 0, PlaceCursor(field); break;
                case kScanEnd: field.cursor = field.length, PlaceCursor(field); break;
                case kScanCtrlEnd:
                    std::fill(text.begin() + field.cursor, text.begin() + field.length, ' ');
                    field.length = field.cursor;
                    Draw(field);
                    break;
                case kScanIns: ShowInsertMode(field); break;
                default:
                    if (settings_.exitOnOtherKeys) ending = -scan;
                    else Refuse();
                    break;
            }
        } else if (ascii == kAsciiEnter || ascii == kAsciiEsc) {
            ending = ascii;
        } else if (ascii == kAsciiBackspace || ascii == kAsciiCtrlBackspace) {
            if (field.cursor == 0) {
                Refuse();
            } else {
                --field.cursor;
                if (IsHalf(field, field.cursor)) --field.cursor;
                DeleteAtCursor(field);
                PlaceCursor(field);
            }
        } else if (ascii < kAsciiSpace) {
            Refuse();  // Ctrl+Y without the prefix among them
        } else {
            auto c = static_cast<std::uint8_t>(ascii);
            if (field.cursor >= field.width) {
                Type(field, c);  // beeps at the field's end
            } else if (classes == 0) {
                // nothing can be typed, and nothing is refused aloud
            } else if ((ClassOf(c) & classes) == 0) {
                Refuse();
            } else {
                Type(field, c);
                DropLeftHalf(field);
            }
        }

        if (ending != 0) {
            if (mustFill != 0 && field.length != field.width) {
                Refuse();
                continue;
            }
            exitKey = ending;
            break;
        }
    }
    length = field.length;
    keyboard_.DiscardClicks();
    display_.SetCursorShape(entryShape);
}

}  // namespace portivo
