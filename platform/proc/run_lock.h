#pragma once
// A lock that one run holds on a name for its whole life: an flock on a
// file, which the system lets go however the process ends, and which the
// processes the run forks hold with it. The file keeps a short record of
// its holder for whoever comes next. Statuses are 0 or an errno value.
#include <optional>
#include <string>

#include "platform/fs/file_identity.h"

namespace portivo {

// What the lock file says of the run that holds it: enough for the next run
// to tell what a dead one left.
struct LockRecord {
    long pid = 0;
    int jobs = 0;
    FileIdentity work;  // the work directory it made or found
};

// "pid P\njobs J\nwork DEVICE INODE\n".
std::string FormatRecord(const LockRecord& record);
// Nothing for text that FormatRecord did not make.
std::optional<LockRecord> ParseRecord(const std::string& text);

class RunLock {
public:
    RunLock() = default;
    ~RunLock();  // lets go, keeping the file and its record
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock on the file at path, made when absent (never through a
    // link). 0 when taken, with the record the last holder left; EWOULDBLOCK
    // when another process holds it, with that holder's record; else errno.
    // A lock held on by what a dead run left is waited for a moment.
    [[nodiscard]] int Take(const std::string& path, std::string& record);
    // Whether Take made the file.
    bool Made() const { return made_; }
    // Replaces the record.
    [[nodiscard]] int Write(const std::string& record);
    // Holds an flock on the directory dir itself as well, for as long as the
    // lock: a lock file removed under a run cannot let a second run into
    // the same directory. 0, EWOULDBLOCK when another process holds it, or
    // errno (ENOTDIR for a link). Held by what a run named in lastRecord,
    // now gone, left behind, it waits a moment for that to end.
    [[nodiscard]] int HoldDirectory(const std::string& dir, const std::string& lastRecord = "");
    // Removes the file, then lets go.
    void Release();

private:
    int fd_ = -1;
    int dirFd_ = -1;
    bool made_ = false;
    std::string path_;
};

}  // namespace portivo
