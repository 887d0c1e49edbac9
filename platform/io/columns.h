#pragma once
// The columns text takes on a terminal, for lines that must fit its width.
#include <cstddef>
#include <string>

namespace portivo {

// Columns that UTF-8 text takes on a terminal, as wcswidth counts them: two
// for a wide character, none for a combining one; one for a byte that is no
// UTF-8 and for a character it does not know.
std::size_t TextColumns(const std::string& text);
// The first width columns of UTF-8 text, cut between characters: a wide
// character that would not fit whole is left out.
std::string FirstColumns(const std::string& text, std::size_t width);

}  // namespace portivo
