// Listings of real archives made by the real archivers, and of real trees.
#include "archive/archive_listing.h"

#include "dos_zip.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::DosZip;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

const ListingLimits kRoomy {1u << 20, 1ull << 40};

std::string Hex(const Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : d) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

void Shell(const fs::path& dir, const std::string& line) {
    RunResult r = RunIn(dir, line);
    ASSERT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
}

// A tree with what the listings must tell apart.
void MakeTree(const fs::path& root) {
    WriteFile(root / "a b.txt", "blanks\n");
    WriteFile(root / "sub" / "deeper" / "big.bin", std::string(300000, 'x') + "end");
    WriteFile(root / "sub" / "empty.txt", "");
    WriteFile(root / "-dash", "leading dash\n");
    WriteFile(root / "\xc3\xbcnic\xc3\xb6" "de.txt", "utf-8\n");
    fs::create_directories(root / "empty dir");
    fs::create_symlink("sub/empty.txt", root / "link");
}

// What sha256sum, a program of its own, says of every file below root.
std::map<std::string, std::string> Sha256Sums(const fs::path& root) {
    std::map<std::string, std::string> sums;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        RunResult r = RunIn(root, "sha256sum < " + Sh(e.path().string()));
        EXPECT_EQ(r.status, 0);
        sums[e.path().lexically_relative(root).generic_string()] = r.out.substr(0, 64);
    }
    return sums;
}

// name -> kind, size, digest and target, for comparing listings.
std::map<std::string, std::string> Summary(const Listing& l) {
    std::map<std::string, std::string> m;
    for (const ListedEntry& e : l.entries) {
        std::string& s = m[e.name];
        switch (e.kind) {
            case EntryKind::File: s = "file " + std::to_string(e.size) + " " + Hex(e.digest); break;
            case EntryKind::Symlink: s = "link -> " + e.linkTarget; break;
            case EntryKind::Directory: s = "dir"; break;
            case EntryKind::Other: s = "other"; break;
        }
    }
    return m;
}

// A tree deeper than the descriptors the process may hold is listed whole.
TEST(TreeListing, ADeepTreeNeedsNoDescriptorPerLevel) {
    TempDir t;
    fs::create_directories(t / "tree");
    int fd = ::open((t / "tree").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "bottom\n", 7), 7);
    ::close(file);
    ::close(fd);
    rlimit old {};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 128;
    ::setrlimit(RLIMIT_NOFILE, &low);
    Listing l = ListTree((t / "tree").string(), kRoomy);
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_EQ(l.status, Listing::Status::Read) << l.reason;
    ASSERT_EQ(l.entries.size(), 601u);
    EXPECT_EQ(l.entries.back().size, 7u);
    EXPECT_TRUE(l.entries.back().name.ends_with("/d/bottom.txt"));
}

TEST(TreeListing, FilesHashedAsSha256sumDoesLinksListedNotFollowed) {
    TempDir t;
    MakeTree(t / "tree");
    WriteFile(t / "outside" / "secret", "outside\n");
    fs::create_directory_symlink(t / "outside", t / "tree" / "sub" / "out");
    Listing l = ListTree((t / "tree").string(), kRoomy);
    ASSERT_EQ(l.status, Listing::Status::Read) << l.reason;
    std::map<std::string, std::string> got = Summary(l);
    for (auto& [name, sum] : Sha256Sums(t / "tree")) EXPECT_NE(got[name].find(sum), std::string::npos) << name;
    EXPECT_EQ(got["link"], "link -> sub/empty.txt");
    EXPECT_EQ(got["sub/out"], "link -> " + (t / "outside").string());
    EXPECT_EQ(got["empty dir"], "dir");
    EXPECT_EQ(got["sub/deeper/big.bin"].substr(0, 12), "file 300003 ");
    EXPECT_EQ(got.count("sub/out/secret"), 0u);
    EXPECT_EQ(got.size(), 10u);
}

struct Packer {
    const char* ext;
    const char* line;  // packs the names "$@" into $A
    bool keepsLinks = true;  // jlha stores what a link points to
};

class ArchiveListingOf : public ::testing::TestWithParam<Packer> {};

// Every archiver's own way of naming (./, trailing /, stored or implied
// directories) ends in the same listing as the tree it packed.
TEST_P(ArchiveListingOf, TheTreeItPacked) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    TempDir t;
    MakeTree(t / "tree");
    if (!GetParam().keepsLinks) fs::remove(t / "tree" / "link");
    fs::path archive = t / (std::string("packed") + GetParam().ext);
    Shell(t / "tree", "set -- ./*; A=" + Sh(archive.string()) + "; " + GetParam().line);
    Listing fromArchive = ListArchive(archive.string(), kRoomy);
    ASSERT_EQ(fromArchive.status, Listing::Status::Read) << fromArchive.reason;
    EXPECT_EQ(Summary(fromArchive), Summary(ListTree((t / "tree").string(), kRoomy)));
}

INSTANTIATE_TEST_SUITE_P(Archivers, ArchiveListingOf,
                         ::testing::Values(Packer {".7z", "7zz a -bd -bso0 -bsp0 -snl \"$A\" \"$@\""},
                                           Packer {".zip", "zip -q -r -y \"$A\" \"$@\""},
                                           Packer {".tgz", "tar czf \"$A\" \"$@\""},
                                           Packer {".tar.xz", "tar cJf \"$A\" \"$@\""},
                                           Packer {".lzh", "jlha a \"$A\" \"$@\" >/dev/null", false}),
                         [](const ::testing::TestParamInfo<Packer>& p) {
                             std::string n = p.param.ext + 1;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

TEST(ArchiveListing, TarHardLinkHoldsTheDataOfTheFileItNames) {
    TempDir t;
    WriteFile(t / "tree" / "data.txt", "shared bytes\n");
    fs::create_hard_link(t / "tree" / "data.txt", t / "tree" / "again.txt");
    Shell(t / "tree", "tar cf ../h.tar data.txt again.txt");
    std::map<std::string, std::string> got = Summary(ListArchive((t / "h.tar").string(), kRoomy));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got["again.txt"], got["data.txt"]);
    EXPECT_EQ(got["data.txt"].substr(0, 8), "file 13 ");
}

TEST(ArchiveListing, DosNamesComeBackAsTheirCodePageBytes) {
    TempDir t;
    // "CAFÉ.TXT" and "ÄRGER\" in code page 437: É is 0x90, Ä is 0x8E.
    WriteFile(t / "dos.zip", DosZip({{"CAF\x90.TXT", "menu\r\n"}, {"\x8eRGER/", ""}, {"\x8eRGER/A.TXT", "a\r\n"}}));
    RunResult unzipTest = RunIn(t.path(), "unzip -tq dos.zip");
    ASSERT_EQ(unzipTest.status, 0) << unzipTest.out << unzipTest.err;
    std::map<std::string, std::string> got = Summary(ListArchive((t / "dos.zip").string(), kRoomy));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got["CAF\x90.TXT"].substr(0, 7), "file 6 ");
    EXPECT_EQ(got["\x8eRGER"], "dir");
    EXPECT_EQ(got.count("\x8eRGER/A.TXT"), 1u);
}

TEST(ArchiveListing, FormatsItDoesNotKnowCannotBeRead) {
    TempDir t;
    WriteFile(t / "tree" / "a.txt", "a\n");
    Shell(t / "tree", "arj a -y ../a.arj a.txt >/dev/null");
    WriteFile(t / "garbage", std::string(5000, '\x17') + "not an archive");
    for (const char* name : {"a.arj", "garbage", "absent"}) {
        Listing l = ListArchive((t / name).string(), kRoomy);
        EXPECT_EQ(l.status, Listing::Status::CannotRead) << name;
        EXPECT_FALSE(l.reason.empty()) << name;
    }
}

// Archives that a known format's reader cannot read to the end, each with
// the reader's reason.
TEST(ArchiveListing, DamagedArchivesSayWhy) {
    TempDir t;
    std::string noise;
    for (unsigned i = 0; i < 200000; ++i) noise += static_cast<char>((i * 7919u + i / 13) & 0xFFu);
    WriteFile(t / "tree" / "noise.bin", noise);
    WriteFile(t / "tree" / "text.txt", std::string(100000, 't'));
    Shell(t / "tree", "zip -q ../a.zip noise.bin text.txt && jlha a ../a.lzh noise.bin text.txt >/dev/null && "
                    "tar czf ../a.tgz noise.bin text.txt && 7zz a -bd -bso0 -bsp0 ../a.7z noise.bin text.txt");
    struct Case {
        const char* archive;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const char* name : {"a.zip", "a.lzh", "a.tgz", "a.7z"}) {
        std::string whole = ReadFile(t / name);
        cases.push_back({name, whole.substr(0, whole.size() / 2)});
    }
    std::string flipped = ReadFile(t / "a.zip");
    flipped[flipped.find("noise.bin") + 9 + 1000] ^= 0x55;  // inside the first entry's data
    cases.push_back({"a.zip with a changed byte", flipped});
    // lha's own archives, cut and with a byte changed: lha x exits 0 on both.
    Shell(t / "tree", "lha aq ../b.lzh noise.bin text.txt");
    std::string lzh = ReadFile(t / "b.lzh");
    cases.push_back({"b.lzh cut", lzh.substr(0, lzh.size() / 2)});
    lzh[lzh.size() / 2] ^= 0x55;  // inside the data of an entry
    cases.push_back({"b.lzh with a changed byte", lzh});
    for (const Case& c : cases) {
        WriteFile(t / "damaged", c.bytes);
        Listing l = ListArchive((t / "damaged").string(), kRoomy);
        EXPECT_EQ(l.status, Listing::Status::Damaged) << c.archive << ": " << l.reason;
        EXPECT_FALSE(l.reason.empty()) << c.archive;
        EXPECT_FALSE(l.unsupported) << c.archive;
        Listing m = ListArchiveBytes(c.bytes.data(), c.bytes.size(), kRoomy);
        EXPECT_EQ(m.status, l.status) << c.archive;
        Listing checked = CheckArchive((t / "damaged").string(), kRoomy);
        EXPECT_EQ(checked.status, Listing::Status::Damaged) << c.archive;
        EXPECT_EQ(checked.reason, l.reason) << c.archive;
    }
    for (const char* name : {"a.zip", "a.lzh", "a.tgz", "a.7z", "b.lzh"}) {
        Listing checked = CheckArchive((t / name).string(), kRoomy);
        EXPECT_EQ(checked.status, Listing::Status::Read) << name << ": " << checked.reason;
        EXPECT_TRUE(checked.entries.empty()) << name;
    }
}

// Methods and filters the reader lacks say nothing of the archive: 7zz
// writes both, and unzip and 7zz read them back.
TEST(ArchiveListing, MethodsTheReaderCannotDecodeAreNotDamage) {
    TempDir t;
    WriteFile(t / "tree" / "text.txt", std::string(100000, 't'));
    Shell(t / "tree", "7zz a -bd -bso0 -bsp0 -mm=Deflate64 ../d64.zip text.txt && "
                    "7zz a -bd -bso0 -bsp0 -mf=ARM64 ../arm64.7z text.txt");
    for (const char* name : {"d64.zip", "arm64.7z"}) {
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::string(name) + (check ? " checked" : " listed"));
            Listing l = check ? CheckArchive((t / name).string(), kRoomy) : ListArchive((t / name).string(), kRoomy);
            EXPECT_EQ(l.status, Listing::Status::CannotRead) << l.reason;
            EXPECT_TRUE(l.unsupported);
            EXPECT_FALSE(l.reason.empty());
        }
    }
}

TEST(ArchiveListing, MoreEntriesOrBytesThanTheFileSystemHoldsIsDamage) {
    TempDir t;
    WriteFile(t / "tree" / "one", std::string(1000, '1'));
    WriteFile(t / "tree" / "two", std::string(1000, '2'));
    WriteFile(t / "tree" / "three", std::string(1000, '3'));
    Shell(t / "tree", "tar cf ../a.tar one two three");
    std::string a = (t / "a.tar").string();
    EXPECT_EQ(ListArchive(a, {3, 3000}).status, Listing::Status::Read);
    Listing many = ListArchive(a, {2, 3000});
    EXPECT_EQ(many.status, Listing::Status::Damaged);
    EXPECT_EQ(many.reason, "it holds more entries than the file system can hold");
    Listing big = ListArchive(a, {3, 2999});
    EXPECT_EQ(big.status, Listing::Status::Damaged);
    EXPECT_EQ(big.reason, "its files hold more bytes than the file system can hold");
    EXPECT_EQ(ListTree((t / "tree").string(), {3, 2999}).status, Listing::Status::CannotRead);

    ListingLimits here = LimitsOfFileSystem(t.path().string());
    EXPECT_GT(here.maxEntries, 3u);
    EXPECT_GT(here.maxBytes, 3000u);
}

const ListedEntry& Named(const Listing& l, const std::string& name) {
    for (const ListedEntry& e : l.entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

TEST(FirstDifference, FoundByStreamingBothSides) {
    TempDir t;
    std::string original(3 * 256 * 1024 + 77, 'o');
    WriteFile(t / "tree" / "notes.txt", original);
    WriteFile(t / "tree" / "short.txt", original);
    Shell(t / "tree", "zip -q ../a.zip notes.txt short.txt");
    std::string changed = original;
    changed[4096] = 'X';
    WriteFile(t / "tree" / "notes.txt", changed);
    WriteFile(t / "tree" / "short.txt", original.substr(0, 256 * 1024 + 5));
    EntrySource zip {(t / "a.zip").string(), false};
    EntrySource tree {(t / "tree").string(), true};
    Listing fromZip = ListArchive(zip.path, kRoomy);
    Listing fromTree = ListTree(tree.path, kRoomy);
    struct Case {
        const char* name;
        std::uint64_t at;
    } cases[] = {{"notes.txt", 4096}, {"short.txt", 256 * 1024 + 5}};
    for (const Case& c : cases) {
        std::uint64_t at = 0;
        std::string why;
        ASSERT_TRUE(FirstDifference(zip, Named(fromZip, c.name), tree, Named(fromTree, c.name), at, why)) << why;
        EXPECT_EQ(at, c.at) << c.name;
        ASSERT_TRUE(FirstDifference(tree, Named(fromTree, c.name), zip, Named(fromZip, c.name), at, why)) << why;
        EXPECT_EQ(at, c.at) << c.name;
    }
    std::uint64_t at = 0;
    std::string why;
    fs::remove(t / "tree" / "notes.txt");
    EXPECT_FALSE(FirstDifference(zip, Named(fromZip, "notes.txt"), tree, Named(fromTree, "notes.txt"), at, why));
    EXPECT_NE(why.find("notes.txt"), std::string::npos) << why;
}

}  // namespace
}  // namespace portivo
