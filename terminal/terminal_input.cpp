#include "terminal/terminal_input.h"

#include "terminal/terminal.h"

#include <cstdlib>
#include <unistd.h>

namespace portivo {

namespace {

KeyboardMouse MakeKeyboard(InputSource& source, Clock& clock, const TerminfoEntry& entry) {
    InputDecoder decoder;
    decoder.SetEscTimeout(InputDecoder::EscTimeoutFrom(std::getenv("ESCDELAY")));
    AddTerminfoKeys(entry, decoder);
    // A terminal that speaks UTF-8 can type what the code page lacks.
    decoder.KeepCharacters(entry.caps.glyphs.Utf8());
    return KeyboardMouse(source, clock, std::move(decoder), entry.reportsMouse ? 3 : 0);
}

}  // namespace

void TerminalInput::Source::BeforeWait() {
    if (display_) display_->Flush();
}

bool TerminalInput::Source::ScreenHidden() const { return display_ && display_->TooSmall(); }

TerminalInput::TerminalInput(int fd, const std::string& term)
    : TerminalInput(fd, ReadTerminfo(term, STDOUT_FILENO), nullptr) {}

TerminalInput::TerminalInput(int fd, const TerminfoEntry& entry, Terminal* display)
    : source_(fd, display), keyboard_(MakeKeyboard(source_, clock_, entry)) {
    if (display) {
        source_.SetWakeFd(display->WakeFd());
        keyboard_.OnSuspendKey([display] { display->Suspend(); });
    }
}

}  // namespace portivo
