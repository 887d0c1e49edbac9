#pragma once
// The application's long-lived state, created once at start and owned here.
#include <array>
#include <optional>
#include <string>

#include "app/config.h"
#include "app/options.h"
#include "platform/files.h"
#include "terminal/console.h"
#include "terminal/session.h"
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

    // The full-screen program's terminal, opened once; it stays the
    // application's until the end, so that every way out gives it back.
    TerminalSession& OpenTerminal(int inFd, int outFd);

    void SaveScreen();
    void RestoreScreen();
    const ScreenBuffer& SavedScreen() const { return screenBuffer_; }

    // The conversion log, outside programs and the failure report need the
    // terminal in its plain state; without a terminal these do nothing.
    void EnterPlain();
    void EnterFullScreen();
    // In the plain state: a line of input, thrown away.
    void WaitForEnter();

    // What the command line asked for; read-only once parsed.
    const Options options;
    Settings settings;

    VideoMemory video;
    PlainConsole console;
    FileServices files;

    // The conversion run's state, and its view of the settings.
    const ConfigLines& config = settings.values;
    const ExtractorTable& table = settings.table;
    std::string savedDirectory;
    RunTimes times;
    std::string activeWorkDir;  // absolute, while a run may have files in it
    // The open terminal's, for the run to tell whether someone is there.
    const Terminal* terminal = nullptr;

private:
    ScreenBuffer screenBuffer_ {};
    std::optional<TerminalSession> session_;
};

}  // namespace portivo
