#pragma once
// The one-line horizontal menu of the main screen: captions side by side on
// one row, a help text for the highlighted item two rows lower, chosen by
// arrows, space, first letters, Enter and the mouse.
#include <span>
#include <string>
#include <vector>

#include "terminal/keyboard.h"
#include "screen/video_memory.h"

namespace portivo {

// The help texts of the seven items of the main bar, elements 1 to 7.
extern const char* const kBarMenuHelpTexts[8];

// The bar menu with what it keeps from one call to the next: the help text
// shown last, the row where the pointer was last seen and the pointer
// position recorded at the last move of the highlight. One object for the
// main bar, owned by the application.
class BarMenus {
public:
    BarMenus(VideoMemory& video, KeyboardMouse& input) : video_(video), input_(input) {}

    // captions: items at 1..n (element 0 is ignored), n from 1 to 10.
    // rowAndChoice: in the bar's row (0: row 1), out the chosen item or 0
    // when cancelled. column (0: 1) and rightEdge (0: 80, -1: just after the
    // last item plus one blank, above 80: 80) are written back. Writes on
    // page 0, always waiting for the retrace. mouseButtons 0: no mouse
    // request at all; mouseShown: show the pointer while waiting.
    void BarMenu(std::span<const std::string> captions, int& rowAndChoice, int& column, int& rightEdge,
                 int normalAttr, int highlightAttr, int mouseButtons, bool mouseShown);

    const std::string& HelpText() const { return helpText_; }

private:
    struct Item {
        int first;
        int last;
    };

    void Repaint();
    void NextItem();
    void PreviousItem();
    void MoveTo(int item, int targetCol);
    void TrackMouse();

    VideoMemory& video_;
    KeyboardMouse& input_;

    // Kept between calls.
    std::string helpText_;
    int lastSeenRow_ = 0;
    int recordedRow_ = 0;
    int recordedCol_ = 0;

    // One call's state.
    std::vector<Item> items_;  // from index 1
    int n_ = 0;
    int row_ = 1;
    int column_ = 1;
    int current_ = 1;
    int previous_ = 1;
    int normalAttr_ = 0;
    int highlightAttr_ = 0;
    bool mouse_ = false;
    bool shown_ = false;
};

}  // namespace portivo
