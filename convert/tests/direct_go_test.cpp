// GO --direct: conversion inside the program, against the command route's
// archives as the archivers' own extractors read them, and the fallback to
// the command route in the same run.
#include "conversion_fixtures.h"

namespace portivo {
namespace {

// The tree as an independent reader left it: bytes of files, targets of
// links, directories.
std::map<std::string, std::string> Contents(const fs::path& root) {
    // Keys are paths relative to the root, so trees unpacked in different places compare equal.
    // The walk does not descend through links to directories, and a link shows up as one entry.
    std::map<std::string, std::string> tree;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // Links are tested first because is_directory() follows them: a link to a directory would
        // otherwise be recorded as "<dir>" and its target lost.
        if (e.is_symlink()) tree[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) tree[rel] = "<dir>";
        else tree[rel] = ReadFile(e.path());
    }
    return tree;
}

struct Writable {
    // Begins with its dot, as it is appended straight to a stem: "hard" and ".tar.gz" give
    // "hard.tar.gz".
    std::string ext;
    std::string command;  // the command route's archiver
    std::string reader;   // extracts $A here, not through libarchive
};

// The -y of zip and the -snl of 7zz store symbolic links as links; without them the link in the
// test tree would come back as a copy of its target. Read sets $A before the reader runs.
const std::vector<Writable> kWritable = {
    {".tar", "tar cf", "tar xf \"$A\""},
    {".tar.gz", "tar czf", "tar xzf \"$A\""},
    {".tgz", "tar czf", "tar xzf \"$A\""},
    {".tar.bz2", "tar cjf", "tar xjf \"$A\""},
    {".tar.xz", "tar cJf", "tar xJf \"$A\""},
    {".tar.zst", "tar --zstd -cf", "tar --zstd -xf \"$A\""},
    {".zip", "zip -q -r -y", "unzip -q \"$A\""},
    {".7z", "7zz a -bd -bso0 -bsp0 -snl", "7zz x -bd -bso0 -bsp0 -y \"$A\""},
};

class DirectGo : public GoRun {
protected:
    // Adds no --direct of its own: the caller passes it or leaves it out, so the same helper runs
    // either route.
    RunResult GoDirect(const std::string& options) {
        return RunIn(root(), Sh(PORTIVO_BINARY) + " GO " + options + GoOptions());
    }
    // The reader extracts into its working directory, so each call needs a directory of its own:
    // leftovers of an earlier extraction would count as contents of this archive.
    std::map<std::string, std::string> Read(const fs::path& archive, const std::string& reader, const fs::path& into) {
        fs::create_directories(into);
        RunResult r = RunIn(into, "A=" + Sh(archive.string()) + "; " + reader);
        EXPECT_EQ(r.status, 0) << archive << "\n" << r.out << r.err;
        return Contents(into);
    }
    // Empties the output directory between runs, so that an archive found there can only come from
    // the latest one.
    void Fresh() {
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out");
    }
};

TEST_F(DirectGo, EachWritableFormatHoldsWhatTheCommandRouteMakes) {
    MakeHardTree(root() / "t");
    fs::create_symlink("a b.txt", root() / "t" / "link");
    // An empty directory has no file to imply it, so it survives only if the archive holds an
    // entry for it.
    fs::create_directories(root() / "t" / "empty");
    Pack(root() / "t", root() / "in" / "hard.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "other.tgz", FormatFor(".tgz"));
    for (const Writable& w : kWritable) {
        SCOPED_TRACE(w.ext);
        GoSettings s;
        s.archive = w.command;
        s.ext = w.ext;
        Configure(s);
        // Indexed by route, 0 for commands and 1 for direct, then by the stem of the archive.
        std::map<std::string, std::map<std::string, std::string>> made[2];
        for (int direct = 0; direct < 2; ++direct) {
            Fresh();
            RunResult r = GoDirect(direct ? "--direct --verify" : "--verify");
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(OnlyTheSummary(r.err, 2)) << r.err;
            // The copying line must be present on the command route and absent on the direct one,
            // which proves that --direct did not quietly fall back.
            EXPECT_EQ(r.out.find("Copying file") == std::string::npos, direct == 1) << r.out;
            // The route's number is part of the path, as in read/.zip1/hard, which keeps the two
            // extractions apart.
            for (const char* stem : {"hard", "other"})
                made[direct][stem] = Read(root() / "out" / (stem + w.ext), w.reader,
                                          root() / "read" / (w.ext + std::to_string(direct)) / stem);
        }
        EXPECT_EQ(made[1], made[0]);
        // Equality of the routes alone would also hold if both lost the same entry, so one result
        // is held against the source tree too.
        EXPECT_EQ(made[1]["hard"], Contents(root() / "t"));
    }
}

// The direct route's block names what it did, and no step it skipped.
TEST_F(DirectGo, ArjTakesTheCommandRouteInTheSameRunAndTheLogSaysWhy) {
    MakeSimpleTree(root() / "t");
    Pack(root() / "t", root() / "in" / "a.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "b.arj", FormatFor(".arj"));
    GoSettings s;
    s.archive = "tar --zstd -cf";
    s.ext = ".tar.zst";
    Configure(s);
    RunResult r = GoDirect("--direct --verify");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Splits the log at the heading of b.arj: what comes before belongs to a.zip. The check for
    // npos must stop the test, as substr would throw on it.
    const std::size_t b = r.out.find("Now we will convert b.arj");
    ASSERT_NE(b, std::string::npos) << r.out;
    const std::string blockA = r.out.substr(0, b), blockB = r.out.substr(b);
    EXPECT_NE(blockA.find("Now we will convert a.zip to a.tar.zst inside portivo"), std::string::npos) << blockA;
    // Searched in the block of a.zip alone, since b.arj does go through command steps in this same
    // run.
    for (const char* skipped : {"Copying file", "Now we will extract", "Now we will delete the original file",
                                "Now we will archive", "tar --zstd -cf"})
        EXPECT_EQ(blockA.find(skipped), std::string::npos) << skipped << "\n" << blockA;
    EXPECT_NE(blockA.find("Verified a.tar.zst"), std::string::npos) << blockA;
    EXPECT_NE(blockB.find("b.arj takes the command route: libarchive cannot read it whole"), std::string::npos)
        << blockB;
    EXPECT_NE(blockB.find("arj x -y ../b.arj"), std::string::npos) << blockB;
    // Whichever route made it, each archive must unpack to the same source tree.
    for (const char* stem : {"a", "b"})
        EXPECT_EQ(Read(root() / "out" / (std::string(stem) + ".tar.zst"), "tar --zstd -xf \"$A\"", root() / "read" / stem),
                  Contents(root() / "t"));

    // A format it does not write takes the command route for every archive.
    s.archive = "arj a -r -y";
    s.ext = ".arj";
    Configure(s);
    Fresh();
    r = GoDirect("--direct");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("a.zip takes the command route: a.arj is not a format portivo writes itself"),
              std::string::npos)
        << r.out;
    // Checked over the whole log, so neither archive may have gone the direct way.
    EXPECT_EQ(r.out.find("inside portivo"), std::string::npos) << r.out;
}

// The archive command's value, in libarchive's option form, sets the
// writer; one the writer does not take refuses every archive with the
// reason, and an archive that needs the command route has no command.
TEST_F(DirectGo, TheArchiveCommandHoldsTheWritersOptions) {
    WriteFile(root() / "t" / "text.txt", std::string(200000, 'x') + "end\n");
    Pack(root() / "t", root() / "in" / "a.zip", FormatFor(".zip"));
    GoSettings s;
    s.ext = ".tar.zst";
    s.archive = "zstd:compression-level=19";
    Configure(s);
    RunResult r = GoDirect("--direct --verify");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read(root() / "out" / "a.tar.zst", "tar --zstd -xf \"$A\"", root() / "read"), Contents(root() / "t"));

    s.archive = "zstd:no-such-option=1";
    Configure(s);
    // The run before left a.tar.zst here; unless it is removed, the check below that none exists
    // would fail.
    Fresh();
    r = GoDirect("--direct");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("a.zip was not converted: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root() / "out" / "a.tar.zst"));

    // Packed only now, so that the two runs above deal with a.zip alone.
    Pack(root() / "t", root() / "in" / "b.arj", FormatFor(".arj"));
    s.archive = "zstd:compression-level=19";
    Configure(s);
    Fresh();
    r = GoDirect("--direct");
    // One refused archive is enough for status 2, though a.zip is still converted in the same run,
    // as the last checks show.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("b.arj was not converted: it needs the command route (libarchive cannot read it whole"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(root() / "out" / "a.tar.zst"));
    EXPECT_FALSE(fs::exists(root() / "out" / "b.tar.zst"));
}

}  // namespace
}  // namespace portivo
