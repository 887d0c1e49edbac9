#pragma once
// What an extraction left below a directory, for the checks that hold it
// against the archive's listing, never following a link.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/fs/file_identity.h"

namespace portivo {

// Gives the owner read and search permission on every directory below root
// and read permission on every file that lacks it, where this process could
// not read it otherwise, never following a link: an archive's directories of
// mode 0300, 0100 or 000 cannot be examined, nor archived, by their owner
// otherwise. Other bits stay as the archive set them. Returns 0 or an errno
// value, with the path below root that failed.
[[nodiscard]] int OpenTreeToOwner(const std::string& root, std::string& failedPath);

struct TreeShape {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;  // files
    std::string target;      // links
};

// Every entry below root by its path below root. 0 or an errno value, with
// the path that failed.
[[nodiscard]] int ShapeTree(const std::string& root, std::unordered_map<std::string, TreeShape>& tree,
                            std::string& failedPath);

// Whether the file system that holds dir has as good as no space left for
// this user.
bool NoSpaceLeft(const std::string& dir);

// Up to n bytes from the start of the file at path, not following a link;
// "" when it cannot be read.
std::string FileHead(const std::string& path, std::size_t n);

// Makes a symbolic link at path that holds target: 0 or the errno value.
[[nodiscard]] int MakeSymbolicLink(const std::string& target, const std::string& path);

}  // namespace portivo
