// The menus in a real terminal: keys and clicks typed into a tmux pane
// reach them through the terminal's input, and what they draw is what the
// pane shows.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "tmux_pane.h"

namespace portivo {
namespace {

using testing::TempDir;
using testing::TmuxPane;

class MenusTmuxTest : public ::testing::Test {
protected:
    TempDir dir;
    TmuxPane pane {dir.path(), PORTIVO_PROGRAM};
};

TEST_F(MenusTmuxTest, BarAndOptionsMenuByKeysAndClicks) {
    ASSERT_TRUE(pane.WaitFor("InputDir  OutputDir  Go")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("Access the Input Directory window")) << pane.Screen();

    pane.Keys("Right Right");
    ASSERT_TRUE(pane.WaitFor("Start the conversion process.")) << pane.Screen();
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor("turn 1 bar 3")) << pane.Screen();

    // A click far from the highlight chooses what was clicked.
    pane.Click(2, 50);
    ASSERT_TRUE(pane.WaitFor("turn 2 bar 6")) << pane.Screen();
    pane.Click(2, 40, 2);
    ASSERT_TRUE(pane.WaitFor("turn 3 bar 0")) << pane.Screen();

    // The options menu, chosen by its letter; an entry by a click.
    pane.Text("d");
    ASSERT_TRUE(pane.WaitFor("ESC to end")) << pane.Screen();
    EXPECT_NE(pane.Row(8).find("Options"), std::string::npos) << pane.Screen();
    EXPECT_TRUE(pane.Row(12).starts_with(std::string(29, ' ') + "\u2551 Archive command")) << pane.Screen();
    EXPECT_NE(pane.Row(25).find("Hit [F12] to move menu."), std::string::npos) << pane.Row(25);
    pane.Click(12, 40);
    ASSERT_TRUE(pane.WaitFor("turn 4 bar 4 options 4")) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("ESC to end"), std::string::npos) << pane.Screen();

    // Moved to the bottom right with Scroll Lock (F12) and PgDn, then Esc.
    pane.Text("d");
    ASSERT_TRUE(pane.WaitFor("ESC to end")) << pane.Screen();
    pane.Keys("F12");
    ASSERT_TRUE(pane.WaitFor("MOVE MENU")) << pane.Screen();
    pane.Keys("PageDown");
    // Frame columns 59 to 80, rows 14 to 24.
    const std::string left(58, ' ');
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane.Row(23).starts_with(left + "\u2551 ESC to end"); }))
        << pane.Screen();
    EXPECT_TRUE(pane.Row(14).starts_with(left + "\u2554      Options")) << pane.Screen();
    EXPECT_TRUE(pane.Row(24).starts_with(left + "\u255a")) << pane.Screen();
    pane.Keys("F12");
    ASSERT_TRUE(pane.WaitFor("Hit [F12]")) << pane.Screen();
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor("turn 5 bar 4 options 9")) << pane.Screen();

    pane.Text("e");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane.Dead(); })) << pane.Screen();
    EXPECT_EQ(pane.ExitStatus(), 0);
}

}  // namespace
}  // namespace portivo
