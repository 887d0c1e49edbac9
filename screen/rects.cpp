#include "screen/rects.h"

#include <cstddef>

#include "screen/words.h"

namespace portivo {

using namespace words;

namespace {

struct RectShape {
    int rows;
    int width;
    long firstCell;  // byte offset of (top, left) from the page or image start
};

RectShape ShapeOf(int top, int left, int bottom, int right, long rowBytes = kRowBytes) {
    return {LowByte(bottom - top + 1), LowByte(right - left + 1),
            (static_cast<long>(top) - 1) * rowBytes + (static_cast<long>(left) - 1) * 2};
}

words::ScreenTarget TargetOf(const VideoMemory& video, int page, int fast) {
    const DisplayState& s = video.State();
    return words::ChooseTarget(words::BasePortIsColour(s), page, s.pageLength, EitherByte(fast));
}

bool Inside(std::size_t size, long at) { return at >= 0 && static_cast<std::size_t>(at) + 1 < size; }

// Visits the cells of a rectangle of the screen row by row: each cell's
// offset in the screen memory and in the block. A snow-safe call waits for
// the retrace at every cell, also where the block is too short to hold it.
template <typename Visit>
void WalkScreenRect(VideoMemory& video, std::size_t blockSize, int top, int left, int bottom, int right, int page,
                    int fast, Visit visit) {
    const long rowBytes = ScreenRowBytes(video.State());
    const RectShape shape = ShapeOf(top, left, bottom, right, rowBytes);
    const words::ScreenTarget target = TargetOf(video, page, fast);
    long cell = 0;
    for (int r = 0; r < shape.rows; ++r) {
        std::uint16_t at = Word(target.pageStart + shape.firstCell + r * rowBytes);
        for (int c = 0; c < shape.width; ++c, cell += 2, at = Word(at + 2)) {
            if (target.snowSafe) video.WaitRetrace();
            if (Inside(blockSize, cell)) visit(at, static_cast<std::size_t>(cell));
        }
    }
}

}  // namespace

void ScreenSaveRect(VideoMemory& video, std::span<std::uint8_t> block, int top, int left, int bottom, int right,
                    int page, int fast) {
    WalkScreenRect(video, block.size(), top, left, bottom, right, page, fast, [&](std::uint16_t at, std::size_t i) {
        block[i] = video.Byte(at);
        block[i + 1] = video.Byte(Word(at + 1));
    });
}

void ScreenRestoreRect(VideoMemory& video, std::span<const std::uint8_t> block, int top, int left, int bottom,
                       int right, int page, int fast) {
    WalkScreenRect(video, block.size(), top, left, bottom, right, page, fast, [&](std::uint16_t at, std::size_t i) {
        video.SetByte(at, block[i]);
        video.SetByte(Word(at + 1), block[i + 1]);
    });
}

void ImageSaveRect(std::span<const std::uint8_t> image, int top, int left, int bottom, int right,
                   std::span<std::uint8_t> block) {
    const RectShape shape = ShapeOf(top, left, bottom, right);
    long out = 0;
    for (int r = 0; r < shape.rows; ++r) {
        long at = shape.firstCell + r * kRowBytes;
        for (int c = 0; c < shape.width; ++c, out += 2, at += 2) {
            if (!Inside(block.size(), out)) continue;
            const bool have = Inside(image.size(), at);
            // Cells outside the image come out as blanks in the default colour.
            block[static_cast<std::size_t>(out)] = have ? image[static_cast<std::size_t>(at)] : ' ';
            block[static_cast<std::size_t>(out + 1)] = have ? image[static_cast<std::size_t>(at + 1)] : kDefaultAttr;
        }
    }
}

}  // namespace portivo
