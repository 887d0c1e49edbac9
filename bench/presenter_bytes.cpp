// Bytes the presenter sends for typical screen changes, against the goals:
// one changed cell, a highlight moving across a 10-cell menu item, and a
// full repaint of a screen with two framed file windows.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "terminal/presenter.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace {

using namespace portivo;

void Frame(VideoMemory& video, int top, int left, int bottom, int right, int attr, const std::string& title) {
    const std::size_t inner = static_cast<std::size_t>(right - left - 1);
    ScreenPutText(video, "\xC9" + std::string(inner, '\xCD') + "\xBB", top, left, attr, 0, 1);
    for (int r = top + 1; r < bottom; ++r) ScreenPutText(video, "\xBA" + std::string(inner, ' ') + "\xBA", r, left, attr, 0, 1);
    ScreenPutText(video, "\xC8" + std::string(inner, '\xCD') + "\xBC", bottom, left, attr, 0, 1);
    ScreenPutText(video, "[ " + title + " ]", top, left + static_cast<int>(inner - title.size() - 4) / 2 + 1, attr, 0, 1);
}

// The main screen: title box with the bar menu, two file windows with
// names, sizes and dates, and a help line.
void DrawTwoWindowScreen(VideoMemory& video) {
    video.BlankRows(1, 25, 0x17);
    Frame(video, 1, 1, 3, 80, 0x1E, "Portivo 2.1");
    ScreenPutText(video, " Input  Output  Convert  Options  Shell  Settings  Exit ", 2, 12, 0x1F, 0, 1);
    ScreenFillAttrRect(video, 2, 13, 2, 17, 0x70, 0, 1);
    Frame(video, 4, 1, 23, 40, 0x1B, "Input");
    Frame(video, 4, 41, 23, 80, 0x1B, "Output");
    for (int i = 0; i < 14; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "ARCHIV%02d.ZIP  %9d  12-%02d-26", i, 1000 + i * 7919, 1 + i);
        ScreenPutText(video, line, 5 + i, 3, 0x1F, 0, 1);
        if (i < 9) {
            std::snprintf(line, sizeof line, "ARCHIV%02d.7Z   %9d  12-%02d-26", i, 900 + i * 6007, 1 + i);
            ScreenPutText(video, line, 5 + i, 43, 0x1F, 0, 1);
        }
    }
    ScreenPutText(video, "       14 files     123,456 bytes", 22, 3, 0x1E, 0, 1);
    ScreenPutText(video, "        9 files      61,234 bytes", 22, 43, 0x1E, 0, 1);
    ScreenPutText(video, std::string(80, ' '), 25, 1, 0x30, 0, 1);
    ScreenPutText(video, " \x18\x19 move   Enter choose   Esc exit", 25, 1, 0x30, 0, 1);
    HideCursor(video);
}

std::size_t GlyphBytes(const VideoMemory& video, int row, int left, int right) {
    std::size_t n = 0;
    for (int c = left; c <= right; ++c) n += Cp437ToUtf8(video.Cell(row, c).ch).size();
    return n;
}

void Report(const char* what, std::size_t bytes, std::size_t goal) {
    std::printf("%-44s %6zu bytes   goal <= %zu   %s\n", what, bytes, goal, bytes <= goal ? "met" : "NOT MET");
}

// The main screen at any size as the program lays it out: the title box
// across the width, two file windows side by side down to the row above
// the last, their lines from a list of 100,000 starting at `first`.
void DrawLaidOut(VideoMemory& video, int first) {
    const int cols = video.Cols(), rows = video.Rows(), half = cols / 2;
    video.BlankRows(1, rows, 0x17);
    Frame(video, 1, 1, 3, cols, 0x1E, "Portivo 2.1");
    ScreenPutText(video, " InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit ", 2, 2, 0x1F, 0, 1);
    Frame(video, 5, 1, rows - 1, half, 0x1B, "in/*.*");
    Frame(video, 5, half + 1, rows - 1, cols, 0x1B, "many");
    const int nameWidth = half - 2 - 2 - 23;
    for (int r = 6; r <= rows - 2; ++r) {
        char line[300];
        const int k = first + r - 6;
        std::snprintf(line, sizeof line, "%-*s %10d    12/21/26", nameWidth, ("file" + std::to_string(k) + ".zip").c_str(), k);
        ScreenPutText(video, line, r, half + 3, 0x1F, 0, 1);
        if (r < 12) ScreenPutText(video, line, r, 3, 0x1B, 0, 1);
    }
    HideCursor(video);
}

double Microseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// A resize from 80 x 25 to 200 x 60 (the mode changes, the screen is laid
// out again and repainted whole), and a PgDn in the 100,000-file window at
// each size: bytes sent and the time to lay out and render, the 80 x 25
// figures the peer.
void Sizes() {
    const TerminalCaps caps = XtermCaps();
    struct Figures {
        std::size_t bytes = 0;
        double us = 1e18;
    };
    auto best = [](Figures& f, std::size_t bytes, double us) {
        f.bytes = bytes;
        f.us = std::min(f.us, us);
    };
    Figures full25, resize, pgdn25, pgdn60;
    for (int round = 0; round < 20; ++round) {
        VideoMemory video;
        Presenter presenter(-1, caps);
        presenter.Resize(80, 25);
        DrawLaidOut(video, 1);
        presenter.Render(video);
        // The peer of the resize: a full repaint of the 80 x 25 screen.
        auto t0 = std::chrono::steady_clock::now();
        presenter.Invalidate();
        DrawLaidOut(video, 1);
        std::size_t bytes = presenter.Render(video).size();
        best(full25, bytes, Microseconds(std::chrono::steady_clock::now() - t0));
        t0 = std::chrono::steady_clock::now();
        DrawLaidOut(video, 1 + 18);
        bytes = presenter.Render(video).size();
        best(pgdn25, bytes, Microseconds(std::chrono::steady_clock::now() - t0));

        t0 = std::chrono::steady_clock::now();
        presenter.Resize(200, 60);
        video.SetTextSize(200, 60);
        DrawLaidOut(video, 1);
        bytes = presenter.Render(video).size();
        best(resize, bytes, Microseconds(std::chrono::steady_clock::now() - t0));
        t0 = std::chrono::steady_clock::now();
        DrawLaidOut(video, 1 + 53);
        bytes = presenter.Render(video).size();
        best(pgdn60, bytes, Microseconds(std::chrono::steady_clock::now() - t0));
    }
    std::printf("-- sizes (16 colours, xterm), best of 20\n");
    std::printf("full repaint at 80 x 25 (peer)               %6zu bytes %8.1f us\n", full25.bytes, full25.us);
    std::printf("resize 80 x 25 -> 200 x 60, laid out again   %6zu bytes %8.1f us   ratio %.2f bytes, %.2f time\n",
                resize.bytes, resize.us, static_cast<double>(resize.bytes) / static_cast<double>(full25.bytes),
                resize.us / full25.us);
    std::printf("PgDn, 100,000-file window at 80 x 25 (peer)  %6zu bytes %8.1f us\n", pgdn25.bytes, pgdn25.us);
    std::printf("PgDn, 100,000-file window at 200 x 60        %6zu bytes %8.1f us   ratio %.2f bytes, %.2f time\n",
                pgdn60.bytes, pgdn60.us, static_cast<double>(pgdn60.bytes) / static_cast<double>(pgdn25.bytes),
                pgdn60.us / pgdn25.us);
}

}  // namespace

int main() {
    Sizes();
    for (int colours : {16, 8, 0}) {
        TerminalCaps caps = XtermCaps();
        caps.colours = colours;
        std::printf("-- %s\n", colours == 16 ? "16 colours (xterm)" : colours == 8 ? "8 colours" : "no colour (monochrome)");
        VideoMemory video;
        if (colours == 0) SetAdapter(video.State(), true);
        DrawTwoWindowScreen(video);
        Presenter presenter(-1, caps);
        Report("full repaint of the two-window screen", presenter.Render(video).size(), 4096);

        ScreenPutText(video, "X", 10, 20, 0x1F, 0, 1);
        Report("one changed cell", presenter.Render(video).size(), 20);
        ScreenPutText(video, "Y", 10, 21, 0x1F, 0, 1);
        Report("one changed cell after another", presenter.Render(video).size(), 20);
        // With the cursor shown elsewhere (the line editor's field) it has to
        // go back there afterwards.
        SetCursorShape(video, kColourCursorStart, kColourCursorEnd);
        SetCursorPosition(video, 2, 2);
        presenter.Render(video);
        ScreenPutText(video, "Z", 10, 22, 0x1F, 0, 1);
        Report("one changed cell, cursor shown at (2, 2)", presenter.Render(video).size(), 20);
        ScreenPutText(video, "W", 12, 60, 0x4E, 0, 1);
        Report("  the same in a new colour", presenter.Render(video).size(), 20);
        HideCursor(video);
        presenter.Render(video);

        // A 10-cell item highlighted in the vertical menu's way: recolour the
        // old item back and the new one.
        ScreenFillAttrRect(video, 6, 3, 6, 12, 0x70, 0, 1);
        presenter.Render(video);
        std::size_t worst = 0, worstGoal = 0;
        for (int row = 6; row < 18; ++row) {
            ScreenFillAttrRect(video, row, 3, row, 12, 0x1F, 0, 1);
            ScreenFillAttrRect(video, row + 1, 3, row + 1, 12, 0x70, 0, 1);
            const std::size_t bytes = presenter.Render(video).size();
            const std::size_t cells = GlyphBytes(video, row, 3, 12) + GlyphBytes(video, row + 1, 3, 12);
            const std::size_t goal = 2 * cells + 2 * std::string("\x1b[17;3H").size();
            if (bytes > worst) {
                worst = bytes;
                worstGoal = goal;
            }
        }
        Report("highlight move, 10-cell item (worst of 12)", worst, worstGoal);
    }
    return 0;
}
