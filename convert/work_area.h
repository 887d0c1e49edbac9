#pragma once
// The run's work area: the work directory below the current directory and
// the lock beside it. Taking it looks at what a run that died left (in the
// work directory, and its copies' temporaries in the output directory) and
// clears what is plainly a dead run's; entering makes the directory private
// and writes the lock's record; leaving removes both.
#include <string>
#include <utility>

#include "platform/proc/run_lock.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"
#include "platform/fs/directories.h"

namespace portivo {

class FileServices;
class RunLines;
struct RunPaths;

class WorkArea {
public:
    WorkArea(const RunPaths& paths, int jobs, RunLines& lines) : paths_(paths), jobs_(jobs), lines_(lines) {}

    // Before anything is touched. Throws RunRefused while another run holds
    // the lock, Failure for a work directory that is not one plain name, not
    // a directory, or holds what no dead run of this one leaves.
    void Take(const std::string& configuredName);
    // The dry run's look: every refusal of Take, with nothing taken or made.
    void Check(const std::string& configuredName) const;
    // Temporary files of copies that a dead run left in the output
    // directory, and with recursive in every directory below it.
    void RemoveDeadTemporaries(bool recursive);
    void Enter(FileServices& files);
    void Leave(FileServices& files);
    // A stopped job can leave its files behind.
    void EmptyAfterAStop();

private:
    // The work directory as it is now: missing or a directory, else Failure.
    FileIdentity Look() const;
    // With the lock: an empty work directory, or one a dead run left, emptied.
    void CheckLeftovers(const std::string& record);
    // Whether the work directory holds what a dead run left, to be emptied;
    // Failure when it holds anything else.
    bool LeftByDeadRun(const FileIdentity& id, const std::string& record) const;
    std::string LockPath() const;
    void CheckName(const std::string& configuredName) const;
    [[noreturn]] void InUse(const std::string& record) const;
    // The work directory itself, locked for the run's life; record names its holder, if known.
    void HoldDirectory(const std::string& record);

    const RunPaths& paths_;
    const int jobs_;
    RunLines& lines_;
    RunLock lock_;
};

// Armed while the work directory may hold the run's files: a run that
// unwinds leaves it empty, so that the next run can start. Best effort, as
// the failure report comes regardless.
class WorkDirCleanup {
public:
    explicit WorkDirCleanup(std::string dir) : dir_(std::move(dir)) {}
    WorkDirCleanup(const WorkDirCleanup&) = delete;
    WorkDirCleanup& operator=(const WorkDirCleanup&) = delete;
    ~WorkDirCleanup();
    void Disarm() { dir_.clear(); }

private:
    std::string dir_;
};

}  // namespace portivo
