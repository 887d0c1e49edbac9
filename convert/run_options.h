#pragma once
// What the command line asks of a run: one struct, handed down whole and
// read where each option is used.
#include <string>

#include "convert/shard.h"

namespace portivo {

struct RunOptions {
    int jobs = 1;  // 0: one per core
    Shard shard;
    bool verify = false;
    bool noSandbox = false;        // the commands run unconfined, Landlock or not
    int limitTime = 0;             // seconds a command may run; 0: no limit
    int limitMemory = 0;           // MiB of address space a command may use; 0: no limit
    bool recursive = false;        // the input directory's whole tree, mirrored in the output directory
    bool keepDate = false;         // new archives (and, with recursive, the directories made) get the originals' times
    bool removeOriginals = false;  // an original goes once its new archive is proven; only with verify
    std::string report;            // the JSON lines report's path, or empty
    bool skipExisting = false;     // an archive whose target exists is skipped
    bool dryRun = false;           // only say what a run would do
    bool direct = false;           // convert inside the program where libarchive reads and writes the formats
    bool listingOrder = false;     // jobs start in listing order, not the largest first

    // Originals go only where verify proves their new archives.
    bool RemovesOriginals() const { return removeOriginals && verify; }
};

}  // namespace portivo
