/*
 * Turns 1-based rows and columns into byte offsets and stores character and colour bytes there, in
 * the video memory or in a plain byte array. The screen operations first let ChooseTarget settle
 * the page start and the waiting, then step two bytes per cell with the address cut to 16 bits.
 * The image operations send each byte through PutImageByte, which drops what lies outside. Nothing
 * is kept between calls apart from what video and the arrays hold.
 */
#include "screen/screen_ops.h"

#include "screen/words.h"

namespace portivo {

using namespace words;

namespace {

constexpr std::size_t kImageCells = 2000;

void PutImageByte(std::span<std::uint8_t> image, long offset, std::uint8_t value) {
    if (offset >= 0 && static_cast<std::size_t>(offset) < image.size()) image[static_cast<std::size_t>(offset)] = value;
}

// Row 25, column 79 gives (24 * 80 + 78) * 2 = 3996. Column 0 of row 1 gives -2, so the type is
// signed and PutImageByte can reject it.
long ImageOffset(int row, int col) { return (static_cast<long>(row - 1) * 80 + (col - 1)) * 2; }

}  // namespace

void ScreenPutText(VideoMemory& video, const std::string& text, int row, int col, int attr, int page, int fast) {
    if (text.empty()) return;
    const DisplayState& s = video.State();
    const words::ScreenTarget target =
        words::ChooseTarget(!s.Monochrome(), page, s.pageLength, EitherByte(fast));
    const long index = static_cast<long>(row - 1) * s.columns + (col - 1);
    // Page 1 of 4096 bytes, row 3, column 5 in 80 columns: index 164, address 4096 + 328 = 4424.
    std::uint16_t at = Word(target.pageStart + index * 2);
    for (char c : text) {
        if (target.snowSafe) video.WaitRetrace();
        video.SetByte(at, static_cast<std::uint8_t>(c));
        video.SetByte(Word(at + 1), LowByte(attr));
        at = Word(at + 2);
    }
}

void ImagePutText(std::span<std::uint8_t> image, const std::string& text, int row, int col, int attr) {
    long at = ImageOffset(row, col);
    for (char c : text) {
        PutImageByte(image, at, static_cast<std::uint8_t>(c));
        PutImageByte(image, at + 1, LowByte(attr));
        at += 2;
    }
}

void ImageFillBlank(std::span<std::uint8_t> image, int attr) {
    for (std::size_t i = 0; i < kImageCells; ++i) {
        PutImageByte(image, static_cast<long>(2 * i), ' ');
        PutImageByte(image, static_cast<long>(2 * i + 1), LowByte(attr));
    }
}

void MakeTextAttr(int fg, int bg, int& attr) { attr = ((bg & 15) * 16) | ((fg & 16) * 8) | (fg & 15); }

void ScreenFillAttrRect(VideoMemory& video, int top, int left, int bottom, int right, int attr, int page, int fast) {
    const DisplayState& s = video.State();
    const words::ScreenTarget target =
        words::ChooseTarget(words::BasePortIsColour(s), page, FixedPageBytes(s), LowByte(fast) != 0);
    // Only the low byte of each size counts, so bottom = top - 1 gives no rows, and a height of
    // 256 gives none either.
    const int rows = LowByte(bottom - top + 1);
    const int width = LowByte(right - left + 1);
    const long rowBytes = ScreenRowBytes(s);
    std::uint16_t rowStart = Word(target.pageStart + (top - 1) * rowBytes + (left - 1) * 2 + 1);
    for (int r = 0; r < rows; ++r) {
        std::uint16_t at = rowStart;
        for (int c = 0; c < width; ++c) {
            if (target.snowSafe) video.WaitRetrace();
            video.SetByte(at, LowByte(attr));
            at = Word(at + 2);
        }
        // Steps from the kept row start, not from at, which has already moved on by the width.
        rowStart = Word(rowStart + rowBytes);
    }
    // The characters stay, and so do the texts they show.
    if (target.pageStart == 0) video.RecolourTexts(top, left, top + rows - 1, left + width - 1);
}

void ImageFillAttrRect(std::span<std::uint8_t> image, int top, int left, int bottom, int right, int attr) {
    const int rows = LowByte(bottom - top + 1);
    const int width = LowByte(right - left + 1);
    const long start = (static_cast<long>(top) - 1) * kRowBytes + (left - 1) * 2 + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) PutImageByte(image, start + r * kRowBytes + c * 2, LowByte(attr));
}

void RectCellCount(int top, int left, int bottom, int right, int& count) {
    if (Word(bottom) < Word(top) || Word(right) < Word(left)) {
        count = -1;
        return;
    }
    // The product is formed in long and then cut: 200 x 200 is 40000, which as a signed 16-bit
    // number is -25536.
    const long cells = (static_cast<long>(bottom) - top + 1) * (static_cast<long>(right) - left + 1);
    count = static_cast<std::int16_t>(Word(cells));
}

void MoveBytes(BytePointer source, BytePointer destination, int count, int backward) {
    const std::ptrdiff_t step = EitherByte(backward) ? -1 : 1;
    auto inside = [](const BytePointer& p, std::ptrdiff_t at) {
        return at >= 0 && static_cast<std::size_t>(at) < p.area.size();
    };
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        // Both positions move in step; a byte whose source or target falls outside its array is
        // skipped, and the loop goes on with the next.
        const std::ptrdiff_t from = source.at + i * step;
        const std::ptrdiff_t to = destination.at + i * step;
        if (inside(source, from) && inside(destination, to))
            destination.area[static_cast<std::size_t>(to)] = source.area[static_cast<std::size_t>(from)];
    }
}

}  // namespace portivo
