#pragma once
// The movable pop-up menu: framed one-line entries under a title, a hot
// character in each, a closing entry, and a status line on the last row.
// It saves the whole screen when it opens and puts it back when it closes.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "terminal/keyboard.h"
#include "screen/video_memory.h"
#include "windows/framed_windows.h"

namespace portivo {

// Colour numbers in pairs, elements 1 to 12 (0 is not used): entries,
// highlighted entry, hot character (5 on 2), highlighted hot character
// (6 on 4), frame, title, status line.
using MenuColors = std::array<int, 13>;
struct MenuParams {
    int top = 0;    // row of the frame's top edge; 0: centred
    int left = 0;   // column of its left edge; 0: centred
    int first = 0;  // entry highlighted first; 0: 1
    int mouse = 0;  // non-zero when a mouse is present
    int fast = 0;   // non-zero: fast screen transfers, 0: snow-safe
    int lines = 0;  // n: the captions including the title
    friend bool operator==(const MenuParams&, const MenuParams&) = default;
};

inline constexpr char kMenuClosingEntry[] = "ESC to end";
extern const std::string kMenuStatusLine;
extern const std::string kMenuMoveStatusLine;

// The menu keeps nothing between calls; the object binds it to the screen,
// the framed windows and the keyboard, and holds its two screen copies.
class VerticalMenus {
public:
    VerticalMenus(VideoMemory& video, FramedWindows& windows, KeyboardMouse& input)
        : video_(video), windows_(windows), input_(input) {}

    // captions: element 1 the title, 2..n the entries. choice: the entry
    // chosen by Enter, a left click or its hot character (1..n - 1), or n
    // after Esc, a right click or the closing entry. While Scroll Lock is on
    // the navigation keys move the menu instead.
    void VerticalMenu(std::span<const std::string> captions, const MenuColors& colors, const MenuParams& params,
                      int& choice);

private:
    struct Entry {
        std::string text;  // padded to the common width
        std::string hot;   // one character, or "ESC" for the closing entry
        int position;      // of the hot character in the text, from 1
    };

    void Place(int top, int left);
    int LowestTop() const;  // the lowest row the frame's top edge may take
    void DrawFullPicture();
    void RepaintEntry(int i, bool highlighted);
    void MoveHighlight();
    void FollowPointer();
    void MoveMode();
    bool ScrollLockOn() const;

    VideoMemory& video_;
    FramedWindows& windows_;
    KeyboardMouse& input_;

    // One call's state.
    std::string title_;
    std::vector<Entry> entries_;  // from index 1
    std::string hotKeys_;
    int rows_ = kScreenRows;
    int n_ = 1;
    int width_ = 10;
    int textRow_ = 1;  // T: the row of entry 1
    int textCol_ = 1;  // C: where the entry texts begin
    int current_ = 1;
    int previous_ = 1;
    int pointerCol_ = 1;
    bool moveStatus_ = false;
    bool mouse_ = false;
    int mouseFlag_ = 0;
    int fast_ = 0;
    int frameFg_ = 0, frameBg_ = 0;
    int entryAttr_ = 0, highlightAttr_ = 0, hotAttr_ = 0, hotHighlightAttr_ = 0, titleAttr_ = 0, statusAttr_ = 0;

    // The screen as it was when the menu opened, and where each full
    // picture is composed.
    ScreenImage pristine_ {kScreenRows};
    ScreenImage working_ {kScreenRows};
};

}  // namespace portivo
