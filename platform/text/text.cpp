#include "platform/text/text.h"

#include <algorithm>
#include <cstdio>
#include <locale.h>
#include <wchar.h>

namespace portivo {

namespace {

// The length of the well-formed UTF-8 character at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i);

// The columns a terminal gives the character of n bytes at text[i]: wcwidth
// under a UTF-8 locale of its own, as the program's stays "C" and the screen
// speaks UTF-8 whatever the user's locale says. One for a byte that begins
// no character and for what wcwidth does not know.
std::size_t CharColumns(const std::string& text, std::size_t i, std::size_t n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (n <= 1) return 1;
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return 1;
    char32_t code = n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    const locale_t was = ::uselocale(utf8);
    const int width = ::wcwidth(static_cast<wchar_t>(code));
    ::uselocale(was);
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

}  // namespace

std::size_t TextColumns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::max<std::size_t>(1, Utf8Length(text, i));
        columns += CharColumns(text, i, n);
        i += n;
    }
    return columns;
}

std::string FirstColumns(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::max<std::size_t>(1, Utf8Length(text, i));
        const std::size_t w = CharColumns(text, i, n);
        // A combining character stays with the one before it.
        if (columns + w > width || (w > 0 && columns == width)) return text.substr(0, i);
        columns += w;
        i += n;
    }
    return text;
}

namespace {
bool IsC1(unsigned char c) { return c >= 0x80 && c <= 0x9f; }

// The length of the well-formed UTF-8 character at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
    return n;
}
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
