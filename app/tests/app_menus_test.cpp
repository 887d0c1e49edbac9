// The two menus fed with the application's own menu data, as its main loop
// passes them.
#include <gtest/gtest.h>

#include "app/color_scheme.h"
#include "menus/bar_menu.h"
#include "menu_script.h"
#include "menus/vertical_menu.h"

namespace portivo {
namespace {

using namespace menutest;

// Members are built in the order declared: input takes script and windows takes video, so both of
// those have to come first.
class AppMenusTest : public ::testing::Test {
protected:
    // Hooked up before a test queues its keys, so that the screen as it stood inside the menu can
    // be checked after the menu has returned.
    void SetUp() override { RecordShots(script, video, shots); }

    VideoMemory video;
    BoundedScript script;
    KeyboardMouse input {script, script, InputDecoder {}, 3};
    FramedWindows windows {video};
    ColorScheme scheme;
    ConfigLines config {};
    std::vector<Shot> shots;
};

TEST_F(AppMenusTest, TheMainBarFromTheMenuTexts) {
    ApplyColorScheme(scheme, false, false, config, 3);
    BarMenus bar {video, input};
    script.Keys({kRight, "e"});
    int choice = 2, column = 2, rightEdge = -1;
    bar.BarMenu(scheme.barMenuTexts, choice, column, rightEdge, scheme.barNormalAttr, scheme.barHighlightAttr,
                scheme.mouseButtons, true);
    // Right moves on from text 2, then e picks ESC to Exit, which is text 7 when InputDir is 1.
    EXPECT_EQ(choice, 7);
    EXPECT_EQ(rightEdge, 73);
    EXPECT_EQ(Text(video, 2, 60, 11), "ESC to Exit");
    EXPECT_EQ(Text(video, 4, 2, 18), " Exit the program.");
}

TEST_F(AppMenusTest, TheOptionsMenuInMonochrome) {
    SetAdapter(video.State(), true);
    ApplyColorScheme(scheme, true, false, config, 3);
    VerticalMenus menu {video, windows, input};
    script.Keys({kDown, kEnter});
    int choice = 0;
    menu.VerticalMenu(scheme.optionTexts, scheme.menuColors, scheme.menuParams, choice);
    // Choices count from 1 without the title: optionTexts[1] is Options, so 2 stands for
    // optionTexts[3], Output path.
    EXPECT_EQ(choice, 2);
    ASSERT_EQ(shots.size(), 2u);
    const Shot& s = shots.back();
    EXPECT_FALSE(s.blink);
    EXPECT_EQ(s.At(8, 30).ch, 201);
    EXPECT_EQ(s.Text(8, 31, 20), "      Options       ");
    // The highlighted hot character: 16 (black with the blink bit) on 7,
    // a bright background while blinking is off.
    EXPECT_EQ(s.At(10, 32), (ScreenCell {'O', 0xF0}));
    EXPECT_EQ(s.At(10, 33).attr, 0x70);
    EXPECT_EQ(s.At(9, 32), (ScreenCell {'I', 0x0F}));
    // Off in the shot, on again here: the menu gives up blinking for bright backgrounds while it
    // is shown and has to put the mode back.
    EXPECT_TRUE(video.State().blink);
}

}  // namespace
}  // namespace portivo
