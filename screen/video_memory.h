#pragma once
// The emulated text-mode video memory and the display state the BIOS data
// area would hold. All screen code draws here; a presenter shows page 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace portivo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr std::size_t kScreenCells = kScreenRows * kScreenCols;
inline constexpr std::uint8_t kDefaultAttr = 0x07;  // light grey on black

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = kDefaultAttr;

    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};
static_assert(sizeof(ScreenCell) == 2, "a cell is the character byte, then the colour byte");

// Cursor scan lines of the BIOS default shape.
inline constexpr int kColourCursorStart = 6;
inline constexpr int kColourCursorEnd = 7;
inline constexpr int kMonoCursorStart = 11;
inline constexpr int kMonoCursorEnd = 12;
inline constexpr int kCursorHiddenBit = 0x20;  // in the start line, as on the CRT controller

struct DisplayState {
    std::uint16_t basePort = 0x3D4;  // 0x3B4 on a monochrome adapter
    std::uint8_t columns = kScreenCols;
    std::uint16_t pageLength = 4096;
    std::uint8_t videoMode = 3;  // 7 on a monochrome adapter
    std::uint8_t activePage = 0;
    std::uint8_t modeControl = 0x29;  // last value of the mode-control register
    int cursorRow = 1;
    int cursorCol = 1;
    int cursorStart = kColourCursorStart;  // scan lines of the cursor shape
    int cursorEnd = kColourCursorEnd;
    bool blink = true;
    // The rows of page 0 the user's terminal shows: one short of the mode's
    // rows when the terminal is, its last row's text then standing over
    // the row above. Menus keep what they draw clear of that row.
    int shownRows = kScreenRows;
    // The text mode's size: the design's 80 x 25, or the terminal's where it
    // is larger (see VideoMemory::SetTextSize).
    int textCols = kScreenCols;
    int textRows = kScreenRows;
    // Beeps asked for so far; the presenter sends one BEL for each new one.
    std::uint64_t bells = 0;

    bool Monochrome() const { return (basePort & 0xFF) == 0xB4; }
    friend bool operator==(const DisplayState&, const DisplayState&) = default;
    bool CursorHidden() const { return (cursorStart & kCursorHiddenBit) != 0; }
};

// Text a cell of page 0 shows in place of its byte's glyph, for a character
// the code page lacks (a name's CJK letters, an emoji, a letter with a
// combining mark): UTF-8, one character and the combining ones after it. It
// holds while the cell keeps the byte and colour it was laid over, so that
// whatever draws over the cell hides it and whatever puts those back (a
// pop-up closing) shows it again.
struct CellText {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    std::string utf8;  // empty: the right half of the wide character to the left
    bool wide = false;  // two cells, this and the one to the right
};

// The largest text mode that a terminal of cols x rows can show, at least
// 80 x 25: page 0 must fit the memory (with the spare row that the data
// area's page length counts above 25 rows) and its rows must fit a byte.
struct TextSize {
    int cols, rows;
    friend bool operator==(const TextSize&, const TextSize&) = default;
};
TextSize FitTextSize(int cols, int rows);

// Makes the display state that of a colour (mode 3) or monochrome (mode 7)
// adapter, with that adapter's default cursor shape.
void SetAdapter(DisplayState& state, bool monochrome);

class VideoMemory {
public:
    static constexpr std::size_t kBytes = 0x8000;  // 32 KiB, eight 4 KiB pages

    VideoMemory();

    DisplayState& State() { return state_; }
    const DisplayState& State() const { return state_; }

    std::uint8_t* Page(int page);
    const std::uint8_t* Page(int page) const;
    ScreenCell Cell(int row, int col) const;  // page 0, rows and columns from 1
    void SetCell(int row, int col, ScreenCell cell);

    // Byte access by offset from the start of the memory. Offsets wrap
    // around the 32 KiB, so no address is ever outside the memory.
    std::uint8_t Byte(std::size_t offset) const { return bytes_[offset % kBytes]; }
    void SetByte(std::size_t offset, std::uint8_t value) { bytes_[offset % kBytes] = value; }
    std::span<std::uint8_t> Bytes() { return bytes_; }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // The retrace wait of snow-safe access: no hardware here, but counted so
    // that tests can see which path a call took.
    void WaitRetrace() { ++retraceWaits_; }
    std::uint64_t RetraceWaits() const { return retraceWaits_; }

    // The text mode becomes cols x rows (at least 80 x 25, within what page
    // 0 can hold in the memory, see FitTextSize); page 0 becomes blanks in
    // the default colour. 80 x 25 is the design's mode, byte for byte.
    void SetTextSize(int cols, int rows);
    int Cols() const { return state_.textCols; }
    int Rows() const { return state_.textRows; }

    // Rows first..last of page 0 become blanks in attr.
    void BlankRows(int first, int last, std::uint8_t attr);

    // The cell at row, col (from 1) shows utf8 while it keeps its byte and
    // colour of now; wide: the cell to its right too (its right half),
    // which must be on the same row. Nothing happens outside the mode.
    void SetCellText(int row, int col, std::string utf8, bool wide);
    // The cells of the rectangle show their bytes' glyphs again.
    void ClearCellTexts(int top, int left, int bottom, int right);
    // The cells of the rectangle took new colours: the texts of those that
    // kept their bytes hold in them.
    void RecolourTexts(int top, int left, int bottom, int right);
    // The texts that still hold, by cell index (row by row from 0). A wide
    // character's halves hold together or not at all.
    const CellText* TextAt(std::size_t index) const;
    bool HasTexts() const { return !texts_.empty(); }
    const std::unordered_map<std::size_t, CellText>& Texts() const { return texts_; }
    // Texts as Texts() gave them, for a screen saved and put back whole.
    void PutTexts(std::unordered_map<std::size_t, CellText> texts) {
        texts_ = std::move(texts);
        ++textsChanged_;
    }
    // Counts the changes of the texts, for a presenter that compares.
    std::uint64_t TextsChanged() const { return textsChanged_; }

private:
    bool Holds(std::size_t index, const CellText& text) const;
    // Calls f with the index of each cell of the rectangle within the mode.
    template <typename F>
    void EachCell(int top, int left, int bottom, int right, F f) const {
        top = std::max(top, 1), left = std::max(left, 1);
        bottom = std::min(bottom, state_.textRows), right = std::min(right, state_.textCols);
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                f(static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(state_.textCols) +
                  static_cast<std::size_t>(c - 1));
    }

    std::array<std::uint8_t, kBytes> bytes_ {};
    DisplayState state_;
    std::uint64_t retraceWaits_ = 0;
    std::unordered_map<std::size_t, CellText> texts_;
    std::uint64_t textsChanged_ = 0;
};

// An off-screen array of cells with the byte layout of the screen: character
// byte, then colour byte, row after row. A ScreenImage has 80 cells per row;
// a CellBlock is a rectangle stored without gaps. Every operation that takes
// an image or a block takes its bytes, so either kind (or any other array of
// cells, such as the application's screen buffer) may be passed.
class CellArray {
public:
    explicit CellArray(std::size_t cells) : bytes_(cells * 2) {
        for (std::size_t i = 0; i < bytes_.size(); i += 2) {
            bytes_[i] = ' ';
            bytes_[i + 1] = kDefaultAttr;
        }
    }

    std::size_t CellCount() const { return bytes_.size() / 2; }
    ScreenCell At(std::size_t index) const { return {bytes_[2 * index], bytes_[2 * index + 1]}; }
    void Set(std::size_t index, ScreenCell cell) {
        bytes_[2 * index] = cell.ch;
        bytes_[2 * index + 1] = cell.attr;
    }

    // A contiguous range of bytes, so that it converts to std::span.
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::uint8_t* begin() { return bytes_.data(); }
    std::uint8_t* end() { return bytes_.data() + bytes_.size(); }
    const std::uint8_t* begin() const { return bytes_.data(); }
    const std::uint8_t* end() const { return bytes_.data() + bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

class ScreenImage : public CellArray {
public:
    explicit ScreenImage(int rows = kScreenRows)
        : CellArray(static_cast<std::size_t>(rows < 0 ? 0 : rows) * kScreenCols), rows_(rows < 0 ? 0 : rows) {}

    int Rows() const { return rows_; }
    ScreenCell Cell(int row, int col) const { return At(Index(row, col)); }
    void SetCell(int row, int col, ScreenCell cell) { Set(Index(row, col), cell); }

private:
    static std::size_t Index(int row, int col) {
        return static_cast<std::size_t>(row - 1) * kScreenCols + static_cast<std::size_t>(col - 1);
    }
    int rows_;
};

class CellBlock : public CellArray {
public:
    explicit CellBlock(std::size_t cells) : CellArray(cells) {}
};

// The bytes of any array of ScreenCells, for the image and block operations.
inline std::span<std::uint8_t> CellBytes(std::span<ScreenCell> cells) {
    return {reinterpret_cast<std::uint8_t*>(cells.data()), cells.size() * sizeof(ScreenCell)};
}

}  // namespace portivo
