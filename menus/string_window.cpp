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
    if (scrolling_ && drawOnly == 1) {
        // Drawn while another window scrolls (the screen laid out again
        // under it): that one's view stays as it was.
        struct Restore {
            StringWindows& self;
            const Call kept;
            ~Restore() { self.Put(kept); }
        } restore {*this, Kept()};
        scrolling_ = false;
        StringWindow(lines, top, left, bottom, right, frame, frameAttr, textAttr, titleFg, title, page, fast, 1);
        scrolling_ = true;
        return;
    }
    top_ = top, left_ = left, bottom_ = bottom, right_ = right;
    textAttr_ = textAttr;
    page_ = page, fast_ = fast;
    frameAttr_ = frameAttr, titleFg_ = titleFg;
    firstLine_ = 1;
    firstCol_ = 1;
    Take(lines);

    const int fg = (frameAttr & 15) + ((frameAttr & 128) != 0 ? 16 : 0);
    const int bg = (frameAttr & 112) / 16;
    frame_ = frame;
    title_ = title;
    int explode = 0, shadow = 0;
    windows_.WINDOW(top, left, bottom, right, frame, fg, bg, explode, shadow, titleFg, title, page, fast);
    ShowTitleTexts();
    DrawPicture(lines_);
    if (drawOnly == 1) return;

    StartPosition();
    scrolling_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done {scrolling_};
    // Of the mouse only the wheel scrolls here: a click must not reach the
    // next menu.
    input_.DiscardClicks();
    for (;;) {
        Polled got;
        PollUntil(input_, 0, got, [](const Polled& p) { return p.Key() || p.notches != 0; });
        const int ascii = got.ascii, scan = got.scan, notches = got.notches;
        if (ascii == kAsciiEsc) {
            input_.DiscardClicks();
            if (showPosition_)
                ScreenRestoreRect(video_, border_, bottom_ + 1, left_, bottom_ + 1, right_, page_, fast_);
            return;
        }
        const int h = bottom_ - top_ + 1;
        const int w = right_ - left_ - 1;
        const int widest = widest_;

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
            DrawPicture(lines_);
            if (showPosition_) ShowPosition(frameAttr_, border_.At(0).ch);
        }
    }
}

StringWindows::Call StringWindows::Kept() const {
    return {top_, left_, bottom_, right_, textAttr_, page_, fast_, n_, firstLine_, firstCol_, widest_,
            frameAttr_, titleFg_, frame_, title_, lines_, showPosition_, border_};
}

void StringWindows::Put(const Call& c) {
    top_ = c.top, left_ = c.left, bottom_ = c.bottom, right_ = c.right;
    textAttr_ = c.textAttr, page_ = c.page, fast_ = c.fast, n_ = c.n;
    firstLine_ = c.firstLine, firstCol_ = c.firstCol, widest_ = c.widest;
    frameAttr_ = c.frameAttr, titleFg_ = c.titleFg, frame_ = c.frame;
    title_ = c.title, lines_ = c.lines, showPosition_ = c.showPosition, border_ = c.border;
}

void StringWindows::Take(std::span<const std::string> lines) {
    lines_ = lines;
    // A list of no lines at all (an empty directory) shows an empty window.
    n_ = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    while (n_ > 1 && lines[static_cast<std::size_t>(n_)].empty()) --n_;
    n_ = std::max(n_, 1);
    widest_ = 0;
    for (int i = 1; i <= n_ && i < static_cast<int>(lines.size()); ++i)
        widest_ = std::max(widest_, static_cast<int>(lines[static_cast<std::size_t>(i)].size()));
}

void StringWindows::StartPosition() {
    const int h = bottom_ - top_ + 1;
    // A list of more than ten windows shows where in it the view stands, on
    // the bottom border while it is scrolled; the border comes back after.
    // In a shorter one the picture alone tells, and stays one block copy.
    showPosition_ = n_ > 10 * h && bottom_ + 1 <= video_.State().shownRows;
    border_ = CellBlock(static_cast<std::size_t>(std::max(right_ - left_ + 1, 0)));
    if (showPosition_) {
        ScreenSaveRect(video_, border_, bottom_ + 1, left_, bottom_ + 1, right_, page_, fast_);
        ShowPosition(frameAttr_, border_.At(0).ch);
    }
}

void StringWindows::Relayout(std::span<const std::string> lines, int top, int left, int bottom, int right) {
    if (!scrolling_) return;
    top_ = top, left_ = left, bottom_ = bottom, right_ = right;
    Take(lines);
    const int h = bottom_ - top_ + 1;
    firstLine_ = std::clamp(firstLine_, 1, std::max(n_ - h + 1, 1));
    firstCol_ = std::clamp(firstCol_, 1, std::max(widest_ - (right_ - left_ - 1) + 1, 1));
    const int fg = (frameAttr_ & 15) + ((frameAttr_ & 128) != 0 ? 16 : 0);
    const int bg = (frameAttr_ & 112) / 16;
    int frame = frame_, explode = 0, shadow = 0;
    std::string title = title_;
    windows_.WINDOW(top_, left_, bottom_, right_, frame, fg, bg, explode, shadow, titleFg_, title, page_, fast_);
    ShowTitleTexts();
    DrawPicture(lines_);
    StartPosition();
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
    // Composed in a block of the window's own shape, so that a window on a
    // screen wider than the design's is drawn the same way.
    const int across = std::max(right_ - left_ + 1, 0);
    const std::size_t cells = static_cast<std::size_t>(std::max(h, 0)) * static_cast<std::size_t>(across);
    if (block_.CellCount() != cells) block_ = CellBlock(cells);
    const ScreenCell blank {' ', static_cast<std::uint8_t>(textAttr_ & 0xFF)};
    for (std::size_t i = 0; i < cells; ++i) block_.Set(i, blank);
    for (int k = 1; k <= h; ++k) {
        const int index = firstLine_ + k - 1;
        if (index > n_ || index >= static_cast<int>(lines.size())) continue;
        const std::string& line = lines[static_cast<std::size_t>(index)];
        const auto from = static_cast<std::size_t>(firstCol_ - 1);
        if (from >= line.size()) continue;
        const std::string text = line.substr(from, static_cast<std::size_t>(std::max(w, 0)));
        const std::size_t rowStart = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(across) + 1;
        for (std::size_t c = 0; c < text.size() && 1 + c < static_cast<std::size_t>(across); ++c)
            block_.Set(rowStart + c, {static_cast<std::uint8_t>(text[c]), blank.attr});
        // Half of a wide character at either edge is blank.
        if (index < static_cast<int>(texts_.size()))
            for (const LineText& t : texts_[static_cast<std::size_t>(index)]) {
                if (!t.wide) continue;
                if (t.cell + 1 == from) block_.Set(rowStart, blank);
                if (t.cell + 1 == from + text.size() && t.cell + 1 < line.size()) block_.Set(rowStart + t.cell - from, blank);
            }
    }
    ScreenRestoreRect(video_, block_, top_, left_, bottom_, right_, page_, fast_);
    if (page_ == 0) ShowTexts();
}

void StringWindows::ShowTitleTexts() {
    if (page_ != 0) return;
    for (const LineText& t : titleTexts_)
        video_.SetCellText(top_ - 1, left_ + 1 + static_cast<int>(t.cell), t.utf8, t.wide);
}

void StringWindows::ShowTexts() {
    video_.ClearCellTexts(top_, left_ + 1, bottom_, right_ - 1);
    const int h = bottom_ - top_ + 1;
    const std::size_t w = static_cast<std::size_t>(std::max(right_ - left_ - 1, 0));
    const auto from = static_cast<std::size_t>(firstCol_ - 1);
    for (int k = 1; k <= h; ++k) {
        const int index = firstLine_ + k - 1;
        if (index > n_ || index >= static_cast<int>(texts_.size())) continue;
        for (const LineText& t : texts_[static_cast<std::size_t>(index)]) {
            if (t.cell < from || t.cell + (t.wide ? 1 : 0) >= from + w) continue;
            video_.SetCellText(top_ + k - 1, left_ + 1 + static_cast<int>(t.cell - from), t.utf8, t.wide);
        }
    }
}

}  // namespace portivo
