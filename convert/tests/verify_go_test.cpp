// GO --verify over real archives made by the real archivers: what passes,
// what is refused, and the words of each.
#include "dos_zip.h"
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::DosZip;
using testing::GoConfigText;
using testing::GoOptions;
using testing::GoSettings;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

// How the tests make originals.
const char kZip[] = "zip -q -r -y";
const char k7z[] = "7zz a -bd -bso0 -bsp0 -snl";
const char kTgz[] = "tar czf";

// Every kind of entry the check must carry across: blanks, UTF-8 and a
// leading dash in names, a link that stays inside, an empty directory.
void MakeTree(const fs::path& root) {
    WriteFile(root / "notes.txt", std::string(4096, 'a') + "\nmore\n");
    WriteFile(root / "data1.txt", "one\n");
    WriteFile(root / "a b.txt", "blanks\n");
    WriteFile(root / "-dash", "leading dash\n");
    WriteFile(root / "\xc3\xbcnic\xc3\xb6" "de.txt", "utf-8\n");
    WriteFile(root / "sub" / "inner.txt", "inside\n");
    WriteFile(root / "data.bin", std::string(3000, '\x01'));
    fs::create_symlink("../data1.txt", root / "sub" / "link");
    fs::create_directories(root / "empty");
}
const std::uint64_t kTreeFiles = 8;
const std::uint64_t kTreeBytes = 4096 + 6 + 4 + 7 + 13 + 6 + 7 + 3000;

class VerifyGo : public testing::GoDirTest {
protected:
    void Configure(const std::string& archive, const std::string& ext) {
        GoSettings settings;
        settings.archive = archive;
        settings.ext = ext;
        WriteFile(root() / "portivo.cfg", GoConfigText(settings));
    }
    // Packs the entries of dir into in/name with the command line.
    void Pack(const fs::path& dir, const std::string& name, const std::string& line) {
        RunResult r = RunIn(dir, line + " " + Sh((root() / "in" / name).string()) + " ./* >/dev/null");
        ASSERT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
    }
    RunResult Go(const std::string& args = "--verify GO") {
        return RunIn(root(), Sh(PORTIVO_BINARY) + " " + args + GoOptions());
    }

    // A refused archive: exit 2, the reason on stderr, the older target as
    // it was, and the work directory gone.
    void ExpectNotConverted(const RunResult& r, const std::string& name, const std::string& target,
                            const std::string& reason) {
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("portivo: " + name + " was not converted: " + reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(root() / "out" / target), "an older target");
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
    void PlantOlderTarget(const std::string& target) { WriteFile(root() / "out" / target, "an older target"); }
};

TEST_F(VerifyGo, GoodConversionsPassWithOneLineBeforeTheCopy) {
    MakeTree(root() / "t");
    Pack(root() / "t", "a.zip", kZip);
    struct Target {
        const char* archive;
        const char* ext;
    };
    for (const Target& t : {Target {k7z, ".7z"}, Target {kZip, ".zip"}, Target {kTgz, ".tgz"}}) {
        SCOPED_TRACE(t.ext);
        Configure(t.archive, t.ext);
        RunResult r = Go();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(r.err.starts_with("portivo: 1 of 1 archives converted in ") &&
                    r.err.find('\n') == r.err.size() - 1)
            << r.err;
        const std::string made = std::string("a") + t.ext;
        const std::string verified = "\nVerified " + made + ": " + std::to_string(kTreeFiles) + " files, " +
                                     std::to_string(kTreeBytes) + " bytes, same as a.zip\n";
        std::size_t at = r.out.find(verified);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Now we will verify " + made + " against the original a.zip\n"), std::string::npos);
        EXPECT_LT(at, r.out.find("Now copy ")) << "verified before the copy";
        EXPECT_TRUE(fs::exists(root() / "out" / made));
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
}

// Archivers that exit 0 while losing data, each refused in its own words.
TEST_F(VerifyGo, LossyArchiveCommandsAreRefusedNamingTheFirstDifference) {
    struct Case {
        const char* what;
        std::string archive;
        const char* ext;
        std::string reason;
    };
    const Case cases[] = {
        {"files left out", "7zz a -bd -bso0 -bsp0 -snl -x!*.bin", ".7z", "data.bin is missing from the new archive"},
        {"text rewritten", "zip -q -r -y -l", ".zip", "notes.txt differs at byte 4096"},
        {"links followed", "7zz a -bd -bso0 -bsp0", ".7z",
         "sub/link is a symbolic link in the original but a file in the new archive"},
        {"empty directories dropped", "zip -q -r -y -D", ".zip", "empty is missing from the new archive"},
        {"a file added", "sh -c 'echo x > extra.txt; exec 7zz a -bd -bso0 -bsp0 -snl \"$0\" \"$@\" extra.txt'",
         ".7z", "extra.txt is in the new archive but not in the original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root() / "t");
        fs::remove_all(root() / "in");
        fs::create_directory(root() / "in");
        // One entry of each difference, so that it is the first one.
        if (c.reason.starts_with("notes"))
            WriteFile(root() / "t" / "notes.txt", std::string(4096, 'a') + "\nmore\n");
        else
            MakeTree(root() / "t");
        Pack(root() / "t", "a.tgz", kTgz);
        const std::string target = std::string("a") + c.ext;
        PlantOlderTarget(target);
        Configure(c.archive, c.ext);
        ExpectNotConverted(Go(), "a.tgz", target, c.reason);
        // Without --verify the loss goes through as it always did.
        RunResult plain = Go("GO");
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(ReadFile(root() / "out" / target), "an older target");
    }
}

// lha exits 0 on a truncated archive; unzip does not; both are refused
// before anything is archived, with libarchive's reason (the original is
// read while its extractor runs).
TEST_F(VerifyGo, TruncatedOriginalsAreDamaged) {
    MakeTree(root() / "t");
    fs::remove(root() / "t" / "sub" / "link");  // jlha would store what it points to
    std::string noise;
    for (unsigned i = 0; i < 300000; ++i) noise += static_cast<char>((i * 7919u + i / 31) & 0xFFu);
    WriteFile(root() / "t" / "noise.bin", noise);
    Pack(root() / "t", "a.zip", kZip);
    Pack(root() / "t", "b.lzh", "jlha a");
    for (const char* name : {"a.zip", "b.lzh"}) {
        fs::path p = root() / "in" / name;
        fs::resize_file(p, fs::file_size(p) / 2);
    }
    RunResult lha = RunIn(root() / "t", "mkdir x && cd x && lha xq ../../in/b.lzh");
    EXPECT_EQ(lha.status, 0) << "lha now sees the damage: " << lha.err;
    PlantOlderTarget("a.7z");
    PlantOlderTarget("b.7z");
    Configure(k7z, ".7z");
    RunResult r = Go();
    ExpectNotConverted(r, "a.zip", "a.7z", "the original archive is damaged: ");
    ExpectNotConverted(r, "b.lzh", "b.7z", "the original archive is damaged: ");
    EXPECT_EQ(r.out.find("Now we will archive"), std::string::npos) << r.out;
}

TEST_F(VerifyGo, AnArjOriginalIsComparedAsExtractedAnArjTargetIsReadBackWithItsExtractor) {
    MakeTree(root() / "t");
    // arj stores no links and fails on an empty directory.
    fs::remove(root() / "t" / "sub" / "link");
    fs::remove(root() / "t" / "empty");
    Pack(root() / "t", "a.arj", "arj a -r -y");
    Configure(k7z, ".7z");
    RunResult r = Go();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Now we will verify a.7z against the files extracted from a.arj (libarchive cannot read "
                         "the original: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Verified a.7z: " + std::to_string(kTreeFiles - 1) + " files, "), std::string::npos);
    EXPECT_TRUE(fs::exists(root() / "out" / "a.7z"));

    // libarchive cannot read an arj target; the table's own arj extracts it.
    fs::remove(root() / "in" / "a.arj");
    Pack(root() / "t", "b.zip", kZip);
    PlantOlderTarget("b.arj");
    Configure("arj a -r -y", ".arj");
    r = Go();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("libarchive cannot read b.arj; reading it back with its extractor\n\narj x -y ../b.arj\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Verified b.arj: " + std::to_string(kTreeFiles - 1) + " files, " +
                         std::to_string(kTreeBytes) + " bytes, same as b.zip (read back with its extractor)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(ReadFile(root() / "out" / "b.arj"), "an older target");

    // Where neither libarchive nor the table can read it, nothing passes.
    PlantOlderTarget("b.arj");
    GoSettings noArj;
    noArj.archive = "arj a -r -y";
    noArj.ext = ".arj";
    noArj.table = "ZIP .zip unzip -q\n";
    WriteFile(root() / "portivo.cfg", GoConfigText(noArj));
    ExpectNotConverted(Go(), "b.zip", "b.arj", "the new archive cannot be read back to verify it");
}

// Methods and filters libarchive cannot decode are no damage: a Deflate64
// original is compared as its extractor unpacked it, and a 7z whose
// executables 7zz filters for ARM64 is read back with the table's 7zz.
TEST_F(VerifyGo, MethodsLibarchiveCannotDecodeAreReadAnotherWay) {
    MakeTree(root() / "t");
    Pack(root() / "t", "d64.zip", "7zz a -bd -bso0 -bsp0 -tzip -mm=Deflate64");
    Configure(k7z, ".7z");
    RunResult r = Go();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("against the files extracted from d64.zip (libarchive cannot read the original: "
                         "Unsupported ZIP compression method"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(root() / "out" / "d64.7z"));
    // Without --verify the reading to the end before the extraction passes it too.
    fs::remove(root() / "out" / "d64.7z");
    r = Go("GO");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(root() / "out" / "d64.7z"));

    fs::remove(root() / "in" / "d64.zip");
    fs::remove(root() / "t" / "sub" / "link");  // the table's 7zz x refuses to make it
    Pack(root() / "t", "a.zip", kZip);
    Configure(std::string(k7z) + " -mf=ARM64", ".7z");
    r = Go();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("libarchive cannot read a.7z; reading it back with its extractor"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Verified a.7z: " + std::to_string(kTreeFiles - 1) + " files, " +
                         std::to_string(kTreeBytes) + " bytes, same as a.zip (read back with its extractor)"),
              std::string::npos)
        << r.out;
}

// DOS names reach the new archive in whatever bytes unzip and the archiver
// choose: the files still pair one to one by content.
TEST_F(VerifyGo, CodePage437NamesPassAsChangedEncodings) {
    WriteFile(root() / "in" / "dos.zip",
              DosZip({{"CAF\x90.TXT", "menu\r\n"}, {"README.TXT", "plain\r\n"}, {"\x8eRGER/", ""},
                      {"\x8eRGER/\x84RGER.DOC", "twice\r\n"}}));
    for (const char* ext : {".7z", ".zip"}) {
        SCOPED_TRACE(ext);
        Configure(std::string(ext) == ".7z" ? k7z : kZip, ext);
        RunResult r = Go();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::size_t at = r.out.find("Verified dos" + std::string(ext) + ": 3 files, 20 bytes, same as dos.zip (");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("changed", at), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(root() / "out" / ("dos" + std::string(ext))));
    }
}

TEST(VerifyHelp, SaysWhatTheCheckProvesAndWhatItTrusts) {
    TempDir t;
    RunResult r = RunIn(t.path(), Sh(PORTIVO_BINARY) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--verify reads each new archive back"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trusts\nlibarchive's reading of the original"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace portivo
