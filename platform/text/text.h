#pragma once
// Text helpers that need nothing of the system, for the menus, the terminal
// and the run alike. Errors: none; every call gives its answer for any
// input.
#include <cstddef>
#include <string>
#include <string_view>

namespace portivo {

// a to z become A to Z; every other byte stays.
inline void UpperCaseText(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The length of the well-formed UTF-8 character at text[i], or 0 for a
// byte that begins none.
std::size_t Utf8Length(std::string_view text, std::size_t i);
// Whether text is well-formed UTF-8 throughout: no overlong form, no
// surrogate half, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// text with every control character made visible, for a terminal that must
// not obey it: ^[ for ESC, ^? for DEL, \x9b for a C1 control (raw or as
// UTF-8). Everything else stays.
std::string ShowControls(std::string_view text);

}  // namespace portivo
