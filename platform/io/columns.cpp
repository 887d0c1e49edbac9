#include "platform/io/columns.h"

#include "platform/text/text.h"

#include <algorithm>
#include <locale.h>
#include <wchar.h>

namespace portivo {

namespace {

// The columns a terminal gives the character of n bytes at text[i]: wcwidth
// under a UTF-8 locale of its own, as the program's stays "C" and the screen
// speaks UTF-8 whatever the user's locale says. One for a byte that begins
// no character and for what wcwidth does not know.
std::size_t CharColumns(const std::string& text, std::size_t i, std::size_t n) {
    if (n <= 1) return 1;
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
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

}  // namespace portivo
