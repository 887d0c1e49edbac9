#pragma once
// What the lock file beside the work directory says of the run that holds
// it: enough for the next run to tell what a dead one left.
#include <optional>
#include <string>

#include "platform/work_dir.h"

namespace portivo {

struct LockRecord {
    long pid = 0;
    int jobs = 0;
    FileIdentity work;  // the work directory it made or found
};

// "pid P\njobs J\nwork DEVICE INODE\n".
std::string FormatRecord(const LockRecord& record);
// Nothing for text that FormatRecord did not make.
std::optional<LockRecord> ParseRecord(const std::string& text);

}  // namespace portivo
