#include "convert/origin_record.h"

#include "archive/file_digest.h"
#include "platform/fs/failure.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/held_file.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/fs/whole_file.h"
#include "platform/io/write_all.h"
#include "platform/text/hex.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace portivo {

namespace {

using Json = nlohmann::ordered_json;

std::string RecordPath(const std::string& dir) { return path::Join(dir, kOriginRecordName); }

}  // namespace

int OriginRecord::Read(const std::string& dir) {
    origins_.clear();
    std::string text;
    if (int err = ReadWholeFile(RecordPath(dir), text)) return err == ENOENT ? 0 : err;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return EINVAL;  // cut short: not one this program wrote
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // Names are kept as their bytes in hexadecimal; the plain fields are for people.
        const Json j = Json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("target_hex") || !j.contains("original_hex") || !j.contains("sha256") ||
            !j.contains("removed") || !j["target_hex"].is_string() || !j["original_hex"].is_string() ||
            !j["sha256"].is_string() || !j["removed"].is_boolean())
            return EINVAL;
        std::string target;
        Origin o;
        if (!BytesOfHex(j["target_hex"].get<std::string>(), target) ||
            !BytesOfHex(j["original_hex"].get<std::string>(), o.original))
            return EINVAL;
        o.digest = j["sha256"].get<std::string>();
        o.removed = j["removed"].get<bool>();
        origins_[target] = std::move(o);
    }
    return 0;
}

const Origin* OriginRecord::Find(const std::string& target) const {
    auto it = origins_.find(target);
    return it == origins_.end() ? nullptr : &it->second;
}

void OriginRecord::Put(const std::string& target, Origin origin) { origins_[target] = std::move(origin); }

int OriginRecord::Write(const std::string& dir) const {
    std::string text;
    for (const auto& [target, o] : origins_) {
        Json line;
        line["target"] = target;
        line["original"] = o.original;
        line["sha256"] = o.digest;
        line["removed"] = o.removed;
        line["target_hex"] = HexOf(target);
        line["original_hex"] = HexOf(o.original);
        text += line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    ReplaceOptions how;
    how.durable = true;
    return ReplaceFile(RecordPath(dir), [&](int fd) { return WriteAll(fd, text) ? 0 : errno; }, how);
}

OriginLock::~OriginLock() {
    if (fd_ >= 0) (void)CloseDescriptor(fd_);
}

int OriginLock::Take(const std::string& dir) {
    const std::string path = RecordPath(dir);
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666 & ~CurrentUmask());
        if (fd < 0) {
            const int err = errno;
            CheckDeviceError(err, "open " + path);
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
        if (StillNamed(fd, path)) {
            fd_ = fd;
            return 0;
        }
        (void)CloseDescriptor(fd);
    }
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
