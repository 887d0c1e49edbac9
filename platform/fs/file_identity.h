#pragma once
// What a name is: its kind and identity as lstat tells them, whether a
// directory may be used, what a directory holds. Statuses are 0 or an
// errno value; device failures throw DeviceFailure.
#include <cstdint>
#include <string>
#include <vector>

struct stat;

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
// The identity lstat or fstatat gave.
FileIdentity IdentityOf(const struct stat& st);

// 0 when path names a directory (through links) that this process may
// search, and with writable also make files in; else ENOENT, ENOTDIR or
// the errno value of the check (EROFS for a read-only file system, also
// for root).
[[nodiscard]] int CheckDirectory(const std::string& path, bool writable);

// The names in dir, without "." and "..", in no particular order.
[[nodiscard]] int ListDirectory(const std::string& dir, std::vector<std::string>& names);

struct DirectoryKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DirectoryKey&) const = default;
};

// The identity of a directory, following a link; false when path is none.
bool IdentifyDirectory(const std::string& path, DirectoryKey& key);

}  // namespace portivo
