#pragma once
// Moving rectangles of cells between the video memory, images and blocks.
// Same word rules as screen_ops.h; blocks and images are passed as bytes.
#include <cstdint>
#include <span>

#include "screen/video_memory.h"

namespace portivo {

// Screen rectangle (on page `page`, rows of 160 bytes) into `block`, row
// after row without gaps, and back. Fast when either byte of `fast` is
// non-zero or the adapter is not a colour one (which also ignores the page).
void ScreenSaveRect(VideoMemory& video, std::span<std::uint8_t> block, int top, int left, int bottom, int right,
                    int page, int fast);
void ScreenRestoreRect(VideoMemory& video, std::span<const std::uint8_t> block, int top, int left, int bottom,
                       int right, int page, int fast);

// A rectangle of a ScreenImage (80 cells per row) into `block`; never waits.
void ImageSaveRect(std::span<const std::uint8_t> image, int top, int left, int bottom, int right,
                   std::span<std::uint8_t> block);

}  // namespace portivo
