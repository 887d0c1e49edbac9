#pragma once
// Direct writing of characters and colour bytes into the video memory or
// into off-screen images, fast or snow-safe.
//
// Numbers are taken as the 16-bit words of the PC interface: a caller may
// pass any int, and only the bits the operation uses count (the low byte of
// a colour, "either byte" or "low byte" of a fast flag as each operation
// says). Text is code page 437 bytes. Images and blocks are passed as their
// bytes (see CellArray); what falls outside them is not written. Addresses
// in the video memory wrap around its 32 KiB.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "screen/video_memory.h"

namespace portivo {

// Writes text in attr into consecutive cells from (row, col) of page `page`,
// with the column count of the display state; past the last column it goes
// on in the next row. Fast when either byte of `fast` is non-zero or the
// adapter is monochrome (which also ignores the page).
void ScreenPutText(VideoMemory& video, const std::string& text, int row, int col, int attr, int page, int fast);

// The same into a ScreenImage of 80 cells per row; never waits.
void ImagePutText(std::span<std::uint8_t> image, const std::string& text, int row, int col, int attr);

// All 2000 cells of the image become blanks in attr.
void ImageFillBlank(std::span<std::uint8_t> image, int attr);

// attr = background (0-15) x 16 + blink bit of the foreground x 128 + its low
// four bits.
void MakeTextAttr(int fg, int bg, int& attr);

// Sets the colour byte of every cell of the rectangle; characters stay.
// Pages are 4096 bytes here and rows 160 bytes; fast when the low byte of
// `fast` is non-zero.
void ScreenFillAttrRect(VideoMemory& video, int top, int left, int bottom, int right, int attr, int page, int fast);
void ImageFillAttrRect(std::span<std::uint8_t> image, int top, int left, int bottom, int right, int attr);

// (bottom - top + 1) x (right - left + 1) as a 16-bit number, or -1 when the
// rectangle is empty (edges compared as unsigned 16-bit numbers).
void RectCellCount(int top, int left, int bottom, int right, int& count);

// A byte of an image, a block or any other byte array: the array and an
// offset into it.
struct BytePointer {
    std::span<std::uint8_t> area;
    std::ptrdiff_t at = 0;
};

// Copies count bytes one by one: upward from the first bytes, or with
// `backward` non-zero downward from the last bytes (for overlapping moves
// toward higher addresses). A count of 0 or less copies nothing.
void MoveBytes(BytePointer source, BytePointer destination, int count, int backward);

}  // namespace portivo
