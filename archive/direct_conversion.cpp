/*
 * Converts one archive into another by streaming entries from a libarchive reader into a
 * libarchive writer. ConvertDirect opens the original, collects its headers in a first pass, puts
 * them to the rule, and only then lets Write read the original again and create the new archive.
 * The header list ties the two passes together: it has one item per header, in archive order, and
 * the second pass must meet the same names at the same positions. EntryTree models the tree the
 * entries would make, so links can be followed without a disk. A step that returns a default
 * DirectResult has succeeded, since Written is the default status.
 */
#include "archive/direct_conversion.h"

#include "archive/reader.h"
#include "platform/fs/tree_contents.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace portivo {

namespace {

// Keeps empty components: "a//b" gives "a", "", "b", and "a/" gives "a", "". The loop runs while
// start equals the size too, so an empty path still gives one empty part and the result is never
// empty.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// "a/b/c" gives "a/b", and a name without a slash gives "", which is what ends the walk upwards in
// EntryTree's constructor.
std::string Parent(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Stricter than asking where the path ends: "a/../b" counts as escaping although it stays inside,
// because one ".." part is enough. A name such as "a..b" passes, since whole parts are compared.
bool Escapes(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    for (const std::string& part : Parts(name))
        if (part == "..") return true;
    return false;
}

// Whether target, read from a link that stands depth levels below the top,
// climbs out by its own ".." components.
bool ClimbsOut(int depth, const std::string& target) {
    // Works on the text alone, without looking up what the components are. For a link at depth 2,
    // "../../x" goes 2, 1, 0, 1 and stays inside, while "../../../x" reaches -1 and is out. Empty
    // and "." parts leave the depth as it is.
    for (const std::string& part : Parts(target)) {
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

// A name without a slash comes back whole, because find then gives npos and substr takes
// everything.
std::string TopLevel(const std::string& name) { return name.substr(0, name.find('/')); }

struct Format {
    const char* ext;
    int (*format)(archive*);
    int (*filter)(archive*);  // null: none
    const char* defaults;
    bool hardLinks;  // the format stores a hard link as one
};

// No extension here is the tail of another, so the order of the rows does not decide a match.
// Extensions must be in lower case, because EndsWith folds only the name's letters.
const Format kFormats[] = {
    {".tar.gz", archive_write_set_format_pax_restricted, archive_write_add_filter_gzip,
     "gzip:compression-level=6", true},
    {".tgz", archive_write_set_format_pax_restricted, archive_write_add_filter_gzip, "gzip:compression-level=6",
     true},
    {".tar.bz2", archive_write_set_format_pax_restricted, archive_write_add_filter_bzip2,
     "bzip2:compression-level=9", true},
    {".tar.xz", archive_write_set_format_pax_restricted, archive_write_add_filter_xz, "xz:compression-level=6",
     true},
    {".tar.zst", archive_write_set_format_pax_restricted, archive_write_add_filter_zstd,
     "zstd:compression-level=3", true},
    {".tar", archive_write_set_format_pax_restricted, nullptr, "", true},
    {".zip", archive_write_set_format_zip, nullptr, "zip:compression=deflate,zip:compression-level=6", false},
    {".7z", archive_write_set_format_7zip, nullptr, "7zip:compression=lzma2,7zip:compression-level=5", false},
};

bool EndsWith(const std::string& name, const char* ext) {
    const std::size_t n = std::strlen(ext);
    // A name that is nothing but the extension, such as ".zip", does not match: at least one
    // character must stand before it.
    if (name.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        // Folds ASCII letters by hand, so "A.TAR.GZ" matches ".tar.gz" whatever the locale is.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

const Format* FormatOf(const std::string& name) {
    for (const Format& f : kFormats)
        if (EndsWith(name, f.ext)) return &f;
    return nullptr;
}

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using WriterPtr = std::unique_ptr<archive, WriterFree>;

// A writer of the format; a filter that would run an outside program
// (the library built without it) makes none.
WriterPtr NewWriter(const Format& f) {
    WriterPtr w(archive_write_new());
    if (!w || f.format(w.get()) != ARCHIVE_OK) return nullptr;
    // A warning counts as failure here: libarchive answers ARCHIVE_WARN, not ARCHIVE_OK, when the
    // filter would need an outside program.
    if (f.filter && f.filter(w.get()) != ARCHIVE_OK) return nullptr;
    return w;
}

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using EntryPtr = std::unique_ptr<archive_entry, EntryFree>;

DirectResult Result(DirectResult::Status status, std::string reason) {
    DirectResult r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

std::string CannotReadWhole(archive* a) { return "libarchive cannot read it whole: " + Reason(a); }

// Sorts a read failure in two: something libarchive does not support gives Fallback, so another
// route can be tried, and anything else gives Refused as damage. Callers pass a null entry when
// the failure came from reading a header.
DirectResult Unreadable(archive* a, archive_entry* e) {
    if (Unsupported(a, e)) return Result(DirectResult::Status::Fallback, CannotReadWhole(a));
    return Result(DirectResult::Status::Refused, "the original archive is damaged: " + Reason(a));
}

// The original, open once: every pass reads the same file.
class Original {
public:
    ~Original() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Open(const std::string& path) {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, which ConvertDirect reports in words
        // of its own. O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO;
        // the fstat check below then turns it away.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return errno;
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errno;
        // EINVAL is this class's sign for "not a regular file", and ConvertDirect maps it to
        // Refused. The descriptor stays in fd_ and is closed by the destructor.
        if (!S_ISREG(st.st_mode)) return EINVAL;
        return 0;
    }
    // A reader at the start of the file.
    ArchivePtr Read(bool latin1, int& opened) const {
        ArchivePtr a = NewReader(latin1);
        // Set before anything can fail, so a failed seek reaches the caller as a failed open.
        // Callers test the pointer first, then opened.
        opened = ARCHIVE_FATAL;
        if (!a || ::lseek(fd_, 0, SEEK_SET) != 0) return a;
        opened = archive_read_open_fd(a.get(), fd_, kBlock);
        return a;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The headers of every entry, their data skipped.
DirectResult ReadHeaders(const Original& original, bool latin1, const ListingLimits& limits,
                         std::vector<HeaderEntry>& entries) {
    // On a result other than Written the list may hold the entries read so far, so callers use it
    // only after success.
    entries.clear();
    int opened = 0;
    ArchivePtr a = original.Read(latin1, opened);
    if (!a) return Result(DirectResult::Status::Failed, "out of memory");
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
        // As the pre-read takes it: no reader knows these bytes, or a known
        // format that breaks at once.
        if (archive_errno(a.get()) > 0) return Result(DirectResult::Status::Fallback, CannotReadWhole(a.get()));
        return Result(DirectResult::Status::Refused, "the original archive is damaged: " + Reason(a.get()));
    }
    for (std::size_t index = 0;; ++index) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Unreadable(a.get(), nullptr);
        // One encrypted entry sends the whole archive to the fallback, because its data could not
        // be copied.
        if (archive_entry_is_encrypted(e))
            return Result(DirectResult::Status::Fallback,
                          "libarchive cannot read it whole: the entry " + PathOf(e) + " is encrypted");
        // With a limit of 2, the third header, at index 2, is refused before it is stored. Entries
        // for the root count as well.
        if (index >= limits.maxEntries)
            return Result(DirectResult::Status::Refused,
                          "the original archive is damaged: it holds more entries than the file system can hold");
        HeaderEntry h;
        h.name = Normalise(PathOf(e));
        h.kind = KindOf(e);
        h.index = index;
        if (const char* hard = archive_entry_hardlink(e)) {
            // A hard link counts as a File whatever type its header gives, so that later links may
            // name it in turn.
            h.kind = EntryKind::File;
            h.hardlink = Normalise(hard);
        }
        if (h.kind == EntryKind::Symlink) {
            const char* t = archive_entry_symlink(e);
            // A missing target becomes the empty string, which CheckEntryLink refuses.
            h.linkTarget = t ? t : "";
        }
        if (h.kind == EntryKind::Other) {
            h.type = archive_entry_filetype(e);
            if (h.type == AE_IFCHR || h.type == AE_IFBLK) h.device = archive_entry_rdev(e);
        }
        // Without this the size stays -1, which Write tells apart from a known size when it fills
        // in a link's data.
        if (archive_entry_size_is_set(e)) h.size = archive_entry_size(e);
        // Nothing is filtered out, not even the root entry, so an item's position in the list
        // equals its header's index. Write depends on that when it compares headers[i].
        entries.push_back(std::move(h));
    }
    // Asked again after the last header, since some encryption is known only for the archive as a
    // whole. The call gives negative values when it cannot tell, hence the test for more than 0.
    if (archive_read_has_encrypted_entries(a.get()) > 0)
        return Result(DirectResult::Status::Fallback, "libarchive cannot read it whole: it holds encrypted entries");
    return {};
}

bool IsRoot(const std::string& name) { return name.empty() || name == "."; }

// Streams the data of the entry the reader stands on into the writer.
class Copier {
public:
    // Keeps a reference to the limits, so they must outlive the copier. One copier serves a whole
    // conversion, which makes its byte count a total over all entries.
    Copier(archive* w, const ListingLimits& limits) : w_(w), limits_(limits), zeros_(kBlock, '\0') {}

    DirectResult Copy(archive* r, archive_entry* e, const std::string& name) {
        la_int64_t written = 0;
        for (;;) {
            const void* block = nullptr;
            std::size_t got = 0;
            la_int64_t at = 0;
            const int d = archive_read_data_block(r, &block, &got, &at);
            if (d == ARCHIVE_EOF) break;
            // A warning here is a checksum that does not match.
            if (d != ARCHIVE_OK) return Unreadable(r, e);
            // A hole of a sparse entry is written as the zeros it reads as.
            while (written < at) {
                // If 100 bytes are written and the next block lies at offset 300, 200 zeros go out
                // first, in pieces of at most kBlock, the size of the zero buffer.
                const std::size_t n = static_cast<std::size_t>(std::min<la_int64_t>(at - written, kBlock));
                if (DirectResult bad = Write(zeros_.data(), n, name); bad.status != DirectResult::Status::Written)
                    return bad;
                written += static_cast<la_int64_t>(n);
            }
            if (DirectResult bad = Write(block, got, name); bad.status != DirectResult::Status::Written) return bad;
            written += static_cast<la_int64_t>(got);
        }
        return {};
    }

    std::uint64_t bytes() const { return bytes_; }

private:
    DirectResult Write(const void* data, std::size_t n, const std::string& name) {
        // Counted before writing, so the piece that passes the limit is not written. The zeros of
        // sparse holes count too, which keeps a small archive with huge holes within the limit.
        bytes_ += n;
        if (bytes_ > limits_.maxBytes)
            return Result(DirectResult::Status::Refused,
                          "the original archive is damaged: its files hold more bytes than the file system can hold");
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const la_ssize_t put = archive_write_data(w_, p, n);
            // The writer may take fewer bytes than offered, and the loop then goes on with the
            // rest. Zero has to be an error as well, or the loop would never end.
            if (put <= 0)
                return Result(DirectResult::Status::Failed,
                              "the new archive could not be written at " + name + ": " + Reason(w_));
            p += put;
            n -= static_cast<std::size_t>(put);
        }
        return {};
    }

    archive* w_;
    const ListingLimits& limits_;
    std::vector<char> zeros_;
    std::uint64_t bytes_ = 0;
};

// The data of the entry at index, from a reader of its own: a hard link
// written as a file of its own in a format that stores no hard links.
DirectResult CopyFrom(const Original& original, bool latin1, std::size_t index, Copier& copier,
                      const std::string& name) {
    int opened = 0;
    ArchivePtr a = original.Read(latin1, opened);
    if (!a) return Result(DirectResult::Status::Failed, "out of memory");
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) return Unreadable(a.get(), nullptr);
    for (std::size_t i = 0;; ++i) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return Result(DirectResult::Status::Failed, "the original changed while it was read");
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Unreadable(a.get(), nullptr);
        if (i == index) return copier.Copy(a.get(), e, name);
    }
}

class FileRemover {
public:
    // Takes over dirFd and closes it in the destructor, whether or not the file is kept.
    FileRemover(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
    ~FileRemover() {
        if (!kept_) ::unlinkat(dirFd_, name_.c_str(), 0);
        ::close(dirFd_);
    }
    void Keep() { kept_ = true; }

private:
    int dirFd_;
    std::string name_;
    bool kept_ = false;
};

// Expects the headers as ReadHeaders gave them, unfiltered and read with the same latin1 setting;
// otherwise names or positions would not match. Whatever return is taken before Keep, the new file
// is removed again.
DirectResult Write(const DirectRequest& rq, const Format& format, const Original& original, bool latin1,
                   const std::vector<HeaderEntry>& headers) {
    WriterPtr w = NewWriter(format);
    if (!w) return Result(DirectResult::Status::BadOptions, rq.newName + " is not a format written in-process");
    // The defaults go first, so that the request's own options override them. Options have to be
    // set before the writer is opened, and doing it here also means that bad options end the call
    // before a file is made.
    for (const std::string& opts : {std::string(format.defaults), rq.options})
        if (!opts.empty() && archive_write_set_options(w.get(), opts.c_str()) != ARCHIVE_OK)
            return Result(DirectResult::Status::BadOptions,
                          "the options " + opts + " are not understood by the writer: " + Reason(w.get()));

    // The file is created and, on failure, unlinked through this one descriptor, so both act on
    // the same directory even if its path is renamed meanwhile.
    const int dirFd = ::open(rq.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Result(DirectResult::Status::Failed, "the directory " + rq.dir + " cannot be opened: " +
                                                        std::strerror(errno));
    // O_EXCL makes an existing file of that name an error. The remover is set up only after this
    // succeeds, so a file that was there before is never deleted.
    const int fd = ::openat(dirFd, rq.newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(dirFd);
        return Result(DirectResult::Status::Failed, "the new archive " + rq.newName + " cannot be made: " +
                                                        std::strerror(err));
    }
    // Destructors run in reverse order of declaration: the closer fails an unfinished writer and
    // closes its descriptor, then this removes the file, and the writer itself is freed last.
    // Moving these declarations would change that order.
    FileRemover remover(dirFd, rq.newName);
    // A writer left open must not write its end into a descriptor that
    // may already be another file's.
    struct Closer {
        int fd;
        archive* w;
        bool closed = false;
        ~Closer() {
            if (!closed) archive_write_fail(w);
            ::close(fd);
        }
    } closer {fd, w.get()};
    if (archive_write_open_fd(w.get(), fd) != ARCHIVE_OK)
        return Result(DirectResult::Status::Failed, "the new archive cannot be written: " + Reason(w.get()));

    int opened = 0;
    ArchivePtr r = original.Read(latin1, opened);
    if (!r) return Result(DirectResult::Status::Failed, "out of memory");
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) return Unreadable(r.get(), nullptr);
    // Where each name's data lies, for hard links stored as files.
    std::unordered_map<std::string, std::size_t> dataOf;
    Copier copier(w.get(), rq.limits);
    DirectResult done;
    for (std::size_t i = 0;; ++i) {
        archive_entry* e = nullptr;
        const int got = archive_read_next_header(r.get(), &e);
        if (got == ARCHIVE_EOF) {
            // Fewer headers than in the first pass means the file is not the one the rule
            // approved; the check below catches extra ones.
            if (i != headers.size()) return Result(DirectResult::Status::Failed, "the original changed while it was read");
            break;
        }
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return Unreadable(r.get(), nullptr);
        const std::string name = Normalise(PathOf(e));
        // The rule judged the first pass, so a different name at the same position ends the
        // conversion instead of writing an entry that was not checked.
        if (i >= headers.size() || headers[i].name != name)
            return Result(DirectResult::Status::Failed, "the original changed while it was read");
        const HeaderEntry& h = headers[i];
        // Root entries are not written or counted in the result, but they still advance i, which
        // keeps it in step with the headers.
        if (IsRoot(name)) continue;
        // The clone carries over the metadata, and changing it leaves the reader's own entry as it
        // was, which is still needed for copying the data.
        EntryPtr out(archive_entry_clone(e));
        if (!out) return Result(DirectResult::Status::Failed, "out of memory");
        archive_entry_set_pathname(out.get(), name.c_str());
        std::size_t from = i;
        bool copyOther = false;
        if (!h.hardlink.empty()) {
            auto it = dataOf.find(h.hardlink);
            // CheckEntries tests this too, but a request may bring its own rule in its place. As
            // dataOf holds only files and hard links already met, a link to a directory or to a
            // later entry ends here.
            if (it == dataOf.end())
                return Result(DirectResult::Status::Refused,
                              "the hard link " + name + " names no entry before it (" + h.hardlink + ")");
            if (format.hardLinks) {
                // Uses the normalised name, because that is the form in which the target's own
                // path was written.
                archive_entry_set_hardlink(out.get(), h.hardlink.c_str());
            } else if (h.size <= 0) {
                // A link without data of its own: the data of the entry it names.
                archive_entry_set_hardlink(out.get(), nullptr);
                archive_entry_set_filetype(out.get(), AE_IFREG);
                from = it->second;
                copyOther = true;
                // The link's header announced no data, so the size has to come from the entry
                // whose data will be written.
                if (headers[from].size >= 0) archive_entry_set_size(out.get(), headers[from].size);
                else archive_entry_unset_size(out.get());
            } else {
                archive_entry_set_hardlink(out.get(), nullptr);
            }
            // Links to links resolve at once: with file a at index 0 and b linking to a, b is
            // stored as 0, so c linking to b finds 0 as well. A repeated name replaces the earlier
            // index.
            dataOf[name] = from;
        } else if (h.kind == EntryKind::File) {
            dataOf[name] = i;
        }
        const int put = archive_write_header(w.get(), out.get());
        // A warning means the header was still written, perhaps with some metadata the format
        // cannot hold, so it does not stop the conversion.
        if (put != ARCHIVE_OK && put != ARCHIVE_WARN)
            return Result(DirectResult::Status::Failed,
                          "the new archive cannot hold the entry " + name + ": " + Reason(w.get()));
        if (h.kind == EntryKind::File) {
            DirectResult moved =
                copyOther ? CopyFrom(original, latin1, from, copier, name) : copier.Copy(r.get(), e, name);
            if (moved.status != DirectResult::Status::Written) return moved;
        }
        if (archive_write_finish_entry(w.get()) != ARCHIVE_OK)
            return Result(DirectResult::Status::Failed,
                          "the new archive could not be written at " + name + ": " + Reason(w.get()));
        ++done.entries;
    }
    // Closing writes the end of the archive and flushes the filter, so a full disk may show up
    // only here. Keep must come after it, or a truncated archive could stay behind.
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        return Result(DirectResult::Status::Failed, "the new archive could not be written: " + Reason(w.get()));
    // Tells the destructor that the writer needs no failing; the descriptor is still closed there.
    closer.closed = true;
    done.bytes = copier.bytes();
    remover.Keep();
    return done;
}

}  // namespace

EntryTree::EntryTree(const std::vector<HeaderEntry>& entries) {
    for (const HeaderEntry& e : entries) {
        if (IsRoot(e.name) || Escapes(e.name)) continue;
        // The directories an extraction makes on the way, where nothing stands yet.
        for (std::string up = Parent(e.name); !up.empty(); up = Parent(up))
            nodes_.emplace(up, Node {EntryKind::Directory, ""});
        // Assignment, unlike emplace above, replaces: when a name occurs twice, the last entry
        // counts.
        nodes_[e.name] = Node {e.kind, e.kind == EntryKind::Symlink ? e.linkTarget : ""};
    }
}

bool EntryTree::LeavesTree(const std::string& name) const {
    // The kernel's own bound on the links of one resolution; beyond it the
    // resolution fails without leaving, as a missing name does.
    constexpr int kMaxLinks = 40;
    std::deque<std::string> todo;
    for (std::string& p : Parts(name)) todo.push_back(std::move(p));
    std::vector<std::string> at;
    std::string here;
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Already at the top, so one more step up leaves the tree.
            if (at.empty()) return true;
            at.pop_back();
            here.clear();
            for (const std::string& a : at) here += (here.empty() ? "" : "/") + a;
            continue;
        }
        const std::string path = here.empty() ? part : here + "/" + part;
        auto it = nodes_.find(path);
        // Nothing stands at this name, so the resolution fails inside the tree.
        if (it == nodes_.end()) return false;
        const Node& node = it->second;
        if (node.kind == EntryKind::Symlink) {
            // Also ends loops: with a linking to b and b to a, the 41st link stops the walk.
            if (++links > kMaxLinks || node.linkTarget.empty()) return false;
            if (node.linkTarget[0] == '/') return true;
            std::vector<std::string> parts = Parts(node.linkTarget);
            // The target's components go in front of what is left, and at is unchanged, because a
            // relative target starts from the directory that holds the link.
            todo.insert(todo.begin(), parts.begin(), parts.end());
            continue;
        }
        // A file in the middle of a path: the resolution fails where it stands.
        if (node.kind != EntryKind::Directory) return false;
        at.push_back(part);
        here = path;
    }
    return false;
}

std::string CheckEntryName(const HeaderEntry& entry) {
    if (Escapes(entry.name)) return "the entry " + entry.name + " leads outside the work directory";
    return {};
}

// For a hard link only the form of its target is tested here. Whether the target came before it
// depends on the order of entries, which CheckEntries follows.
std::string CheckEntryLink(const HeaderEntry& entry, const EntryTree& tree) {
    if (!entry.hardlink.empty()) {
        if (Escapes(entry.hardlink))
            return "the link " + entry.name + " leads outside the work directory (to " + entry.hardlink + ")";
        return {};
    }
    if (entry.kind != EntryKind::Symlink) return {};
    const std::string& to = entry.linkTarget;
    // "a/b/l" has three parts and stands two levels below the top.
    const int depth = static_cast<int>(Parts(entry.name).size()) - 1;
    // Both walks are needed. With d/s linking to "..", d/t linking to "s/.." looks harmless as
    // text, yet the tree resolves it to two steps up from d and out. The other way round, a
    // top-level link to "none/../../y" stops in the tree at the missing "none", and only the text
    // shows the climb.
    if (to.empty() || to[0] == '/' || ClimbsOut(depth, to) || tree.LeavesTree(entry.name))
        return "the link " + entry.name + " leads outside the work directory (to " + to + ")";
    return {};
}

std::string CheckEntryKind(const HeaderEntry& entry) {
    if (entry.kind != EntryKind::Other) return {};
    std::string kind = SpecialKind(entry.type, entry.device);
    // An entry of kind Other is refused even when SpecialKind has no words for it.
    if (kind.empty()) kind = "of an unknown kind";
    return "the entry " + entry.name + " is " + kind + ", which is not converted";
}

// Each test runs over the entire list before the next begins, so the reason given follows the
// order of the tests, not of the entries. Names come first, because EntryTree leaves escaping
// names out.
std::string CheckEntries(const std::vector<HeaderEntry>& entries, const WorkNames& names) {
    for (const HeaderEntry& e : entries)
        if (std::string why = CheckEntryName(e); !why.empty()) return why;
    bool any = false;
    for (const HeaderEntry& e : entries) {
        if (IsRoot(e.name)) continue;
        any = true;
        // Comparing the top level also catches entries below a directory of that name. An empty
        // name switches the test off.
        if (!names.original.empty() && TopLevel(e.name) == names.original)
            return "an entry named " + names.original + " replaced the archive's copy in the work directory";
    }
    // An archive that holds nothing but its root counts as empty.
    if (!any) return "nothing was extracted";
    // Built from all entries before links are judged, so a link is also resolved through entries
    // that come after it.
    const EntryTree tree(entries);
    std::set<std::string> files;  // before the entry at hand
    for (const HeaderEntry& e : entries) {
        if (std::string why = CheckEntryLink(e, tree); !why.empty()) return why;
        if (!e.hardlink.empty() && !files.count(e.hardlink))
            return "the hard link " + e.name + " names no entry before it (" + e.hardlink + ")";
        // Added after the test above, so a hard link to itself is refused. Hard links are Files
        // and are added too, which allows a link to an earlier link.
        if (e.kind == EntryKind::File) files.insert(e.name);
    }
    for (const HeaderEntry& e : entries)
        if (std::string why = CheckEntryKind(e); !why.empty()) return why;
    if (!names.newName.empty())
        for (const HeaderEntry& e : entries)
            if (TopLevel(e.name) == names.newName) return "an entry is named like the new archive " + names.newName;
    return {};
}

bool WritesDirectly(const std::string& newName) {
    const Format* f = FormatOf(newName);
    // Builds a writer and throws it away, because whether a filter is built in shows only when it
    // is added.
    return f && NewWriter(*f) != nullptr;
}

std::string DirectDefaults(const std::string& newName) {
    const Format* f = FormatOf(newName);
    return f ? f->defaults : "";
}

DirectResult ConvertDirect(const DirectRequest& rq) {
    const Format* format = FormatOf(rq.newName);
    // The name is later opened relative to the directory, so a slash in it could lead to another
    // place.
    if (!format || rq.newName.find('/') != std::string::npos)
        return Result(DirectResult::Status::BadOptions, rq.newName + " is not a format written in-process");
    Utf8Names utf8;
    Original original;
    if (int err = original.Open(rq.original)) {
        if (err == ELOOP) return Result(DirectResult::Status::Refused, "it is a symbolic link, which is not followed");
        if (err == EINVAL) return Result(DirectResult::Status::Refused, "it is no longer a regular file");
        return Result(DirectResult::Status::Failed, "it cannot be read: " + std::string(std::strerror(err)));
    }
    std::vector<HeaderEntry> headers;
    bool latin1 = false;
    DirectResult read = ReadHeaders(original, latin1, rq.limits, headers);
    // An LHA archive refused on the first try gets a second one with latin1 set. The new list is
    // taken over only if that pass succeeds; otherwise the first refusal and its reason stand. The
    // flag is kept for Write, which must decode names the same way.
    if (read.status == DirectResult::Status::Refused) {
        int opened = 0;
        ArchivePtr probe = original.Read(false, opened);
        if (probe && IsLha(probe.get())) {
            std::vector<HeaderEntry> again;
            if (ReadHeaders(original, true, rq.limits, again).status == DirectResult::Status::Written) {
                latin1 = true;
                headers = std::move(again);
                read = {};
            }
        }
    }
    if (read.status != DirectResult::Status::Written) return read;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
    std::string name = rq.original.substr(rq.original.rfind('/') + 1);
    // A rule in the request replaces CheckEntries altogether rather than adding to it. Either way
    // it runs before Write, so a refusal leaves no file behind.
    const std::string why = rq.rule ? rq.rule(headers) : CheckEntries(headers, WorkNames {name, rq.newName});
    if (!why.empty()) return Result(DirectResult::Status::Refused, why);
    return Write(rq, *format, original, latin1, headers);
}

}  // namespace portivo
