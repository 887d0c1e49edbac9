#pragma once
// Whole files: reading one at once, and replacing one in a single step so
// that no reader ever sees it half written. Statuses are 0 or an errno
// value; device failures throw DeviceFailure.
#include <ctime>
#include <functional>
#include <string>

namespace portivo {

// The bytes of the file at path, in text.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& text);

struct ReplaceOptions {
    // Replace the file that a link at the path names, not the link.
    bool throughLink = false;
    // Keep the mode, owner and group of the file replaced (the owner where
    // the system lets us); otherwise, and for a new file, 0666 less the umask.
    bool keepAttributes = false;
    // The mode of the new file, when not -1 and not kept.
    int mode = -1;
    // Access and modification time of the new file; the time of writing
    // when null.
    const std::timespec* times = nullptr;
    // On the disk before it takes the old file's place.
    bool durable = false;
};

// Writes a new file in the directory of path through write (which gets the
// open descriptor and returns a status), then renames it over path. On any
// failure nothing of the new file remains and path is as it was.
[[nodiscard]] int ReplaceFile(const std::string& path, const std::function<int(int fd)>& write,
                const ReplaceOptions& options = {});

// Writes text to a new file at path, never through an existing name or
// link; on failure nothing of it remains.
[[nodiscard]] int WriteNewFile(const std::string& path, const std::string& text);

// Makes the directory path, or finds it already there.
[[nodiscard]] int MakeDirectoryIfAbsent(const std::string& path);

}  // namespace portivo
