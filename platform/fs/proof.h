#pragma once
// What it takes to trust a copy before its original goes: the same bytes,
// on the disk. Statuses are 0 or an errno value; device failures throw
// DeviceFailure.
#include <string>

namespace portivo {

// same: whether the two regular files hold the same bytes. Links are not
// followed.
[[nodiscard]] int CompareFiles(const std::string& a, const std::string& b, bool& same);

// fsync of the file, then of the directory that holds it.
[[nodiscard]] int SyncFileAndDirectory(const std::string& path);

}  // namespace portivo
