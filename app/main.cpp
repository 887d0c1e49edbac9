/*
 * Turns the command line into one of the program's modes and its outcome into an exit status.
 * Options are parsed and directories entered first; help, version and --init then end the program
 * without creating an Application. The other modes share one Application, which starts up and
 * either runs the conversion or opens the full screen.
 */
#include "app/application.h"
#include "app/init.h"
#include "app/options.h"
#include "app/ui.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/io/std_streams.h"
#include "platform/fs/directories.h"
#include "portivo_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    portivo::Options options;
    std::string error;
    if (!portivo::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return portivo::kUsageExit;
    }
    // As make -C: each directory in turn, a relative one from the one before.
    for (const std::string& dir : options.directories) {
        // Done before the modes are told apart, so --init writes its file in the last directory
        // entered: -C a -C b ends in a/b.
        if (int err = portivo::EnterDirectory(dir)) {
            std::fprintf(stderr, "portivo: -C: cannot enter '%s': %s\n", dir.c_str(), std::strerror(err));
            return portivo::kUsageExit;
        }
    }
    if (options.help) return portivo::WriteOutput(portivo::HelpText());
    if (options.version)
        return portivo::WriteOutput(std::string("portivo ") + portivo::kVersion + "\n" + portivo::kLicenceLine + "\n");
    if (options.init) {
        // getenv gives null when PATH is unset, and a std::string must not be built from null;
        // hence the fallback list.
        const char* path = std::getenv("PATH");
        try {
            return portivo::InitSettings(path ? path : "/usr/local/bin:/usr/bin:/bin");
        } catch (const portivo::Failure& e) {  // a failing disk
            portivo::WriteErrorLine(e.what());
            return 1;
        }
    }
    if (!options.go && portivo::StdStreamsAreTerminals()) {
        if (std::string why = portivo::RefusedTerminal(portivo::TermName()); !why.empty()) {
            portivo::WriteErrorLine(why);
            return 1;
        }
    }
    // Declared outside the try block, because the handlers below still need it for their reports.
    portivo::Application app(options, portivo::kStdoutFd);
    try {
        app.StartUp();
        if (options.go) return app.RunGo();
        if (!portivo::StdStreamsAreTerminals()) {
            portivo::WriteErrorLine("the full-screen program needs a terminal; use 'portivo GO' to convert from a script");
            return 1;
        }
        portivo::Ui ui(app, app.OpenTerminal(portivo::kStdinFd, portivo::kStdoutFd));
        return portivo::InteractiveStart(ui);
    } catch (const portivo::SessionEnded& e) {
        // Nobody is left to read a report: the terminal went, or the user
        // ended the program on a screen they could not see.
        return e.Status();
    } catch (const portivo::SettingsFault& e) {
        return app.FailureReport(e.what());
    } catch (const std::exception& e) {
        // Handlers are tried in order, so this general one must stay last.
        return app.FailureLine(e.what());
    }
}
