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

// Columns that UTF-8 text takes on a terminal, as wcswidth counts them: two
// for a wide character, none for a combining one; one for a byte that is no
// UTF-8 and for a character it does not know.
std::size_t TextColumns(const std::string& text);
// The first width columns of UTF-8 text, cut between characters: a wide
// character that would not fit whole is left out.
std::string FirstColumns(const std::string& text, std::size_t width);

// text with every control character made visible, for a terminal that must
// not obey it: ^[ for ESC, ^? for DEL, \x9b for a C1 control (raw or as
// UTF-8). Everything else stays.
std::string ShowControls(std::string_view text);

}  // namespace portivo
