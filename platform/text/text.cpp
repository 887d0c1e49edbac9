#include "platform/text/text.h"

#include <cstdio>

namespace portivo {

std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
    return n;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) return false;
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next >= 0xa0) || (c == 0xf0 && next < 0x90) ||
            (c == 0xf4 && next >= 0x90))
            return false;
        i += n;
    }
    return true;
}

namespace {
bool IsC1(unsigned char c) { return c >= 0x80 && c <= 0x9f; }
}  // namespace

std::string ShowControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char hex[8];
        if (c < 0x20 || c == 0x7f) {
            shown += '^';
            shown += static_cast<char>(c ^ 0x40);
            ++i;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = Utf8Length(text, i)) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xc2 && IsC1(next)) {
                std::snprintf(hex, sizeof hex, "\\x%02x", next);
                shown += hex;
            } else {
                shown.append(text.substr(i, n));
            }
            i += n;
        } else {
            if (IsC1(c)) {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                shown += hex;
            } else {
                shown += static_cast<char>(c);
            }
            ++i;
        }
    }
    return shown;
}

}  // namespace portivo
