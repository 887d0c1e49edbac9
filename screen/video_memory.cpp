#include "screen/video_memory.h"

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

ScreenCell VideoMemory::Cell(int row, int col) const {
    std::size_t at = (static_cast<std::size_t>(row - 1) * kScreenCols + static_cast<std::size_t>(col - 1)) * 2;
    return {bytes_[at], bytes_[at + 1]};
}

void VideoMemory::SetCell(int row, int col, ScreenCell cell) {
    std::size_t at = (static_cast<std::size_t>(row - 1) * kScreenCols + static_cast<std::size_t>(col - 1)) * 2;
    bytes_[at] = cell.ch;
    bytes_[at + 1] = cell.attr;
}

void VideoMemory::BlankRows(int first, int last, std::uint8_t attr) {
    for (int r = first; r <= last; ++r)
        for (int c = 1; c <= kScreenCols; ++c) SetCell(r, c, {' ', attr});
}

}  // namespace portivo
