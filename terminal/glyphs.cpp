#include "terminal/glyphs.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

#include "screen/cp437.h"

namespace portivo {

namespace {

// Codes 0-31 and 127-255 of code page 437 as ASCII, in order.
constexpr char kLow[33] = " oov***o#o#oo!!*><|!PS_|^v><L-^v";
constexpr char kHigh[130] =
    "^CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"  // 127-175: the house, letters, currencies, fractions
    "###|++++++|+++++++++-++++++++-+++++++++++++#####"  // 176-223: shades, frames, blocks
    "aBGpSsutFTOdBfen=+><()/=o..vn2# ";  // 224-255: Greek, mathematics, the blank

// The line-drawing character (acsc's own name of it) for the glyph, or 0.
char DrawingName(std::uint8_t glyph) {
    switch (glyph) {
        case 176: case 177: case 178: return 'a';  // shades: the checker board
        case 179: case 186: return 'x';
        case 180: case 181: case 182: case 185: return 'u';
        case 183: case 184: case 187: case 191: return 'k';
        case 188: case 189: case 190: case 217: return 'j';
        case 192: case 200: case 211: case 212: return 'm';
        case 193: case 202: case 207: case 208: return 'v';
        case 194: case 203: case 209: case 210: return 'w';
        case 195: case 198: case 199: case 204: return 't';
        case 196: case 205: return 'q';
        case 197: case 206: case 215: case 216: return 'n';
        case 201: case 213: case 214: case 218: return 'l';
        case 219: case 220: case 221: case 222: case 223: return '0';
        case 4: return '`';
        case 248: return 'f';
        case 241: return 'g';
        case 249: case 250: return '~';
        case 242: return 'z';
        case 243: return 'y';
        case 227: return '{';
        case 156: return '}';
        case 24: case 30: return '-';
        case 25: case 31: return '.';
        case 26: case 16: return '+';
        case 27: case 17: return ',';
        default: return 0;
    }
}

bool NamesUtf8(const char* codeset) {
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace

char NearestAscii(std::uint8_t glyph) {
    if (glyph < 32) return kLow[glyph];
    if (glyph < 127) return static_cast<char>(glyph);
    return kHigh[glyph - 127];
}

bool LocaleIsUtf8() {
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        const bool utf8 = NamesUtf8(nl_langinfo_l(CODESET, locale));
        freelocale(locale);
        return utf8;
    }
    // A locale that is not installed: what its name says.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (name == nullptr) return false;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    std::string codeset(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return NamesUtf8(codeset.c_str());
}

GlyphSet::GlyphSet(const std::string& acsc, const std::string& smacs, const std::string& rmacs,
                   const std::string& enacs)
    : utf8_(false), smacs_(smacs), rmacs_(rmacs) {
    for (int g = 0; g < 256; ++g) ascii_[static_cast<std::size_t>(g)] = NearestAscii(static_cast<std::uint8_t>(g));
    if (smacs_.empty() || rmacs_.empty()) return;
    enacs_ = enacs;
    // acsc pairs the line-drawing names with the characters that show them.
    for (int g = 0; g < 256; ++g) {
        const char name = DrawingName(static_cast<std::uint8_t>(g));
        if (name == 0) continue;
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
            if (acsc[i] == name) {
                const char shown = acsc[i + 1];
                if (shown > 32 && shown < 127) drawing_[static_cast<std::size_t>(g)] = shown;
                break;
            }
    }
}

std::string GlyphSet::Bytes(std::uint8_t glyph, bool& lineDrawing) const {
    lineDrawing = false;
    if (utf8_) return std::string(Cp437ToUtf8(glyph));
    if (const char d = drawing_[glyph]) {
        lineDrawing = true;
        return std::string(1, d);
    }
    return std::string(1, ascii_[glyph]);
}

}  // namespace portivo
