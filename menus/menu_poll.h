#pragma once
// The menus' wait for input: poll the keyboard and mouse until what came is
// enough, doing the menu's own step (following the pointer) after each poll.
#include <functional>

#include "terminal/keyboard.h"

namespace portivo {

// What one poll reported.
struct Polled {
    int ascii = 0;
    int scan = 0;
    int left = 0;   // presses of the left button
    int right = 0;  // and of the right one
    int outside = 0;  // presses outside the pointer's limits
    int notches = 0;  // of the wheel: below 0 up, above 0 down

    bool Key() const { return ascii != 0 || scan != 0; }
    bool Any() const { return Key() || left != 0 || right != 0; }
    // Any, or a press beside the limits or the wheel.
    bool AnyAtAll() const { return Any() || outside != 0 || notches != 0; }
};

// Polls with mouseFlag until enough(polled) holds, running afterEach after
// every poll. stop, asked before each poll, ends the wait with false.
inline bool PollUntil(KeyboardMouse& input, int mouseFlag, Polled& got,
                      const std::function<bool(const Polled&)>& enough,
                      const std::function<void()>& afterEach = {},
                      const std::function<bool()>& stop = {}) {
    for (;;) {
        if (stop && stop()) return false;
        got = {};
        input.PollInput(mouseFlag, got.ascii, got.scan, got.left, got.right);
        got.outside = input.PressesOutside();
        got.notches = input.WheelNotches();
        if (afterEach) afterEach();
        if (enough(got)) return true;
    }
}

}  // namespace portivo
