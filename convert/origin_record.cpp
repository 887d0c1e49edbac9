#include "convert/origin_record.h"

#include "archive/file_digest.h"
#include "platform/fs/appended_file.h"
#include "platform/fs/failure.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/held_file.h"
#include "platform/fs/path.h"
#include "platform/fs/proof.h"
#include "platform/fs/replace_file.h"
#include "platform/io/write_all.h"
#include "platform/text/hex.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>

namespace portivo {

namespace {

using Json = nlohmann::ordered_json;

std::string RecordPath(const std::string& dir) { return path::Join(dir, kOriginRecordName); }

// How every line this program writes begins.
constexpr std::string_view kLineStart = "{\"target\":\"";

// What a write cut short by a crash leaves after the last line end: the
// start of a line, or the zeros of blocks the size reached first.
bool CutShort(std::string_view tail) {
    if (tail.find_first_not_of('\0') == std::string_view::npos) return true;
    return tail.size() < kLineStart.size() ? kLineStart.starts_with(tail) : tail.starts_with(kLineStart);
}

// One line's target and origin (none: a line that says the target has no
// origin recorded). False for a line this program did not write.
bool ParseLine(std::string_view line, std::string& target, std::optional<Origin>& origin) {
    // Names are kept as their bytes in hexadecimal; the plain fields are for people.
    const Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("target_hex") || !j.contains("original_hex") || !j.contains("sha256") ||
        !j.contains("removed") || !j["target_hex"].is_string() || !j["original_hex"].is_string() ||
        !j["sha256"].is_string() || !j["removed"].is_boolean())
        return false;
    Origin o;
    if (!BytesOfHex(j["target_hex"].get<std::string>(), target) ||
        !BytesOfHex(j["original_hex"].get<std::string>(), o.original))
        return false;
    o.digest = j["sha256"].get<std::string>();
    o.removed = j["removed"].get<bool>();
    const auto erased = j.find("erased");
    if (erased != j.end() && !erased->is_boolean()) return false;
    if (erased != j.end() && erased->get<bool>()) origin.reset();
    else origin = std::move(o);
    return true;
}

// An erased line reads to earlier versions as made from an original of no
// name, which they never replace.
std::string LineOf(const std::string& target, const Origin* origin) {
    static const Origin kNone;
    const Origin& o = origin ? *origin : kNone;
    Json line;
    line["target"] = target;
    line["original"] = o.original;
    line["sha256"] = o.digest;
    line["removed"] = o.removed;
    line["target_hex"] = HexOf(target);
    line["original_hex"] = HexOf(o.original);
    if (!origin) line["erased"] = true;
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Bytes [at, at + length) of the record open as fd.
int ReadAt(int fd, std::uint64_t at, std::uint64_t length, std::string& text) {
    const int err = ReadStretch(fd, at, length, text);
    if (err != 0) CheckDeviceError(err, "read the origin record");
    return err;
}

}  // namespace

int OriginRecord::ReadFrom(int fd) {
    origins_.clear();
    lines_ = 0;
    std::uint64_t size = 0;
    std::string text;
    if (int err = SizeOfOpenFile(fd, size)) return err;
    if (int err = ReadAt(fd, 0, size, text)) return err;
    std::size_t at = 0;
    std::string target;
    std::optional<Origin> origin;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        if (!ParseLine(std::string_view(text).substr(at, end - at), target, origin)) return EINVAL;
        if (origin) origins_[target] = std::move(*origin);
        else origins_.erase(target);
        ++lines_;
    }
    // Not one this program wrote.
    if (!CutShort(std::string_view(text).substr(at))) return EINVAL;
    return 0;
}

int OriginRecord::Read(const std::string& dir) {
    origins_.clear();
    lines_ = 0;
    const int fd = ::open(RecordPath(dir).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    const int err = ReadFrom(fd);
    (void)CloseDescriptor(fd);
    return err;
}

const Origin* OriginRecord::Find(const std::string& target) const {
    auto it = origins_.find(target);
    return it == origins_.end() ? nullptr : &it->second;
}

OriginLock::~OriginLock() {
    if (fd_ >= 0) (void)CloseDescriptor(fd_);
}

int OriginLock::Take(const std::string& dir) {
    path_ = RecordPath(dir);
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666 & ~CurrentUmask());
        if (fd < 0) {
            const int err = errno;
            CheckDeviceError(err, "open " + path_);
            return err;
        }
        int err = 0;
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                err = errno;
                break;
            }
        if (err != 0) {
            (void)CloseDescriptor(fd);
            return err;
        }
        // Another holder may have put a new record in its place meanwhile.
        if (StillNamed(fd, path_)) {
            fd_ = fd;
            return 0;
        }
        (void)CloseDescriptor(fd);
    }
}

int OriginLock::End(std::uint64_t& at) {
    std::uint64_t size = 0;
    if (int err = SizeOfOpenFile(fd_, size)) return err;
    // Back from the end far enough to hold the last whole line and what follows it.
    std::string text;
    for (std::uint64_t back = 4096;; back *= 4) {
        const std::uint64_t from = size > back ? size - back : 0;
        if (int err = ReadAt(fd_, from, size - from, text)) return err;
        const std::size_t last = text.rfind('\n');
        const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : text.rfind('\n', last - 1);
        if (from != 0 && before == std::string::npos) continue;
        const std::size_t tail = last == std::string::npos ? 0 : last + 1;
        if (!CutShort(std::string_view(text).substr(tail))) return EINVAL;
        if (last != std::string::npos) {
            const std::size_t start = before == std::string::npos ? 0 : before + 1;
            std::string target;
            std::optional<Origin> origin;
            if (!ParseLine(std::string_view(text).substr(start, last - start), target, origin)) return EINVAL;
        }
        at = from + tail;
        return 0;
    }
}

int OriginLock::Find(const std::string& target, std::uint64_t end, std::optional<Origin>& found) {
    found.reset();
    std::string text;
    if (int err = ReadAt(fd_, 0, end, text)) return err;
    // The key as the line spells it: its name's bytes in hexadecimal, whole.
    const std::string key = "\"target_hex\":\"" + HexOf(target) + "\"";
    const char* last = nullptr;
    for (const char* at = text.data(), *stop = text.data() + text.size();;) {
        const void* hit = ::memmem(at, static_cast<std::size_t>(stop - at), key.data(), key.size());
        if (!hit) break;
        last = static_cast<const char*>(hit);
        at = last + 1;
    }
    if (!last) return 0;
    const std::size_t from = text.rfind('\n', static_cast<std::size_t>(last - text.data()));
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    const std::size_t stop = text.find('\n', start);
    std::string named;
    std::optional<Origin> origin;
    if (stop == std::string::npos || !ParseLine(std::string_view(text).substr(start, stop - start), named, origin) ||
        named != target)
        return EINVAL;
    found = std::move(origin);
    return 0;
}

int OriginLock::Append(std::uint64_t at, const std::string& target, const Origin* origin) {
    const std::string line = LineOf(target, origin);
    int err = WriteAtEnd(fd_, at, line);
    // A new file's name must be on the disk with its first line.
    if (err == 0) err = at == 0 ? SyncFileAndDirectory(path_) : SyncData(fd_);
    if (err != 0) {
        (void)CutOpenFile(fd_, at);
        CheckDeviceError(err, "write " + path_);
        return err;
    }
    if (std::bit_width(at) != std::bit_width(at + line.size())) grown_ = true;
    return 0;
}

int OriginLock::Tidy() {
    if (!grown_) return 0;
    OriginRecord record;
    if (int err = record.ReadFrom(fd_)) return err;
    if (record.Lines() - record.Live() <= record.Live()) return 0;
    std::string text;
    for (const auto& [target, o] : record.origins_) text += LineOf(target, &o);
    ReplaceOptions how;
    how.durable = true;
    // The lock stays on the file replaced until it is let go.
    return ReplaceFile(path_, [&](int fd) { return WriteAll(fd, text) ? 0 : errno; }, how);
}

std::optional<std::string> OriginVerdict(const Origin* recorded, bool exists, const std::string& original,
                                         const std::string* digest, bool removesOriginals,
                                         const std::string& targetShown) {
    if (!exists) return std::nullopt;
    if (!recorded) {
        if (!removesOriginals) return std::nullopt;
        return targetShown + " was made from an original that it has no record of; not replaced";
    }
    if (recorded->original != original) return targetShown + " was made from " + recorded->original + "; not replaced";
    // The same path with other bytes: the file was changed or replaced
    // since. Its target is a copy, unless that earlier original is gone.
    if (digest && *digest != recorded->digest && recorded->removed)
        return targetShown + " was made from an earlier " + original + ", since removed; not replaced";
    return std::nullopt;
}

std::vector<std::string> ListingRefusals(const RunListing& listing, const std::string& outputDir,
                                         const std::vector<bool>& skipped, bool removesOriginals, bool digests) {
    const std::vector<ListedArchive>& archives = listing.archives;
    std::vector<std::string> refusals(archives.size());
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> sources;  // filled at the first target found
    bool sourcesKnown = false;
    std::map<std::string, std::optional<OriginRecord>> records;  // by directory below outputDir
    for (std::size_t i = 0; i < archives.size(); ++i) {
        if (skipped[i]) continue;
        const ListedArchive& a = archives[i];
        const std::string target = TargetPath(outputDir, a);
        FileIdentity there;
        if (IdentifyFile(target, there) != 0 || there.kind == FileKind::Missing) continue;
        if (!sourcesKnown) {
            sourcesKnown = true;
            for (std::size_t j = 0; j < archives.size(); ++j) {
                FileIdentity s;
                if (IdentifyFile(archives[j].source, s) == 0 && s.kind != FileKind::Missing)
                    sources.emplace(std::make_pair(s.device, s.inode), j);
            }
        }
        auto over = sources.find({there.device, there.inode});
        if (over != sources.end()) {
            // Its own original, converted in place, is replaced as before.
            if (over->second == i) continue;
            refusals[i] = "its new archive " + target + " would write over the original " +
                          archives[over->second].path;
            continue;
        }
        auto [it, fresh] = records.try_emplace(a.Directory());
        if (fresh) {
            OriginRecord r;
            if (r.Read(path::Join(outputDir, a.Directory())) == 0) it->second = std::move(r);
        }
        // A record that cannot be read is the road's to name.
        if (!it->second) continue;
        const Origin* recorded = it->second->Find(a.newName);
        std::optional<std::string> digest;
        if (digests && recorded && recorded->original == a.path) {
            Digest d {};
            if (DigestFile(a.source, d) == 0) digest = DigestHex(d);
        }
        if (auto why = OriginVerdict(recorded, true, a.path, digest ? &*digest : nullptr, removesOriginals, target))
            refusals[i] = *why;
    }
    return refusals;
}

}  // namespace portivo
