#pragma once
// A vertical menu opened on a marked screen, fed scripted keys and mouse
// reports, each picture it shows recorded: the fixture of the menu's own
// tests and of the tests of the application's menus.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "menu_script.h"
#include "menus/vertical_menu.h"
#include "screen/screen_ops.h"

namespace portivo::menutest {

// Pairs with attributes that can all be told apart.
inline const MenuColors kColors = {0, 7, 1, 0, 7, 14, 4, 11, 1, 15, 4, 0, 3};
inline constexpr std::uint8_t kEntry = 0x17, kHighlight = 0x70, kHot = 0x1E, kHotHighlight = 0x74;
inline constexpr std::uint8_t kFrame = 0x1B, kTitle = 0x4F, kStatus = 0x30;
inline constexpr std::uint8_t kMarkAttr = 0x2A;
inline constexpr std::uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
inline constexpr std::uint8_t kSide = 186, kLine = 205;

struct KeyCase {
    const char* what;
    std::vector<std::string> keys;
    int choice;
};

class VerticalMenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Paint(video, '#', kMarkAttr);
        RecordShots(script, video, shots);
        int buttons = 0;
        input.MouseReset(buttons);
    }

    // The entry chosen with these keys from a menu of these captions.
    int RunMenu(const std::vector<std::string>& keys, MenuParams params, std::span<const std::string> captions) {
        shots.clear();
        script.Keys(keys);
        int choice = -1;
        menu.VerticalMenu(captions, kColors, params, choice);
        return choice;
    }

    std::pair<int, int> Pointer() {
        int row = 0, col = 0;
        input.MouseGetPosition(row, col);
        return {row, col};
    }

    bool ScreenIsMarked() const {
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenCols; ++c)
                if (video.Cell(r, c) != ScreenCell {'#', kMarkAttr}) return false;
        return true;
    }

    VideoMemory video;
    BoundedScript script;
    KeyboardMouse input {script, script, InputDecoder {}, 3};
    FramedWindows windows {video};
    VerticalMenus menu {video, windows, input};
    std::vector<Shot> shots;
};

}  // namespace portivo::menutest
