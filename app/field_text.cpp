#include "app/field_text.h"

#include "platform/io/columns.h"
#include "screen/cp437.h"

#include <vector>

namespace portivo {

namespace {

// The upper codes in the order they are taken to stand for other characters:
// those that look least like a letter first.
std::vector<int> SpareOrder() {
    std::vector<int> order = {0xFE, 0xB1, 0xB2, 0xDB, 0xB0, 0xDC, 0xDD, 0xDE, 0xDF};
    for (int c = 255; c >= 128; --c)
        if (c != 0xFE && !(c >= 0xB0 && c <= 0xB2) && !(c >= 0xDB && c <= 0xDF)) order.push_back(c);
    return order;
}

}  // namespace

std::string FieldText::ToField(const std::string& value, std::size_t width, int& length) {
    for (auto& m : meaning_) m.clear();
    half_ = -1;
    // First pass: each piece of the value and the code it would show as.
    struct Piece {
        std::string bytes;
        int code;  // -1: needs a spare code
        bool wide;
    };
    std::vector<Piece> pieces;
    std::array<bool, 256> used {};
    std::size_t positions = 0;
    for (std::size_t p = 0; p < value.size() && positions < width;) {
        std::size_t start = p;
        char32_t cp = 0;
        std::uint8_t ch = 0;
        bool ok = NextUtf8(value, p, cp);
        Piece piece {value.substr(start, p - start), -1, false};
        if (ok && cp < 128)
            piece.code = static_cast<int>(cp);
        else if (ok && cp >= 160 && UnicodeToCp437(cp, ch) && ch >= 128)
            piece.code = ch;
        else if (ok && columns_)
            piece.wide = TextColumns(piece.bytes) == 2;
        // A wide character that the field has no room for ends it.
        if (positions + (piece.wide ? 2 : 1) > width) break;
        positions += piece.wide ? 2 : 1;
        if (piece.code >= 0) used[static_cast<std::size_t>(piece.code)] = true;
        pieces.push_back(std::move(piece));
    }
    std::vector<int> spare;
    for (int c : SpareOrder())
        if (!used[static_cast<std::size_t>(c)]) spare.push_back(c);
    std::size_t next = 0;
    // In columns, the right half has a code of its own, kept free of any
    // character.
    if (columns_ && next < spare.size()) half_ = spare[next++];
    std::string field;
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
        if (piece.wide) field += static_cast<char>(half_);
    }
    length = static_cast<int>(field.size());
    field.resize(width, ' ');
    return field;
}

int FieldText::CodeFor(const std::string& utf8, bool& wide) {
    wide = columns_ && TextColumns(utf8) == 2;
    std::size_t p = 0;
    char32_t cp = 0;
    std::uint8_t ch = 0;
    // The code page's own code, unless that stands for another character.
    if (NextUtf8(utf8, p, cp) && cp >= 160 && UnicodeToCp437(cp, ch) && ch >= 128 && ch != half_) {
        std::string& meaning = meaning_[ch];
        if (meaning.empty() || meaning == utf8) {
            meaning = utf8;
            return ch;
        }
    }
    for (int c = 128; c < 256; ++c)
        if (c != half_ && meaning_[static_cast<std::size_t>(c)] == utf8) return c;
    for (int c : SpareOrder()) {
        std::string& meaning = meaning_[static_cast<std::size_t>(c)];
        if (c != half_ && meaning.empty()) {
            meaning = utf8;
            return c;
        }
    }
    return -1;
}

std::string FieldText::TextOf(std::uint8_t code) const {
    if (!columns_ || code < 128 || code == half_) return {};
    const std::string& meaning = meaning_[code];
    // A character of the code page shows as its glyph; a byte that is no
    // UTF-8 has nothing else to show.
    if (meaning == Cp437ToUtf8(code) || meaning.size() < 2) return {};
    std::size_t p = 0;
    char32_t cp = 0;
    if (!NextUtf8(meaning, p, cp) || cp < 160) return {};
    // A combining character alone is shown on a dotted circle, so that it
    // takes its own cell.
    if (TextColumns(meaning) == 0) return "\xe2\x97\x8c" + meaning;
    return meaning;
}

std::string FieldText::FromField(const std::string& field) const {
    std::string value;
    for (unsigned char c : field) {
        if (c < 128)
            value += static_cast<char>(c);
        else if (c == half_)
            continue;  // its character is in the code before it
        else
            value += meaning_[c];
    }
    return value;
}

}  // namespace portivo
