#include "menus/bar_menu.h"

#include <algorithm>

#include "menus/menu_poll.h"
#include "platform/text/text.h"
#include "screen/screen_ops.h"
#include "terminal/pc_keys.h"

namespace portivo {

const char* const kBarMenuHelpTexts[8] = {
    "",
    " Access the Input Directory window to scroll information.",
    " Access the File Information window to scroll information.",
    " Start the conversion process.",
    " Set default directories and options.",
    " Shell to DOS ",
    " View all of the Default Settings.",
    " Exit the program.",
};

namespace {

// The bar is always written snow-safe on page 0, whatever the settings say.
constexpr int kPage = 0;
constexpr int kSnowSafe = 0;
constexpr int kLastHelpText = 7;

}  // namespace

void BarMenus::BarMenu(std::span<const std::string> captions, int& rowAndChoice, int& column, int& rightEdge,
                       int normalAttr, int highlightAttr, int mouseButtons, bool mouseShown) {
    if (rowAndChoice == 0) rowAndChoice = 1;
    if (column == 0) column = 1;
    if (rightEdge == 0) rightEdge = kScreenCols;

    n_ = captions.empty() ? 0 : static_cast<int>(captions.size()) - 1;
    row_ = rowAndChoice;
    column_ = column;
    normalAttr_ = normalAttr;
    highlightAttr_ = highlightAttr;
    mouse_ = mouseButtons != 0;
    shown_ = mouse_ && mouseShown;

    items_.assign(static_cast<std::size_t>(n_) + 1, Item {0, 0});
    std::string bar;
    int c = column;
    for (int i = 1; i <= n_; ++i) {
        const std::string& caption = captions[static_cast<std::size_t>(i)];
        items_[static_cast<std::size_t>(i)].first = c;
        bar += " " + caption + " ";
        c += static_cast<int>(caption.size()) + 2;
        items_[static_cast<std::size_t>(i)].last = c - 1;
    }
    bar.resize(kScreenCols, ' ');
    if (rightEdge == -1) rightEdge = c + 1;
    if (rightEdge > kScreenCols) rightEdge = kScreenCols;
    bar.resize(static_cast<std::size_t>(std::clamp(rightEdge - column, 0, kScreenCols)));
    ScreenPutText(video_, bar, row_, column_, normalAttr_, kPage, kSnowSafe);

    if (n_ < 1) {  // nothing to choose from
        rowAndChoice = 0;
        return;
    }

    current_ = previous_ = 1;
    Repaint();
    if (mouse_) {
        input_.MouseSetLimits(row_, items_[1].first, row_, items_[static_cast<std::size_t>(n_)].last);
        input_.MouseSetPosition(row_, items_[1].first);
    }
    if (shown_) input_.MouseShow();

    bool cancelled = false;
    for (;;) {
        Polled got;
        PollUntil(input_, mouseButtons, got, &Polled::Any, [this] {
            if (mouse_) TrackMouse();
        });
        const int ascii = got.ascii, scan = got.scan, left = got.left, right = got.right;

        if (ascii == kAsciiEsc || right > 0) {
            cancelled = true;
            break;
        }
        if (scan == kScanRight) {
            NextItem();
            continue;
        }
        if (scan == kScanLeft) {
            PreviousItem();
            continue;
        }
        if (ascii == kAsciiSpace) {
            NextItem();
            continue;
        }
        // Captions are compared as they are written: one starting with a
        // small letter cannot be chosen by its letter.
        std::string key(1, static_cast<char>(ascii));
        UpperCaseText(key);
        bool chosen = false;
        for (int i = 1; i <= n_ && !chosen; ++i) {
            const std::string& caption = captions[static_cast<std::size_t>(i)];
            if (!caption.empty() && caption[0] == key[0]) {
                current_ = i;
                chosen = true;
            }
        }
        if (chosen || ascii == kAsciiEnter || left > 0) break;
    }

    Repaint();
    rowAndChoice = current_;
    if (mouse_) {
        input_.MouseSetLimits(1, 1, kScreenRows, kScreenCols);
        input_.MouseHide();
    }
    if (cancelled) rowAndChoice = 0;
}

void BarMenus::Repaint() {
    if (shown_) input_.MouseHide();
    const Item& was = items_[static_cast<std::size_t>(previous_)];
    const Item& now = items_[static_cast<std::size_t>(current_)];
    ScreenFillAttrRect(video_, row_, was.first, row_, was.last, normalAttr_, kPage, kSnowSafe);
    ScreenFillAttrRect(video_, row_, now.first, row_, now.last, highlightAttr_, kPage, kSnowSafe);
    // Items without a text of their own show the one shown last.
    if (current_ <= kLastHelpText) helpText_ = kBarMenuHelpTexts[current_];
    const int helpRow = row_ + 2;
    ScreenPutText(video_, std::string(static_cast<std::size_t>(video_.Cols() - 1), ' '), helpRow, 1, 0, kPage, kSnowSafe);
    ScreenPutText(video_, helpText_, helpRow, column_, highlightAttr_, kPage, kSnowSafe);
    if (shown_) input_.MouseShow();
    previous_ = current_;
}

void BarMenus::MoveTo(int item, int targetCol) {
    current_ = item;
    if (mouse_ && lastSeenRow_ == row_) input_.MouseSetPosition(row_, targetCol);
    recordedRow_ = lastSeenRow_;
    recordedCol_ = targetCol;
    Repaint();
}

void BarMenus::NextItem() {
    const int item = current_ == n_ ? 1 : current_ + 1;
    MoveTo(item, items_[static_cast<std::size_t>(item)].first);
}

void BarMenus::PreviousItem() {
    const int item = current_ == 1 ? n_ : current_ - 1;
    MoveTo(item, items_[static_cast<std::size_t>(item)].last);
}

void BarMenus::TrackMouse() {
    int r = 0, c = 0;
    input_.MouseGetPosition(r, c);
    lastSeenRow_ = r;
    if (r != row_ || (r == recordedRow_ && c == recordedCol_)) return;
    // A terminal's pointer is absolute: after the jump to an item's edge it
    // is not pushed on as a PC mouse would be, and a click holds it where it
    // was pressed. So the highlight steps item by item all the way under it
    // in one go, and what is clicked is what is chosen.
    int under = 0;
    for (int i = 1; i <= n_ && under == 0; ++i) {
        const Item& it = items_[static_cast<std::size_t>(i)];
        if (c >= it.first && c <= it.last) under = i;
    }
    for (int steps = 0; steps < n_; ++steps) {
        const Item& now = items_[static_cast<std::size_t>(current_)];
        if (c > now.last) NextItem();
        else if (c < now.first) PreviousItem();
        else break;
        if (under == 0) break;  // beside every item: one step, as the bar wraps
    }
}

}  // namespace portivo
