#include "terminal/presenter.h"

#include "platform/io/write_all.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>
#include <unistd.h>

#include "screen/cp437.h"

namespace portivo {

namespace {

constexpr int kGapLimit = 8;  // longest run of unchanged cells worth rewriting

int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// CSI n <final>, with the count left out where it is 1.
std::string Csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}

std::string Cup(int row, int col) {
    std::string s = "\x1b[";
    if (row != 1 || col != 1) s += std::to_string(row);
    if (col != 1) s += ';' + std::to_string(col);
    return s + 'H';
}

std::string Vertical(int d) { return d > 0 ? Csi(d, 'B') : d < 0 ? Csi(-d, 'A') : std::string(); }
std::string Horizontal(int from, int to) {
    return to > from ? Csi(to - from, 'C') : to < from ? Csi(from - to, 'D') : std::string();
}

void AddColour(std::string& params, int colour, int normalBase, int brightBase, int defaultCode) {
    if (!params.empty()) params += ';';
    if (colour < 0) params += std::to_string(defaultCode);
    else if (colour < 8) params += std::to_string(normalBase + colour);
    else params += std::to_string(brightBase + colour - 8);
}

void AddFlag(std::string& params, const char* code) {
    if (!params.empty()) params += ';';
    params += code;
}

// The SGR parameters that change `from` into `to`, attribute by attribute.
std::string ChangeParams(const Pen& from, const Pen& to) {
    std::string p;
    if (from.bold != to.bold) AddFlag(p, to.bold ? "1" : "22");
    if (from.underline != to.underline) AddFlag(p, to.underline ? "4" : "24");
    if (from.blink != to.blink) AddFlag(p, to.blink ? "5" : "25");
    if (from.reverse != to.reverse) AddFlag(p, to.reverse ? "7" : "27");
    if (from.fg != to.fg) AddColour(p, to.fg, 30, 90, 39);
    if (from.bg != to.bg) AddColour(p, to.bg, 40, 100, 49);
    return p;
}

}  // namespace

Presenter::Presenter(int fd, TerminalCaps caps) : fd_(fd), caps_(caps) {}

void Presenter::Invalidate() {
    valid_ = false;
    lineDrawing_ = false;
    noticeShown_ = false;
    curRow_ = curCol_ = 0;
    penKnown_ = false;
    cursorVisible_ = -1;
    shape_ = Shape::Unknown;
}

void Presenter::Resize(int cols, int rows) {
    termCols_ = cols;
    termRows_ = rows;
    tooSmall_ = cols < kScreenCols || rows < kMinRows;
    Invalidate();
}

void Presenter::TakeMode(const DisplayState& state) {
    if (state.textCols == cols_ && state.textRows == rows_) return;
    cols_ = state.textCols;
    rows_ = state.textRows;
    const std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    shown_.assign(cells, ShownCell {});
    lastPage_.assign(cells * 2, 0);
    remembered_ = false;
    Invalidate();
}

int Presenter::ShownRows() const { return std::min(termRows_, rows_); }

bool Presenter::BottomRowHoldsText(const VideoMemory& video) const {
    const std::uint8_t* row = video.Page(0) + Index(rows_, 1) * 2;
    for (int c = 0; c < cols_; ++c) {
        const std::uint8_t glyph = row[2 * c];
        if (glyph != ' ' && glyph != 0 && glyph != 0xFF) return true;
    }
    return false;
}

std::string Presenter::Render(const VideoMemory& video) {
    out_.clear();
    const DisplayState& state = video.State();
    TakeMode(state);
    if (tooSmall_) {
        if (!noticeShown_) RenderNotice();
    } else {
        if (!valid_) FullClear();
        const ColourModel model = ColourModelFor(caps_, state);
        std::vector<ShownCell>& want = want_;
        want.resize(shown_.size());
        const std::uint8_t* page = video.Page(0);
        for (std::size_t i = 0; i < want.size(); ++i)
            want[i] = ShowCell({page[2 * i], page[2 * i + 1]}, state.blink, model, caps_);
        if (video.HasTexts() && caps_.glyphs.Utf8()) TakeTexts(video, want);
        const int rows = ShownRows();
        // A terminal one row short shows the bottom row's text (a menu's
        // status line) over the row above it while it is there.
        if (rows < rows_ && BottomRowHoldsText(video))
            std::copy_n(want.begin() + static_cast<std::ptrdiff_t>(Index(rows_, 1)), cols_,
                        want.begin() + static_cast<std::ptrdiff_t>(Index(rows, 1)));
        for (int row = 1; row <= rows; ++row) RenderRow(row, want);
        // Text that follows (the notice, the plain state) is never drawn in
        // the line-drawing set.
        if (lineDrawing_) {
            out_ += caps_.glyphs.Leave();
            lineDrawing_ = false;
        }
    }
    if (state.bells != bellsSeen_) {
        out_ += '\a';
        bellsSeen_ = state.bells;
    }
    if (!tooSmall_) RenderCursor(state);
    Remember(video);
    return out_;
}

bool Presenter::Flush(const VideoMemory& video) {
    if (Unchanged(video)) return true;
    Render(video);
    return Send();
}

bool Presenter::Unchanged(const VideoMemory& video) const {
    return remembered_ && valid_ && !tooSmall_ && video.State() == lastState_ && video.TextsChanged() == lastTexts_ &&
           video.State().textCols == cols_ && video.State().textRows == rows_ &&
           std::memcmp(video.Page(0), lastPage_.data(), lastPage_.size()) == 0;
}

void Presenter::Remember(const VideoMemory& video) {
    std::memcpy(lastPage_.data(), video.Page(0), lastPage_.size());
    lastState_ = video.State();
    lastTexts_ = video.TextsChanged();
    remembered_ = true;
}

bool Presenter::FlushForPlain(const VideoMemory& video) {
    Render(video);
    // What follows in the plain state starts at the program's cursor, hidden
    // or not.
    const DisplayState& state = video.State();
    if (!tooSmall_) MoveTo(std::clamp(state.cursorRow, 1, ShownRows()), std::clamp(state.cursorCol, 1, cols_));
    return Send();
}

bool Presenter::FlushForExit(const VideoMemory& video) {
    Render(video);
    if (!tooSmall_) {
        // The start of the line below the last row that shows anything; on
        // the terminal's last row a line feed scrolls to make it.
        int last = ShownRows();
        while (last > 1 && RowLooksBlank(video, last)) --last;
        MoveTo(last, 1);
        SetPen(Pen {});
        out_ += "\r\n";
        curRow_ = curCol_ = 0;
    }
    return Send();
}

bool Presenter::RowLooksBlank(const VideoMemory& video, int row) const {
    const std::uint8_t* cells = video.Page(0) + Index(row, 1) * 2;
    for (int c = 0; c < cols_; ++c) {
        const std::uint8_t glyph = cells[2 * c];
        const std::uint8_t background = (cells[2 * c + 1] >> 4) & 7;
        if ((glyph != ' ' && glyph != 0 && glyph != 0xFF) || background != 0) return false;
    }
    return true;
}

bool Presenter::Send() {
    if (WriteAll(fd_, out_)) return true;
    Invalidate();
    return false;
}

void Presenter::FullClear() {
    // The line-drawing set made ready, and left, whatever a write cut short
    // left on.
    out_ += caps_.glyphs.Enable() + caps_.glyphs.Leave();
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    pen_ = Pen {};
    penKnown_ = true;
    curRow_ = curCol_ = 1;
    std::fill(shown_.begin(), shown_.end(), ShownCell {});
    valid_ = true;
}

std::vector<std::string> NoticeLines(int cols, int rows) {
    const std::string text = "portivo needs a terminal of at least 80 x 24; this one is " + std::to_string(cols) +
                             " x " + std::to_string(rows) + ". Ctrl+C ends portivo.";
    // Short of the last column, where a terminal may wrap.
    const std::size_t width = static_cast<std::size_t>(std::max(cols - 1, 1));
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    // What does not fit the rows goes, except the way out.
    const std::size_t room = static_cast<std::size_t>(std::max(rows, 1));
    if (lines.size() > room) {
        std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(room - 1));
        std::string out = "Ctrl+C ends portivo.";
        if (out.size() > width) out = "Ctrl+C ends";
        if (out.size() > width) out = "^C";
        kept.push_back(out.substr(0, width));
        lines = std::move(kept);
    }
    return lines;
}

void Presenter::RenderNotice() {
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    const std::vector<std::string> lines = NoticeLines(termCols_, termRows_);
    for (std::size_t i = 0; i < lines.size(); ++i) out_ += (i ? "\r\n" : "") + lines[i];
    if (caps_.cursorVisibility) out_ += "\x1b[?25l";
    noticeShown_ = true;
    valid_ = false;
    pen_ = Pen {};
    penKnown_ = true;
    curRow_ = curCol_ = 0;
    cursorVisible_ = caps_.cursorVisibility ? 0 : -1;
}

std::int32_t Presenter::TextNumber(const std::string& utf8) {
    const auto [it, fresh] = textNumbers_.try_emplace(utf8, static_cast<std::int32_t>(texts_.size()));
    if (fresh) texts_.push_back(utf8);
    return it->second;
}

void Presenter::TakeTexts(const VideoMemory& video, std::vector<ShownCell>& want) {
    for (const auto& [index, entry] : video.Texts()) {
        if (entry.utf8.empty() || index >= want.size()) continue;
        const CellText* text = video.TextAt(index);
        // A hidden cell (monochrome black on black) shows nothing.
        if (text == nullptr || want[index].glyph == ' ') continue;
        want[index].text = TextNumber(text->utf8);
        want[index].wide = text->wide;
        if (text->wide) want[index + 1] = ShownCell {' ', want[index].pen, kRightHalf, false};
    }
}

void Presenter::SpoilHalves(int row, const std::vector<ShownCell>& want) {
    for (int col = 1; col <= cols_; ++col) {
        const std::size_t i = Index(row, col);
        if (LooksSame(shown_[i], want[i])) continue;
        if (shown_[i].wide && col < cols_) shown_[i + 1].text = kNotKnown;
        if (shown_[i].text == kRightHalf && col > 1) shown_[i - 1].text = kNotKnown;
    }
}

void Presenter::RenderRow(int row, const std::vector<ShownCell>& want) {
    SpoilHalves(row, want);
    auto usesErase = [this](const ShownCell& c) {
        return caps_.eraseChars && c.Blank() && !c.pen.reverse && !c.pen.underline &&
               (caps_.backColourErase || c.pen.bg < 0);
    };
    int col = 1;
    while (col <= cols_) {
        const std::size_t i = Index(row, col);
        if (LooksSame(shown_[i], want[i])) {
            ++col;
            continue;
        }
        if (usesErase(want[i])) {
            int last = col;
            for (int c = col; c <= cols_; ++c) {
                const std::size_t j = Index(row, c);
                if (!usesErase(want[j]) || want[j].pen.bg != want[i].pen.bg) break;
                if (!LooksSame(shown_[j], want[j])) last = c;
            }
            const int count = last - col + 1;
            // Erasing leaves the cursor where it was, so it pays once the
            // count exceeds the erase and the move past it together.
            if (2 * (3 + Digits(count)) < count) {
                MoveTo(row, col);
                Pen pen = PenFor(pen_, want[i]);
                SetPen(pen);
                out_ += "\x1b[" + std::to_string(count) + 'X';
                pen.bold = pen.blink = false;
                for (int c = col; c <= last; ++c) shown_[Index(row, c)] = {' ', pen};
                col = last + 1;
                continue;
            }
        }
        if (want[i].text == kRightHalf) {
            // The half is drawn with the whole character to its left.
            MoveTo(row, col - 1);
            Put(row, col - 1, want[i - 1]);
            ++col;
            continue;
        }
        MoveTo(row, col);
        Put(row, col, want[i]);
        col += want[i].wide ? 2 : 1;
        int next = col;
        while (next <= cols_ && next - col <= kGapLimit && LooksSame(shown_[Index(row, next)], want[Index(row, next)]))
            ++next;
        // Rewriting the gap draws cell by cell, never a wide character.
        const auto plain = [&](int c) {
            const std::size_t j = Index(row, c);
            return want[j].text == kGlyphOnly && shown_[j].text == kGlyphOnly;
        };
        bool gapPlain = true;
        for (int c = col; c < next && gapPlain; ++c) gapPlain = plain(c);
        if (gapPlain && next > col && next <= cols_ && next - col <= kGapLimit && plain(next)) {
            const int rewrite = GapRewriteCost(row, col, next, want);
            if (rewrite <= static_cast<int>(MoveSequence(row, next).size())) {
                for (; col < next; ++col) Put(row, col, want[Index(row, col)]);
            }
        }
    }
}

int Presenter::GapRewriteCost(int row, int from, int to, const std::vector<ShownCell>& want) const {
    Pen pen = pen_;
    int cost = 0;
    for (int c = from; c < to; ++c) {
        const ShownCell& w = want[Index(row, c)];
        const Pen next = PenFor(pen, w);
        if (next != pen) cost += static_cast<int>(PenSequence(pen, next).size());
        pen = next;
        bool lineDrawing = false;
        cost += static_cast<int>(caps_.glyphs.Bytes(w.glyph, lineDrawing).size());
    }
    return cost;
}

void Presenter::Put(int row, int col, const ShownCell& want) {
    SetPen(PenFor(pen_, want));
    bool lineDrawing = false;
    const std::string bytes = want.text > 0 ? texts_[static_cast<std::size_t>(want.text)]
                                            : caps_.glyphs.Bytes(want.glyph, lineDrawing);
    if (lineDrawing != lineDrawing_) {
        out_ += lineDrawing ? caps_.glyphs.Enter() : caps_.glyphs.Leave();
        lineDrawing_ = lineDrawing;
    }
    out_ += bytes;
    shown_[Index(row, col)] = {want.glyph, pen_, want.text > 0 ? want.text : kGlyphOnly, want.wide};
    if (want.wide) shown_[Index(row, col + 1)] = {' ', pen_, kRightHalf, false};
    curRow_ = row;
    curCol_ = col + (want.wide ? 2 : 1);  // 81 after the last column: see curCol_
}

void Presenter::MoveTo(int row, int col) {
    if (curRow_ == row && curCol_ == col) return;
    out_ += MoveSequence(row, col);
    curRow_ = row;
    curCol_ = col;
}

std::string Presenter::MoveSequence(int row, int col) const {
    if (curRow_ == row && curCol_ == col) return {};
    std::string best = Cup(row, col);
    if (curRow_ == 0) return best;
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (curCol_ <= cols_) consider(Vertical(row - curRow_) + Horizontal(curCol_, col));
    // CR is safe even while the cursor waits to wrap; LF only moves down
    // once the column is known to be 1, whatever the output modes.
    const int down = row - curRow_;
    std::string fromStart = "\r";
    fromStart += down > 0 && down <= 3 ? std::string(static_cast<std::size_t>(down), '\n') : Vertical(down);
    consider(fromStart + Horizontal(1, col));
    return best;
}

void Presenter::SetPen(const Pen& pen) {
    if (penKnown_ && pen == pen_) return;
    if (penKnown_) {
        out_ += PenSequence(pen_, pen);
    } else {
        const std::string params = ChangeParams(Pen {}, pen);
        out_ += "\x1b[0" + (params.empty() ? "" : ";" + params) + 'm';
    }
    pen_ = pen;
    penKnown_ = true;
}

std::string Presenter::PenSequence(const Pen& from, const Pen& to) const {
    std::string change = ChangeParams(from, to);
    std::string reset = ChangeParams(Pen {}, to);
    reset = reset.empty() ? "0" : "0;" + reset;
    const std::string& params = change.size() <= reset.size() ? change : reset;
    return "\x1b[" + params + 'm';
}

void Presenter::RenderCursor(const DisplayState& state) {
    const bool visible = !caps_.cursorVisibility || !state.CursorHidden();
    if (!visible && cursorVisible_ != 0) {
        out_ += "\x1b[?25l";
        cursorVisible_ = 0;
    }
    if (!visible) return;
    if (caps_.cursorShape) {
        const bool mono = state.videoMode == 7;
        const int defStart = mono ? kMonoCursorStart : kColourCursorStart;
        const int defEnd = mono ? kMonoCursorEnd : kColourCursorEnd;
        const int lines = mono ? 14 : 8;
        Shape shape = state.cursorStart == defStart && state.cursorEnd == defEnd ? Shape::Default
                      : (state.cursorStart & 0x1F) * 2 < lines                 ? Shape::Block
                                                                               : Shape::Underline;
        if (shape != shape_) {
            out_ += shape == Shape::Default ? "\x1b[0 q" : shape == Shape::Block ? "\x1b[1 q" : "\x1b[3 q";
            shape_ = shape;
        }
    }
    MoveTo(std::clamp(state.cursorRow, 1, ShownRows()), std::clamp(state.cursorCol, 1, cols_));
    if (caps_.cursorVisibility && cursorVisible_ != 1) {
        out_ += "\x1b[?25h";
        cursorVisible_ = 1;
    }
}

}  // namespace portivo
