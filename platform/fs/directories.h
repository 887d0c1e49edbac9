#pragma once
// Making directories, all in this one place, and entering one. Statuses are
// 0 or an errno value; device failures throw DeviceFailure.
#include <string>

namespace portivo {

// Makes the directory path, or finds it already there.
[[nodiscard]] int MakeDirectoryIfAbsent(const std::string& path);

// Makes dir with mode 0700, or gives an existing one (not a link) that mode.
[[nodiscard]] int MakeDirectoryPrivate(const std::string& dir);

// Makes the directories of relative (a/b/) below base as needed, each
// opened from the one above without following a link: a link or a file
// where a directory should be is ENOTDIR, and failed names it.
[[nodiscard]] int MakeDirectoryTree(const std::string& base, const std::string& relative, std::string& failed);

// Makes path the current directory.
[[nodiscard]] int EnterDirectory(const std::string& path);

}  // namespace portivo
