#include "app/application.h"
#include "app/options.h"
#include "app/ui.h"
#include "platform/failure.h"

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    portivo::Options options;
    std::string error;
    if (!portivo::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return portivo::kUsageExit;
    }
    if (options.help) {
        std::fputs(portivo::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("portivo 2.1");
        return 0;
    }
    if (options.init) {
        std::fputs("portivo: --init is not available in this build\n", stderr);
        return 1;
    }
    portivo::Application app(options, STDOUT_FILENO);
    try {
        app.StartUp();
        if (options.go) return app.RunGo();
        if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
            portivo::WriteErrorLine("the full-screen program needs a terminal; use 'portivo GO' to convert from a script");
            return 1;
        }
        portivo::Ui ui(app, STDIN_FILENO, STDOUT_FILENO);
        return portivo::InteractiveStart(ui);
    } catch (const portivo::SessionEnded& e) {
        // Nobody is left to read a report: the terminal went, or the user
        // ended the program on a screen they could not see.
        return e.Status();
    } catch (const std::exception& e) {
        return app.FailureReport(e.what());
    }
}
