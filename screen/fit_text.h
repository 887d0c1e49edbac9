#pragma once
// Text of code page 437, one cell a character, made to fit a number of
// cells. Where text is left out, a mark says so.
#include <cstdint>
#include <string>

namespace portivo {

// "»": the code page has no ellipsis.
inline constexpr std::uint8_t kCutMark = 0xAF;

// text as it is when it fits width cells; else its first width - 1
// characters and the mark. Nothing for a width below 1.
std::string ClipText(const std::string& text, int width);

// A file name in width cells: as it is when it fits; else its start, the
// mark and its extension (from its last dot), so that both ends can still be
// told. An extension too long to leave room for a start is cut like any
// text.
std::string ShortenName(const std::string& name, int width);

// A file name in width cells: as it is when it fits; else as much of its
// start and of its end as the width leaves, the mark between them, so that
// names that differ anywhere near an end can still be told apart.
std::string ShortenMiddle(const std::string& name, int width);

}  // namespace portivo
