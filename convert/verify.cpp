/*
 * Decides whether a new archive holds the same tree as the original and, if not, words the first
 * difference found. CompareListings reduces each listing to a Side, pairs entries by name, pairs
 * what is left by content to allow for names in another encoding, and reports whatever stays
 * unpaired. ConversionCheck keeps the reference listing between steps: ReadOriginal comes first,
 * then ReadExtracted, which takes over only if the original could not be read. CheckNewArchive
 * follows, and when it sets readBack the caller has to unpack the new archive and call
 * CheckReadBack. An empty Refusal means that a step raised no objection.
 */
#include "convert/verify.h"

#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"
#include "platform/fs/directories.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace portivo {

namespace {

// Names are left out, so this serves for entries of one name and for repeats alike. Which fields
// count depends on the kind: a link is equal by the text of its target, whatever that target
// holds.
bool SameContent(const ListedEntry& a, const ListedEntry& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case EntryKind::File: return a.size == b.size && a.digest == b.digest;
        case EntryKind::Symlink: return a.linkTarget == b.linkTarget;
        case EntryKind::Other: return a.type == b.type && a.device == b.device;
        default: return true;
    }
}

const char* KindName(EntryKind k) {
    switch (k) {
        case EntryKind::File: return "a file";
        case EntryKind::Symlink: return "a symbolic link";
        case EntryKind::Directory: return "a directory";
        default: return "a special file";
    }
}

// One side of the comparison: its entries other than directories (exact
// repeats of a name dropped) and every directory path, stored or implied.
struct Side {
    // These point into the Listing given to Prepare, which must outlive the Side and keep its
    // entries where they are.
    std::vector<const ListedEntry*> items;
    // Kept as a sorted set because set_difference needs sorted input, and because a directory both
    // stored and implied must count once.
    std::set<std::string> dirs;
    std::vector<bool> settled;  // by item: matched by name or paired by content
    // Set on both sides at once. Such an entry stays unsettled, so it is still reported, but
    // pairing by content passes it over.
    std::vector<const ListedEntry*> partner;  // by item: a same-named entry with other content
};

// A name held twice is what the format's extractors make of it: the last
// one for tar, which extracts them in order over each other; for the
// others identical copies are one, and differing ones are a difference
// (where, is says where they are: "the original").
Side Prepare(const Listing& l, Duplicates rule, const char* where, std::string& difference) {
    Side s;
    // Holds the index of the final entry for each name. With p.txt at 0 and 1 it holds 1, and the
    // loop below skips entry 0.
    std::map<std::string, std::size_t> last;
    if (rule == Duplicates::LastWins)
        for (std::size_t i = 0; i < l.entries.size(); ++i)
            if (l.entries[i].kind != EntryKind::Directory) last[l.entries[i].name] = i;
    std::map<std::string, std::vector<const ListedEntry*>> seen;
    for (std::size_t i = 0; i < l.entries.size(); ++i) {
        const ListedEntry& e = l.entries[i];
        // Adds each parent path: "a/b/c.txt" gives "a" and "a/b". This makes an archive without
        // directory entries equal to one that stores them.
        for (std::size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1))
            s.dirs.insert(e.name.substr(0, slash));
        if (e.kind == EntryKind::Directory) {
            s.dirs.insert(e.name);
            continue;
        }
        if (rule == Duplicates::LastWins && last[e.name] != i) continue;
        auto& same = seen[e.name];
        // The entry is checked against every differing copy kept so far, not just the latest, so
        // with contents A, B, A the third is dropped.
        if (std::any_of(same.begin(), same.end(), [&](const ListedEntry* p) { return SameContent(*p, e); }))
            continue;
        if (!same.empty() && difference.empty())
            difference = e.name + " is in " + where + " twice, with different contents";
        same.push_back(&e);
        s.items.push_back(&e);
    }
    // Sized only now that items is complete, since all three vectors share one index.
    s.settled.assign(s.items.size(), false);
    s.partner.assign(s.items.size(), nullptr);
    return s;
}

bool IsAscii(const std::string& name) {
    // Plain char may be signed. Without the cast, byte 0x82 could be -126 and pass as ASCII.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Legacy encodings change only the bytes outside ASCII: two names that are
// both pure ASCII are two names, never one name in two encodings.
bool MayBeRecoded(const std::string& a, const std::string& b) { return !IsAscii(a) || !IsAscii(b); }

using ContentKey = std::tuple<int, std::uint64_t, Digest, std::string, unsigned, std::uint64_t>;

// Entries with equal keys also satisfy SameContent. The digest is blanked for other kinds, where
// SameContent does not look at it, so that it cannot keep two links apart.
ContentKey KeyOf(const ListedEntry& e) {
    return {static_cast<int>(e.kind), e.size, e.kind == EntryKind::File ? e.digest : Digest {}, e.linkTarget,
            e.type, e.device};
}

// "empty" has depth 0 and "sub/new" depth 1.
std::size_t Depth(const std::string& dir) { return static_cast<std::size_t>(std::count(dir.begin(), dir.end(), '/')); }

// Expects two entries of one name whose contents differ, as the partner links provide. Only the
// last case, two files, opens the sources; the others are worded from the listings.
std::string Describe(const ListedEntry& r, const EntrySource& rs, const ListedEntry& n, const EntrySource& ns) {
    if (r.kind != n.kind)
        return r.name + " is " + KindName(r.kind) + " in the original but " + KindName(n.kind) + " in the new archive";
    if (r.kind == EntryKind::Other) {
        const std::string was = SpecialKind(r.type, r.device), now = SpecialKind(n.type, n.device);
        return r.name + " is " + (was.empty() ? "a special file" : was) + " in the original but " +
               (now.empty() ? "a special file" : now) + " in the new archive";
    }
    if (r.kind == EntryKind::Symlink)
        return r.name + " points to " + r.linkTarget + " in the original but to " + n.linkTarget +
               " in the new archive";
    std::uint64_t offset = 0;
    std::string why;
    // When no offset can be given, the reason in why takes its place, and the files still count as
    // different.
    if (!FirstDifference(rs, r, ns, n, offset, why)) return r.name + " differs (" + why + ")";
    return r.name + " differs at byte " + std::to_string(offset);
}

}  // namespace

Duplicates DuplicatesOf(const std::string& name) {
    std::string n = name;
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        // The length is tested first, as the unsigned subtraction would wrap for a name shorter
        // than the tail.
        return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
    };
    // Covers two-part names such as "x.tar.gz" without a list of compressors. The loop below
    // handles plain ".tar" and the one-part short forms.
    if (n.find(".tar.") != std::string::npos) return Duplicates::LastWins;
    for (const char* tail : {".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".tzst", ".tlz", ".taz", ".tz"})
        if (ends(tail)) return Duplicates::LastWins;
    return Duplicates::IdenticalOnly;
}

Comparison CompareListings(const Listing& reference, const EntrySource& referenceSource, const Listing& fresh,
                           const EntrySource& freshSource, Duplicates referenceRule, Duplicates freshRule) {
    Comparison c;
    std::string twice;
    Side ref = Prepare(reference, referenceRule, "the original", twice);
    Side neu = Prepare(fresh, freshRule, "the new archive", twice);
    // Past this point each side holds at most one item per name, because a second, differing copy
    // ends the comparison here, before any counting.
    if (!twice.empty()) {
        c.difference = twice;
        return c;
    }
    // The totals describe the reference. Links and special files count as files but add no bytes.
    for (const ListedEntry* e : ref.items) {
        ++c.files;
        if (e->kind == EntryKind::File) c.bytes += e->size;
    }

    // By name: equal content first, then what is left of the same name.
    std::map<std::string, std::vector<std::size_t>> newByName;
    for (std::size_t i = 0; i < neu.items.size(); ++i) newByName[neu.items[i]->name].push_back(i);
    // The first pass settles items equal in name and content. The second ties what remains of the
    // same name together as partners, so a changed notes.txt is reported as changed, not as
    // missing, and is not paired with some other file of equal content.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < ref.items.size(); ++i) {
            if (ref.settled[i] || ref.partner[i]) continue;
            auto it = newByName.find(ref.items[i]->name);
            if (it == newByName.end()) continue;
            for (std::size_t j : it->second) {
                if (neu.settled[j] || neu.partner[j]) continue;
                if (pass == 0 && !SameContent(*ref.items[i], *neu.items[j])) continue;
                if (pass == 0) {
                    ref.settled[i] = neu.settled[j] = true;
                } else {
                    ref.partner[i] = neu.items[j];
                    neu.partner[j] = ref.items[i];
                }
                break;
            }
        }
    }

    // Names that match nowhere: paired by content, one to one.
    std::map<ContentKey, std::vector<std::size_t>> unmatched;
    // Only items without a namesake get here. The map groups them by content, so each reference
    // item looks through just the candidates it could equal.
    for (std::size_t j = 0; j < neu.items.size(); ++j)
        if (!neu.settled[j] && !neu.partner[j]) unmatched[KeyOf(*neu.items[j])].push_back(j);
    for (std::size_t i = 0; i < ref.items.size(); ++i) {
        if (ref.settled[i] || ref.partner[i]) continue;
        auto it = unmatched.find(KeyOf(*ref.items[i]));
        if (it == unmatched.end()) continue;
        std::vector<std::size_t>& pool = it->second;
        // The content already fits, so the names decide: data1.txt may become a name with a byte
        // above 0x7F, but not DATA1.TXT.
        auto pick = std::find_if(pool.rbegin(), pool.rend(),
                                 [&](std::size_t j) { return MayBeRecoded(ref.items[i]->name, neu.items[j]->name); });
        if (pick == pool.rend()) continue;
        neu.settled[*pick] = true;
        // erase needs a forward iterator, and base() of a reverse iterator points one past its
        // element, hence the step. With a pool of {4, 7} and 7 picked, this points at 7. The index
        // is used above first, because erasing makes pick invalid.
        pool.erase(std::next(pick).base());
        ref.settled[i] = true;
        ++c.renamed;
    }
    // Directories have no content: those left over pair by depth, by the
    // same rule of names.
    std::vector<std::string> refDirs, newDirs;
    // Directories present on both sides drop out here, leaving those found on one side only.
    std::set_difference(ref.dirs.begin(), ref.dirs.end(), neu.dirs.begin(), neu.dirs.end(),
                        std::back_inserter(refDirs));
    std::set_difference(neu.dirs.begin(), neu.dirs.end(), ref.dirs.begin(), ref.dirs.end(),
                        std::back_inserter(newDirs));
    std::map<std::size_t, std::vector<std::string>> newDirsByDepth;
    for (const std::string& d : newDirs) newDirsByDepth[Depth(d)].push_back(d);
    std::vector<std::string> missingDirs;
    for (const std::string& d : refDirs) {
        // A depth with no new directories yields an empty pool, so the search fails and the
        // directory counts as missing.
        auto& pool = newDirsByDepth[Depth(d)];
        auto pick = std::find_if(pool.begin(), pool.end(), [&](const std::string& n) { return MayBeRecoded(d, n); });
        if (pick == pool.end()) {
            // Kept for later rather than returned, so that differences in files are reported ahead
            // of those in directories.
            missingDirs.push_back(d);
            continue;
        }
        pool.erase(pick);
        ++c.renamed;
    }

    // Returns a copy of c, with the totals and the renames counted so far left in it.
    auto differ = [&](std::string why) {
        c.same = false;
        c.difference = std::move(why);
        return c;
    };
    // The order of the checks below fixes which difference is named: reference items in listing
    // order, then missing directories, then added items, then added directories.
    for (std::size_t i = 0; i < ref.items.size(); ++i) {
        if (ref.settled[i]) continue;
        if (ref.partner[i])
            return differ(Describe(*ref.items[i], referenceSource, *ref.partner[i], freshSource));
        return differ(ref.items[i]->name + " is missing from the new archive");
    }
    if (!missingDirs.empty()) return differ(missingDirs.front() + " is missing from the new archive");
    // No partnered item can turn up here, since its counterpart in the reference would have ended
    // the function above.
    for (std::size_t j = 0; j < neu.items.size(); ++j)
        if (!neu.settled[j]) return differ(neu.items[j]->name + " is in the new archive but not in the original");
    // The map is ordered by depth, so the shallowest added directory is named first.
    for (auto& [depth, pool] : newDirsByDepth)
        if (!pool.empty()) return differ(pool.front() + " is in the new archive but not in the original");
    c.same = true;
    return c;
}

// The limits are taken from the member workDir_, as the parameter has been moved from. Members are
// initialised in the order of their declaration, so workDir_ has to stay declared ahead of
// limits_.
ConversionCheck::ConversionCheck(std::string name, std::string source, std::string workDir)
    : name_(std::move(name)),
      workDir_(std::move(workDir)),
      limits_(LimitsOfFileSystem(workDir_)),
      referenceSource_ {std::move(source), false} {}

// Lists workCopy, while byte offsets are later looked up in the source given to the constructor,
// so both must hold the same archive. An archive that cannot be read is no refusal: the reason is
// kept and ReadExtracted supplies the reference. A damaged one is refused.
Refusal ConversionCheck::ReadOriginal(const std::string& workCopy) {
    reference_ = ListArchive(workCopy, limits_);
    switch (reference_.status) {
        case Listing::Status::Read: return {};
        case Listing::Status::CannotRead: unreadable_ = reference_.reason; return {};
        case Listing::Status::Damaged: break;
    }
    return "the original archive is damaged: " + reference_.reason;
}

Refusal ConversionCheck::ReadExtracted() {
    // unreadable_ doubles as the flag for the fallback, so this does nothing when the original was
    // listed.
    if (unreadable_.empty()) return {};
    reference_ = ListTree(workDir_, limits_);
    // The source changes along with the listing, because Describe opens files through it and
    // Compare takes its rule for repeated names from it.
    referenceSource_ = {workDir_, true};
    if (reference_.status == Listing::Status::Read) return {};
    return "the extracted files cannot be read to verify them: " + reference_.reason;
}

// The wording depends on unreadable_, so it is right only after ReadOriginal has run.
std::string ConversionCheck::Announcement(const std::string& newName) const {
    if (unreadable_.empty()) return "Now we will verify " + newName + " against the original " + name_;
    return "Now we will verify " + newName + " against the files extracted from " + name_ +
           " (libarchive cannot read the original: " + unreadable_ + ")";
}

// An empty result has two meanings: with readBack false the archive matched and line is filled in,
// with readBack true nothing was compared and line is unchanged.
Refusal ConversionCheck::CheckNewArchive(const std::string& newArchive, const std::string& newName,
                                         std::string& line, bool& readBack) {
    Listing fresh = ListArchive(newArchive, limits_);
    readBack = fresh.status == Listing::Status::CannotRead;
    if (readBack) return {};
    if (fresh.status == Listing::Status::Damaged) return "the new archive is damaged: " + fresh.reason;
    return Compare(fresh, {newArchive, false}, newName, line);
}

Refusal ConversionCheck::CheckReadBack(const std::string& dir, const std::string& newName, std::string& line) {
    Listing fresh = ListTree(dir, limits_);
    // There is nothing left to fall back on here, so any status but Read is a refusal.
    if (fresh.status != Listing::Status::Read) return "the new archive's files cannot be read back: " + fresh.reason;
    if (Refusal why = Compare(fresh, {dir, true}, newName, line)) return why;
    // Appended after Compare, which assigns line anew and would wipe out anything added earlier.
    line += " (read back with its extractor)";
    return {};
}

Refusal ConversionCheck::Compare(const Listing& fresh, const EntrySource& freshSource, const std::string& newName,
                                 std::string& line) {
    // The reference read from the work directory holds each name once.
    const Duplicates ours = referenceSource_.tree ? Duplicates::IdenticalOnly : DuplicatesOf(name_);
    Comparison c = CompareListings(reference_, referenceSource_, fresh, freshSource, ours,
                                   freshSource.tree ? Duplicates::IdenticalOnly : DuplicatesOf(newName));
    if (!c.same) return c.difference;
    // For example "Verified a.zip: 6 files, 10018 bytes, same as a.tgz". On a difference line is
    // left untouched.
    line = "Verified " + newName + ": " + std::to_string(c.files) + (c.files == 1 ? " file, " : " files, ") +
           std::to_string(c.bytes) + (c.bytes == 1 ? " byte" : " bytes") + ", same as " + name_;
    if (c.renamed > 0)
        line += " (" + std::to_string(c.renamed) +
                (c.renamed == 1 ? " name changed its encoding)" : " names changed their encoding)");
    return {};
}

}  // namespace portivo
