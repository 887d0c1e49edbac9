#pragma once
// Shows page 0 of the video memory on the user's terminal. It keeps what
// the terminal shows and sends only what changed, with the cheapest cursor
// moves and pen changes it finds; one flush is one write.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/attr_style.h"
#include "terminal/terminal_caps.h"
#include "screen/video_memory.h"

namespace portivo {

// The notice for a terminal too small for the screen, as lines that fit it.
std::vector<std::string> NoticeLines(int cols, int rows);

class Presenter {
public:
    Presenter(int fd, TerminalCaps caps);

    // The terminal's contents are unknown (start, return from the plain
    // state): the next flush clears it and draws every cell.
    void Invalidate();

    // The terminal's size. Smaller than 80 x 24 shows a notice instead of
    // the screen; any change repaints. At 24 rows the screen's rows 1 to 24
    // are shown, and row 25, while it holds text, over row 24.
    void Resize(int cols, int rows);
    bool TooSmall() const { return tooSmall_; }

    // The bytes that bring the terminal up to date with the video memory:
    // cells, then the beep, then the cursor. The presenter counts them as
    // sent.
    std::string Render(const VideoMemory& video);

    // Render, and send the bytes in one write. False when they could not
    // all be written (the next flush then repaints).
    bool Flush(const VideoMemory& video);
    // The same, leaving the terminal's cursor at the program's cursor even
    // where that is hidden: for the way into the plain state.
    bool FlushForPlain(const VideoMemory& video);

    // The same, then the cursor to the start of the line below the last
    // row that shows anything: for the end of the program.
    bool FlushForExit(const VideoMemory& video);

    const TerminalCaps& Caps() const { return caps_; }

    // The fewest rows the screen is shown on.
    static constexpr int kMinRows = kScreenRows - 1;

private:
    enum class Shape { Unknown, Default, Block, Underline };

    bool Send();
    // Nothing the terminal shows can have changed since the last render.
    bool Unchanged(const VideoMemory& video) const;
    void Remember(const VideoMemory& video);
    void FullClear();
    void RenderNotice();
    int ShownRows() const;
    bool BottomRowHoldsText(const VideoMemory& video) const;
    bool RowLooksBlank(const VideoMemory& video, int row) const;
    void RenderRow(int row, const std::vector<ShownCell>& want);
    std::size_t Index(int row, int col) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col - 1);
    }
    // The text mode shown: the design's 80 x 25 or larger; a change of it
    // repaints.
    void TakeMode(const DisplayState& state);
    void RenderCursor(const DisplayState& state);

    void MoveTo(int row, int col);
    std::string MoveSequence(int row, int col) const;
    void SetPen(const Pen& pen);
    std::string PenSequence(const Pen& from, const Pen& to) const;
    void Put(int row, int col, const ShownCell& want);
    int GapRewriteCost(int row, int from, int to, const std::vector<ShownCell>& want) const;
    // The cells' texts (see CellText) into want, where the glyphs are UTF-8.
    void TakeTexts(const VideoMemory& video, std::vector<ShownCell>& want);
    std::int32_t TextNumber(const std::string& utf8);
    // Cells about to be drawn over that hold half of a wide character on
    // the terminal: its other half goes blank there, so it is drawn again.
    void SpoilHalves(int row, const std::vector<ShownCell>& want);

    int fd_;
    TerminalCaps caps_;
    std::string out_;

    int cols_ = kScreenCols;  // the text mode's size
    int rows_ = kScreenRows;
    std::vector<ShownCell> shown_ = std::vector<ShownCell>(kScreenCells);
    std::vector<ShownCell> want_;
    bool valid_ = false;  // shown_ is what the terminal shows
    int termCols_ = kScreenCols;
    int termRows_ = kScreenRows;
    bool tooSmall_ = false;
    bool noticeShown_ = false;

    // The terminal's cursor and pen as the bytes sent so far leave them.
    // Column 81 stands for "right of column 80" (of the mode's last): after the last column the
    // cursor may wait to wrap, so only absolute moves and CR are safe there.
    int curRow_ = 0;  // 0: unknown
    int curCol_ = 0;
    Pen pen_;
    bool penKnown_ = false;
    bool lineDrawing_ = false;  // the terminal's line-drawing set is on
    int cursorVisible_ = -1;  // -1 unknown
    Shape shape_ = Shape::Unknown;
    std::uint64_t bellsSeen_ = 0;
    // Page 0 and the display state as last rendered: an idle poll loop
    // flushes a hundred times a second, mostly with nothing new.
    std::vector<std::uint8_t> lastPage_ = std::vector<std::uint8_t>(kScreenCells * 2);
    DisplayState lastState_ {};
    bool remembered_ = false;
    bool bellsKnown_ = false;
    std::uint64_t lastTexts_ = 0;
    // The texts shown so far, numbered from 1, and their numbers.
    std::vector<std::string> texts_ = std::vector<std::string>(1);
    std::unordered_map<std::string, std::int32_t> textNumbers_;
};

}  // namespace portivo
