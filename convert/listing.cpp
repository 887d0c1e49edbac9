#include "convert/listing.h"

#include "convert/conversion.h"
#include "platform/files.h"

#include <algorithm>
#include <utility>

namespace portivo {

std::string ListedArchive::Name() const {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ListedArchive::Directory() const {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TargetPath(const std::string& outputDir, const ListedArchive& archive) {
    return outputDir + "/" + archive.target;
}

Listing ListArchives(FileServices& files, const ListingRequest& request) {
    Listing listing;
    listing.inputDir = DirectoryPart(request.mask);
    int status = 0;
    // Only 0 counts: a mask whose directory cannot be searched lists nothing.
    for (files.FindFirstEntry(request.mask, 0, status); status == 0; files.FindNextEntry(status)) {
        const DirectoryEntry& found = files.Entry();
        const ExtractorEntry* entry = FindExtractor(*request.table, found.name);
        if (!entry) {
            ++listing.withoutExtractor;
            continue;
        }
        ListedArchive a;
        a.path = found.name;
        a.source = listing.inputDir + found.name;
        a.entry = entry;
        a.size = found.size;
        a.mtime = found.mtime;
        a.newName = found.name.substr(0, found.name.size() - entry->extension.size()) + request.newExtension;
        a.target = a.newName;
        if (ShardOf(a.target, request.shard.n) != request.shard.k) continue;
        listing.archives.push_back(std::move(a));
    }
    return listing;
}

}  // namespace portivo
