#pragma once
// What an archive or a directory tree holds, entry by entry: names, kinds,
// sizes, SHA-256 digests of the data and link targets, never the data itself.
// Archives are read in-process; their format library stays behind this file.
//
// Errors: a Listing carries its own status and reason; nothing here throws
// but the file layer's DeviceFailure for a device that failed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace portivo {

enum class EntryKind { File, Symlink, Directory, Other };

using Digest = std::array<unsigned char, 32>;

struct ListedEntry {
    std::string name;  // relative, without a leading "./" or a trailing "/"
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;   // bytes of data (files)
    Digest digest {};         // SHA-256 of the data (files)
    std::string linkTarget;   // symlinks
    unsigned type = 0;        // Other: the file type bits (S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK)
    std::uint64_t device = 0;  // Other: a device's numbers
    std::size_t dataIndex = 0;  // archives: the header whose data this is (hard links share one)
};

// Beyond these an archive cannot be what an extraction produced.
struct ListingLimits {
    std::uint64_t maxEntries = 0;
    std::uint64_t maxBytes = 0;
};

// What the file system holding path can hold: its inodes and its bytes.
ListingLimits LimitsOfFileSystem(const std::string& path);

struct Listing {
    enum class Status {
        Read,        // every entry and all data read to the end
        CannotRead,  // not a format the reader knows (or no such file)
        Damaged,     // a known format that could not be read to the end
    };
    Status status = Status::Read;
    std::string reason;  // for CannotRead and Damaged
    // CannotRead because of a method, filter or encryption the reader does
    // not decode: it cannot tell whether the archive is sound.
    bool unsupported = false;
    std::vector<ListedEntry> entries;  // in the order of the archive, or of the walk
};

Listing ListArchive(const std::string& path, const ListingLimits& limits);
// Reads the archive at path to its end, as ListArchive does, checking what
// its format checks (its checksums, its sizes), without hashing or keeping
// the entries.
Listing CheckArchive(const std::string& path, const ListingLimits& limits);
Listing ListArchiveBytes(const void* data, std::size_t size, const ListingLimits& limits);
// Every entry below dir; links are listed, never followed.
Listing ListTree(const std::string& dir, const ListingLimits& limits);

// Where the listing of an entry came from, to read its data a second time.
struct EntrySource {
    std::string path;  // the archive, or the tree's directory
    bool tree = false;
};

// The offset of the first byte at which the data of a and b differ (the
// shorter one's size when it is the start of the other). False, with the
// reason, when either cannot be read again.
bool FirstDifference(const EntrySource& sa, const ListedEntry& a, const EntrySource& sb, const ListedEntry& b,
                     std::uint64_t& offset, std::string& why);

}  // namespace portivo
