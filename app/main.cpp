#include "app/application.h"
#include "app/ui.h"
#include "platform/failure.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

namespace {
const char kHelp[] =
    "Usage: portivo [--verify] [GO]\n"
    "Converts every archive of the input mask named in portivo.cfg (in the\n"
    "current directory) to the new format, through the archivers the file names.\n"
    "\n"
    "  portivo        the full-screen program\n"
    "  portivo GO     convert at once, log to standard output, and end\n"
    "  --verify       read each new archive back before it is copied out and\n"
    "                 compare it with the original, file by file and byte by\n"
    "                 byte (through libarchive; an original it cannot read is\n"
    "                 compared as its extractor unpacked it); a difference\n"
    "                 leaves that archive unconverted. It proves the new archive\n"
    "                 holds what libarchive reads in the original, no more: it\n"
    "                 trusts that reading, and checks no dates or permissions.\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Exit status: 0 done; 2 with GO when an archive was not converted; 1 after\n"
    "the failure notice; 128 + the signal when an interrupt stopped the run.\n";
}  // namespace

int main(int argc, char** argv) {
    std::string tail;
    bool verify = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verify") == 0) {
            verify = true;
            continue;
        }
        tail += (tail.empty() ? "" : " ") + std::string(argv[i]);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("portivo 2.1");
        return 0;
    }
    portivo::Application app(tail, STDOUT_FILENO);
    app.verify = verify;
    try {
        app.StartUp();
        if (app.IsGoCommand()) return app.RunGo();
        if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
            std::fputs("portivo: the full-screen program needs a terminal; use 'portivo GO' to convert from a script\n",
                       stderr);
            return 1;
        }
        portivo::Ui ui(app, STDIN_FILENO, STDOUT_FILENO);
        return portivo::InteractiveStart(ui);
    } catch (const std::exception& e) {
        return app.FailureReport(e.what());
    }
}
