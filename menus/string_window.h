#pragma once
// A framed window of text lines on the screen, drawn and returned from, or
// scrolled by line, page and column until Esc. What it draws stays.
#include <span>
#include <string>
#include <utility>

#include "terminal/keyboard.h"
#include "screen/fit_text.h"
#include "screen/video_memory.h"
#include "windows/framed_windows.h"

namespace portivo {

// The window keeps nothing between calls; the object binds it to the
// screen, the framed windows and the keyboard, and holds the composition
// image and the block copied from it.
class StringWindows {
public:
    StringWindows(VideoMemory& video, FramedWindows& windows, KeyboardMouse& input)
        : video_(video), windows_(windows), input_(input) {}

    // lines: elements 1 to the upper bound (0 is not shown); empty strings
    // at the end are not shown. Text rows top to bottom; columns left and
    // right are blank margins, the text between them; the frame lies
    // outside. frame, frameAttr and titleFg go to WINDOW with the title,
    // which comes back empty. drawOnly 1: draw and return; otherwise scroll
    // until Esc.
    void StringWindow(std::span<const std::string> lines, int top, int left, int bottom, int right, int& frame,
                      int frameAttr, int textAttr, int titleFg, std::string& title, int page, int fast,
                      int drawOnly);

    // While a window scrolls: its lines again at a new place, after the
    // screen's layout changed; the view keeps its first line and column
    // where they still fit. Nothing when no window scrolls.
    void Relayout(std::span<const std::string> lines, int top, int left, int bottom, int right);
    bool Scrolling() const { return scrolling_; }

    // The texts of the lines (see LineText), indexed as the lines, for the
    // calls that follow until it is set again; none by default. Only page 0
    // shows them.
    void SetLineTexts(std::span<const LineTexts> texts) { texts_ = texts; }
    // The same for the title, which the frame holds from the cell after its
    // bracket.
    void SetTitleTexts(LineTexts texts) { titleTexts_ = std::move(texts); }

private:
    // One call's state, kept across a window drawn while one scrolls.
    struct Call {
        int top, left, bottom, right, textAttr, page, fast, n, firstLine, firstCol, widest, frameAttr, titleFg, frame;
        std::string title;
        std::span<const std::string> lines;
        bool showPosition;
        CellBlock border;
    };
    Call Kept() const;
    void Put(const Call& call);
    void Take(std::span<const std::string> lines);
    void StartPosition();
    void DrawPicture(std::span<const std::string> lines);
    // The texts of the lines in view onto their cells.
    void ShowTexts();
    void ShowTitleTexts();
    void ShowPosition(int attr, std::uint8_t line);

    VideoMemory& video_;
    FramedWindows& windows_;
    KeyboardMouse& input_;

    // One call's state.
    int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
    int textAttr_ = 0;
    int page_ = 0, fast_ = 0;
    int n_ = 1;
    int firstLine_ = 1;
    int firstCol_ = 1;
    int widest_ = 0;
    int frameAttr_ = 0, titleFg_ = 0, frame_ = 0;
    std::string title_;
    std::span<const std::string> lines_;
    std::span<const LineTexts> texts_;
    LineTexts titleTexts_;
    bool scrolling_ = false;
    bool showPosition_ = false;
    CellBlock border_ {0};

    CellBlock block_ {0};
};

}  // namespace portivo
