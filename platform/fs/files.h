#pragma once
// The design's directory and file services: one directory search, copies
// that keep the date, and the small directory operations. They keep the
// design's form: each reports in its status argument what is said of it
// below, where only 0 against the rest counts; device failures throw
// DeviceFailure, as everywhere in the file layer.
#include <cstdint>
#include <dirent.h>
#include <memory>
#include <string>

namespace portivo {

struct DirectoryEntry {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // seconds since the epoch
    std::uint8_t attributes = 0;
};

// Attribute bits: what the search reports of an entry, and what a search
// asks for besides normal files.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// Wildcard match of one name against the last part of a mask: "*" and "?",
// ASCII letters ignoring case, and "*.*" matching every name.
bool MaskMatches(const std::string& pattern, const std::string& name);

class FileServices {
public:
    FileServices();
    ~FileServices();
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;

    // attributes 0: normal files only (regular files whose name does not
    // start with "."); kAttrHidden adds those names, kAttrDirectory the
    // directories. Any search in progress is ended.
    void FindFirstEntry(const std::string& mask, int attributes, int& status);
    void FindNextEntry(int& status);
    void GetEntryName(std::string& name, int& length) const;
    void GetEntrySize(std::uint64_t& size) const;
    void GetEntryDate(int& month, int& day, int& year) const;
    const DirectoryEntry& Entry() const { return entry_; }

    struct CopyOptions {
        // The source must not be a link itself (ELOOP when it is).
        bool noLinks = false;
        // The copy's mode; -1: 0666 less the umask.
        int mode = -1;
        // When set, the source is a path below this directory, reached with
        // no link followed on the way (platform/fs/beneath.h).
        std::string beneath;
    };
    // Replaces destination in one step with a copy that has the source's
    // times. status: 0 or an errno value (EINVAL for a copy onto itself or
    // a source that is no regular file, which is never waited on).
    void CopyFileKeepDate(const std::string& source, const std::string& destination, int& status);
    void CopyFileKeepDate(const std::string& source, const std::string& destination, int& status,
                          const CopyOptions& how);
    void DeleteFile(const std::string& name, int& status);
    void RemoveDir(const std::string& name, int& status);
    void ChangeDir(const std::string& path, int& status);
    // The absolute current directory; length 0 when the system refuses.
    void GetCurrentDir(std::string& dir, int& length);

private:
    void EndSearch();
    void Advance(int& status);
    [[nodiscard]] int CopyInto(int in, int out);

    DIR* search_ = nullptr;
    std::string searchDir_;
    std::string searchPattern_;
    int searchAttributes_ = 0;
    DirectoryEntry entry_;
    std::unique_ptr<char[]> copyBuffer_;
};

}  // namespace portivo
