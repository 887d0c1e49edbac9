#pragma once
// How the glyphs of code page 437 reach a terminal: as UTF-8 where the
// locale's character set is UTF-8; otherwise in seven bits, the frames from
// the terminal's line-drawing set (terminfo's acsc, entered with smacs and
// left with rmacs) and every other glyph as its nearest ASCII character.
#include <array>
#include <cstdint>
#include <string>

namespace portivo {

// The locale of the environment (LC_ALL, LC_CTYPE, LANG) has UTF-8 for its
// character set.
bool LocaleIsUtf8();

class GlyphSet {
public:
    // UTF-8.
    GlyphSet() = default;
    // Seven bits, with the line-drawing set of acsc where smacs and rmacs
    // are known (padding already left out); ASCII alone where not. enacs,
    // where the terminal has it, makes the set ready to be entered.
    GlyphSet(const std::string& acsc, const std::string& smacs, const std::string& rmacs,
             const std::string& enacs = "");

    bool Utf8() const { return utf8_; }
    // The bytes of the glyph, and whether they are sent in the line-drawing set.
    std::string Bytes(std::uint8_t glyph, bool& lineDrawing) const;
    const std::string& Enter() const { return smacs_; }
    const std::string& Leave() const { return rmacs_; }
    const std::string& Enable() const { return enacs_; }

private:
    bool utf8_ = true;
    std::string smacs_;
    std::string rmacs_;
    std::string enacs_;
    std::array<char, 256> ascii_ {};
    std::array<char, 256> drawing_ {};  // 0 where the glyph is sent as ASCII
};

// The nearest ASCII character of the glyph.
char NearestAscii(std::uint8_t glyph);

}  // namespace portivo
