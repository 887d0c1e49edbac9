/*
 * Checks the copying of cell rectangles between the video memory, blocks and images, and a few
 * queries and settings of the video services. Several tests fill the screen with a known pattern,
 * keep a copy of the video memory, save a rectangle, restore it and compare cell by cell. The
 * retrace counter tells whether the waiting path was taken.
 */
#include "screen/rects.h"

#include <gtest/gtest.h>

#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace portivo {
namespace {

// The colour byte exceeds the character by 9 * r modulo 256, which differs for each of the 25
// rows, so no two cells hold the same pair and a misplaced cell shows up.
void FillPattern(VideoMemory& video) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            video.SetCell(r, c, {static_cast<std::uint8_t>((r * 7 + c) & 0xFF), static_cast<std::uint8_t>(r * 16 + c)});
}

TEST(ScreenRects, WholeScreenSaveAndRestoreGivesTheScreenBack) {
    VideoMemory video;
    FillPattern(video);
    const VideoMemory before = video;
    CellBlock block(2000);
    ScreenSaveRect(video, block, 1, 1, 25, 80, 0, 1);
    // 300 characters from row 5, column 7 run on into row 8. With the colour fill after it, both
    // kinds of byte are disturbed and the restore has to bring back both.
    ScreenPutText(video, std::string(300, '*'), 5, 7, 0x4E, 0, 1);
    ScreenFillAttrRect(video, 1, 1, 25, 80, 0x11, 0, 1);
    ScreenRestoreRect(video, block, 1, 1, 25, 80, 0, 1);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(video.Cell(r, c), before.Cell(r, c)) << r << "," << c;
}

TEST(ScreenRects, BlockHoldsTheRectangleRowAfterRow) {
    VideoMemory video;
    FillPattern(video);
    CellBlock block(15);
    ScreenSaveRect(video, block, 3, 10, 5, 14, 0, 1);
    for (std::size_t k = 0; k < 15; ++k) {
        // Cell 7 of the block, for example, is row 3 + 1 = 4 and column 10 + 2 = 12.
        const int row = 3 + static_cast<int>(k / 5);
        const int col = 10 + static_cast<int>(k % 5);
        EXPECT_EQ(block.At(k), video.Cell(row, col)) << k;
    }
}

TEST(ScreenRects, RestoringOntoAnotherRectangleMovesThePicture) {
    VideoMemory video;
    FillPattern(video);
    const VideoMemory before = video;
    CellBlock block(6);
    ScreenSaveRect(video, block, 2, 2, 3, 4, 0, 1);
    ScreenRestoreRect(video, block, 20, 70, 21, 72, 0, 1);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(video.Cell(20 + r, 70 + c), before.Cell(2 + r, 2 + c));
    // The neighbours just below and just right of the target must keep their old cells.
    EXPECT_EQ(video.Cell(22, 70), before.Cell(22, 70));
    EXPECT_EQ(video.Cell(20, 73), before.Cell(20, 73));
}

TEST(ScreenRects, PageWaitsAndAdapter) {
    struct Case {
        bool mono;
        int page;
        int fast;
        std::size_t pageStart;
        std::uint64_t waitsPerCopy;  // for a 2 x 2 rectangle
    } cases[] = {
        {false, 1, 0, 4096, 4},
        {false, 1, 256, 4096, 0},  // either byte of fast
        {false, 2, 1, 8192, 0},
        {true, 1, 0, 0, 0},  // monochrome: page 0, never waits
    };
    for (const Case& c : cases) {
        VideoMemory video;
        SetAdapter(video.State(), c.mono);
        // Offset 162 is the fourth cell of the rectangle, so it must turn up as block cell 3.
        video.SetByte(c.pageStart + 160 + 2, 'p');  // row 2, column 2
        CellBlock block(4);
        ScreenSaveRect(video, block, 1, 1, 2, 2, c.page, c.fast);
        EXPECT_EQ(block.At(3).ch, 'p') << c.mono << " " << c.page;
        EXPECT_EQ(video.RetraceWaits(), c.waitsPerCopy);
        block.Set(0, {'r', 0x21});
        ScreenRestoreRect(video, block, 1, 1, 2, 2, c.page, c.fast);
        EXPECT_EQ(video.Byte(c.pageStart), 'r');
        EXPECT_EQ(video.Byte(c.pageStart + 1), 0x21);
        // The counter runs on over both calls, so saving and restoring together give twice the
        // waits.
        EXPECT_EQ(video.RetraceWaits(), 2 * c.waitsPerCopy);
    }
}

TEST(ScreenRects, ASmallBlockTakesOnlyWhatFits) {
    VideoMemory video;
    FillPattern(video);
    const VideoMemory before = video;
    CellBlock block(3);  // too small for the 2 x 2 rectangle
    ScreenSaveRect(video, block, 1, 1, 2, 2, 0, 1);
    // Row after row, the third and last cell that fits is row 2, column 1.
    EXPECT_EQ(block.At(2), video.Cell(2, 1));
    ScreenRestoreRect(video, block, 10, 10, 11, 11, 0, 1);
    EXPECT_EQ(video.Cell(11, 10), before.Cell(2, 1));
    EXPECT_EQ(video.Cell(11, 11), before.Cell(11, 11));  // nothing from beyond the block
}

TEST(ImageSaveRect, WholeImageAndPartOfIt) {
    ScreenImage image;
    // The character takes bits 0 to 7 of the index and the colour bits 3 to 10, so the 2000 cells
    // are all different.
    for (std::size_t i = 0; i < image.CellCount(); ++i)
        image.Set(i, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 3)});
    CellBlock whole(2000);
    ImageSaveRect(image, 1, 1, 25, 80, whole);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), whole.begin()));

    CellBlock part(4);
    ImageSaveRect(image, 24, 79, 25, 80, part);
    EXPECT_EQ(part.At(0), image.Cell(24, 79));
    EXPECT_EQ(part.At(1), image.Cell(24, 80));
    EXPECT_EQ(part.At(2), image.Cell(25, 79));
    EXPECT_EQ(part.At(3), image.Cell(25, 80));
}

TEST(ImageSaveRect, ComposedBlockGoesOnTheScreen) {
    // The string window's way: compose off screen, cut out, restore.
    VideoMemory video;
    ScreenImage image;
    ImageFillBlank(image, 0x1F);
    ImagePutText(image, "line one", 6, 11, 0x1F);
    int count = 0;
    // Three rows of 20 cells give 60, which sizes the block and is also the number of waits
    // expected, as the restore runs with fast 0.
    RectCellCount(6, 11, 8, 30, count);
    CellBlock block(static_cast<std::size_t>(count));
    ImageSaveRect(image, 6, 11, 8, 30, block);
    ScreenRestoreRect(video, block, 6, 11, 8, 30, 0, 0);
    EXPECT_EQ(video.Cell(6, 11), (ScreenCell {'l', 0x1F}));
    EXPECT_EQ(video.Cell(8, 30), (ScreenCell {' ', 0x1F}));
    EXPECT_EQ(video.Cell(8, 31), ScreenCell {});
    EXPECT_EQ(video.RetraceWaits(), static_cast<std::uint64_t>(count));
}

TEST(ScreenRects, ABlockOfTheWholeScreenIsAnImage) {
    VideoMemory video;
    FillPattern(video);
    ScreenImage image;
    // A full-width rectangle has rows of 80 cells without gaps, which is just the layout of an
    // image.
    ScreenSaveRect(video, image, 1, 1, 25, 80, 0, 1);
    EXPECT_EQ(image.Cell(13, 41), video.Cell(13, 41));
    EXPECT_EQ(image.Cell(25, 80), video.Cell(25, 80));
}

TEST(VideoServices, GetScreenRows) {
    // The expected rows are pageLength / (2 * columns) rounded down, less one above 25: 4096 / 160
    // gives 25, but 51 * 160 gives 50.
    struct Case {
        int pageLength, columns, rows;
    } cases[] = {{4096, 80, 25}, {51 * 160, 80, 50}, {44 * 160, 80, 43}, {2048, 40, 25}, {4000, 80, 25}};
    for (const Case& c : cases) {
        VideoMemory video;
        video.State().pageLength = static_cast<std::uint16_t>(c.pageLength);
        video.State().columns = static_cast<std::uint8_t>(c.columns);
        int rows = 0;
        GetScreenRows(video, rows);
        EXPECT_EQ(rows, c.rows) << c.pageLength << "/" << c.columns;
    }
}

TEST(VideoServices, VideoModeTellsTheMonochromeAdapter) {
    VideoMemory video;
    // The page starts at -1 so that the 0 expected below proves it was written.
    int mode = 0, columns = 0, page = -1;
    GetVideoMode(video, mode, columns, page);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(page, 0);
    SetAdapter(video.State(), true);
    GetVideoMode(video, mode, columns, page);
    EXPECT_EQ(mode, 7);
}

TEST(VideoServices, SetBlink) {
    struct Case {
        int on;
        bool blink;
        int modeControl;
    } cases[] = {{0, false, 0x09}, {1, true, 0x29}, {5, true, 0x29}, {0x100, true, 0x29}};
    for (const Case& c : cases) {
        VideoMemory video;
        // Starts from the opposite setting, so the call has to change it. The two mode control
        // values differ only in bit 0x20.
        video.State().blink = !c.blink;
        SetBlink(video, c.on);
        EXPECT_EQ(video.State().blink, c.blink) << c.on;
        EXPECT_EQ(video.State().modeControl, c.modeControl) << c.on;
    }
}

}  // namespace
}  // namespace portivo
