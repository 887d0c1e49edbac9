#include "app/field_text.h"

#include "screen/cp437.h"

#include <vector>

namespace portivo {

std::string FieldText::ToField(const std::string& value, std::size_t width, int& length) {
    for (auto& m : meaning_) m.clear();
    // First pass: each piece of the value and the code it would show as.
    struct Piece {
        std::string bytes;
        int code;  // -1: needs a spare code
    };
    std::vector<Piece> pieces;
    std::array<bool, 256> used {};
    for (std::size_t p = 0; p < value.size() && pieces.size() < width;) {
        std::size_t start = p;
        char32_t cp = 0;
        std::uint8_t ch = 0;
        bool ok = NextUtf8(value, p, cp);
        Piece piece {value.substr(start, p - start), -1};
        if (ok && cp < 128)
            piece.code = static_cast<int>(cp);
        else if (ok && cp >= 160 && UnicodeToCp437(cp, ch) && ch >= 128)
            piece.code = ch;
        if (piece.code >= 0) used[static_cast<std::size_t>(piece.code)] = true;
        pieces.push_back(std::move(piece));
    }
    // Spare codes, those that look least like a letter first.
    std::vector<int> spare;
    for (int c : {0xFE, 0xB1, 0xB2, 0xDB, 0xB0, 0xDC, 0xDD, 0xDE, 0xDF})
        if (!used[static_cast<std::size_t>(c)]) spare.push_back(c);
    for (int c = 255; c >= 128; --c)
        if (!used[static_cast<std::size_t>(c)] && c != 0xFE && !(c >= 0xB0 && c <= 0xB2) && !(c >= 0xDB && c <= 0xDF))
            spare.push_back(c);
    std::string field;
    std::size_t next = 0;
    for (Piece& piece : pieces) {
        if (piece.code < 0) {
            // The same foreign character always gets the same code.
            for (int c = 128; c < 256 && piece.code < 0; ++c)
                if (meaning_[static_cast<std::size_t>(c)] == piece.bytes && !used[static_cast<std::size_t>(c)])
                    piece.code = c;
            if (piece.code < 0) {
                if (next >= spare.size()) break;  // more foreign characters than codes: cut here
                piece.code = spare[next++];
            }
        }
        if (piece.code >= 128) meaning_[static_cast<std::size_t>(piece.code)] = piece.bytes;
        field += static_cast<char>(piece.code);
    }
    length = static_cast<int>(field.size());
    field.resize(width, ' ');
    return field;
}

std::string FieldText::FromField(const std::string& field) const {
    std::string value;
    for (unsigned char c : field) {
        if (c < 128)
            value += static_cast<char>(c);
        else
            value += meaning_[c];
    }
    return value;
}

}  // namespace portivo
