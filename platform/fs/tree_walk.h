#pragma once
// A directory tree walked by descriptors: each directory is opened from its
// parent without following a link, so a link to a directory is never
// entered and a tree of any depth needs one open descriptor at a time.
// Names starting with "." are hidden and passed over, files and directories
// alike. Device failures throw DeviceFailure.
#include <cstdint>
#include <string>

#include "platform/fs/file_identity.h"

namespace portivo {

class TreeVisitor {
public:
    // A directory below the root, found in the directory parent: true to
    // search it. path is relative to the root and ends in "/".
    virtual bool Enter(const std::string& path, const DirectoryKey& parent, const std::string& name,
                       const DirectoryKey& self) = 0;
    // A regular file, or a link to one, whose name matched; path is relative
    // to the root. false ends the walk.
    virtual bool File(const std::string& path, std::uint64_t size, std::int64_t mtime) = 0;
    // A directory below the root that could not be searched, with the errno
    // value; the walk goes on without it.
    virtual void Unsearchable(const std::string& path, int err) = 0;
    // A hidden regular file whose name matched, passed over; path as for File.
    virtual void Hidden(const std::string& path) { (void)path; }

protected:
    ~TreeVisitor() = default;
};

// Visits the files of root whose names match pattern (MaskMatches), and,
// with descend, those of every directory below it that Enter lets in. The
// order of the visits is not the names'. Returns 0, or the errno value with
// which root itself could not be searched.
[[nodiscard]] int WalkTree(const std::string& root, const std::string& pattern, bool descend, TreeVisitor& visitor);

}  // namespace portivo
