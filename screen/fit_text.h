#pragma once
// Text of code page 437, one cell a character, made to fit a number of
// cells. Where text is left out, a mark says so.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A cell of a line that shows a text of its own instead of its byte's glyph
// (see CellText): a character the code page lacks, in a UTF-8 locale.
struct LineText {
    std::size_t cell = 0;  // from 0
    std::string utf8;
    bool wide = false;  // the next cell is its right half
    friend bool operator==(const LineText&, const LineText&) = default;
};
using LineTexts = std::vector<LineText>;

// Cells, one byte each, and the texts some of them show.
struct ShownText {
    std::string cells;
    LineTexts texts;
};

// How the three above cut: the first `head` cells, the mark where `mark`,
// and the last `tail` cells.
struct Cut {
    std::size_t head = 0, tail = 0;
    bool mark = false;
};
Cut ClipCut(std::size_t cells, int width);
Cut NameCut(const std::string& name, int width);
Cut MiddleCut(std::size_t cells, int width);
// The cut applied to cells and their texts alike. Half of a wide character
// left by the cut becomes a blank.
ShownText CutText(const ShownText& text, Cut cut);

}  // namespace portivo
