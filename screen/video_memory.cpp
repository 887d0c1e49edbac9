/*
 * Keeps the bytes of the text screen and, beside them, texts for single cells, filed by cell
 * index. A text remembers the character and colour bytes its cell had when it was set and is
 * reported only while both are still there, so direct byte writes make it lapse without touching
 * the map. SetTextSize fixes the row length that cell addresses depend on, blanks the shown rows
 * and drops the texts. Changes made through the text functions are counted in textsChanged_.
 */
#include "screen/video_memory.h"

#include <algorithm>

namespace portivo {

void SetAdapter(DisplayState& state, bool monochrome) {
    state.basePort = monochrome ? 0x3B4 : 0x3D4;
    state.videoMode = monochrome ? 7 : 3;
    state.cursorStart = monochrome ? kMonoCursorStart : kColourCursorStart;
    state.cursorEnd = monochrome ? kMonoCursorEnd : kColourCursorEnd;
}

VideoMemory::VideoMemory() {
    for (std::size_t i = 0; i < kBytes; i += 2) {
        bytes_[i] = ' ';
        bytes_[i + 1] = kDefaultAttr;
    }
}

std::uint8_t* VideoMemory::Page(int page) {
    return bytes_.data() + (static_cast<std::size_t>(page) * state_.pageLength) % kBytes;
}

const std::uint8_t* VideoMemory::Page(int page) const {
    return bytes_.data() + (static_cast<std::size_t>(page) * state_.pageLength) % kBytes;
}

TextSize FitTextSize(int cols, int rows) {
    TextSize size {std::clamp(cols, kScreenCols, 255), std::max(rows, kScreenRows)};
    // One row is held back because SetTextSize counts an extra row above 25: 80 columns allow
    // 16384 / 80 - 1 = 203 rows, and 204 * 160 = 32640 bytes still fit.
    const int room = static_cast<int>(VideoMemory::kBytes / 2) / size.cols - 1;
    size.rows = std::min({size.rows, room, 255});
    return size;
}

void VideoMemory::SetTextSize(int cols, int rows) {
    const TextSize size = FitTextSize(cols, rows);
    state_.textCols = size.cols;
    state_.textRows = size.rows;
    state_.columns = static_cast<std::uint8_t>(size.cols);
    // As the data area would count it: 4096 for the design's mode; one row
    // more than shown above 25 rows, as in the 43- and 50-row modes.
    const int counted = size.rows > kScreenRows ? size.rows + 1 : size.rows;
    state_.pageLength = size.cols == kScreenCols && size.rows == kScreenRows
                            ? 4096
                            : static_cast<std::uint16_t>(size.cols * counted * 2);
    // Blanking goes by textCols, so the new size must be set before it. The old texts are filed
    // under indexes of the old row length and cannot stay.
    BlankRows(1, size.rows, kDefaultAttr);
    if (!texts_.empty()) ++textsChanged_;
    texts_.clear();
}

ScreenCell VideoMemory::Cell(int row, int col) const {
    // Row and column start at 1 and are not checked; the caller must keep them on the screen. Row
    // 3, column 5 in 80 columns is byte 328.
    std::size_t at = (static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(state_.textCols) + static_cast<std::size_t>(col - 1)) * 2;
    return {bytes_[at], bytes_[at + 1]};
}

void VideoMemory::SetCell(int row, int col, ScreenCell cell) {
    std::size_t at = (static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(state_.textCols) + static_cast<std::size_t>(col - 1)) * 2;
    bytes_[at] = cell.ch;
    bytes_[at + 1] = cell.attr;
}

void VideoMemory::BlankRows(int first, int last, std::uint8_t attr) {
    for (int r = first; r <= last; ++r)
        for (int c = 1; c <= state_.textCols; ++c) SetCell(r, c, {' ', attr});
}

// Write the cell's bytes first, since the text is bound to the bytes found there now. A wide
// character needs a column to its right, so in the last column it is ignored.
void VideoMemory::SetCellText(int row, int col, std::string utf8, bool wide) {
    if (row < 1 || row > state_.textRows || col < 1 || col + (wide ? 1 : 0) > state_.textCols || utf8.empty()) return;
    const std::size_t at = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(state_.textCols) +
                           static_cast<std::size_t>(col - 1);
    auto take = [this](std::size_t index, std::string text, bool two) {
        texts_[index] = CellText {bytes_[2 * index], bytes_[2 * index + 1], std::move(text), two};
    };
    take(at, std::move(utf8), wide);
    // An entry with an empty text marks the right half of a wide character; a narrow text must
    // remove such a leftover on its right.
    if (wide) take(at + 1, {}, false);
    else if (auto right = texts_.find(at + 1); right != texts_.end() && right->second.utf8.empty()) texts_.erase(right);
    ++textsChanged_;
}

void VideoMemory::ClearCellTexts(int top, int left, int bottom, int right) {
    if (texts_.empty()) return;
    EachCell(top, left, bottom, right, [this](std::size_t at) { texts_.erase(at); });
    ++textsChanged_;
}

void VideoMemory::RecolourTexts(int top, int left, int bottom, int right) {
    if (texts_.empty()) return;
    EachCell(top, left, bottom, right, [this](std::size_t at) {
        const auto it = texts_.find(at);
        // Takes over the new colour only if the character is unchanged, so that a text whose
        // character was overwritten does not come back.
        if (it != texts_.end() && it->second.ch == bytes_[2 * at]) it->second.attr = bytes_[2 * at + 1];
    });
    ++textsChanged_;
}

bool VideoMemory::Holds(std::size_t index, const CellText& text) const {
    return 2 * index + 1 < kBytes && bytes_[2 * index] == text.ch && bytes_[2 * index + 1] == text.attr;
}

const CellText* VideoMemory::TextAt(std::size_t index) const {
    const auto it = texts_.find(index);
    if (it == texts_.end() || !Holds(index, it->second)) return nullptr;
    // The other half of a wide character must hold as well.
    const std::size_t cols = static_cast<std::size_t>(state_.textCols);
    if (it->second.utf8.empty()) {
        // In column 1 the index before belongs to the end of the row above and cannot be the left
        // half.
        if (index % cols == 0) return nullptr;
        const auto left = texts_.find(index - 1);
        const bool whole = left != texts_.end() && left->second.wide && Holds(index - 1, left->second);
        return whole ? &it->second : nullptr;
    }
    if (it->second.wide) {
        const auto right = texts_.find(index + 1);
        if (right == texts_.end() || !right->second.utf8.empty() || !Holds(index + 1, right->second)) return nullptr;
    }
    return &it->second;
}

}  // namespace portivo
