/*
 * Writes the lock record as labelled numbers on three lines and reads it back by the same labels
 * in the same order.
 */
#include "convert/lock_record.h"

#include <sstream>

namespace portivo {

std::string FormatRecord(const LockRecord& r) {
    return "pid " + std::to_string(r.pid) + "\njobs " + std::to_string(r.jobs) + "\nwork " +
           std::to_string(r.work.device) + " " + std::to_string(r.work.inode) + "\n";
}

std::optional<LockRecord> ParseRecord(const std::string& text) {
    std::istringstream in(text);
    LockRecord r;
    std::string pid, jobs, work;
    if (!(in >> pid >> r.pid >> jobs >> r.jobs >> work >> r.work.device >> r.work.inode)) return std::nullopt;
    // The labels are compared only after the numbers were read; fewer than one job counts as no
    // record.
    if (pid != "pid" || jobs != "jobs" || work != "work" || r.jobs < 1) return std::nullopt;
    return r;
}

}  // namespace portivo
