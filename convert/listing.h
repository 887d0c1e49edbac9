#pragma once
// The run's listing: which archives a run converts, in which order, where
// each new archive goes, and what it passed over. The run, the dry run and
// the report all read this one listing.
#include <cstdint>
#include <string>
#include <vector>

#include "convert/config.h"
#include "convert/shard.h"

namespace portivo {

struct ListedArchive {
    std::string path;    // relative to the input directory ("a/b/x.zip"; "x.zip" at its top)
    std::string source;  // the original's path
    const ExtractorEntry* entry = nullptr;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // the original's, seconds since the epoch
    std::string newName;     // the new archive's file name

    // The original's file name: the last part of path.
    std::string Name() const;
    // The directory of path with its "/" ("a/b/"), "" at the top.
    std::string Directory() const;
    // The new archive's path relative to the output directory ("a/b/x.7z"),
    // made when asked: a run of 10^5 archives keeps no copy of each.
    std::string Target() const { return Directory() + newName; }
};

struct ListingRequest {
    std::string mask;          // the input mask; its directory part is the input directory
    std::string outputDir;     // absolute
    std::string newExtension;  // value 5
    const ExtractorTable* table = nullptr;
    Shard shard;
    // Every directory below the input directory too, its targets in the
    // same directories below the output directory.
    bool recursive = false;
    // Where the work directories are (absolute), and value 3: the walk
    // never enters the work directory nor a shard's (NAME.K).
    std::string workRoot;
    std::string workName;
    // The run's report (absolute), whose file and temporaries are the
    // program's own, never files without an extractor.
    std::string report;
};

struct RunListing {
    std::string inputDir;                 // the mask's directory part, "" or ending in "/"
    std::vector<ListedArchive> archives;  // this shard's, by path, bytewise
    int withoutExtractor = 0;             // files of the mask with no extractor
    // Dot-named files of the mask with an extractor (".backup.zip"): hidden,
    // as a walk of a Unix tree takes them, and passed over.
    int hiddenArchives = 0;
    std::vector<std::string> hiddenPaths;
    // Without recursive: subdirectories of the input directory with archives
    // somewhere below them.
    int unsearchedSubdirectories = 0;
    // With recursive: "DIR could not be searched: WHY" for each directory
    // that could not be read, DIR relative to the input directory.
    std::vector<std::string> reasons;
    // With recursive: the directories of the listed archives and those
    // above them, relative to the input directory, each ending in "/".
    std::vector<std::string> directories;
    // What the dry run names besides the archives, by path, bytewise: the
    // files of the mask without an extractor, and (without recursive) the
    // subdirectories counted in unsearchedSubdirectories.
    std::vector<std::string> withoutExtractorPaths;
    std::vector<std::string> unsearchedPaths;
};

// Throws DeviceFailure for a device that fails. A mask whose directory
// cannot be searched lists nothing (with recursive, a reason says so).
RunListing ListRun(const ListingRequest& request);

// The new archive's file name for a name the entry matched.
std::string NewName(const std::string& name, const ExtractorEntry& entry, const std::string& newExtension);

// The target's path in the output directory.
std::string TargetPath(const std::string& outputDir, const ListedArchive& archive);

}  // namespace portivo
