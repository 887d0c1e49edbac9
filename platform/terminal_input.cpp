#include "platform/terminal_input.h"

#include "platform/terminfo_keys.h"

namespace portivo {

namespace {

struct Setup {
    InputDecoder decoder;
    int buttons = 0;
};

Setup SetupFor(const std::string& term) {
    Setup setup;
    TerminfoInput info = ReadTerminfoInput(term);
    AddTerminfoKeys(info, setup.decoder);
    setup.buttons = info.reportsMouse ? 3 : 0;
    return setup;
}

KeyboardMouse MakeKeyboard(InputSource& source, Clock& clock, const std::string& term) {
    Setup setup = SetupFor(term);
    return KeyboardMouse(source, clock, std::move(setup.decoder), setup.buttons);
}

}  // namespace

TerminalInput::TerminalInput(int fd, const std::string& term)
    : source_(fd), keyboard_(MakeKeyboard(source_, clock_, term)) {}

}  // namespace portivo
