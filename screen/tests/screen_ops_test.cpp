/*
 * Checks the operations that write text and colours into the video memory and into images, the
 * helper calculations and the byte mover. The tests read back bytes or cells after a call, and
 * some compare them with a copy taken before it. Waiting is judged by the retrace counter, which
 * is at 0 in a fresh VideoMemory. Tables of cases cover the 16-bit edges, the fast flag and the
 * adapter kinds.
 */
#include "screen/screen_ops.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace portivo {
namespace {

// For foreground 17 and background 1 the parts are 0x10, then 0x80 for the foreground's bit 16,
// and 0x01, together 0x91. Background 9 with foreground 7 sets the same top bit through the
// background.
TEST(MakeTextAttr, FormsTheColourByte) {
    struct Case {
        int fg, bg, attr;
    } cases[] = {
        {15, 7, 0x7F}, {17, 1, 0x91}, {7, 9, 0x97}, {8, 0, 0x08}, {31, 15, 0xFF},
        {0x27, 0x13, 0x37},  // bits above the foreground's five and the background's four are ignored
    };
    for (const Case& c : cases) {
        int attr = -1;
        MakeTextAttr(c.fg, c.bg, attr);
        EXPECT_EQ(attr, c.attr) << c.fg << "," << c.bg;
    }
}

TEST(RectCellCount, CountsOrReportsAnEmptyRectangle) {
    struct Case {
        int top, left, bottom, right, count;
    } cases[] = {
        {1, 1, 25, 80, 2000}, {3, 3, 3, 3, 1}, {5, 5, 4, 10, -1}, {1, 10, 1, 9, -1},
        {-1, 1, 2, 1, -1},       // -1 is 65535 unsigned: above the bottom
        {1, 1, 256, 256, 0},     // 65536 cells: the low 16 bits
        {1, 1, 200, 200, -25536},  // 40000 as a signed 16-bit number
    };
    for (const Case& c : cases) {
        int count = 7;
        RectCellCount(c.top, c.left, c.bottom, c.right, count);
        EXPECT_EQ(count, c.count) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
    }
}

// Gives each test its own fresh video memory and a way to compare its whole contents before and
// after.
class ScreenPutTextTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> Snapshot() const {
        auto b = video.Bytes();
        return {b.begin(), b.end()};
    }
    VideoMemory video;
};

TEST_F(ScreenPutTextTest, EmptyTextChangesNothingAndDoesNotWait) {
    auto before = Snapshot();
    ScreenPutText(video, "", 1, 1, 0x1E, 0, 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(video.RetraceWaits(), 0u);
}

TEST_F(ScreenPutTextTest, TextPastColumn80GoesOnInTheNextRow) {
    // 80 characters fill row 1, so characters 80 and 81, counted from 0, land in row 2.
    std::string text(82, 'x');
    text[80] = 'A';
    text[81] = 'B';
    ScreenPutText(video, text, 1, 1, 0x1E, 0, 1);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(video.Cell(1, c), (ScreenCell {'x', 0x1E}));
    EXPECT_EQ(video.Cell(2, 1), (ScreenCell {'A', 0x1E}));
    EXPECT_EQ(video.Cell(2, 2), (ScreenCell {'B', 0x1E}));
    EXPECT_EQ(video.Cell(2, 3), ScreenCell {});
}

TEST_F(ScreenPutTextTest, RowLengthComesFromTheDisplayStateColumns) {
    video.State().columns = 40;
    ScreenPutText(video, "Z", 2, 1, 0x70, 0, 1);
    EXPECT_EQ(video.Byte(80), 'Z');  // (2 - 1) x 40 cells in
    EXPECT_EQ(video.Byte(81), 0x70);
}

TEST_F(ScreenPutTextTest, ColourPageStartsAtPageTimesPageLength) {
    ScreenPutText(video, "Hi", 3, 5, 0x4F, 1, 1);
    EXPECT_EQ(video.Byte(4424), 'H');
    EXPECT_EQ(video.Byte(4425), 0x4F);
    EXPECT_EQ(video.Byte(4426), 'i');
    EXPECT_EQ(video.Cell(3, 5), ScreenCell {});  // page 0 untouched
}

TEST_F(ScreenPutTextTest, FastAndSnowSafePaths) {
    struct Case {
        bool mono;
        // 256 has only its high byte set; ScreenPutText looks at both bytes, ScreenFillAttrRect
        // only at the low one.
        int fast;
        std::uint64_t waits;  // for a three-character text
    } cases[] = {
        {false, 0, 3}, {false, 1, 0}, {false, 256, 0},  // either byte of fast counts
        {true, 0, 0},  {true, 1, 0},
    };
    for (const Case& c : cases) {
        VideoMemory v;
        SetAdapter(v.State(), c.mono);
        ScreenPutText(v, "abc", 1, 1, 7, 0, c.fast);
        EXPECT_EQ(v.RetraceWaits(), c.waits) << c.mono << " " << c.fast;
    }
}

TEST_F(ScreenPutTextTest, MonochromeIgnoresThePageAndWritesAtOnce) {
    SetAdapter(video.State(), true);
    ScreenPutText(video, "M", 1, 1, 0x0F, 3, 0);
    EXPECT_EQ(video.Cell(1, 1), (ScreenCell {'M', 0x0F}));
    // The byte where page 3 would start keeps its blank, as the page number was ignored.
    EXPECT_EQ(video.Byte(3 * 4096), ' ');
    EXPECT_EQ(video.RetraceWaits(), 0u);
}

TEST_F(ScreenPutTextTest, OnlyTheLowByteOfTheColourIsStored) {
    ScreenPutText(video, "q", 1, 1, 0x1234, 0, 1);
    EXPECT_EQ(video.Cell(1, 1), (ScreenCell {'q', 0x34}));
}

TEST_F(ScreenPutTextTest, AddressesWrapInsideTheVideoMemory) {
    // Page 7 of 4096 bytes, row 25: past the end of the 32 KiB.
    ScreenPutText(video, std::string(200, '#'), 25, 1, 0x07, 7, 1);
    // The text starts at 28672 + 3840 = 32512, which leaves 256 bytes, or 128 characters, before
    // the end; the other 72 go to the start of the memory.
    EXPECT_EQ(video.Byte(7 * 4096 + 24 * 160), '#');
    EXPECT_EQ(video.Byte(0), '#');  // the part beyond the end came round
}

TEST(ScreenFillAttrRect, ChangesExactlyTheColourBytesOfTheRectangle) {
    VideoMemory video;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) video.SetCell(r, c, {static_cast<std::uint8_t>('A' + (c % 26)), 0x07});
    VideoMemory before = video;
    ScreenFillAttrRect(video, 2, 5, 3, 6, 0x1E, 0, 1);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const bool inside = r >= 2 && r <= 3 && c >= 5 && c <= 6;
            EXPECT_EQ(video.Cell(r, c).ch, before.Cell(r, c).ch);
            EXPECT_EQ(video.Cell(r, c).attr, inside ? 0x1E : 0x07) << r << "," << c;
        }
}

TEST(ScreenFillAttrRect, PagesAre4096BytesAndRowsIgnoreTheColumnCount) {
    VideoMemory video;
    // If the display state were used, the colour byte would land at 16000 + 80 + 1 instead of 8192
    // + 160 + 1.
    video.State().pageLength = 8000;
    video.State().columns = 40;
    ScreenFillAttrRect(video, 2, 1, 2, 1, 0x5A, 2, 1);
    EXPECT_EQ(video.Byte(2 * 4096 + 160 + 1), 0x5A);
}

TEST(ScreenFillAttrRect, FastUsesTheLowByteOnlyAndMonochromeNeverWaits) {
    struct Case {
        std::uint16_t basePort;
        int fast;
        int page;
        std::uint64_t waits;       // for a 2 x 3 rectangle
        std::size_t firstColour;  // where the colour of (1, 1) lands
    } cases[] = {
        {0x3D4, 0, 1, 6, 4096 + 1},
        {0x3D4, 256, 1, 6, 4096 + 1},  // the high byte does not make it fast
        {0x3D4, 1, 1, 0, 4096 + 1},
        {0x3B4, 0, 1, 0, 1},           // monochrome: page 0, no waits
        {0x3C4, 0, 1, 0, 1},           // not 0xD4: taken as monochrome here
    };
    for (const Case& c : cases) {
        VideoMemory video;
        // The port is set directly, since SetAdapter gives only 0x3B4 or 0x3D4 and not the 0x3C4
        // of the last case.
        video.State().basePort = c.basePort;
        ScreenFillAttrRect(video, 1, 1, 2, 3, 0x2C, c.page, c.fast);
        EXPECT_EQ(video.RetraceWaits(), c.waits) << std::hex << c.basePort << " " << c.fast;
        EXPECT_EQ(video.Byte(c.firstColour), 0x2C) << std::hex << c.basePort << " " << c.fast;
    }
}

TEST(ScreenPutTextAdapter, AnyBasePortButB4IsTakenAsColour) {
    VideoMemory video;
    // The same port counts as monochrome in ScreenFillAttrRect; here it gives page 1 at 4096 and
    // one wait for the one character.
    video.State().basePort = 0x3C4;
    ScreenPutText(video, "c", 1, 1, 7, 1, 0);
    EXPECT_EQ(video.Byte(4096), 'c');
    EXPECT_EQ(video.RetraceWaits(), 1u);
}

TEST(ImageOperations, FillBlankThenTextInTheLastTwoCells) {
    ScreenImage image;
    // Starts with other characters and colours, so that a cell the blank fill missed would be
    // seen.
    for (std::size_t i = 0; i < image.CellCount(); ++i) image.Set(i, {'?', 0x4E});
    ImageFillBlank(image, 0x07);
    ImagePutText(image, "OK", 25, 79, 0x1F);
    // Cells 0 to 1997 are those before row 25, column 79, whose index is 24 * 80 + 78 = 1998.
    for (std::size_t i = 0; i < 1998; ++i) ASSERT_EQ(image.At(i), (ScreenCell {' ', 0x07})) << i;
    EXPECT_EQ(image.Cell(25, 79), (ScreenCell {'O', 0x1F}));
    EXPECT_EQ(image.Cell(25, 80), (ScreenCell {'K', 0x1F}));
}

TEST(ImageOperations, FillBlankCovers2000CellsOfATallerImage) {
    ScreenImage image(50);
    ImageFillBlank(image, 0x30);
    EXPECT_EQ(image.Cell(25, 80), (ScreenCell {' ', 0x30}));
    // Row 26 begins at cell 2000, just past the filled part, and keeps its initial blank.
    EXPECT_EQ(image.Cell(26, 1), (ScreenCell {' ', kDefaultAttr}));
}

TEST(ImageOperations, TextWrapsAt80CellsAndStopsAtTheImageEnd) {
    ScreenImage image;
    ImagePutText(image, "abcd", 1, 79, 0x02);
    EXPECT_EQ(image.Cell(1, 80).ch, 'b');
    EXPECT_EQ(image.Cell(2, 1).ch, 'c');
    // The x takes cell 1999 at offset 3998; y and z would start at 4000, the size of the image,
    // and are dropped.
    ImagePutText(image, "xyz", 25, 80, 0x02);  // only x fits
    EXPECT_EQ(image.Cell(25, 80).ch, 'x');
    EXPECT_EQ(image.size(), 4000u);
}

TEST(ImageOperations, FillAttrRectInAnImage) {
    ScreenImage image;
    ImagePutText(image, "frame", 4, 10, 0x07);
    // The text starts in column 10, so columns 11 and 12 recolour r and a, with f and m as
    // untouched neighbours on either side.
    ImageFillAttrRect(image, 4, 11, 5, 12, 0x4F);
    EXPECT_EQ(image.Cell(4, 10), (ScreenCell {'f', 0x07}));
    EXPECT_EQ(image.Cell(4, 11), (ScreenCell {'r', 0x4F}));
    EXPECT_EQ(image.Cell(4, 12), (ScreenCell {'a', 0x4F}));
    EXPECT_EQ(image.Cell(4, 13), (ScreenCell {'m', 0x07}));
    EXPECT_EQ(image.Cell(5, 11), (ScreenCell {' ', 0x4F}));
    EXPECT_EQ(image.Cell(6, 11), (ScreenCell {' ', 0x07}));
}

TEST(MoveBytes, ForwardBackwardAndNothing) {
    std::vector<std::uint8_t> base(20);
    std::iota(base.begin(), base.end(), std::uint8_t {1});

    auto run = base;
    // Copies run[9] to run[10] first and run[0] to run[1] last, so each byte is read before it is
    // overwritten.
    MoveBytes({run, 9}, {run, 10}, 10, 1);  // from the last bytes: a clean shift up by one
    EXPECT_EQ(std::vector<std::uint8_t>(run.begin() + 1, run.begin() + 11),
              std::vector<std::uint8_t>(base.begin(), base.begin() + 10));
    EXPECT_EQ(run[0], 1);

    auto smear = base;
    // Each step reads the byte the step before has written, so the 1 spreads up to smear[10],
    // while smear[11] keeps its 12.
    MoveBytes({smear, 0}, {smear, 1}, 10, 0);  // forward over an overlap repeats the first byte
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(smear[static_cast<std::size_t>(i)], 1);
    EXPECT_EQ(smear[11], 12);

    auto none = base;
    MoveBytes({none, 0}, {none, 5}, 0, 0);
    EXPECT_EQ(none, base);
}

TEST(MoveBytes, CopiesAWholeImageBetweenImages) {
    ScreenImage pristine(30), working(30);
    ImagePutText(pristine, "top", 1, 1, 0x17);
    // The six letters end in column 80 of the last row, so a copy that stopped early would lose
    // them.
    ImagePutText(pristine, "bottom", 30, 75, 0x71);
    MoveBytes({pristine}, {working}, 160 * 30, 0);
    EXPECT_TRUE(std::equal(pristine.begin(), pristine.end(), working.begin()));
}

}  // namespace
}  // namespace portivo
