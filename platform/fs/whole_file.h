#pragma once
// Whole files: reading one at once, writing a new one, and one written line
// by line that takes its name when finished. Statuses are 0 or an errno
// value; device failures throw DeviceFailure.
#include <string>

namespace portivo {

// The bytes of the file at path, in text.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& text);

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

}  // namespace portivo
