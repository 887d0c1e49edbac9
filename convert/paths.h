#pragma once
// The path arithmetic of convert/, in one place: names and directories as
// strings, nothing looked up on the disk.
#include <string>

namespace portivo {

// dir/name, with one "/" between them.
std::string Join(const std::string& dir, const std::string& name);

// The last part of a path, a "/" at its end ignored.
std::string BaseName(const std::string& path);

// The directory a path is in: "." for a bare name, "/" at the top.
std::string ParentOf(const std::string& path);

// The path without one "/" at its end.
std::string WithoutSlash(const std::string& dir);

}  // namespace portivo
