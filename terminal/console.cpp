#include "terminal/console.h"

#include "platform/text/text.h"
#include "platform/io/write_all.h"
#include "terminal/terminfo.h"

#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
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
    video_.BlankRows(1, video_.Rows() - 1, kDefaultAttr);
    video_.State().cursorRow = 1;
    video_.State().cursorCol = 1;
    if (isTerminal_) Write(ScrollAway());
}

std::string PlainConsole::ScrollAway() const {
    // What the screen shows is scrolled up into the terminal's scrollback,
    // so that what the archivers said can still be read above: line feeds
    // from the last row, as many as the terminal has rows, then home. A
    // terminal that cannot clear gets nothing.
    if (clearSequence_.empty()) return {};
    winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return clearSequence_;
    const std::size_t rows = ws.ws_row;
    return "\x1b[0m\x1b[" + std::to_string(rows) + ";1H" + std::string(rows, '\n') + "\x1b[H";
}

void PlainConsole::PrintLine(const std::string& text) { Write((isTerminal_ ? ShowControls(text) : text) + "\n"); }

void PlainConsole::Write(const std::string& bytes) {
    // A log that cannot be written must not stop the run; it is reported at
    // its end.
    if (!WriteAll(fd_, bytes) && writeError_ == 0) writeError_ = errno ? errno : EIO;
}

}  // namespace portivo
