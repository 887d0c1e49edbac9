// The comparison of a reference with a new archive, over real trees and
// archives changed the ways archivers change them.
#include "convert/verify.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <functional>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::RunIn;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

// Both limits lie far above what these small trees need, so no listing here is cut short by them.
const ListingLimits kRoomy {1u << 20, 1ull << 40};

// The reference tree holds five files and one symbolic link, 10018 bytes in all. The two "twin"
// files have equal contents under different names, which lets a case check that pairing by content
// stays one to one. The directory "empty" is implied by no file's path, so it shows up in a
// listing only if it is stored for itself.
void MakeTree(const fs::path& root) {
    WriteFile(root / "notes.txt", std::string(10000, 'n'));
    WriteFile(root / "data1.txt", "one\n");
    WriteFile(root / "sub" / "data2.txt", "two\n");
    WriteFile(root / "sub" / "same.txt", "twin\n");
    WriteFile(root / "same.txt", "twin\n");
    fs::create_directories(root / "empty");
    fs::create_symlink("data1.txt", root / "link");
}

struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;  // made to a copy of the tree
    std::string difference;                       // "" when the copy is the same
    // Counts directories as well as files: renaming "sub" gives 3, for the directory and the two
    // files whose paths begin with it. It is compared only when the copy is expected to be the
    // same.
    std::uint64_t renamed = 0;
};

// Each case runs on its own fresh tree, and the text of the difference is compared whole, so a
// change of wording in Describe or CompareListings has to be made here too.
TEST(CompareListings, FirstDifferenceInItsOwnWords) {
    const std::vector<Case> cases = {
        {"unchanged", [](const fs::path&) {}, ""},
        {"a file left out", [](const fs::path& d) { fs::remove(d / "data1.txt"); },
         "data1.txt is missing from the new archive"},
        {"a file added", [](const fs::path& d) { WriteFile(d / "sub" / "x", "x"); },
         "sub/x is in the new archive but not in the original"},
        {"a byte changed",
         [](const fs::path& d) {
             std::string s(10000, 'n');
             // The length stays 10000, so only the digest can tell the files apart, and the
             // reported offset counts from zero.
             s[4096] = 'N';
             WriteFile(d / "notes.txt", s);
         },
         "notes.txt differs at byte 4096"},
        {"cut short", [](const fs::path& d) { WriteFile(d / "notes.txt", std::string(5000, 'n')); },
         "notes.txt differs at byte 5000"},
        {"a link retargeted",
         [](const fs::path& d) {
             // The old link has to go first, because create_symlink fails on a name that exists.
             fs::remove(d / "link");
             fs::create_symlink("sub/data2.txt", d / "link");
         },
         "link points to data1.txt in the original but to sub/data2.txt in the new archive"},
        {"a link followed",
         [](const fs::path& d) {
             fs::remove(d / "link");
             // This is what an archiver that follows links would store: the text of data1.txt
             // under the link's name. The kinds differ, so the contents are not compared.
             WriteFile(d / "link", "one\n");
         },
         "link is a symbolic link in the original but a file in the new archive"},
        {"an empty directory left out", [](const fs::path& d) { fs::remove(d / "empty"); },
         "empty is missing from the new archive"},
        {"an empty directory added", [](const fs::path& d) { fs::create_directory(d / "sub" / "new"); },
         "sub/new is in the new archive but not in the original"},
        {"one name in another encoding", [](const fs::path& d) { fs::rename(d / "data1.txt", d / "DATA1\x90.TXT"); },
         "", 1},
        {"a directory and what it holds renamed", [](const fs::path& d) { fs::rename(d / "sub", d / "\x8e"); }, "",
         3},
        // Pure ASCII names are never one name in two encodings.
        {"two ASCII names changed, contents equal",
         [](const fs::path& d) {
             // Both twins fit the new names by content, yet all four names are plain ASCII, so
             // neither pair is accepted and the first reference entry left over is reported.
             fs::rename(d / "same.txt", d / "twin-a");
             fs::rename(d / "sub" / "same.txt", d / "sub" / "twin-b");
         },
         "same.txt is missing from the new archive"},
        {"two names swapped into another encoding, contents equal",
         [](const fs::path& d) {
             // Both new names fall under one content key. Each pairing uses one of them up, so the
             // count must be 2, whichever twin takes which name.
             fs::rename(d / "same.txt", d / "twin-\x82");
             fs::rename(d / "sub" / "same.txt", d / "sub" / "twin-\x83");
         },
         "", 2},
        {"an ASCII name upper-cased", [](const fs::path& d) { fs::rename(d / "data1.txt", d / "DATA1.TXT"); },
         "data1.txt is missing from the new archive"},
        {"an ASCII directory upper-cased", [](const fs::path& d) { fs::rename(d / "empty", d / "EMPTY"); },
         "empty is missing from the new archive"},
        {"renamed and changed",
         [](const fs::path& d) {
             fs::remove(d / "data1.txt");
             // The new text is also four bytes long, so size alone would not reveal the change.
             WriteFile(d / "DATA1.TXT", "One\n");
         },
         "data1.txt is missing from the new archive"},
    };
    for (const Case& c : cases) {
        // The directory is made inside the loop so that no case sees what an earlier one changed.
        TempDir t;
        MakeTree(t / "ref");
        // Without copy_symlinks the copy would hold a file in place of the link, and even the
        // unchanged case would differ.
        fs::copy(t / "ref", t / "new", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        c.change(t / "new");
        EntrySource rs {(t / "ref").string(), true}, ns {(t / "new").string(), true};
        Comparison got = CompareListings(ListTree(rs.path, kRoomy), rs, ListTree(ns.path, kRoomy), ns);
        EXPECT_EQ(got.same, c.difference.empty()) << c.what;
        EXPECT_EQ(got.difference, c.difference) << c.what;
        // Counts are checked for equal trees only. When the trees differ, names paired before the
        // difference was reported may already have been counted.
        if (!got.same) continue;
        EXPECT_EQ(got.renamed, c.renamed) << c.what;
        // The link counts as a file here, while "sub" and "empty" do not.
        EXPECT_EQ(got.files, 6u) << c.what;
        // Only regular files add bytes, so the link adds nothing to the 10018.
        EXPECT_EQ(got.bytes, 10000u + 4 + 4 + 5 + 5) << c.what;
    }
}

// Archivers that store no directory entries, or "./" before every name,
// hold the same tree.
TEST(CompareListings, DirectoriesAndPrefixesAsArchiversStoreThem) {
    TempDir t;
    MakeTree(t / "ref");
    fs::remove(t / "ref" / "empty");  // zip -D would lose it: no entry implies it
    // The -y option stores the link as a link, and -D leaves out directory entries, so "sub" is
    // known only from the paths of its files. Packing "." with tar puts "./" before the names.
    // Both archives go to the parent directory so that they do not pack themselves.
    for (const char* line : {"zip -q -r -y -D ../a.zip .", "tar czf ../a.tgz ."}) {
        RunResult r = RunIn(t / "ref", line);
        ASSERT_EQ(r.status, 0) << line << r.err;
    }
    EntrySource rs {(t / "ref").string(), true};
    Listing ref = ListTree(rs.path, kRoomy);
    for (const char* name : {"a.zip", "a.tgz"}) {
        EntrySource ns {(t / name).string(), false};
        Listing fresh = ListArchive(ns.path, kRoomy);
        // An assertion rather than an expectation, because comparing a listing that was not fully
        // read would only add a misleading second failure.
        ASSERT_EQ(fresh.status, Listing::Status::Read) << name << fresh.reason;
        Comparison got = CompareListings(ref, rs, fresh, ns);
        EXPECT_TRUE(got.same) << name << ": " << got.difference;
        // CompareListings matches names exactly, so "./" must be gone from the listing by then. A
        // prefix left in place would not count as a change of encoding either, since these names
        // are ASCII.
        EXPECT_EQ(got.renamed, 0u) << name;
    }
}

// Special files compare equal only with the same kind and, for devices,
// the same numbers: as a tar holds them and as a tree holds them.
TEST(CompareListings, SpecialEntriesCompareTheirKindAndDeviceNumbers) {
    if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    const struct {
        const char* original;  // makes "special" in the reference tree
        const char* fresh;     // makes it in the tree packed as the new archive
        // The pair with 7, 0 on both sides differs in type alone, which shows that equal numbers
        // do not make two devices equal.
        std::string difference;
    } cases[] = {
        {"mknod special c 1 5", "mknod special c 1 5", ""},
        {"mkfifo special", "mkfifo special", ""},
        {"mknod special c 1 5", "mknod special c 1 3",
         "special is a character device (1, 5) in the original but a character device (1, 3) in the new archive"},
        {"mknod special c 7 0", "mknod special b 7 0",
         "special is a character device (7, 0) in the original but a block device (7, 0) in the new archive"},
        {"mkfifo special", "mknod special c 1 5",
         "special is a FIFO in the original but a character device (1, 5) in the new archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original + std::string(" / ") + c.fresh);
        TempDir t;
        // The same ordinary file stands on both sides, so "special" is the only entry that can
        // differ.
        WriteFile(t / "ref" / "a.txt", "a\n");
        WriteFile(t / "new" / "a.txt", "a\n");
        ASSERT_EQ(RunIn(t / "ref", c.original).status, 0);
        ASSERT_EQ(RunIn(t / "new", c.fresh).status, 0);
        // The members are named one by one, so the archive holds exactly these two entries and no
        // entry for ".".
        ASSERT_EQ(RunIn(t / "new", "tar cf ../new.tar a.txt special").status, 0);
        EntrySource rs {(t / "ref").string(), true}, ns {(t / "new.tar").string(), false};
        Listing fresh = ListArchive(ns.path, kRoomy);
        ASSERT_EQ(fresh.status, Listing::Status::Read) << fresh.reason;
        Comparison got = CompareListings(ListTree(rs.path, kRoomy), rs, fresh, ns);
        EXPECT_EQ(got.same, c.difference.empty());
        EXPECT_EQ(got.difference, c.difference);
    }
}


// A name held twice counts as the format's extractors keep it: tar
// extracts in order, so the last stands; zip's identical copies are one,
// and differing copies are said to be.
TEST(CompareListings, NamesHeldTwiceCountAsTheirFormatKeepsThem) {
    TempDir t;
    WriteFile(t / "v" / "p.txt", "first\n");
    ASSERT_EQ(RunIn(t / "v", "tar cf ../dup.tar p.txt").status, 0);
    WriteFile(t / "v" / "p.txt", "second, longer\n");
    // The r option appends, so the archive now holds p.txt twice, the older copy first, while the
    // directory holds only the newer one.
    ASSERT_EQ(RunIn(t / "v", "tar rf ../dup.tar p.txt").status, 0);
    EntrySource dup {(t / "dup.tar").string(), false}, last {(t / "v").string(), true};
    const Listing appended = ListArchive(dup.path, kRoomy);
    ASSERT_EQ(appended.status, Listing::Status::Read) << appended.reason;
    // The listing must report both copies, as the choice between them belongs to CompareListings.
    ASSERT_EQ(appended.entries.size(), 2u);
    const Listing extracted = ListTree(last.path, kRoomy);
    Listing identical = extracted;
    // This doubles the entry in the listing alone, giving two copies with equal contents without
    // another archive.
    identical.entries.push_back(identical.entries.front());
    const struct {
        const char* what;
        const Listing& reference;
        Duplicates rule;
        std::string difference;
    } cases[] = {
        {"tar keeps the last", appended, DuplicatesOf("dup.tar"), ""},
        {"read as a zip, the two differ", appended, DuplicatesOf("dup.zip"),
         "p.txt is in the original twice, with different contents"},
        {"identical copies are one", identical, DuplicatesOf("dup.zip"), ""},
    };
    for (const auto& c : cases) {
        // The source dup also goes with the listing made from the directory. That does no harm,
        // since a source is opened only to find where two files of one name differ, and no case
        // here gets that far.
        Comparison got = CompareListings(c.reference, dup, extracted, last, c.rule);
        EXPECT_EQ(got.difference, c.difference) << c.what;
        EXPECT_EQ(got.same, c.difference.empty()) << c.what;
    }
    // These three take different ways through DuplicatesOf: ".tar." inside the name, a short
    // suffix found after lower-casing, and no match at all.
    EXPECT_EQ(DuplicatesOf("x.tar.gz"), Duplicates::LastWins);
    EXPECT_EQ(DuplicatesOf("X.TGZ"), Duplicates::LastWins);
    EXPECT_EQ(DuplicatesOf("x.7z"), Duplicates::IdenticalOnly);
}

}  // namespace
}  // namespace portivo
