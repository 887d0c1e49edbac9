#pragma once
// What it takes to trust a copy before its original goes: the same bytes,
// on the disk. And the small file operations of a mirrored tree. Statuses
// are 0 or an errno value; device failures throw DeviceFailure.
#include <cstdint>
#include <string>

namespace portivo {

// same: whether the two regular files hold the same bytes. Links are not
// followed.
[[nodiscard]] int CompareFiles(const std::string& a, const std::string& b, bool& same);

// fsync of the file, then of the directory that holds it.
[[nodiscard]] int SyncFileAndDirectory(const std::string& path);

// The modification time, in nanoseconds since the epoch, of path itself
// (a link is not followed); the access time stays.
[[nodiscard]] int SetModificationTime(const std::string& path, std::int64_t mtimeNs);

// Makes the directories of relative (a/b/) below base as needed, each
// opened from the one above without following a link: a link or a file
// where a directory should be is ENOTDIR, and failed names it.
[[nodiscard]] int MakeDirectoryTree(const std::string& base, const std::string& relative, std::string& failed);

}  // namespace portivo
