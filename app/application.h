#pragma once
// The application's long-lived state, created once at start and owned here.
#include <array>
#include <string>

#include "app/config.h"
#include "app/options.h"
#include "platform/files.h"
#include "terminal/terminal.h"
#include "terminal/console.h"
#include "screen/video_memory.h"

namespace portivo {

using ScreenBuffer = std::array<ScreenCell, kScreenCells>;

struct RunTimes {
    std::string start;  // "hh:mm:ss"
    std::string end;
};

class Application {
public:
    Application(const Options& commandLine, int outputFd);

    // The start-up steps up to the choice between GO and the full-screen
    // program: the screen cleared, the settings read and decoded. Failures
    // propagate to the caller, which reports them.
    void StartUp();
    // The conversion run of GO; returns the exit status.
    int RunGo();

    // The failure report: the work directory of a run in progress is emptied
    // first, then the seven lines. Returns the exit status.
    int FailureReport(const std::string& cause);

    void SaveScreen();
    void RestoreScreen();

    // What the command line asked for; read-only once parsed.
    const Options options;

    std::string configPath;
    ConfigLines config;
    ExtractorTable table;
    bool fastWrites = false;
    bool monoMode = false;
    ScreenBuffer screenBuffer {};

    VideoMemory video;
    PlainConsole console;
    FileServices files;

    // The conversion run's state.
    std::string savedDirectory;
    RunTimes times;
    std::string activeWorkDir;  // absolute, while a run may have files in it

    // The full-screen terminal while the program runs interactively: the
    // conversion log, outside programs and the failure report need the
    // terminal in its plain state.
    Terminal* terminal = nullptr;
    void EnterPlain();
    void EnterFullScreen();
    // In the plain state: a line of input, thrown away.
    void WaitForEnter();
};

}  // namespace portivo
