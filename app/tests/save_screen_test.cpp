// The application's whole-screen save and restore, built on the rectangle
// operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "app/application.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace portivo {
namespace {

// Supplies an application whose terminal output goes to /dev/null, so the tests look only at its
// video memory.
class SaveScreenTest : public ::testing::Test {
protected:
    SaveScreenTest() : devNull_(::open("/dev/null", O_WRONLY)), app_(Options {}, devNull_) {}
    ~SaveScreenTest() override { ::close(devNull_); }

    // Declared before app_ because members are initialised in this order and app_ is given the
    // descriptor.
    int devNull_;
    Application app_;
};

TEST_F(SaveScreenTest, RestoreGivesBackEveryCellAndLeavesTheCursor) {
    VideoMemory& video = app_.video;
    // Rows differ in letter and attribute (row 5 is 80 times 'F' with attribute 45), so a row put
    // back in the wrong place shows.
    for (int r = 1; r <= 25; ++r)
        ScreenPutText(video, std::string(80, static_cast<char>('A' + r)), r, 1, r * 9, 0, 1);
    const VideoMemory before = video;
    SetCursorPosition(video, 7, 9);
    app_.settings.fastWrites = true;
    app_.SaveScreen();
    // The saved cells run row by row from index 0: row 5, column 4 is 4 * 80 + 3 = 323.
    EXPECT_EQ(app_.SavedScreen()[80 * 4 + 3], before.Cell(5, 4));
    video.BlankRows(1, 25, 0x1F);
    SetCursorPosition(video, 2, 2);
    app_.RestoreScreen();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(video.Cell(r, c), before.Cell(r, c)) << r << "," << c;
    EXPECT_EQ(video.State().cursorRow, 2);
    EXPECT_EQ(video.State().cursorCol, 2);
    EXPECT_EQ(video.RetraceWaits(), 0u);
}

TEST_F(SaveScreenTest, SnowSafeOnColourOnlyWhenFastWritesIsOff) {
    struct Case {
        bool fast, mono;
        // 4000 is 2 * 80 * 25, the cells of one save and one restore.
        std::uint64_t waits;  // for a save and a restore
    } cases[] = {{false, false, 4000}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        app_.settings.fastWrites = c.fast;
        SetAdapter(app_.video.State(), c.mono);
        const std::uint64_t start = app_.video.RetraceWaits();
        app_.SaveScreen();
        app_.RestoreScreen();
        EXPECT_EQ(app_.video.RetraceWaits() - start, c.waits) << c.fast << " " << c.mono;
    }
}

}  // namespace
}  // namespace portivo
