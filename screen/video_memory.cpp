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
    BlankRows(1, size.rows, kDefaultAttr);
}

ScreenCell VideoMemory::Cell(int row, int col) const {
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

}  // namespace portivo
