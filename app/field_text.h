#pragma once
// A setting as the cells of an edit field and back. Settings are bytes (UTF-8
// as a rule); the field is code page 437. Every character the code page has
// gets its own glyph; each other character, and each byte that is no UTF-8,
// gets a spare code of the upper half that stands for it, so that whatever
// the user does not touch comes back byte for byte. The editor refuses
// typed codes from 128 up, so every such code in the field came from here.
#include <array>
#include <string>

namespace portivo {

class FieldText {
public:
    // The field of `width` cells for value: its characters (a longer value
    // is cut at a character boundary), then blanks. length: the cells used.
    std::string ToField(const std::string& value, std::size_t width, int& length);
    // The value the field holds.
    std::string FromField(const std::string& field) const;

private:
    std::array<std::string, 256> meaning_;  // bytes each upper-half code stands for
};

}  // namespace portivo
