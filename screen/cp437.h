#pragma once
// Code page 437: the glyph of every character byte as Unicode and UTF-8, and
// the way back for text that comes from the system.
#include <cstdint>
#include <string>
#include <string_view>

namespace portivo {

// The glyph the PC shows for the byte; 0 shows as a blank like 32.
char32_t Cp437ToUnicode(std::uint8_t ch);

// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The byte whose glyph is `code`; false when code page 437 has none.
// Controls 0-31 map to themselves, not to the pictures of those codes.
bool UnicodeToCp437(char32_t code, std::uint8_t& ch);

// The next character of s at p as a code point, or false for a byte that
// begins no valid UTF-8 sequence (p then moves past that one byte).
bool NextUtf8(const std::string& s, std::size_t& p, char32_t& cp);

}  // namespace portivo
