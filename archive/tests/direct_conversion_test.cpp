// Conversion inside the process, against originals made by the real
// archivers and new archives read back by the real extractors.
#include "archive/direct_conversion.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <set>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

using Status = DirectResult::Status;

void Shell(const fs::path& dir, const std::string& line) {
    // The archivers read and write names as a UTF-8 terminal's user has
    // them, whatever locale the tests run in.
    RunResult r = RunIn(dir, "umask 022; export LC_ALL=C.UTF-8; " + line);
    ASSERT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
}

// What an extraction must give back: kinds, modes, link targets and bytes.
void MakeTree(const fs::path& root) {
    WriteFile(root / "a b.txt", "blanks\n");
    WriteFile(root / "sub" / "deeper" / "big.bin", std::string(300000, 'x') + "end");
    WriteFile(root / "sub" / "empty.txt", "");
    WriteFile(root / "\xc3\xbcnic\xc3\xb6" "de.txt", "utf-8\n");
    WriteFile(root / "run.sh", "#!/bin/sh\n");
    WriteFile(root / "private", "mine\n");
    fs::create_directories(root / "empty dir");
    fs::create_symlink("sub/empty.txt", root / "link");
    fs::create_symlink("../a b.txt", root / "sub" / "up");
    fs::permissions(root / "run.sh", fs::perms(0755));
    fs::permissions(root / "private", fs::perms(0600));
}

// Every entry below dir as find and sha256sum, programs of their own, see
// it: path, kind, mode, link target, and the digest of a file's bytes.
std::string Describe(const fs::path& dir) {
    RunResult r = RunIn(dir,
                        "find . -mindepth 1 -printf '%P|%y|%m|%l|' -exec sh -c "
                        "'if [ -f \"$1\" ] && [ ! -L \"$1\" ]; then sha256sum < \"$1\"; else echo; fi' sh {} \\; "
                        "| LC_ALL=C sort");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The real extractor of each kind of archive.
std::string Extractor(const std::string& name) {
    if (name.ends_with(".zip")) return "unzip -q";
    // 7zz takes a link that climbs into a directory listed after it (as
    // libarchive lists directories, after their files) for a dangerous one.
    if (name.ends_with(".7z")) return "7zz x -bd -y -bso0 -snld";
    return "tar xf";  // GNU tar finds the compression itself
}

std::string Unpacked(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    Shell(into, Extractor(archive.filename().string()) + " " + Sh(archive.string()));
    return Describe(into);
}

struct Original {
    std::string name;
    std::string pack;  // run inside the tree; $A is the archive
};

const std::vector<Original> kOriginals = {
    {"made.zip", "zip -q -r -y \"$A\" *"},
    {"made.7z", "7zz a -bd -y -bso0 -snl \"$A\" *"},
    {"made.tar.gz", "tar czf \"$A\" *"},
};

const std::vector<std::string> kWritten = {"new.tar",     "new.tar.gz", "new.tgz", "new.tar.bz2",
                                           "new.tar.xz",  "new.tar.zst", "new.zip", "new.7z"};

DirectResult Convert(const fs::path& original, const fs::path& dir, const std::string& newName,
                     const std::string& options = "") {
    DirectRequest rq;
    rq.original = original.string();
    rq.dir = dir.string();
    rq.newName = newName;
    rq.options = options;
    return ConvertDirect(rq);
}

TEST(DirectConversion, EveryWritableFormatHoldsWhatTheOriginalHolds) {
    TempDir tmp;
    MakeTree(tmp / "tree");
    for (const Original& o : kOriginals) {
        const fs::path original = tmp / o.name;
        Shell(tmp / "tree", "A=" + Sh(original.string()) + "; " + o.pack);
        const std::string want = Unpacked(original, tmp / ("was-" + o.name));
        ASSERT_NE(want.find("link|l|777|sub/empty.txt|"), std::string::npos) << want;
        for (const std::string& n : kWritten) {
            SCOPED_TRACE(o.name + " to " + n);
            const fs::path dir = tmp / ("job-" + o.name + "-" + n);
            fs::create_directories(dir);
            DirectResult r = Convert(original, dir, n);
            ASSERT_EQ(r.status, Status::Written) << r.reason;
            EXPECT_EQ(r.bytes, 300003u + 7 + 6 + 10 + 5);
            EXPECT_EQ(fs::status(dir / n).permissions(), fs::perms(0600));
            EXPECT_EQ(Unpacked(dir / n, tmp / ("got-" + o.name + "-" + n)), want);
        }
    }
}

TEST(DirectConversion, HardLinksKeepTheirDataInFormatsWithoutThem) {
    TempDir tmp;
    WriteFile(tmp / "tree" / "a", "shared data\n");
    fs::create_hard_link(tmp / "tree" / "a", tmp / "tree" / "b");
    Shell(tmp / "tree", "tar cf ../links.tar a b");
    const std::string want = Unpacked(tmp / "links.tar", tmp / "was");
    for (std::string n : {"new.zip", "new.7z", "new.tar.xz"}) {
        SCOPED_TRACE(n);
        fs::create_directories(tmp / n);
        DirectResult r = Convert(tmp / "links.tar", tmp / n, n);
        ASSERT_EQ(r.status, Status::Written) << r.reason;
        EXPECT_EQ(Unpacked(tmp / n / n, tmp / ("got-" + n)), want);
    }
    // tar keeps the link a link.
    RunResult listed = RunIn(tmp.path(), "tar tvf new.tar.xz/new.tar.xz");
    EXPECT_NE(listed.out.find("b link to a"), std::string::npos) << listed.out;
}

struct RefusalCase {
    std::string label;
    std::string archive;
    std::string make;  // run in a fresh tree directory; the archive is ../ARCHIVE
    std::string reason;
};

TEST(DirectConversion, RefusesWhatAnExtractionWouldBeRefusedForAndWritesNothing) {
    const std::vector<RefusalCase> cases = {
        {"a name climbing out", "up.tar", "mkdir -p in && echo x > outside && cd in && tar cPf ../../up.tar ../outside",
         "the entry ../outside leads outside the work directory"},
        {"an absolute name", "abs.tar", "echo x > f && tar cPf ../abs.tar \"$PWD/f\"", "leads outside the work directory"},
        {"a relative link climbing out", "link.tgz", "echo a > a.txt && ln -s ../outside up && tar czf ../link.tgz *",
         "the link up leads outside the work directory (to ../outside)"},
        {"an absolute link", "abs.zip", "echo a > a.txt && ln -s /etc abs && zip -q -r -y ../abs.zip *",
         "the link abs leads outside the work directory (to /etc)"},
        {"a link that climbs out through another link", "through.tgz",
         "mkdir sub && echo a > sub/a.txt && ln -s .. sub/back && ln -s sub/back/.. through && tar czf ../through.tgz *",
         "the link through leads outside the work directory (to sub/back/..)"},
        {"a character device", "dev.tar",
         "printf '#mtree\\n./a.txt type=file mode=0644 size=0\\n./null type=char mode=0666 device=native,1,3\\n' > "
         "spec && : > a.txt && bsdtar -cf ../dev.tar @spec",
         "the entry null is a character device (1, 3), which is not converted"},
        {"a FIFO", "fifo.tar", "echo a > a.txt && mkfifo pipe && tar cf ../fifo.tar a.txt pipe",
         "the entry pipe is a FIFO, which is not converted"},
        {"an entry named like the new archive", "clash.zip", "echo a > a.txt && echo b > new.tar.zst && zip -q ../clash.zip *",
         "an entry is named like the new archive new.tar.zst"},
        {"an entry named like the original", "self.tgz", "echo a > a.txt && echo b > self.tgz && tar czf ../self.tgz a.txt self.tgz",
         "an entry named self.tgz replaced the archive's copy in the work directory"},
        {"nothing in it", "empty.tar", "tar cf ../empty.tar -T /dev/null", "nothing was extracted"},
        {"a cut tar.gz", "cut.tar.gz",
         "head -c 400000 /dev/urandom > r && tar czf ../full.tgz r && head -c 200000 ../full.tgz > ../cut.tar.gz",
         "the original archive is damaged: "},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        fs::create_directories(tmp / "tree");
        Shell(tmp / "tree", c.make);
        fs::create_directories(tmp / "job");
        DirectResult r = Convert(tmp / c.archive, tmp / "job", "new.tar.zst");
        EXPECT_EQ(r.status, Status::Refused) << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        EXPECT_TRUE(fs::is_empty(tmp / "job"));
    }
}

TEST(DirectConversion, WhatLibarchiveCannotReadWholeFallsBackToTheCommands) {
    const std::vector<RefusalCase> cases = {
        {"arj", "old.arj", "echo a > a.txt && arj a -y ../old.arj a.txt >/dev/null", "libarchive cannot read it whole: "},
        {"a zip with a password", "locked.zip", "echo a > a.txt && zip -q -P secret ../locked.zip a.txt",
         "libarchive cannot read it whole: "},
        {"a 7z with encrypted headers", "locked.7z", "echo a > a.txt && 7zz a -bso0 -psecret -mhe=on ../locked.7z a.txt",
         "libarchive cannot read it whole: "},
        {"bytes no format knows", "junk.lzh", "echo 'this is no lzh archive at all' > ../junk.lzh",
         "libarchive cannot read it whole: "},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        fs::create_directories(tmp / "tree");
        Shell(tmp / "tree", c.make);
        fs::create_directories(tmp / "job");
        DirectResult r = Convert(tmp / c.archive, tmp / "job", "new.zip");
        EXPECT_EQ(r.status, Status::Fallback) << r.reason;
        EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
        EXPECT_TRUE(fs::is_empty(tmp / "job"));
    }
}

TEST(DirectConversion, OptionsReachTheWriterAndUnknownOnesAreSaidSo) {
    TempDir tmp;
    WriteFile(tmp / "tree" / "text.txt", std::string(200000, 'q'));
    Shell(tmp / "tree", "zip -q ../in.zip text.txt");
    fs::create_directories(tmp / "stored");
    DirectResult stored = Convert(tmp / "in.zip", tmp / "stored", "new.zip", "zip:compression=store");
    ASSERT_EQ(stored.status, Status::Written) << stored.reason;
    RunResult info = RunIn(tmp.path(), "unzip -Z -v stored/new.zip");
    EXPECT_NE(info.out.find("compression method:                             none (stored)"), std::string::npos)
        << info.out;

    fs::create_directories(tmp / "bad");
    DirectResult bad = Convert(tmp / "in.zip", tmp / "bad", "new.tar.zst", "zstd:no-such-option=1");
    EXPECT_EQ(bad.status, Status::BadOptions);
    EXPECT_NE(bad.reason.find("zstd:no-such-option=1"), std::string::npos) << bad.reason;
    EXPECT_TRUE(fs::is_empty(tmp / "bad"));

    // What is already there stays.
    WriteFile(tmp / "stored" / "again.tar", "older");
    DirectResult taken = Convert(tmp / "in.zip", tmp / "stored", "again.tar");
    EXPECT_EQ(taken.status, Status::Failed);
    EXPECT_EQ(ReadFile(tmp / "stored" / "again.tar"), "older");
}

TEST(DirectConversion, TellsWhichNewArchivesItWrites) {
    for (const char* n : {"a.tar", "a.TAR.GZ", "a.tgz", "a.tar.bz2", "a.tar.xz", "a.tar.zst", "a.zip", "a.7z"})
        EXPECT_TRUE(WritesDirectly(n)) << n;
    for (const char* n : {"a.arj", "a.lzh", "a.rar", "a.gz", "tar", ".zip", "a.zipx"}) EXPECT_FALSE(WritesDirectly(n)) << n;
    EXPECT_EQ(DirectDefaults("x.tar.zst"), "zstd:compression-level=3");
    EXPECT_EQ(DirectDefaults("x.7z"), "7zip:compression=lzma2,7zip:compression-level=5");
}

TEST(DirectConversion, LinksResolveThroughTheTreeTheEntriesMake) {
    auto link = [](std::string name, std::string to) {
        HeaderEntry e;
        e.name = std::move(name);
        e.kind = EntryKind::Symlink;
        e.linkTarget = std::move(to);
        return e;
    };
    auto file = [](std::string name) {
        HeaderEntry e;
        e.name = std::move(name);
        return e;
    };
    auto hard = [](std::string name, std::string to) {
        HeaderEntry e;
        e.name = std::move(name);
        e.hardlink = std::move(to);
        return e;
    };
    struct Case {
        std::vector<HeaderEntry> entries;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{file("d/f"), link("d/l", "../d/f")}, ""},
        {{file("d/f"), link("d/l", "../../d/f")}, "the link d/l leads outside"},
        {{file("a"), link("l", "")}, "the link l leads outside"},
        // A loop, a missing name and a file in the middle fail on disk without leaving.
        {{link("x", "y"), link("y", "x")}, ""},
        {{link("x", "gone/f")}, ""},
        {{file("f"), link("x", "f/..")}, ""},
        {{file("a"), hard("b", "a"), hard("c", "d"), file("d")}, "the hard link c names no entry before it (d)"},
        {{file("a"), hard("b", "../a")}, "the link b leads outside"},
        // Through a link to a directory and up past the top.
        {{file("d/e/f"), link("up", "d/e"), link("l", "up/../../..")}, "the link l leads outside"},
        {{file("d/f"), link("l", "abs/f"), link("abs", "/d")}, "the link l leads outside"},
    };
    for (const Case& c : cases) {
        std::string why = CheckEntries(c.entries, WorkNames {});
        if (c.reason.empty()) EXPECT_EQ(why, "") << c.entries.back().name;
        else EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    }
}

}  // namespace
}  // namespace portivo
