#pragma once
// Files below a directory, reached without following a link anywhere on the
// way: a directory of the path swapped for a link since it was listed cannot
// lead the caller outside. Paths are relative, without "." or ".." parts.
// Statuses are 0 or an errno value: ELOOP when the file itself is a link,
// kLinkOnThePath when a directory on the way is one (or is no directory).
#include <cerrno>
#include <string>

#include "platform/fs/file_identity.h"

namespace portivo {

inline constexpr int kLinkOnThePath = EXDEV;

// Opens the directory that holds relative below dir (close-on-exec), and
// gives the last part of the path.
[[nodiscard]] int OpenParentBeneath(const std::string& dir, const std::string& relative, int& parentFd,
                                    std::string& name);

// Opens relative below dir with flags, O_NOFOLLOW and O_CLOEXEC added.
[[nodiscard]] int OpenBeneath(const std::string& dir, const std::string& relative, int flags, int& fd);

// What relative below dir is (kind Missing, status 0, when it is not there).
[[nodiscard]] int IdentifyBeneath(const std::string& dir, const std::string& relative, FileIdentity& identity);

// Removes the file relative below dir by its name in the held directory,
// only while it is still the file expected (ESTALE when it is not).
[[nodiscard]] int RemoveBeneath(const std::string& dir, const std::string& relative, const FileIdentity& expected);

}  // namespace portivo
