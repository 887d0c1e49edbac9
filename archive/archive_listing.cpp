/*
 * Builds listings of archives through libarchive and of directory trees through a file walk,
 * hashing file data with SHA-256 block by block. The archive entry points differ in how they open
 * the source and whether they hash; ReadArchive creates the reader and ReadOpened drives it header
 * by header. Failures come back as a Listing with a status and a reason, and running totals stop a
 * read that passes the limits given. FirstDifference later reopens two entries through DataStream,
 * finding archived data by the header index the listing recorded.
 */
#include "archive/archive_listing.h"

#include "archive/reader.h"
#include "platform/fs/walk.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>

namespace portivo {

namespace {

// Errors are sticky: once a step fails, ok_ stays false and later updates do nothing, so callers
// need to check only Final.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1;
    }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    // A copy would free the same context a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, std::size_t n) { ok_ = ok_ && EVP_DigestUpdate(ctx_, data, n) == 1; }
    bool Final(Digest& out) {
        unsigned int len = 0;
        return ok_ && EVP_DigestFinal_ex(ctx_, out.data(), &len) == 1 && len == out.size();
    }

private:
    EVP_MD_CTX* ctx_;
    bool ok_ = false;
};

Listing Failed(Listing::Status status, std::string reason) {
    Listing l;
    l.status = status;
    l.reason = std::move(reason);
    return l;
}

// Separates an archive the reader cannot decode from one that is damaged, since only the latter
// says anything about the archive's soundness. The entry is null when the failure came while
// reading a header.
Listing Broken(archive* a, archive_entry* e) {
    if (!Unsupported(a, e)) return Failed(Listing::Status::Damaged, Reason(a));
    Listing l = Failed(Listing::Status::CannotRead, Reason(a));
    l.unsupported = true;
    return l;
}

// Reads the whole archive after a successful or failed open; without
// hashing, the data is decoded and dropped and no entry is kept.
Listing ReadOpened(archive* a, int opened, const ListingLimits& limits, bool hashing) {
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
        // The format is chosen while opening: a system error or a format
        // error there (no reader knows these bytes) is not damage; the
        // library's own errors (a filter that cannot decode) are.
        bool unknown = archive_errno(a) > 0;
        return Failed(unknown ? Listing::Status::CannotRead : Listing::Status::Damaged, Reason(a));
    }
    Listing out;
    // Maps a normalised name to its position in out.entries, for resolving hard links. A repeated
    // name overwrites the older position, so a link finds the latest entry before it.
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<char> buffer(kBlock);
    std::uint64_t total = 0;
    // The index counts headers, including those not kept in the listing, because
    // ArchiveStream::Open counts the same way to find the data again.
    for (std::size_t index = 0;; ++index) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Broken(a, nullptr);
        // Checked before the entry is handled: with maxEntries 3, the fourth header (index 3) ends
        // the read.
        if (index >= limits.maxEntries)
            return Failed(Listing::Status::Damaged, "it holds more entries than the file system can hold");
        ListedEntry le;
        le.name = Normalise(PathOf(e));
        le.kind = KindOf(e);
        le.dataIndex = index;
        const char* hardlink = archive_entry_hardlink(e);
        // A hard link is treated as a file whatever type its header gives, so that its data is
        // read and, where there is none, taken from its target below.
        if (hardlink) le.kind = EntryKind::File;
        if (le.kind == EntryKind::Other) {
            le.type = archive_entry_filetype(e);
            if (le.type == AE_IFCHR || le.type == AE_IFBLK) le.device = archive_entry_rdev(e);
        }
        // Without hashing, only file data is decoded. Nothing is appended to out, so the status is
        // the whole result.
        if (!hashing) {
            if (le.kind != EntryKind::File) continue;
            for (;;) {
                const void* block = nullptr;
                std::size_t got = 0;
                la_int64_t at = 0;
                int d = archive_read_data_block(a, &block, &got, &at);
                if (d == ARCHIVE_EOF) break;
                // A warning here is a checksum that does not match, as the
                // hashing read below takes it.
                if (d != ARCHIVE_OK) return Broken(a, e);
                total += got;
                if (total > limits.maxBytes)
                    return Failed(Listing::Status::Damaged, "its files hold more bytes than the file system can hold");
            }
            continue;
        }
        if (le.kind == EntryKind::Symlink) {
            const char* t = archive_entry_symlink(e);
            le.linkTarget = t ? t : "";
        } else if (le.kind == EntryKind::File) {
            Sha256 hash;
            for (;;) {
                la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
                // Libarchive's warnings are negative too, so a checksum warning also ends the read
                // here.
                if (got < 0) return Broken(a, e);
                if (got == 0) break;
                hash.Update(buffer.data(), static_cast<std::size_t>(got));
                le.size += static_cast<std::uint64_t>(got);
                total += static_cast<std::uint64_t>(got);
                // Tested after each block rather than against the size in the header, so an
                // archive that expands enormously stops within one buffer of the limit.
                if (total > limits.maxBytes)
                    return Failed(Listing::Status::Damaged, "its files hold more bytes than the file system can hold");
            }
            if (!hash.Final(le.digest)) return Failed(Listing::Status::CannotRead, "the SHA-256 digest failed");
            // A hard link without data of its own holds the data of the entry it names.
            if (hardlink && le.size == 0) {
                // Only earlier entries can be found. If "a" holds 10 bytes at index 0, a link "b"
                // at index 1 gets size 10, a's digest and dataIndex 0; a further link to "b" also
                // gets 0. With no match the entry stays an empty file.
                auto it = byName.find(Normalise(hardlink));
                if (it != byName.end() && out.entries[it->second].kind == EntryKind::File) {
                    const ListedEntry& other = out.entries[it->second];
                    le.size = other.size;
                    le.digest = other.digest;
                    le.dataIndex = other.dataIndex;
                }
            }
        }
        if (le.name.empty() || le.name == ".") continue;  // the archive's root itself
        byName[le.name] = out.entries.size();
        out.entries.push_back(std::move(le));
    }
    return out;
}

// Opening may happen twice, so open must be repeatable on a fresh reader. The second reader is
// tried only when an LHA archive came out as damaged, and its listing is used only if it read to
// the end; otherwise the first failure is reported.
template <typename Open>
Listing ReadArchive(const Open& open, const ListingLimits& limits, bool hashing = true) {
    Utf8Names names;
    ArchivePtr a = NewReader(false);
    if (!a) return Failed(Listing::Status::CannotRead, "out of memory");
    Listing l = ReadOpened(a.get(), open(a.get()), limits, hashing);
    if (l.status != Listing::Status::Damaged || !IsLha(a.get())) return l;
    ArchivePtr again = NewReader(true);
    if (!again) return l;
    Listing latin1 = ReadOpened(again.get(), open(again.get()), limits, hashing);
    return latin1.status == Listing::Status::Read ? latin1 : l;
}

// One entry's data, read a second time in blocks.
class DataStream {
public:
    virtual ~DataStream() = default;
    // Fills up to n bytes; got < n only at the end. False on an error.
    virtual bool Read(char* buf, std::size_t n, std::size_t& got, std::string& why) = 0;
};

// Libarchive reads forward only, so Open walks the headers up to the wanted one and leaves the
// reader at the start of that entry's data.
class ArchiveStream : public DataStream {
public:
    bool Open(const std::string& path, std::size_t dataIndex, std::string& why) {
        // Follows the same order of readers as ReadArchive. The second is tried only if the header
        // walk failed on an LHA archive; a failed open returns at once.
        for (bool latin1 : {false, true}) {
            a_ = NewReader(latin1);
            if (!a_ || archive_read_open_filename(a_.get(), path.c_str(), kBlock) != ARCHIVE_OK) {
                why = a_ ? Reason(a_.get()) : "out of memory";
                return false;
            }
            for (std::size_t i = 0;; ++i) {
                archive_entry* e = nullptr;
                int r = archive_read_next_header(a_.get(), &e);
                if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                    why = r == ARCHIVE_EOF ? "the entry is gone" : Reason(a_.get());
                    break;
                }
                if (i == dataIndex) return true;
            }
            if (!IsLha(a_.get())) break;
        }
        return false;
    }
    bool Read(char* buf, std::size_t n, std::size_t& got, std::string& why) override {
        got = 0;
        // One call may deliver less than asked for. Looping until the buffer is full makes a short
        // count mean the end of the data, which FirstDifference relies on.
        while (got < n) {
            la_ssize_t r = archive_read_data(a_.get(), buf + got, n - got);
            if (r < 0) {
                why = Reason(a_.get());
                return false;
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    Utf8Names names_;
    ArchivePtr a_;
};

class FileStream : public DataStream {
public:
    FileStream() = default;
    explicit FileStream(int fd) : fd_(fd) {}
    ~FileStream() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Open(const std::string& path, std::string& why) {
        // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) why = "cannot open " + path + ": " + std::strerror(errno);
        return fd_ >= 0;
    }
    bool Read(char* buf, std::size_t n, std::size_t& got, std::string& why) override {
        got = 0;
        while (got < n) {
            ssize_t r = ::read(fd_, buf + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
};

// A tree's file is found by its name, an archive's by dataIndex, which for a hard link without
// data leads to the entry that holds it.
std::unique_ptr<DataStream> OpenData(const EntrySource& source, const ListedEntry& entry, std::string& why) {
    if (source.tree) {
        auto s = std::make_unique<FileStream>();
        if (!s->Open(source.path + "/" + entry.name, why)) return nullptr;
        return s;
    }
    auto s = std::make_unique<ArchiveStream>();
    if (!s->Open(source.path, entry.dataIndex, why)) return nullptr;
    return s;
}

// The caller passes an empty why and an le with size 0: success is judged by why staying empty,
// and size is added to. The total runs on across files, so the byte limit applies to the whole
// tree.
bool HashStream(FileStream& in, const std::string& path, ListedEntry& le, std::uint64_t& total,
                const ListingLimits& limits, std::vector<char>& buffer, std::string& why) {
    Sha256 hash;
    for (;;) {
        std::size_t got = 0;
        if (!in.Read(buffer.data(), buffer.size(), got, why)) {
            why = "cannot read " + path + ": " + why;
            return false;
        }
        hash.Update(buffer.data(), got);
        le.size += got;
        total += got;
        if (total > limits.maxBytes) {
            why = "the files hold more bytes than the file system can hold";
            return false;
        }
        // A file whose length is an exact multiple of the buffer takes one more read, which
        // returns 0 bytes.
        if (got < buffer.size()) break;
    }
    if (!hash.Final(le.digest)) why = "the SHA-256 digest failed";
    return why.empty();
}

}  // namespace

ListingLimits LimitsOfFileSystem(const std::string& path) {
    ListingLimits limits {UINT64_MAX, UINT64_MAX};
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return limits;
    // File systems without a fixed number of inodes report none.
    if (vfs.f_files > 0) limits.maxEntries = vfs.f_files;
    // f_blocks is counted in units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    if (vfs.f_blocks > 0) limits.maxBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return limits;
}

Listing ListArchive(const std::string& path, const ListingLimits& limits) {
    return ReadArchive([&](archive* a) { return archive_read_open_filename(a, path.c_str(), kBlock); }, limits);
}

Listing CheckArchive(const std::string& path, const ListingLimits& limits) {
    return ReadArchive([&](archive* a) { return archive_read_open_filename(a, path.c_str(), kBlock); }, limits,
                       false);
}

Listing ListArchiveBytes(const void* data, std::size_t size, const ListingLimits& limits) {
    return ReadArchive([&](archive* a) { return archive_read_open_memory(a, data, size); }, limits);
}

Listing ListTree(const std::string& dir, const ListingLimits& limits) {
    Listing out;
    std::vector<char> buffer(kBlock);
    std::uint64_t total = 0;
    std::string why;
    const int err = WalkEntries(dir, [&](const WalkEntry& e) {
        if (out.entries.size() >= limits.maxEntries) {
            why = "the tree holds more entries than the file system can hold";
            return kWalkStop;
        }
        ListedEntry le;
        le.name = e.path;
        const std::string path = dir + "/" + e.path;
        if (S_ISREG(e.mode)) {
            // O_NONBLOCK keeps the open from hanging should the name have become a FIFO since the
            // walk saw it.
            const int fd = ::openat(e.dirFd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                why = "cannot open " + path + ": " + std::strerror(errno);
                return kWalkStop;
            }
            // The stream takes over the descriptor and closes it on leaving this block, also when
            // hashing fails.
            FileStream in(fd);
            if (!HashStream(in, path, le, total, limits, buffer, why)) return kWalkStop;
        } else if (S_ISLNK(e.mode)) {
            le.kind = EntryKind::Symlink;
            std::string to(4096, '\0');
            for (;;) {
                ssize_t n = ::readlinkat(e.dirFd, e.name.c_str(), to.data(), to.size());
                if (n < 0) {
                    why = "cannot read " + path + ": " + std::strerror(errno);
                    return kWalkStop;
                }
                // readlinkat cuts a long target without saying so. A result that fills the buffer
                // may be cut, so 4096 bytes returned into 4096 means another try with 8192.
                if (static_cast<std::size_t>(n) < to.size()) {
                    to.resize(static_cast<std::size_t>(n));
                    break;
                }
                to.resize(to.size() * 2);
            }
            le.linkTarget = std::move(to);
        } else {
            le.kind = S_ISDIR(e.mode) ? EntryKind::Directory : EntryKind::Other;
            if (le.kind == EntryKind::Other) {
                le.type = e.mode & S_IFMT;
                if (S_ISCHR(e.mode) || S_ISBLK(e.mode)) le.device = e.device;
            }
        }
        out.entries.push_back(std::move(le));
        return 0;
    });
    // Checked before err, because a callback that stopped the walk has already recorded the more
    // exact reason.
    if (!why.empty()) return Failed(Listing::Status::CannotRead, why);
    if (err != 0) return Failed(Listing::Status::CannotRead, "cannot read " + dir + ": " + std::strerror(err));
    // Byte order of the names makes the result independent of the walk's order: "a.txt" comes
    // before "a/b", as '.' sorts below '/'.
    std::sort(out.entries.begin(), out.entries.end(),
              [](const ListedEntry& x, const ListedEntry& y) { return x.name < y.name; });
    return out;
}

// True means only that both could be read, even when the data is equal; the offset is then the
// common length. "abcd" against "abXd" gives 2, and "abc" against "abcde" gives 3.
bool FirstDifference(const EntrySource& sa, const ListedEntry& a, const EntrySource& sb, const ListedEntry& b,
                     std::uint64_t& offset, std::string& why) {
    std::unique_ptr<DataStream> da = OpenData(sa, a, why);
    if (!da) return false;
    std::unique_ptr<DataStream> db = OpenData(sb, b, why);
    if (!db) return false;
    std::vector<char> ba(kBlock), bb(kBlock);
    offset = 0;
    for (;;) {
        std::size_t na = 0, nb = 0;
        if (!da->Read(ba.data(), ba.size(), na, why) || !db->Read(bb.data(), bb.size(), nb, why)) return false;
        std::size_t n = std::min(na, nb);
        auto diff = std::mismatch(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin());
        // Adds the matching part of this block, so full equal blocks carry the offset forward to
        // the block with the difference.
        offset += static_cast<std::uint64_t>(diff.first - ba.begin());
        // Ends on a differing byte, on unequal lengths, or when both streams ran out together; the
        // last test is what stops the loop for identical data.
        if (diff.first != ba.begin() + static_cast<std::ptrdiff_t>(n) || na != nb || na < ba.size()) return true;
    }
}

}  // namespace portivo
