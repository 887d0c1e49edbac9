#pragma once
// Where a run stands: the directory it started in and, absolute, the input
// mask, the output directory and the work directory. The run and the dry
// run start alike: these found, the input and output directories checked.
#include <string>

#include "convert/listing.h"

namespace portivo {

class FileServices;
struct RunOptions;
struct Settings;

struct RunPaths {
    std::string savedDirectory;  // where the run started
    std::string mask;            // the input mask
    std::string outputDir;
    std::string workName;        // below savedDirectory: value 3, or NAME.K for shard K
    std::string workDir;

    // Relative paths mean the directory the run started in, as the file
    // windows show them, not the work directory the run stands in.
    std::string Resolve(const std::string& path) const;
};

// Throws Failure when the current directory cannot be read, RunRefused
// when the input directory cannot be read or the output directory cannot
// take files.
RunPaths FindRunPaths(FileServices& files, const Settings& settings, const RunOptions& options);

// What the run's listing is to look for, and where.
ListingRequest ListingRequestFor(const RunPaths& paths, const Settings& settings, const RunOptions& options);

}  // namespace portivo
