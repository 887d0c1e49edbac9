#include "menus/vertical_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "menus/menu_poll.h"
#include "platform/text/text.h"
#include "screen/rects.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"
#include "terminal/pc_keys.h"

namespace portivo {

const std::string kMenuStatusLine = std::string(" Use ") + '\x18' + ' ' + '\x19' +
                                    " [SPACE] mouse or keyletter to choose.  Hit [F12] to move menu.         ";
const std::string kMenuMoveStatusLine = std::string(" MOVE MENU    ") + '\x18' + ' ' + '\x19' + ' ' + '\x1b' + ' ' +
                                        '\x1a' + ' ' + "move the menu.     HOME END PgUp PgDown move to a corner. ";

namespace {

constexpr int kPage = 0;
constexpr int kMinWidth = 10;  // the closing entry's length
constexpr int kMonoMode = 7;

// Nearest whole number, a half going to the even neighbour.
int HalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

std::string PadTo(std::string s, int width) {
    if (static_cast<int>(s.size()) < width) s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

}  // namespace

void VerticalMenus::VerticalMenu(std::span<const std::string> captions, const MenuColors& colors,
                                 const MenuParams& params, int& choice) {
    SetBlink(video_, 0);
    int mode = 0, columns = 0, page = 0;
    GetVideoMode(video_, mode, columns, page);
    rows_ = kScreenRows;
    if (mode != kMonoMode) GetScreenRows(video_, rows_);
    // On a screen larger than the design's the menu keeps the design's
    // place, status line on row 25 included.
    rows_ = std::min(rows_, kScreenRows);
    MakeTextAttr(colors[1], colors[2], entryAttr_);
    MakeTextAttr(colors[3], colors[4], highlightAttr_);
    MakeTextAttr(colors[5], colors[2], hotAttr_);
    MakeTextAttr(colors[6], colors[4], hotHighlightAttr_);
    MakeTextAttr(colors[9], colors[10], titleAttr_);
    MakeTextAttr(colors[11], colors[12], statusAttr_);
    frameFg_ = colors[7];
    frameBg_ = colors[8];
    mouseFlag_ = params.mouse;
    mouse_ = mouseFlag_ != 0;
    fast_ = params.fast;

    moveStatus_ = false;
    n_ = std::max(params.lines, 1);
    current_ = params.first;
    if (current_ < 1 || current_ > n_) current_ = 1;

    // Captions the caller did not provide read as empty.
    auto caption = [&](int i) -> std::string {
        return i < static_cast<int>(captions.size()) ? captions[static_cast<std::size_t>(i)] : std::string();
    };
    title_ = caption(1);
    width_ = kMinWidth;
    for (int i = 1; i < n_; ++i) width_ = std::max(width_, static_cast<int>(caption(i + 1).size()));
    entries_.assign(static_cast<std::size_t>(n_) + 1, Entry {});
    hotKeys_.clear();
    for (int i = 1; i < n_; ++i) {
        Entry& e = entries_[static_cast<std::size_t>(i)];
        e.text = PadTo(caption(i + 1), width_);
        // Capitals and the six characters after them; "*" at the end where
        // an entry has none.
        e.hot = "*";
        e.position = width_;
        for (std::size_t k = 0; k < e.text.size(); ++k) {
            const auto code = static_cast<unsigned char>(e.text[k]);
            if (code >= 65 && code <= 96) {
                e.hot = std::string(1, e.text[k]);
                e.position = static_cast<int>(k) + 1;
                break;
            }
        }
        hotKeys_ += e.hot;
    }
    entries_[static_cast<std::size_t>(n_)] = Entry {PadTo(kMenuClosingEntry, width_), "ESC", 1};

    int top = params.top;
    int leftEdge = params.left;
    if (leftEdge == 0) leftEdge = HalfEven(39.0 - width_ / 2.0);
    if (top == 0) top = HalfEven((rows_ - 1) / 2.0 - n_ / 2.0);
    Place(top, leftEdge);

    if (pristine_.Rows() != rows_) {
        pristine_ = ScreenImage(rows_);
        working_ = ScreenImage(rows_);
    }
    ScreenSaveRect(video_, pristine_, 1, 1, rows_, kScreenCols, kPage, fast_);
    ScreenSaveRect(video_, working_, 1, 1, rows_, kScreenCols, kPage, fast_);
    DrawFullPicture();

    for (;;) {
        previous_ = current_;
        Polled got;
        const bool polled = PollUntil(
            input_, mouseFlag_, got, &Polled::AnyAtAll,
            [this] {
                if (mouse_) FollowPointer();
            },
            [this] { return ScrollLockOn(); });
        if (!polled) {
            if (!moveStatus_) {
                moveStatus_ = true;
                ScreenPutText(video_, kMenuMoveStatusLine, rows_, 1, statusAttr_, kPage, fast_);
            }
            MoveMode();
            DrawFullPicture();
            continue;
        }
        int ascii = got.ascii;
        const int scan = got.scan, left = got.left, right = got.right, outside = got.outside, notches = got.notches;

        // The wheel moves the highlight a line a notch, as Up and Down do.
        for (int notch = 0; notch < std::abs(notches); ++notch) {
            previous_ = current_;
            if (notches > 0) current_ = current_ == n_ ? 1 : current_ + 1;
            else current_ = current_ == 1 ? n_ : current_ - 1;
            MoveHighlight();
        }

        // The entry lit now is the one to repaint plain, also when the pointer
        // moved the highlight in the same poll.
        if (scan == kScanDown) {
            previous_ = current_;
            current_ = current_ == n_ ? 1 : current_ + 1;
            MoveHighlight();
        } else if (scan == kScanUp) {
            previous_ = current_;
            current_ = current_ == 1 ? n_ : current_ - 1;
            MoveHighlight();
        }
        if (left > 0) ascii = kAsciiEnter;
        if (right > 0) ascii = kAsciiEsc;  // a right press wins over a left one
        if (outside > 0) ascii = kAsciiEsc;  // a click beside the menu closes it
        if (ascii == kAsciiSpace) {
            previous_ = current_;
            current_ = current_ == n_ ? 1 : current_ + 1;
            MoveHighlight();
        }
        if (ascii == kAsciiEsc) {
            choice = n_;
            break;
        }
        if (ascii == kAsciiEnter) {
            choice = current_;
            break;
        }
        std::string key(1, static_cast<char>(ascii));
        UpperCaseText(key);
        const std::size_t at = hotKeys_.find(key[0]);
        if (at != std::string::npos) {
            choice = static_cast<int>(at) + 1;
            break;
        }
    }

    ScreenRestoreRect(video_, pristine_, 1, 1, rows_, kScreenCols, kPage, fast_);
    SetBlink(video_, 1);
}

void VerticalMenus::Place(int top, int left) {
    textCol_ = left + 2;
    if (width_ + left + 1 > kScreenCols) textCol_ = kScreenCols - 1 - width_;
    textRow_ = top + 1;
    if (top > LowestTop() + 1) textRow_ = LowestTop() + 1;
}

int VerticalMenus::LowestTop() const {
    // The bottom edge on row R - 1, above the status line; on a terminal a
    // row short the status line covers row R - 1, and the edge goes above it.
    const int shown = video_.State().shownRows;
    return rows_ - n_ - 2 - (shown < rows_ ? 1 : 0);
}

void VerticalMenus::DrawFullPicture() {
    int frame = 2, explode = 0, shadow = 0;
    std::string noTitle;
    windows_.DWINDOW(working_, textRow_, textCol_ - 1, textRow_ + n_ - 1, textCol_ + width_, frame, frameFg_,
                     frameBg_, explode, shadow, kTitleInFrameColours, noTitle);

    const std::string title = title_.substr(0, static_cast<std::size_t>(width_));
    const int blanks = HalfEven((width_ - static_cast<int>(title.size()) + 2) / 2.0);
    std::string top = std::string(static_cast<std::size_t>(blanks), ' ') + title;
    top.resize(static_cast<std::size_t>(width_ + 2), ' ');
    ImagePutText(working_, top, textRow_ - 1, textCol_ - 1, titleAttr_);

    for (int i = 1; i <= n_; ++i) {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        const bool lit = i == current_;
        const int row = textRow_ + i - 1;
        ImagePutText(working_, e.text, row, textCol_, lit ? highlightAttr_ : entryAttr_);
        ImagePutText(working_, e.hot, row, textCol_ + e.position - 1, lit ? hotHighlightAttr_ : hotAttr_);
    }
    ImagePutText(working_, moveStatus_ ? kMenuMoveStatusLine : kMenuStatusLine, rows_, 1, statusAttr_);

    ScreenRestoreRect(video_, working_, 1, 1, rows_, kScreenCols, kPage, fast_);
    // The next picture starts again from the caller's screen.
    MoveBytes({pristine_, 0}, {working_, 0}, 2 * kScreenCols * rows_, 0);

    if (mouse_) {
        input_.MouseSetLimits(textRow_, textCol_, textRow_ + n_ - 1, textCol_ + width_ - 1);
        input_.MouseSetPosition(textRow_ + current_ - 1, textCol_ + width_ - 1);
        pointerCol_ = textCol_ + width_ - 1;
    }
}

void VerticalMenus::RepaintEntry(int i, bool highlighted) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    const int row = textRow_ + i - 1;
    ScreenPutText(video_, e.text, row, textCol_, highlighted ? highlightAttr_ : entryAttr_, kPage, fast_);
    ScreenPutText(video_, e.hot, row, textCol_ + e.position - 1, highlighted ? hotHighlightAttr_ : hotAttr_,
                  kPage, fast_);
}

void VerticalMenus::MoveHighlight() {
    if (mouse_) input_.MouseSetPosition(textRow_ + current_ - 1, pointerCol_);
    RepaintEntry(previous_, false);
    RepaintEntry(current_, true);
}

void VerticalMenus::FollowPointer() {
    int row = 0, col = 0;
    input_.MouseGetPosition(row, col);
    pointerCol_ = col;
    previous_ = current_;
    const int entry = row - textRow_ + 1;
    if (entry < 1 || entry > n_ || entry == current_) return;
    current_ = entry;
    RepaintEntry(previous_, false);
    RepaintEntry(current_, true);
}

bool VerticalMenus::ScrollLockOn() const {
    int insertOn = 0, capsOn = 0, numOn = 0, scrollOn = 0;
    input_.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    return scrollOn != 0;
}

void VerticalMenus::MoveMode() {
    // Clicks are no part of moving: none may choose once the menu stands still.
    input_.DiscardClicks();
    Polled got;
    const bool polled = PollUntil(
        input_, mouseFlag_, got, [](const Polled& p) { return p.scan != 0; }, {}, [this] { return !ScrollLockOn(); });
    if (!polled) {
        moveStatus_ = false;
        input_.DiscardClicks();
        return;
    }
    const int scan = got.scan;
    int top = textRow_ - 1;
    int leftCol = textCol_ - 2;
    const int lowest = LowestTop();
    const int rightmost = 77 - width_;
    switch (scan) {
        case kScanUp: top = std::max(top - 1, 1); break;
        case kScanDown: top = std::min(top + 1, lowest); break;
        case kScanLeft: leftCol = std::max(leftCol - 1, 1); break;
        case kScanRight: leftCol = std::min(leftCol + 1, rightmost); break;
        case kScanHome: top = 1, leftCol = 1; break;
        case kScanPgUp: top = 1, leftCol = rightmost; break;
        case kScanPgDn: top = lowest, leftCol = rightmost; break;
        case kScanEnd: top = lowest, leftCol = 1; break;
        default: break;
    }
    Place(top, leftCol);
}

}  // namespace portivo
