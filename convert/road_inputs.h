#pragma once
// What one archive's road is given: its inputs, and what it may use of the
// run. Apart from archive_road.h so that the road's own files can share them.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/config.h"
#include "convert/outcome.h"
#include "convert/run_options.h"

namespace portivo {

class FileServices;
class InterruptGuard;
class RunLog;

// A target this run has written, and the archive it came from.
struct WrittenTarget {
    FileIdentity target;
    std::string from;
};

struct RoadInputs {
    std::string name;                // as the listing gave it
    std::string original;            // its path below the input directory
    std::string source;              // the original's path
    std::string inputDir;            // the input directory, where path starts
    std::string path;                // below it, no link followed on the way
    std::uint64_t size = 0;          // the original's size in the listing
    const ExtractorEntry* entry = nullptr;
    std::string workDir;             // absolute, and the current directory
    std::string newName;             // the new archive's name
    std::string target;              // its path in the output directory
    std::string outputDir;           // absolute
    std::string targetDir;           // below outputDir, "" or ending in "/", made as needed
    std::string archiveCommand;
    const ExtractorTable* table = nullptr;  // to read a new archive back where libarchive cannot
};

// The targets this run has written, by file, each with the archive it came
// from: one look per archive, however many came before it. Each archive's
// name is the listing's own, which outlives the run: it is not copied.
class MadeTargets {
public:
    void Add(const FileIdentity& target, const std::string& from);
    // The archive that made this file, or nullptr.
    const std::string* From(const FileIdentity& target) const;

private:
    struct Key {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.inode * 31 + k.device); }
    };
    std::unordered_map<Key, const std::string*, Hash> from_;
};

// What the road may use besides its inputs.
struct RoadContext {
    RunLog& log;
    FileServices& files;
    InterruptGuard& interrupts;
    // Where the commands' standard error goes, or -1 for the program's.
    int commandErrorFd = -1;
    // The targets written before this archive's turn.
    const MadeTargets& made;
    const RunOptions& options;
    bool confine = false;  // the commands under the sandbox
    // Just before the original is deleted: its line in the report, written
    // and on the disk; false stops the deletion.
    std::function<bool(ArchiveOutcome& outcome)> beforeRemoval;
    unsigned layers = 0;   // the sandbox's layers they get (platform/proc/sandbox.h)
};

}  // namespace portivo
