#include "menus/string_window.h"

#include <algorithm>
#include <cstdlib>

#include "menus/menu_poll.h"
#include "screen/rects.h"
#include "screen/screen_ops.h"
#include "terminal/pc_keys.h"

namespace portivo {

void StringWindows::StringWindow(std::span<const std::string> lines, int top, int left, int bottom, int right,
                                 int& frame, int frameAttr, int textAttr, int titleFg, std::string& title, int page,
                                 int fast, int drawOnly) {
    top_ = top, left_ = left, bottom_ = bottom, right_ = right;
    textAttr_ = textAttr;
    page_ = page, fast_ = fast;

    // A list of no lines at all (an empty directory) shows an empty window.
    n_ = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    while (n_ > 1 && lines[static_cast<std::size_t>(n_)].empty()) --n_;
    n_ = std::max(n_, 1);
    int widest = 0;
    for (int i = 1; i <= n_ && i < static_cast<int>(lines.size()); ++i)
        widest = std::max(widest, static_cast<int>(lines[static_cast<std::size_t>(i)].size()));
    firstLine_ = 1;
    firstCol_ = 1;

    const int fg = (frameAttr & 15) + ((frameAttr & 128) != 0 ? 16 : 0);
    const int bg = (frameAttr & 112) / 16;
    int explode = 0, shadow = 0;
    windows_.WINDOW(top, left, bottom, right, frame, fg, bg, explode, shadow, titleFg, title, page, fast);
    DrawPicture(lines);
    if (drawOnly == 1) return;

    const int h = bottom - top + 1;
    const int w = right - left - 1;
    // A list of more than ten windows shows where in it the view stands, on
    // the bottom border while it is scrolled; the border comes back after.
    // In a shorter one the picture alone tells, and stays one block copy.
    const bool showPosition = n_ > 10 * h && bottom + 1 <= video_.State().shownRows;
    CellBlock border(static_cast<std::size_t>(right - left + 1));
    if (showPosition) {
        ScreenSaveRect(video_, border, bottom + 1, left, bottom + 1, right, page, fast);
        ShowPosition(frameAttr, border.At(0).ch);
    }
    // Of the mouse only the wheel scrolls here: a click must not reach the
    // next menu.
    input_.DiscardClicks();
    for (;;) {
        Polled got;
        PollUntil(input_, 0, got, [](const Polled& p) { return p.Key() || p.notches != 0; });
        const int ascii = got.ascii, scan = got.scan, notches = got.notches;
        if (ascii == kAsciiEsc) {
            input_.DiscardClicks();
            if (showPosition) ScreenRestoreRect(video_, border, bottom + 1, left, bottom + 1, right, page, fast);
            return;
        }

        auto extended = [&](int code) { return ascii == 0 && scan == code; };
        bool redraw = false;
        // Each notch of the wheel scrolls as far as three lines would.
        for (int line = 0; line < 3 * std::abs(notches); ++line) {
            if (notches < 0 && firstLine_ > 1) {
                --firstLine_;
                redraw = true;
            } else if (notches > 0 && firstLine_ + h - 1 < n_) {
                ++firstLine_;
                redraw = true;
            }
        }
        if (extended(kScanUp) || ascii == kAsciiCtrlE) {
            if (firstLine_ > 1) {
                --firstLine_;
                redraw = true;
            }
        } else if (extended(kScanDown) || ascii == kAsciiCtrlX) {
            if (firstLine_ + h - 1 < n_) {
                ++firstLine_;
                redraw = true;
            }
        } else if (extended(kScanLeft) || ascii == kAsciiCtrlS) {
            if (firstCol_ != 1) {
                --firstCol_;
                redraw = true;
            }
        } else if (extended(kScanRight) || ascii == kAsciiCtrlD) {
            if (firstCol_ + w <= widest) {
                ++firstCol_;
                redraw = true;
            }
        } else if (extended(kScanPgUp) || ascii == kAsciiCtrlR) {
            firstLine_ = firstLine_ > h ? firstLine_ - h : 1;
            redraw = true;
        } else if (extended(kScanPgDn) || ascii == kAsciiCtrlC) {
            // A whole page while more lines stay below; near the end the
            // last page instead.
            firstLine_ = firstLine_ + h < n_ ? firstLine_ + h : std::max(n_ - h + 1, 1);
            if (firstLine_ > n_) firstLine_ = n_;
            redraw = true;
        } else if (extended(kScanHome)) {
            if (firstCol_ != 1) {
                firstCol_ = 1;
                redraw = true;
            }
        } else if (extended(kScanEnd)) {
            firstCol_ = std::max(widest - w + 1, 1);
            redraw = true;
        } else if (extended(kScanCtrlHome)) {
            firstLine_ = 1;
            redraw = true;
        } else if (extended(kScanCtrlEnd)) {
            firstLine_ = std::max(n_ - h + 1, 1);
            redraw = true;
        }
        if (redraw) {
            DrawPicture(lines);
            if (showPosition) ShowPosition(frameAttr, border.At(0).ch);
        }
    }
}

void StringWindows::ShowPosition(int attr, std::uint8_t line) {
    // The first line shown, of all: "1234/100000", with a cell of the
    // line between it and the corner. The field keeps the width of the largest, padded with the
    // border's line, so that a shorter number leaves nothing behind.
    const std::string all = std::to_string(n_);
    std::string at = std::to_string(firstLine_);
    at.insert(0, all.size() - std::min(all.size(), at.size()), static_cast<char>(line));
    const std::string text = at + "/" + all;
    const int col = right_ - static_cast<int>(text.size());
    if (col > left_) ScreenPutText(video_, text, bottom_ + 1, col, attr, page_, fast_);
}

void StringWindows::DrawPicture(std::span<const std::string> lines) {
    const int h = bottom_ - top_ + 1;
    const int w = right_ - left_ - 1;
    ImageFillBlank(image_, textAttr_);
    for (int k = 1; k <= h; ++k) {
        const int index = firstLine_ + k - 1;
        std::string text;
        if (index <= n_ && index < static_cast<int>(lines.size())) {
            const std::string& line = lines[static_cast<std::size_t>(index)];
            const auto from = static_cast<std::size_t>(firstCol_ - 1);
            if (from < line.size()) text = line.substr(from, static_cast<std::size_t>(std::max(w, 0)));
        }
        ImagePutText(image_, text, top_ + k - 1, left_ + 1, textAttr_);
    }
    ImageSaveRect(image_, top_, left_, bottom_, right_, block_);
    ScreenRestoreRect(video_, block_, top_, left_, bottom_, right_, page_, fast_);
}

}  // namespace portivo
