/*
 * Checks what an extractor left on disk against the archive's listing, looks for links that lead
 * out of the tree, and compares a file's first bytes with its extension. The first two checks read
 * the tree into a map from relative path to shape and work on that map, so they describe the tree
 * as it was when it was read. Problems come back as sentences for the user, with "" for none,
 * while a tree that cannot be read comes back as a non-zero error number. The checks share no
 * state and can be called in any order.
 */
#include "convert/extraction_check.h"

#include "platform/fs/extracted_tree.h"
#include "platform/fs/tree_contents.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

namespace portivo {

namespace {

bool HasNonAscii(const std::string& s) {
    // The bytes are read as unsigned char because a signed char is negative from 0x80 up and would
    // fail the comparison.
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

// The name as an extractor places it below its directory: components joined
// by one "/", without "." or a leading "/"; false for one with "..".
bool PlacedName(const std::string& name, std::string& placed) {
    placed.clear();
    std::size_t start = 0;
    // "./a//b/" becomes "a/b". A name with nothing left, such as "./", gives false as well.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") placed += (placed.empty() ? "" : "/") + part;
        start = slash + 1;
    }
    return !placed.empty();
}

// Counts the slashes: "a/b/c" has depth 2, a name directly below the root 0.
int Depth(const std::string& path) {
    int d = 0;
    for (char c : path) d += c == '/';
    return d;
}


// Kind, size (files) and depth: what a recoded name keeps.
using Shape = std::tuple<int, std::uint64_t, int>;

// Both overloads must give the same number for the same kind, because shapes made from the tree
// are looked up with shapes made from the listing.
int KindClass(FileKind kind) {
    switch (kind) {
        case FileKind::Regular: return 0;
        case FileKind::Link: return 1;
        case FileKind::Directory: return 2;
        default: return 3;
    }
}

int KindClass(EntryKind kind) {
    switch (kind) {
        case EntryKind::File: return 0;
        case EntryKind::Symlink: return 1;
        case EntryKind::Directory: return 2;
        default: return 3;
    }
}

std::string Missing(const ListedEntry& e, const std::string& name) {
    switch (e.kind) {
        case EntryKind::Symlink: return "the link " + name + " (to " + e.linkTarget + ") was not extracted";
        case EntryKind::Directory: return "the directory " + name + " was not extracted";
        case EntryKind::Other: {
            const std::string kind = SpecialKind(e.type, e.device);
            return "the entry " + name + " is " + (kind.empty() ? "a special file" : kind) + ", which is not converted";
        }
        default: return name + " was not extracted";
    }
}

// Why what is there under the entry's name is not what the listing holds;
// "" when it is.
std::string Mismatch(const ListedEntry& e, const std::string& name, const TreeShape& f) {
    // An entry of kind Other is reported even when something stands under its name, so a special
    // file does not pass.
    switch (e.kind) {
        case EntryKind::File:
            if (f.kind != FileKind::Regular) return name + " was not extracted as a file";
            if (f.size < e.size)
                return name + " was extracted short: " + std::to_string(f.size) + " of its " + std::to_string(e.size) +
                       " bytes";
            if (f.size > e.size)
                return name + " holds " + std::to_string(f.size) + " bytes after the extraction, not its " +
                       std::to_string(e.size);
            return "";
        case EntryKind::Directory: return f.kind == FileKind::Directory ? "" : "the directory " + name + " was not extracted";
        case EntryKind::Other: return Missing(e, name);
        // 7zz leaves an empty file where it drops a link, and makes an
        // absolute target one below the directory it extracts into.
        default:
            if (f.kind != FileKind::Link) return "the link " + name + " (to " + e.linkTarget + ") was not extracted as a link";
            if (f.target != e.linkTarget)
                return "the link " + name + " leads to " + f.target + " after the extraction, not to " + e.linkTarget;
            return "";
    }
}

}  // namespace

// Entries are matched by name first, and only then are names with bytes outside ASCII matched by
// shape against what is left over. The result is 0 even when something is missing; found tells
// that, and found.first keeps just the first problem in listing order within each pass.
int CheckExtraction(const Listing& listing, const std::string& root, ExtractionShortfall& found,
                    std::string& failedPath) {
    found = {};
    failedPath.clear();
    std::unordered_map<std::string, TreeShape> tree;
    if (int err = ShapeTree(root, tree, failedPath)) return err;
    // Tree paths already matched by name, so that the pass by shape cannot use them a second time.
    std::unordered_map<std::string, bool> taken;
    // What the extractors keep of a name given twice: the last.
    std::unordered_map<std::string, std::size_t> lastOf;
    std::vector<std::string> placed(listing.entries.size());
    bool complete = true;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        if (!PlacedName(listing.entries[i].name, placed[i])) {
            complete = false;
            continue;
        }
        // A later entry overwrites an earlier one: if entries 0 and 3 are both "a/b", 3 stays, and
        // the file's size is compared with entry 3 alone.
        lastOf[placed[i]] = i;
    }
    std::vector<std::size_t> recoded;  // names not there whose bytes outside ASCII an extractor may have recoded
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        if (placed[i].empty()) continue;
        auto own = lastOf.find(placed[i]);
        // Besides earlier duplicates, this skips names refused for a "..": "a/../b" leaves "a" in
        // placed, but its index was not entered in lastOf.
        if (own == lastOf.end() || own->second != i) continue;
        const ListedEntry& e = listing.entries[i];
        std::string name = placed[i];
        auto it = tree.find(name);
        // DOS archivers wrote "\" between names; unzip makes directories of them.
        if (it == tree.end() && name.find('\\') != std::string::npos) {
            // An entry "dir\file" is thus found as "dir/file". The name as listed is tried first,
            // since a backslash is a legal character in a file name here.
            std::string slashed = name;
            for (char& c : slashed)
                if (c == '\\') c = '/';
            it = tree.find(slashed);
        }
        if (it == tree.end()) {
            // Special files are reported at once, as a recoded name would not make them
            // convertible.
            if (HasNonAscii(name) && e.kind != EntryKind::Other) {
                recoded.push_back(i);
                continue;
            }
            if (found.first.empty()) found.first = Missing(e, name);
            continue;
        }
        taken[it->first] = true;
        if (std::string why = Mismatch(e, name, it->second); !why.empty() && found.first.empty()) found.first = why;
    }
    if (!recoded.empty()) {
        // How many unmatched tree paths there are of each shape. A missing "é.txt" of 5 bytes at
        // the top has the shape {0, 5, 0}, and a leftover 5-byte file at the top accounts for it.
        // Sizes of links and directories are set to 0 on both sides.
        std::map<Shape, int> left;
        for (const auto& [path, f] : tree)
            if (!taken.count(path)) ++left[{KindClass(f.kind), f.kind == FileKind::Regular ? f.size : 0, Depth(path)}];
        for (std::size_t i : recoded) {
            const ListedEntry& e = listing.entries[i];
            // A shape that is not in the map is created with 0 and so reads as none left. Each
            // match uses one up, so two such entries need two files.
            int& n = left[{KindClass(e.kind), e.kind == EntryKind::File ? e.size : 0, Depth(placed[i])}];
            if (n > 0) {
                --n;
                continue;
            }
            if (found.first.empty()) found.first = Missing(e, placed[i]);
        }
    }
    // A name that could not be placed makes this false even when found.first is empty.
    found.complete = complete && found.first.empty();
    return 0;
}

namespace {

// Follows target, read from the link at path below root, through the links
// of the tree: the target that leaves root and the link it belongs to, or
// both "" when the chain stays inside (or ends at nothing there).
void FollowOut(const std::unordered_map<std::string, TreeShape>& tree, const std::string& path, const std::string& target, std::string& leaving,
               std::string& leavingTarget) {
    leaving.clear();
    leavingTarget.clear();
    // For a link "a/b/l" this is {"a", "b"}; empty stands for root itself.
    std::vector<std::string> at;  // the directory the link stands in
    for (std::size_t s = 0, e; (e = path.find('/', s)) != std::string::npos; s = e + 1) at.push_back(path.substr(s, e - s));
    std::string from = path, to = target;
    std::vector<std::string> rest;  // components still to walk, last first
    // Parts are stacked in reverse so that the back of rest is the next one: "../x" is walked as
    // ".." and then "x".
    auto push = [&](const std::string& t) {
        std::vector<std::string> parts;
        for (std::size_t s = 0; s <= t.size();) {
            std::size_t e = t.find('/', s);
            if (e == std::string::npos) e = t.size();
            parts.push_back(t.substr(s, e - s));
            s = e + 1;
        }
        for (auto p = parts.rbegin(); p != parts.rend(); ++p) rest.push_back(*p);
    };
    // An absolute target counts as leaving without a look at where it leads.
    if (to.empty() || to[0] == '/') {
        leaving = from;
        leavingTarget = to;
        return;
    }
    push(to);
    // Only links followed count as hops, so a loop of links ends after 40 while a long plain path
    // is walked to its end.
    for (int hops = 0; !rest.empty() && hops < 40;) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // For "a/l" with the target "../../x", the first ".." empties at and the second finds
            // it empty, which is a step above root.
            if (at.empty()) {
                leaving = from;
                leavingTarget = to;
                return;
            }
            at.pop_back();
            continue;
        }
        at.push_back(part);
        std::string rel;
        for (const std::string& a : at) rel += (rel.empty() ? "" : "/") + a;
        auto there = tree.find(rel);
        if (there == tree.end()) return;  // nothing there: it leads nowhere outside
        if (there->second.kind != FileKind::Link) continue;
        const std::string next = there->second.target;
        // A link's target is relative to the directory the link stands in, so the link's own name
        // comes off. What was still to walk stays in rest, below the new parts.
        at.pop_back();
        from = rel;
        to = next;
        ++hops;
        if (to.empty() || to[0] == '/') {
            leaving = from;
            leavingTarget = to;
            return;
        }
        push(to);
    }
    // A chain too long to follow is taken as leaving.
    if (!rest.empty()) {
        leaving = from;
        leavingTarget = to;
    }
}

}  // namespace

int FindOutwardLinks(const std::string& root, std::vector<OutwardLink>& links) {
    links.clear();
    std::string first, target;
    // The kernel's own answer decides; the walk below only names them all.
    if (int err = FindLinkLeadingOutside(root, first, target)) return err;
    if (first.empty()) return 0;
    std::unordered_map<std::string, TreeShape> tree;
    std::string failed;
    if (int err = ShapeTree(root, tree, failed)) return err;
    std::vector<std::string> paths;
    // The map has no fixed order, so the paths are sorted to give the same report for the same
    // tree.
    for (const auto& [path, shape] : tree)
        if (shape.kind == FileKind::Link) paths.push_back(path);
    // The kernel's first comes first, for the reason; the rest in name order.
    std::sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        // If exactly one of the two is the kernel's link it goes first; otherwise the names
        // decide.
        return (a == first) != (b == first) ? a == first : a < b;
    });
    for (const std::string& path : paths) {
        const std::string& to = tree.at(path).target;
        std::string leaving, leavingTarget;
        FollowOut(tree, path, to, leaving, leavingTarget);
        // The kernel's link stays in the list even if the walk finds no way out for it.
        if (leaving.empty() && path != first) continue;
        OutwardLink l {path, to, ""};
        // Set only when a later link of the chain is the one that leaves. With "a" to "b" and "b"
        // to "/x", the entry for "a" has target "b" and end "/x".
        if (leaving != path && !leaving.empty()) l.end = leavingTarget;
        links.push_back(std::move(l));
    }
    return 0;
}

std::string OutwardLinkReason(const OutwardLink& link) {
    return "the link " + link.path + " leads outside the work directory (to " + link.target +
           (link.end.empty() ? "" : ", which leads to " + link.end) + ")";
}

namespace {

// bytes must be found at offset at; what is the wording for the message, article included.
struct Signature {
    std::size_t at;
    std::string bytes;
    const char* what;
    std::vector<std::string> extensions;  // lower case, with the dot
};

const std::vector<Signature>& Signatures() {
    // The xz bytes are split into two literals so that the 7 is not read as part of the hex
    // escape, and the length 6 keeps the final zero byte.
    static const std::vector<Signature> all = {
        {0, "\x1f\x8b", "a gzip'd archive", {".gz", ".tgz", ".taz"}},
        {0, "BZh", "a bzip2'd archive", {".bz2", ".tbz", ".tbz2", ".tb2"}},
        {0, std::string("\xfd" "7zXZ\0", 6), "an xz'd archive", {".xz", ".txz"}},
        {0, "\x28\xb5\x2f\xfd", "a zstd'd archive", {".zst", ".tzst"}},
        {0, "PK\x03\x04", "a zip", {".zip", ".jar", ".war", ".ear", ".whl", ".xpi", ".apk", ".egg", ".epub", ".odt",
                                     ".ods", ".odp", ".docx", ".xlsx", ".pptx", ".nupkg", ".crx", ".aar", ".exe"}},
        {0, "7z\xbc\xaf\x27\x1c", "a 7z archive", {".7z"}},
        {0, "Rar!\x1a\x07", "a RAR archive", {".rar"}},
        {0, "MSCF", "a cabinet", {".cab"}},
        {0, "\x60\xea", "an arj", {".arj"}},
        {257, "ustar", "a tar", {".tar"}},
    };
    return all;
}

}  // namespace

// "" means no contradiction was found, not that the format is confirmed: unreadable or empty
// heads, names without an extension and unknown bytes give it too.
std::string FormatNotMatching(const std::string& path, const std::string& name) {
    // 512 bytes reach past the tar mark, which ends at offset 262.
    const std::string bytes = FileHead(path, 512);
    if (bytes.empty()) return "";
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::size_t dot = lower.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    const std::string ext = lower.substr(dot);
    auto notA = [&](const char* what) {
        // A gzip'd file named "x.zip" gives "it is a gzip'd archive, not a zip"; a vowel after the
        // dot gives "an", as in "an arj".
        return std::string("it is ") + what + ", not " + (std::strchr("aeiou", ext[1]) ? "an " : "a ") + ext.substr(1);
    };
    // "-lh5-" and its kin from the third byte.
    if (bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && bytes[6] == '-')
        return ext == ".lzh" || ext == ".lha" ? "" : notA("an lzh");
    for (const Signature& s : Signatures()) {
        // The size is tested first because compare throws when its start lies beyond the end of a
        // short head.
        if (bytes.size() < s.at + s.bytes.size() || bytes.compare(s.at, s.bytes.size(), s.bytes) != 0) continue;
        // The first signature that matches decides, so gzip'd bytes under ".tar" are reported
        // while a zip under ".docx" passes.
        if (std::find(s.extensions.begin(), s.extensions.end(), ext) != s.extensions.end()) return "";
        return notA(s.what);
    }
    return "";
}

}  // namespace portivo
