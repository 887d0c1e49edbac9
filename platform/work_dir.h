#pragma once
// The work directory's services: what is in it, what a name in it is, and
// emptying it, all without ever following a link out of it. Statuses are 0
// or an errno value; device failures throw DeviceFailure.
#include <cstdint>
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

// The first symbolic link below root whose target is absolute or resolves
// outside root, as a path relative to root with its target; "" when none.
[[nodiscard]] int FindLinkLeadingOutside(const std::string& root, std::string& link, std::string& target);

// Gives the owner read, write and search permission on dir itself, without
// following a link.
[[nodiscard]] int MakeDirectoryUsable(const std::string& dir);

// Removes everything inside dir, subdirectories included. Directories that
// lack the owner's permissions get them first; links are removed, never
// followed. On failure, failedPath names what could not be removed.
[[nodiscard]] int EmptyDirectory(const std::string& dir, std::string& failedPath);

}  // namespace portivo
