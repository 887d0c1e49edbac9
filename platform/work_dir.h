#pragma once
// The work directory's services: what is in it, what a name in it is, and
// emptying it, all without ever following a link out of it. Statuses are 0
// or an errno value; device failures throw DeviceFailure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace portivo {

enum class FileKind { Missing, Regular, Directory, Link, Other };

// What lstat says of a name: enough to tell whether it is still the same file
// with the same contents as the last look.
struct FileIdentity {
    FileKind kind = FileKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint32_t mode = 0;  // the permission bits
    bool operator==(const FileIdentity&) const = default;
};

// kind Missing (and status 0) when the name does not exist.
[[nodiscard]] int IdentifyFile(const std::string& path, FileIdentity& identity);

// 0 when path names a directory (through links) that this process may
// search, and with writable also make files in; else ENOENT, ENOTDIR or
// the errno value of the check (EROFS for a read-only file system, also
// for root).
[[nodiscard]] int CheckDirectory(const std::string& path, bool writable);

// The names in dir, without "." and "..", in no particular order.
[[nodiscard]] int ListDirectory(const std::string& dir, std::vector<std::string>& names);

// An entry of a walk: the names as the directory holds them, the kind and
// device numbers as lstat gives them.
struct WalkEntry {
    int rootFd;                // the root directory
    int dirFd;                 // the directory that holds the entry
    const std::string& name;   // in that directory
    const std::string& path;   // below the root
    unsigned mode;
    std::uint64_t device;      // of a device node
    int depth;                 // 0 for the root's own entries
};

// What a visit returns besides 0 (go on) and an errno value (stop with it).
inline constexpr int kWalkSkip = -1;  // a directory: do not enter it
inline constexpr int kWalkStop = -2;  // stop here; the walk returns it

using WalkVisit = std::function<int(const WalkEntry&)>;

// Every entry below root, depth first, never through a link: visit before a
// directory's entries, leave after them. However deep the tree, it holds a
// bounded number of descriptors: a parent closed on the way down is opened
// again through ".." on the way up (ESTALE when it is another directory by
// then).
[[nodiscard]] int WalkEntries(const std::string& root, const WalkVisit& visit, const WalkVisit& leave = {});

// The first symbolic link below root whose target is absolute or resolves
// outside root, as a path relative to root with its target; "" when none.
// ENAMETOOLONG when a link lies too deep for the kernel to resolve it.
[[nodiscard]] int FindLinkLeadingOutside(const std::string& root, std::string& link, std::string& target);

// Gives the owner read, write and search permission on dir itself, without
// following a link.
[[nodiscard]] int MakeDirectoryUsable(const std::string& dir);

// The first entry below root that is a device node, a socket or a FIFO,
// as a path relative to root with its kind ("a block device (7, 0)", "a
// character device (1, 5)", "a socket", "a FIFO"); "" when none.
[[nodiscard]] int FindSpecialFile(const std::string& root, std::string& path, std::string& kind);

// The kind of a special file in those words, or "" for any other.
std::string SpecialKind(unsigned mode, std::uint64_t device);

// Makes dir with mode 0700, or gives an existing one (not a link) that mode.
[[nodiscard]] int MakeDirectoryPrivate(const std::string& dir);

// Removes everything inside dir, subdirectories included. Directories that
// lack the owner's permissions get them first; links are removed, never
// followed. On failure, failedPath names what could not be removed.
[[nodiscard]] int EmptyDirectory(const std::string& dir, std::string& failedPath);

}  // namespace portivo
