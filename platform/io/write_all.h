#pragma once
// Output to descriptors: the write loop, the standard streams, the error
// line and the status line.
//
// Errors: a call that can fail answers false with errno set, and the caller
// decides whether anybody is left to tell (on the terminal's own path there
// is nobody: the terminal is what failed). Nothing here throws.
#include <cstddef>
#include <string_view>

namespace portivo {

// Writes all of data, going on after interrupted and short writes. False,
// with errno set, when the descriptor takes no more (ENOSPC for a write that
// wrote nothing). Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t length);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace portivo
