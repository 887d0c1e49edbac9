#pragma once
// The small file operations of files a run holds open: what a path names
// before it is written, whether a held descriptor is still the file of its
// name, and closing, syncing and removing. Statuses are 0 or an errno value.
#include <string>

namespace portivo {

// What lstat says a path is, for a file about to be written.
enum class WriteTarget { Absent, Regular, Stream, Link, Directory, Other };  // Stream: a character device or FIFO

[[nodiscard]] int KindToWrite(const std::string& path, WriteTarget& kind);
// Whether fd is open on a regular file.
bool IsRegularDescriptor(int fd);
// Whether the name path still names the file open as fd.
bool StillNamed(int fd, const std::string& path);
int CloseDescriptor(int fd);
int SyncData(int fd);
int RemoveName(const std::string& path);

}  // namespace portivo
