// Places that read keys but not the mouse: clicks made there are forgotten
// when they end, so that the next menu does not act on them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "menu_script.h"
#include "menus/bar_menu.h"
#include "menus/line_editor.h"
#include "menus/string_window.h"
#include "menus/vertical_menu.h"

namespace portivo {
namespace {

using namespace menutest;

const std::array<std::string, 8> kMainBar = {"",      "InputDir",      "OutputDir",  "Go", "Defaults",
                                             "Shell", "View Defaults", "ESC to Exit"};
const std::vector<std::string> kOptions = {"",           "Options",         "Input path",    "Output path",
                                           "Work directory", "Archive command", "New file ext.", "Color toggle",
                                           "Snow toggle",    "saVe configuration"};
const MenuColors kColors = {0, 15, 1, 1, 15, 14, 12, 15, 1, 14, 1, 0, 7};

class NoCursor : public EditorDisplay {
public:
    void GetCursorPosition(int& row, int& col) override { row = 2, col = 2; }
    void SetCursorPosition(int, int) override {}
    CursorShape GetCursorShape() override { return {}; }
    void SetCursorShape(CursorShape) override {}
    void Beep() override {}
};

class StrayClicks : public ::testing::Test {
protected:
    // The main bar after the place: Enter chooses what the bar highlights
    // first, unless a click left over chose or cancelled before.
    int BarAfter() {
        script.Keys({kEnter});
        int choice = 2, column = 2, rightEdge = -1;
        bar.BarMenu(kMainBar, choice, column, rightEdge, 0x17, 0x70, 3, false);
        return choice;
    }

    VideoMemory video;
    BoundedScript script;
    KeyboardMouse input {script, script, InputDecoder {}, 3};
    FramedWindows windows {video};
    BarMenus bar {video, input};
    VerticalMenus options {video, windows, input};
    StringWindows strings {video, windows, input};
    NoCursor cursor;
    LineEditor editor {video, cursor, input};
};

TEST_F(StrayClicks, AreNotActedOnByTheNextMenu) {
    struct Place {
        const char* what;
        std::vector<std::string> keys;
        std::function<void()> run;
    };
    // Column 60 of the bar is "ESC to Exit"; a right click cancels it.
    const std::vector<Place> places = {
        {"a left click on the line editor's field, then Esc", {LeftClick(2, 60), kEsc},
         [&] {
             std::string text = "in/*.*" + std::string(72, ' ');
             int length = 6, exitKey = 0;
             editor.EditLine(text, length, 39, 0, 0x1E, exitKey, 78);
             EXPECT_EQ(exitKey, 27);
         }},
        {"a right click in the line editor, then Enter", {RightClick(2, 10), kEnter},
         [&] {
             std::string text = "in/*.*" + std::string(72, ' ');
             int length = 6, exitKey = 0;
             editor.EditLine(text, length, 39, 0, 0x1E, exitKey, 78);
             EXPECT_EQ(exitKey, 13);
         }},
        {"a right click while browsing, then Esc", {RightClick(10, 10), kEsc},
         [&] {
             std::vector<std::string> lines = {"", "a.zip", "b.zip"};
             std::string title = "in";
             int frame = 1;
             strings.StringWindow(lines, 6, 2, 23, 39, frame, 0x1E, 0x17, 15, title, 0, 0, 0);
         }},
        {"a left click while browsing, then Esc", {LeftClick(10, 60), kEsc},
         [&] {
             std::vector<std::string> lines = {"", "a.zip"};
             std::string title = "in";
             int frame = 1;
             strings.StringWindow(lines, 6, 2, 23, 39, frame, 0x1E, 0x17, 15, title, 0, 0, 0);
         }},
        {"a click on the options menu while it moves, then Esc",
         {kScrollLock, LeftClick(12, 40), RightClick(12, 40), kScrollLock, kEsc},
         [&] {
             int choice = 0;
             options.VerticalMenu(kOptions, kColors, {.first = 1, .mouse = 3, .lines = 9}, choice);
             EXPECT_EQ(choice, 9);
         }},
    };
    for (const Place& p : places) {
        int buttons = 0;
        input.MouseReset(buttons);
        script.Keys(p.keys);
        p.run();
        EXPECT_EQ(BarAfter(), 1) << p.what;
        EXPECT_TRUE(script.AllRead()) << p.what;
    }
}

}  // namespace
}  // namespace portivo
