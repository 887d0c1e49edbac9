#include "terminal/console.h"

#include "platform/visible_text.h"
#include "platform/write_all.h"
#include "terminal/terminfo.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace portivo {

namespace {
std::string ClearSequenceFor(int fd) {
    TerminfoEntry entry = ReadTerminfo(TermName(), fd);
    // A terminal that cannot clear gets nothing it would show as text.
    if (entry.found) return entry.clear;
    return "\x1b[H\x1b[2J";
}
}  // namespace

PlainConsole::PlainConsole(VideoMemory& video, int fd)
    : video_(video), fd_(fd), isTerminal_(::isatty(fd) == 1) {
    if (isTerminal_) clearSequence_ = ClearSequenceFor(fd);
}

void PlainConsole::ClearScreen() {
    video_.BlankRows(1, kScreenRows - 1, kDefaultAttr);
    video_.State().cursorRow = 1;
    video_.State().cursorCol = 1;
    if (isTerminal_) Write(clearSequence_);
}

void PlainConsole::PrintLine(const std::string& text) { Write((isTerminal_ ? ShowControls(text) : text) + "\n"); }

void PlainConsole::Write(const std::string& bytes) {
    // A log that cannot be written must not stop the run; it is reported at
    // its end.
    if (!WriteAll(fd_, bytes) && writeError_ == 0) writeError_ = errno ? errno : EIO;
}

}  // namespace portivo
