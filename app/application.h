#pragma once
// The application's long-lived state, created once at start and owned here.
//
// Errors: a Failure from below ends the session with the failure report
// (FailureReport), caught at the top, in main.cpp.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "convert/config.h"
#include "convert/conversion.h"
#include "app/options.h"
#include "platform/fs/files.h"
#include "terminal/console.h"
#include "terminal/session.h"
#include "screen/video_memory.h"

namespace portivo {

// The whole screen in the text mode of the moment, row after row.
using ScreenBuffer = std::vector<ScreenCell>;

// The run's log on the plain console.
class ConsoleLog final : public RunLog {
public:
    explicit ConsoleLog(PlainConsole& console) : console_(console) {}
    void ClearScreen() override { console_.ClearScreen(); }
    void PrintLine(const std::string& text) override { console_.PrintLine(text); }
    void WriteLog(const std::string& bytes) override { console_.WriteLog(bytes); }
    int WriteError() const override { return console_.WriteError(); }
    void NoteWriteError(int err) override { console_.NoteWriteError(err); }

private:
    PlainConsole& console_;
};

class Application final : public RunContext {
public:
    Application(const Options& commandLine, int outputFd);

    // The start-up steps up to the choice between GO and the full-screen
    // program: the screen cleared, the settings read and decoded. Failures
    // propagate to the caller, which reports them.
    void StartUp();
    // The conversion run of the settings and the command line's options,
    // for GO and the full-screen Go alike.
    RunResult Convert();
    // The conversion run of GO; returns the exit status.
    int RunGo();

    // The failure report of a settings file at fault: the seven lines (on
    // standard error with GO, else on the terminal in its plain state) and
    // the cause. Returns the exit status.
    int FailureReport(const std::string& cause);
    // Any other failure: its one line, the terminal given back first.
    int FailureLine(const std::string& cause);

    // The full-screen program's terminal, opened once; it stays the
    // application's until the end, so that every way out gives it back.
    TerminalSession& OpenTerminal(int inFd, int outFd);

    // What a conversion run may use; the pop-up windows and the shell save
    // the screen and switch the terminal the same way.
    RunLog& Log() override { return log_; }
    PlainConsole& Console() { return console_; }
    FileServices& Files() override { return files_; }
    void SaveScreen() override;
    void RestoreScreen() override;
    void EnterPlain() override;
    void EnterFullScreen() override;
    bool Interactive() const override { return session_.has_value(); }
    void WaitForEnter() override;

    const ScreenBuffer& SavedScreen() const { return screenBuffer_; }
    // The last run's log ended with "Press Enter", its summary line above
    // it: the user has seen that line.
    bool AskedForEnter() const { return askedForEnter_; }

    // What the command line asked for; read-only once parsed.
    const Options options;
    Settings settings;
    VideoMemory video;

private:
    PlainConsole console_;
    ConsoleLog log_ {console_};
    FileServices files_;
    ScreenBuffer screenBuffer_ = ScreenBuffer(kScreenCells);
    std::unordered_map<std::size_t, CellText> savedTexts_;  // the saved screen's
    std::optional<TerminalSession> session_;
    bool askedForEnter_ = false;
};

}  // namespace portivo
