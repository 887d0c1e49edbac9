#pragma once
// Scripted keys and mouse reports for the menu tests, as a terminal sends
// them, and reading the video memory back.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scripted_input.h"
#include "typed_keys.h"
#include "screen/video_memory.h"

namespace portivo::menutest {

using namespace typed;

inline std::string LeftClick(int row, int col) { return Click(row, col, 0); }
inline std::string RightClick(int row, int col) { return Click(row, col, 2); }

// One notch of the wheel, the pointer at a cell.
inline std::string WheelUp(int row, int col) {
    return "\x1b[<64;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
inline std::string WheelDown(int row, int col) {
    return "\x1b[<65;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

// A script that ends the test with an exception instead of leaving a menu
// polling forever once every key has been read.
class BoundedScript : public ScriptedInput {
public:
    void SleepMs(int ms) override {
        ScriptedInput::SleepMs(ms);
        if (AllRead() && ++idleAfterEnd_ > 1000) throw std::runtime_error("the script ran out of keys");
    }

private:
    int idleAfterEnd_ = 0;
};

inline std::string Text(const VideoMemory& video, int row, int col, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(video.Cell(row, col + i).ch);
    return s;
}

// Every cell of page 0 in one character and colour, so that what a call
// leaves untouched can be told from what it wrote.
inline void Paint(VideoMemory& video, char ch, std::uint8_t attr) {
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c) video.SetCell(r, c, {static_cast<std::uint8_t>(ch), attr});
}

}  // namespace portivo::menutest

namespace portivo::menutest {

// The screen as the user saw it each time the program waited for input,
// one entry per distinct picture (the presenter flushes at those moments).
struct Shot {
    std::vector<ScreenCell> cells;
    bool blink = true;
    std::uint64_t waits = 0;  // retrace waits so far

    ScreenCell At(int row, int col) const {
        return cells[static_cast<std::size_t>(row - 1) * kScreenCols + static_cast<std::size_t>(col - 1)];
    }
    std::string Text(int row, int col, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(At(row, col + i).ch);
        return s;
    }
    // The first cell holding ch, row by row; {0, 0} if none.
    std::pair<int, int> Find(std::uint8_t ch) const {
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenCols; ++c)
                if (At(r, c).ch == ch) return {r, c};
        return {0, 0};
    }
};

inline Shot TakeShot(const VideoMemory& video) {
    Shot s;
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c) s.cells.push_back(video.Cell(r, c));
    s.blink = video.State().blink;
    s.waits = video.RetraceWaits();
    return s;
}

inline void RecordShots(ScriptedInput& script, const VideoMemory& video, std::vector<Shot>& shots) {
    script.OnWait([&video, &shots] {
        Shot s = TakeShot(video);
        if (shots.empty() || shots.back().cells != s.cells || shots.back().blink != s.blink)
            shots.push_back(std::move(s));
    });
}

}  // namespace portivo::menutest
