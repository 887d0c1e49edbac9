#pragma once
// The SHA-256 digest of one file's bytes, streamed.
#include <string>

#include "archive/archive_listing.h"

namespace portivo {

// 0, or the errno value with which path could not be read. A link is not
// followed (ELOOP).
[[nodiscard]] int DigestFile(const std::string& path, Digest& digest);

// The digest in lower-case hexadecimal.
std::string DigestHex(const Digest& digest);

}  // namespace portivo
