/*
 * Walks the input directory and sorts what it meets into archives to convert, files without an
 * extractor, hidden archives and directories that could not be read. ListRun derives the fences
 * from the request, lets a Collector fill the RunListing through the walk's callbacks, and without
 * recursion sends an ArchiveFinder into each subdirectory the Collector passed over. The listed
 * archives point into the request's table, which must outlive the listing.
 */
#include "convert/listing.h"

#include "convert/extraction_table.h"
#include "platform/fs/path.h"
#include "platform/fs/files.h"
#include "platform/fs/replace_file.h"
#include "platform/fs/tree_walk.h"
#include "platform/fs/file_identity.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>
#include <utility>

namespace portivo {

namespace {

// NAME.K with K all digits: a shard's work directory.
bool IsWorkName(const std::string& name, const std::string& work) {
    // For "tmp" this takes "tmp" and "tmp.12", but not "tmp.", "tmp.1a" or "tmp2". An empty work
    // name matches nothing.
    if (work.empty() || name.compare(0, work.size(), work) != 0) return false;
    if (name.size() == work.size()) return true;
    if (name[work.size()] != '.' || name.size() == work.size() + 1) return false;
    return name.find_first_not_of("0123456789", work.size() + 1) == std::string::npos;
}

// Directories the walk never enters, wherever they lie.
struct Fences {
    std::optional<DirectoryKey> output;
    std::optional<DirectoryKey> outputParent;  // the output directory may be made during the walk
    std::string outputName;
    std::optional<DirectoryKey> workRoot;
    std::string workName;

    // The first test goes by identity, so it holds whatever path led there; the second catches an
    // output directory that did not exist when the keys were taken. A test whose key is unset is
    // passed over.
    bool Keep(const DirectoryKey& parent, const std::string& name, const DirectoryKey& self) const {
        if (output && self == *output) return false;
        if (outputParent && parent == *outputParent && name == outputName) return false;
        if (workRoot && parent == *workRoot && IsWorkName(name, workName)) return false;
        return true;
    }
};

Fences FencesFor(const ListingRequest& request) {
    Fences f;
    DirectoryKey key;
    if (!request.outputDir.empty()) {
        // Each key is kept only if its directory could be identified, so a missing output
        // directory sets just its parent and name: "/d/out" gives "/d" and "out".
        if (IdentifyDirectory(request.outputDir, key)) f.output = key;
        if (IdentifyDirectory(path::ParentOf(request.outputDir), key)) f.outputParent = key;
        f.outputName = path::BaseName(request.outputDir);
    }
    if (!request.workRoot.empty() && IdentifyDirectory(request.workRoot, key)) f.workRoot = key;
    f.workName = request.workName;
    return f;
}

class Collector : public TreeVisitor {
public:
    Collector(const ListingRequest& request, RunListing& listing, const Fences& fences)
        : request_(request), listing_(listing), fences_(fences) {}

    bool Enter(const std::string&, const DirectoryKey& parent, const std::string& name,
               const DirectoryKey& self) override {
        // The fences come first, so that the output and work directories do not land in
        // passedOver. Without recursion the walk stays at the top, and so the name alone is the
        // path below the input directory.
        if (!fences_.Keep(parent, name, self)) return false;
        if (request_.recursive) return true;
        passedOver.push_back(name);
        return false;
    }

    bool File(const std::string& path, std::uint64_t size, std::int64_t mtime) override {
        const std::string name = path::BaseName(path);
        const ExtractorEntry* entry = FindExtractor(*request_.table, name);
        if (!entry && IsReportFile(listing_.inputDir + path)) return true;
        // Counted before the shard is asked, so each shard reports every such file, not a share of
        // them.
        if (!entry) {
            ++listing_.withoutExtractor;
            listing_.withoutExtractorPaths.push_back(path);
            return true;
        }
        ListedArchive a;
        a.path = path;
        a.source = listing_.inputDir + path;
        a.entry = entry;
        a.size = size;
        a.mtime = mtime;
        a.newName = NewName(name, *entry, request_.newExtension);
        // The shard goes by the target, not the original: with ".7z" as the new extension "a.zip"
        // and "a.rar" both become "a.7z", and the same shard gets both.
        if (ShardOf(a.Target(), request_.shard.n) == request_.shard.k) listing_.archives.push_back(std::move(a));
        return true;
    }

    void Hidden(const std::string& path) override {
        // The name must be longer than the extension: with ".ZIP" in the table ".backup.zip"
        // counts, but a file named just ".zip" does not.
        if (!FindExtractor(*request_.table, path::BaseName(path))) return;
        ++listing_.hiddenArchives;
        listing_.hiddenPaths.push_back(path);
    }

    void Unsearchable(const std::string& path, int err) override {
        listing_.reasons.push_back(path::WithoutSlash(path) + " could not be searched: " + std::strerror(err));
    }

private:
    // The report or one of its temporaries (REPORT.XXXXXX.part).
    bool IsReportFile(const std::string& file) const {
        const std::string& report = request_.report;
        if (report.empty()) return false;
        const std::string& full = file;  // the mask is absolute, and so its files
        if (full == report) return true;
        return full.size() == report.size() + 12 && full.compare(0, report.size(), report) == 0 &&
               full[report.size()] == '.' && full.compare(full.size() - 5, 5, ".part") == 0;
    }

    const ListingRequest& request_;
    RunListing& listing_;
    const Fences& fences_;

public:
    std::vector<std::string> passedOver;  // without recursion: the subdirectories of the top
};

// Without recursion: whether a subdirectory would have given an archive.
// It is searched only until its first.
class ArchiveFinder : public TreeVisitor {
public:
    ArchiveFinder(const ListingRequest& request, const Fences& fences) : request_(request), fences_(fences) {}

    bool Enter(const std::string&, const DirectoryKey& parent, const std::string& name,
               const DirectoryKey& self) override {
        return fences_.Keep(parent, name, self);
    }
    bool File(const std::string& path, std::uint64_t, std::int64_t) override {
        // The walk ends at the first archive, so a later file cannot set found back to false. The
        // shard plays no part here.
        found = FindExtractor(*request_.table, path::BaseName(path)) != nullptr;
        return !found;
    }
    void Unsearchable(const std::string&, int) override {}

    bool found = false;

private:
    const ListingRequest& request_;
    const Fences& fences_;
};

}  // namespace

std::string ListedArchive::Name() const { return path::BaseName(path); }

std::string ListedArchive::Directory() const {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NewName(const std::string& name, const ExtractorEntry& entry, const std::string& newExtension) {
    // Only the extension's length is used, as its case may differ: "x.tar.gz" has 8 characters,
    // and taking off 7 for ".TAR.GZ" leaves "x".
    return name.substr(0, name.size() - entry.extension.size()) + newExtension;
}

std::string TargetPath(const std::string& outputDir, const ListedArchive& archive) {
    return outputDir + "/" + archive.Target();
}

RunListing ListRun(const ListingRequest& request) {
    RunListing listing;
    listing.inputDir = DirectoryPart(request.mask);
    const std::string pattern = request.mask.substr(listing.inputDir.size());
    const Fences fences = FencesFor(request);
    Collector collector(request, listing, fences);
    const int err = WalkTree(listing.inputDir, pattern, true, collector);
    if (err != 0 && request.recursive)
        listing.reasons.insert(listing.reasons.begin(),
                               path::WithoutSlash(listing.inputDir.empty() ? "." : listing.inputDir) +
                                   " could not be searched: " + std::strerror(err));
    // Empty with recursion, as Enter then passes nothing over. Each subdirectory gets a finder of
    // its own, since found is not reset.
    for (const std::string& sub : collector.passedOver) {
        ArchiveFinder finder(request, fences);
        (void)WalkTree(listing.inputDir + sub, pattern, true, finder);  // what cannot be searched is not counted
        if (finder.found) {
            ++listing.unsearchedSubdirectories;
            listing.unsearchedPaths.push_back(sub);
        }
    }
    // Bytewise, so that two runs over the same tree take the same order.
    std::sort(listing.archives.begin(), listing.archives.end(),
              [](const ListedArchive& a, const ListedArchive& b) { return a.path < b.path; });
    std::sort(listing.reasons.begin(), listing.reasons.end());
    std::sort(listing.withoutExtractorPaths.begin(), listing.withoutExtractorPaths.end());
    std::sort(listing.unsearchedPaths.begin(), listing.unsearchedPaths.end());
    std::sort(listing.hiddenPaths.begin(), listing.hiddenPaths.end());
    if (request.recursive) {
        // Each directory brings in its parents until one is known already: "a/b/" adds itself and
        // "a/", then "a/c/" adds itself and stops at "a/", whose own parents are in. The set's
        // order puts a parent before what lies in it.
        std::set<std::string> dirs;
        for (const ListedArchive& a : listing.archives) {
            std::string dir = a.Directory();
            while (!dir.empty() && dirs.insert(dir).second) dir = DirectoryPart(path::WithoutSlash(dir));
        }
        listing.directories.assign(dirs.begin(), dirs.end());
    }
    return listing;
}

}  // namespace portivo
