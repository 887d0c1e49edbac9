#pragma once
// A setting as the cells of an edit field and back. Settings are bytes (UTF-8
// as a rule); the field is code page 437. Every character the code page has
// gets its own glyph; each other character, and each byte that is no UTF-8,
// gets a spare code of the upper half that stands for it, so that whatever
// the user does not touch comes back byte for byte. Outside a UTF-8 locale
// the editor refuses typed codes from 128 up, so every such code in the
// field came from here; in one, a typed character gets its code here too.
#include <array>
#include <string>

#include "menus/line_editor.h"

namespace portivo {

class FieldText : public FieldCharacters {
public:
    // In columns, for a terminal in a UTF-8 locale: a wide character takes
    // two positions of the field, its code and the right half's, and the
    // characters the code page lacks show as themselves. Off: one position
    // a character, each shown as its code's glyph.
    void MeasureInColumns(bool on) { columns_ = on; }

    // The field of `width` cells for value: its characters (a longer value
    // is cut at a character boundary), then blanks. length: the cells used.
    std::string ToField(const std::string& value, std::size_t width, int& length);
    // The value the field holds.
    std::string FromField(const std::string& field) const;

    int CodeFor(const std::string& utf8, bool& wide) override;
    std::string TextOf(std::uint8_t code) const override;
    int RightHalf() const override { return columns_ ? half_ : -1; }

private:
    std::array<std::string, 256> meaning_;  // bytes each upper-half code stands for
    bool columns_ = false;
    int half_ = -1;  // the code of a wide character's right half
};

}  // namespace portivo
