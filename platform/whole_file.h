#pragma once
// Whole files: reading one at once, and replacing one in a single step so
// that no reader ever sees it half written. Statuses are 0 or an errno
// value; device failures throw DeviceFailure.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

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

// Removes the temporary files that ReplaceFile left in dir when the process
// making them died, and only those: a live maker holds its file. The names
// removed go to removed.
[[nodiscard]] int RemoveDeadTemporaries(const std::string& dir, std::vector<std::string>& removed);

// A file written line by line at a temporary name beside its own (path and
// ".XXXXXX.part"), each line in one write as it comes, which takes its name
// when finished. One left unfinished stays at the temporary name, with
// every line that was written whole.
class LineFile {
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    [[nodiscard]] int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The line and a line end; after a failed write, nothing more is written
    // and Finish reports it.
    void Add(const std::string& line);
    // Gives the file its name; 0 or the errno value of the first step that
    // failed.
    [[nodiscard]] int Finish();

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
    std::string temporary_;
};

// Writes text to a new file at path, never through an existing name or
// link; on failure nothing of it remains.
[[nodiscard]] int WriteNewFile(const std::string& path, const std::string& text);

// Makes the directory path, or finds it already there.
[[nodiscard]] int MakeDirectoryIfAbsent(const std::string& path);

// Makes path the current directory; 0 or the errno value.
int EnterDirectory(const std::string& path);

}  // namespace portivo
