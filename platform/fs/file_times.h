#pragma once
// The times of a file, set as a mirrored tree needs them. Statuses are 0 or
// an errno value; device failures throw DeviceFailure.
#include <cstdint>
#include <string>

namespace portivo {

// The modification time, in nanoseconds since the epoch, of path itself
// (a link is not followed); the access time stays.
[[nodiscard]] int SetModificationTime(const std::string& path, std::int64_t mtimeNs);

}  // namespace portivo
