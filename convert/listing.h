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

class FileServices;

struct ListedArchive {
    std::string path;    // relative to the input directory ("a/b/x.zip"; "x.zip" at its top)
    std::string source;  // the original's path
    const ExtractorEntry* entry = nullptr;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // the original's, seconds since the epoch
    std::string newName;     // the new archive's file name
    std::string target;      // relative to the output directory ("a/b/x.7z")

    // The original's file name: the last part of path.
    std::string Name() const;
    // The directory of path with its "/" ("a/b/"), "" at the top.
    std::string Directory() const;
};

struct ListingRequest {
    std::string mask;          // the input mask; its directory part is the input directory
    std::string outputDir;     // absolute
    std::string newExtension;  // value 5
    const ExtractorTable* table = nullptr;
    Shard shard;
};

struct Listing {
    std::string inputDir;                 // the mask's directory part, "" or ending in "/"
    std::vector<ListedArchive> archives;  // this shard's, by path, bytewise
    int withoutExtractor = 0;             // files of the mask with no extractor
};

// Throws DeviceFailure for a device that fails; a mask whose directory
// cannot be searched lists nothing.
Listing ListArchives(FileServices& files, const ListingRequest& request);

// The target's path in the output directory.
std::string TargetPath(const std::string& outputDir, const ListedArchive& archive);

}  // namespace portivo
