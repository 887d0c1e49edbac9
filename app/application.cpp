#include "app/application.h"

#include "convert/conversion.h"
#include "platform/io/error_line.h"
#include "platform/io/std_streams.h"
#include "platform/io/write_all.h"
#include "platform/proc/interrupts.h"
#include "screen/rects.h"

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace portivo {

namespace {
const char* const kReportLines[] = {
    "Please locate PORTIVO.CFG and start the program from",
    "a subdirectory that contains it. The program will not",
    "execute if it cannot find PORTIVO.CFG in the default",
    "directory. Also, PORTIVO.CFG may have specified a drive",
    "as the Default Input Path that is not ready. If the",
    "configuration file IS in the default directory then type",
    "it to the screen to see what is up and edit it if required.",
};
}  // namespace

Application::Application(const Options& commandLine, int outputFd)
    : options(commandLine), console_(video, outputFd) {}

void Application::SaveScreen() {
    screenBuffer_.resize(static_cast<std::size_t>(video.Cols()) * static_cast<std::size_t>(video.Rows()));
    ScreenSaveRect(video, CellBytes(screenBuffer_), 1, 1, video.Rows(), video.Cols(), 0, settings.fastWrites ? 1 : 0);
    savedTexts_ = video.Texts();
}

void Application::RestoreScreen() {
    // A screen saved in another mode (the terminal was resized since) is
    // laid out again by the full-screen program; here it is left alone.
    if (screenBuffer_.size() != static_cast<std::size_t>(video.Cols()) * static_cast<std::size_t>(video.Rows())) return;
    ScreenRestoreRect(video, CellBytes(screenBuffer_), 1, 1, video.Rows(), video.Cols(), 0, settings.fastWrites ? 1 : 0);
    // And the texts the pop-up laid over those of the screen.
    video.PutTexts(savedTexts_);
}

void Application::StartUp() {
    console_.ClearScreen();
    settings.path = FindConfigFile(files_);
    LoadConfig(settings.path, settings.values, &settings.source);
    CheckSettingsValues(settings.values, settings.source);
    settings.fastWrites = UpperCaseToggle(settings.values[kSnowToggle], 'F');
    settings.monoMode = UpperCaseToggle(settings.values[kColorToggle], 'M');
    BuildExtractorTable(settings.values, settings.table, settings.source);
}

RunResult Application::Convert() {
    askedForEnter_ = false;
    RunOptions run = options;
    run.dryRun = options.dryRun && options.go;  // the full-screen Go always converts
    return RunConversion(*this, settings, run);
}

int Application::RunGo() {
    RunResult run;
    try {
        run = Convert();
    } catch (const RunRefused& e) {
        // Nothing was touched: one line says why, without the notice.
        RestoreScreen();
        WriteErrorLine(e.what());
        return 1;
    }
    int status = run.notConverted > 0 || run.unsearched > 0 || run.notRemoved > 0 ? 2 : 0;
    // Its own summary is out; the list is its output, as --help's text is.
    // Otherwise GO's status.
    if (options.dryRun) return console_.WriteError() ? WriteErrorExit(console_.WriteError()) : status;
    if (int sig = run.interrupted) {
        WriteErrorLine("interrupted; the run stopped and cleaned up");
        status = 128 + sig;
    } else if (int err = console_.WriteError()) {
        WriteErrorLine(std::string("the log could not be written: ") + std::strerror(err) +
                       "; the archives converted stay converted");
        status = 3;
    }
    WriteErrorLine(SummaryLine(run.totals));
    return status;
}

TerminalSession& Application::OpenTerminal(int inFd, int outFd) {
    if (session_) throw std::logic_error("the terminal is opened once");
    session_.emplace(video, inFd, outFd);
    return *session_;
}

void Application::EnterPlain() {
    if (session_) session_->Term().EnterPlain();
}

void Application::WaitForEnter() {
    askedForEnter_ = true;
    // SIGTERM and SIGHUP, noted by the run meanwhile, end the wait: the
    // program then ends as they ask, its work directory cleaned up.
    DiscardInputLine([] {
        const int sig = InterruptGuard::Caught();
        return sig == SIGTERM || sig == SIGHUP;
    });
}

void Application::EnterFullScreen() {
    if (session_) session_->Term().EnterFullScreen();
}

int Application::FailureReport(const std::string& cause) {
    if (options.go) {
        // The log on standard output is the run's, and nothing ran.
        std::string notice;
        for (const char* line : kReportLines) notice += std::string(line) + "\n";
        (void)WriteAll(kStderrFd, notice);  // standard error has nobody to tell
    } else {
        EnterPlain();
        console_.ClearScreen();
        for (const char* line : kReportLines) console_.PrintLine(line);
    }
    WriteErrorLine(cause);
    return 1;
}

int Application::FailureLine(const std::string& cause) {
    if (session_) {
        EnterPlain();
        console_.ClearScreen();
    }
    WriteErrorLine(cause);
    return 1;
}

}  // namespace portivo
