#pragma once
// What one archive's road ends with, and its form on the way from a job's
// process back to the run.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"
#include "platform/fs/directories.h"

namespace portivo {

// A step's verdict on an archive: nothing, or why it is not converted.
using Refusal = std::optional<std::string>;

struct ArchiveOutcome {
    bool converted = false;
    std::string reason;          // why not, when not converted
    FileIdentity target;         // the target as written, when converted
    std::uint64_t bytesIn = 0;   // the original's size
    std::uint64_t bytesOut = 0;  // the new archive's size, when converted
    int logWriteError = 0;       // errno of the first log write that failed in the job, or 0
    bool originalRemoved = false;  // with --remove-originals, once its target was proven
    std::string notRemoved;      // why a converted archive's original stays, when it was to go
    bool verified = false;       // the new archive passed --verify's check
    std::uint64_t microseconds = 0;  // the road's time in the job
    bool reported = false;       // its job wrote its line in the report

    bool operator==(const ArchiveOutcome&) const = default;
};

// One record of bytes that DecodeOutcome turns back into the same outcome.
std::string EncodeOutcome(const ArchiveOutcome& outcome);
// Nothing for bytes that EncodeOutcome did not make.
std::optional<ArchiveOutcome> DecodeOutcome(const std::string& bytes);

}  // namespace portivo
