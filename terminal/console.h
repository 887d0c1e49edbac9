#pragma once
// Plain console output: the scrolling log of the conversion run and the
// failure report. Lines go to the terminal as they are; the clearing of the
// screen reaches the terminal only when the output is one.
#include <string>

#include "screen/video_memory.h"

namespace portivo {

class PlainConsole {
public:
    PlainConsole(VideoMemory& video, int fd);

    // Rows 1 to 24 blank in attribute 7, cursor to row 1, column 1. On a
    // terminal what it showed goes up into its scrollback, not away.
    void ClearScreen();
    // On a terminal the line's control characters are shown, not obeyed;
    // to a file or a pipe the bytes go as they are.
    void PrintLine(const std::string& text);
    bool IsTerminal() const { return isTerminal_; }
    // The errno value of the first write that failed, or 0.
    int WriteError() const { return writeError_; }
    // Log bytes made elsewhere (by a job of the conversion run), as they are.
    void WriteLog(const std::string& bytes) { Write(bytes); }
    // A failed write of a job's copy of this console counts as this one's.
    void NoteWriteError(int err) {
        if (writeError_ == 0) writeError_ = err;
    }

private:
    void Write(const std::string& bytes);
    std::string ScrollAway() const;

    VideoMemory& video_;
    int fd_;
    bool isTerminal_;
    std::string clearSequence_;
    int writeError_ = 0;
};

}  // namespace portivo
