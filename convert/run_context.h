#pragma once
// What a conversion run may use of the program that starts it, and what it
// gives back.
#include <string>

#include "convert/run_report.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"

namespace portivo {

class FileServices;

// Stops a run before it has touched anything, with one line and no failure
// report: another run holds the work directory, an input or output
// directory is missing or not usable.
class RunRefused : public Failure {
public:
    using Failure::Failure;
};

// A run refused at its start with nothing touched, for a cause the user
// may mend (a work directory that is not one plain name, not a directory,
// not empty): portivo GO reports it as any failure, the full-screen program
// shows it and goes on.
class StartRefused : public Failure {
public:
    using Failure::Failure;
};

// The run's log: the steps and what the archivers print, on standard output.
class RunLog {
public:
    // Rows 1 to 24 blank, the cursor at the top, where the output is a terminal.
    virtual void ClearScreen() = 0;
    virtual void PrintLine(const std::string& text) = 0;
    // Bytes made by a job of the run, as they are.
    virtual void WriteLog(const std::string& bytes) = 0;
    // The errno value of the first write that failed, or 0.
    virtual int WriteError() const = 0;
    // A failed write of a job's copy of the log counts as this one's.
    virtual void NoteWriteError(int err) = 0;

protected:
    ~RunLog() = default;
};

class RunContext {
public:
    virtual RunLog& Log() = 0;
    virtual FileServices& Files() = 0;
    // The whole screen, saved before the run and put back after it.
    virtual void SaveScreen() = 0;
    virtual void RestoreScreen() = 0;
    // The terminal in its plain state for the log and the outside programs,
    // and back; neither does anything without a full-screen terminal.
    virtual void EnterPlain() = 0;
    virtual void EnterFullScreen() = 0;
    // Someone at a full-screen terminal, who can be asked to read the log.
    virtual bool Interactive() const = 0;
    // In the plain state: a line of input, thrown away.
    virtual void WaitForEnter() = 0;

protected:
    ~RunContext() = default;
};

struct RunTimes {
    std::string start;  // "hh:mm:ss"
    std::string end;
};

struct RunResult {
    int notConverted = 0;
    int unsearched = 0;    // directories that could not be searched
    int notRemoved = 0;    // converted archives whose original was to go and stays
    int interrupted = 0;   // the signal that stopped the run, or 0
    RunTotals totals;
    RunTimes times;
};

}  // namespace portivo
