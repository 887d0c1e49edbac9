#pragma once
// Replacing a file in a single step, through a temporary beside it, so that
// no reader ever sees it half written; and clearing the temporaries that a
// dead process left. Statuses are 0 or an errno value; device failures
// throw DeviceFailure.
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace portivo {

// The process's file mode creation mask, left as it is.
mode_t CurrentUmask();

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

// Removes the temporary files that ReplaceFile left in dir when the process
// making them died, and only those: each bears the extended attribute
// user.portivo = "temporary" from its making, and a live maker holds its
// file. The names removed go to removed.
[[nodiscard]] int RemoveDeadTemporaries(const std::string& dir, std::vector<std::string>& removed);

}  // namespace portivo
