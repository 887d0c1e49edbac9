#pragma once
// Conversion inside the process: the entries of an original stream into a
// new archive, both through libarchive, with no extraction to disk and no
// commands. Every entry is checked before the first one is written, by the
// rule an extraction's tree is held to.
#include "archive/archive_listing.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace portivo {

// One entry as the original's header gives it.
struct HeaderEntry {
    std::string name;  // as stored, without a leading "./" or a trailing "/"
    EntryKind kind = EntryKind::File;  // a hard link is a File
    std::string linkTarget;  // symlinks, as stored
    std::string hardlink;    // hard links: the name of the entry whose data it shares, as stored
    unsigned type = 0;       // Other: the file type bits (S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK)
    std::uint64_t device = 0;  // Other: a device's numbers
    std::int64_t size = -1;  // bytes of data the header announces; -1: it does not say
    std::size_t index = 0;   // the header's place in the archive
};

// The tree that extracting the entries would make, to resolve links in it
// as the kernel would on disk.
class EntryTree {
public:
    explicit EntryTree(const std::vector<HeaderEntry>& entries);
    // Whether resolving the entry's path, following every link on the way,
    // leaves the tree: an absolute link, or ".." above its top.
    bool LeavesTree(const std::string& name) const;

private:
    struct Node {
        EntryKind kind;
        std::string linkTarget;
    };
    std::map<std::string, Node> nodes_;
};

// The parts of the rule that look at one entry. Each gives "" or why the
// archive is not converted, worded as after "<archive> was not converted: ".
// A name that is absolute or climbs out by "..".
std::string CheckEntryName(const HeaderEntry& entry);
// A symbolic link that leads outside the tree (absolute, climbing out by its
// own "..", or through other links), or a hard link to no entry before it.
std::string CheckEntryLink(const HeaderEntry& entry, const EntryTree& tree);
// A device node, a FIFO or a socket.
std::string CheckEntryKind(const HeaderEntry& entry);

// What the command route's work directory holds besides the entries, and
// refuses an entry for taking the place of.
struct WorkNames {
    std::string original;  // the archive's own name, whose copy is extracted there
    std::string newName;   // the new archive's name
};

// The whole rule, in the order the command route applies it: names, an
// entry in place of the original's copy, nothing to convert, links, special
// files, an entry in place of the new archive.
std::string CheckEntries(const std::vector<HeaderEntry>& entries, const WorkNames& names);

// "" when the entries may be converted, else why not.
using EntriesRule = std::function<std::string(const std::vector<HeaderEntry>&)>;

// Whether a new archive of this name (by its extension, in any case) is
// written in-process: .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst,
// .zip and .7z, each as far as this libarchive writes it without an outside
// program.
bool WritesDirectly(const std::string& newName);

// The options given to the writer before a request's own: the archivers'
// defaults (gzip, bzip2, xz, zstd and zip at their command's default level;
// 7z as LZMA2 at level 5), in libarchive's option syntax.
std::string DirectDefaults(const std::string& newName);

struct DirectRequest {
    std::string original;  // the archive to read
    std::string dir;       // where the new archive is made
    std::string newName;   // a plain name in dir; its extension chooses the format
    // libarchive write options after the defaults, for example
    // "zstd:compression-level=19" or "7zip:compression=ppmd".
    std::string options;
    ListingLimits limits {UINT64_MAX, UINT64_MAX};
    // Empty: CheckEntries with the original's own file name and newName.
    EntriesRule rule;
};

struct DirectResult {
    enum class Status {
        Written,      // dir/newName holds every entry
        Refused,      // the rule refused an entry, or the original is damaged
        Fallback,     // libarchive cannot read it whole: the command route can
        BadOptions,   // the name is not written directly, or the options are not the writer's
        Failed,       // the new archive could not be written
    };
    Status status = Status::Written;
    std::string reason;  // all but Written, worded as after "<archive> was not converted: "
    std::uint64_t entries = 0;  // written
    std::uint64_t bytes = 0;    // of entry data written
};

// Nothing is left in dir but a Written new archive, made with mode 0600.
DirectResult ConvertDirect(const DirectRequest& request);

// ConvertDirect in a child process that first calls confine (0, or the
// errno value that refuses the archive) and makes its scratch files in
// request.dir; it ends with this process. A child that dies gives Failed.
DirectResult ConvertDirectInChild(const DirectRequest& request, const std::function<int()>& confine);

}  // namespace portivo
