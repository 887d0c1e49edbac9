// portivo --init with a PATH that holds only some of the archivers.
#include "convert/config.h"
#include "platform/proc/sandbox.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cctype>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// A directory of links to the real programs named, to stand as all of PATH.
fs::path MakeBin(const TempDir& tmp, const std::vector<std::string>& programs) {
    fs::path bin = tmp / "bin";
    fs::create_directories(bin);
    for (const std::string& p : programs) {
        RunResult where = RunIn(tmp.path(), "command -v " + p);
        if (where.status != 0) throw std::runtime_error(p + " is not installed");
        fs::create_symlink(where.out.substr(0, where.out.find('\n')), bin / p);
    }
    return bin;
}

RunResult Portivo(const fs::path& dir, const fs::path& bin, const std::string& args, const std::string& env = "") {
    return RunIn(dir, "env LC_ALL=C.UTF-8 " + env + " PATH=" + Sh(bin.string()) + " " + Sh(PORTIVO_BINARY) + " " + args);
}

// Where the commands run confined, --init lets 7zz keep links that climb.
std::string SevenZipExtracts() { return ProbeSandbox().abi > 0 ? "7zz x -bd -y -snld" : "7zz x -bd -y"; }

struct Written {
    ConfigLines values;
    std::vector<std::string> table;  // values 16 up to the end mark
    std::string notes;               // everything after the end mark
};

Written Read(const fs::path& file) {
    Written w;
    const std::string text = ReadFile(file);
    ParseConfigValues(text, w.values);
    for (int k = kTableFirstValue; !IsEndMark(w.values[k]); ++k) w.table.push_back(w.values[k]);
    w.notes = text.substr(text.find("\nend\n") + 5);
    return w;
}

void Pack(const fs::path& dir, const std::string& line) {
    WriteFile(dir / "t" / "a.txt", "hello\n");
    WriteFile(dir / "t" / "sub" / "b.txt", "world\n");
    RunResult r = RunIn(dir / "t", line);
    ASSERT_EQ(r.status, 0) << line << r.err;
}

TEST(Init, TheTableFollowsPath) {
    struct Case {
        std::string name;
        std::vector<std::string> programs;
        std::string archive, extension;
        std::vector<std::string> table;
        std::vector<std::string> missingPackages;
    };
    const std::vector<Case> cases = {
        {"zip and tar",
         {"zip", "unzip", "tar", "gzip"},
         "zip -q -r -y",
         ".zip",
         {"ZIP .zip (warn 1) unzip -q -o", "TAR .tar tar xf", "TGZ .tgz tar xzf", "TGZ .tar.gz tar xzf"},
         {"7zip", "libarchive-tools", "arj", "lhasa", "bzip2", "xz-utils", "zstd"}},
        {"7zz reads zip too",
         {"7zz", "arj"},
         "7zz a -bd -y -snl",
         ".7z",
         {"ZIP .zip " + SevenZipExtracts(), "7Z  .7z  " + SevenZipExtracts(), "ARJ .arj arj x -y"},
         {"libarchive-tools", "lhasa", "tar"}},
        {"tar with every compressor: the long extensions",
         {"tar", "gzip", "bzip2", "xz", "zstd", "zip"},
         "zip -q -r -y",
         ".zip",
         {"TAR .tar tar xf", "TGZ .tgz tar xzf", "TGZ .tar.gz tar xzf", "TBZ .tar.bz2 tar xjf",
          "TXZ .tar.xz tar xJf", "TZST.tar.zst tar --zstd -xf"},
         {"7zip", "arj", "lhasa"}},
        {"tar without gzip reads only .tar; bsdtar the rest",
         {"tar", "bsdtar", "zip", "lha"},
         "zip -q -r -y",
         ".zip",
         {"ZIP .zip bsdtar xf", "7Z  .7z  bsdtar xf", "RAR .rar bsdtar xf", "LZH .lzh lha xq", "LHA .lha lha xq",
          "TAR .tar tar xf", "TGZ .tgz bsdtar xf", "TGZ .tar.gz bsdtar xf", "TBZ .tar.bz2 bsdtar xf",
          "TXZ .tar.xz bsdtar xf", "TZST.tar.zst bsdtar xf"},
         {"arj"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        fs::path bin = MakeBin(tmp, c.programs);
        fs::path dir = tmp / "here";
        fs::create_directories(dir);
        RunResult r = Portivo(dir, bin, "--init");
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_TRUE(fs::is_directory(dir / "converted")) << c.name;
        Written w = Read(dir / "portivo.cfg");
        EXPECT_EQ(w.values[1], "*.*");
        EXPECT_EQ(w.values[2], "converted");
        EXPECT_EQ(w.values[3], "$work$");
        EXPECT_EQ(w.values[4], c.archive) << c.name;
        EXPECT_EQ(w.values[5], c.extension) << c.name;
        EXPECT_EQ(w.table, c.table) << c.name;
        for (const std::string& line : w.table) {
            // A long extension runs past column 8 and names its line itself.
            const bool longExtension = line[8] != ' ';
            const std::size_t end = line.find(' ', 4);
            std::string label = longExtension ? line.substr(5, end - 5) : line.substr(0, line.find(' '));
            for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::string command = longExtension ? line.substr(end + 1) : line.substr(9);
            std::string shown = label + " (" + command + ")";
            if (command.starts_with("(warn 1) ")) shown = label + " (" + command.substr(9) + ", status 1 a warning)";
            EXPECT_NE(r.out.find(shown), std::string::npos) << c.name << r.out;
        }
        for (const std::string& p : c.missingPackages) {
            EXPECT_NE(w.notes.find("(Debian's package " + p + ")"), std::string::npos) << c.name << p << w.notes;
            EXPECT_NE(r.out.find("(install " + p + ")"), std::string::npos) << c.name << p << r.out;
        }
        EXPECT_EQ(c.missingPackages.empty(), w.notes.find("Debian's package") == std::string::npos) << c.name;
    }
}

TEST(Init, TheColoursAreTheExamples) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"zip"});
    ASSERT_EQ(Portivo(tmp.path(), bin, "--init").status, 0);
    ConfigLines example;
    ParseConfigValues(ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "examples" / "portivo.cfg"), example);
    Written w = Read(tmp / "portivo.cfg");
    for (int k = 6; k <= 15; ++k) EXPECT_EQ(w.values[k], example[k]) << k;
}

// The example, installed and copied by the demo, archives with what --init
// writes for the same archiver: 7zz keeps links as links only with -snl.
TEST(Init, TheExampleArchivesAsInitWrites) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"7zz", "unzip"});
    ASSERT_EQ(Portivo(tmp.path(), bin, "--init").status, 0);
    ConfigLines example;
    ParseConfigValues(ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "examples" / "portivo.cfg"), example);
    Written w = Read(tmp / "portivo.cfg");
    EXPECT_EQ(example[kArchiveCommand], w.values[kArchiveCommand]);
    EXPECT_EQ(example[kArchiveCommand], "7zz a -bd -y -snl");
    EXPECT_EQ(example[kTableFirstValue], "ZIP .zip unzip -q -o");
}

// What --init wrote converts the directory's archives with the archivers
// of that same PATH.
TEST(Init, ThenGoConvertsTheArchivesHere) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"7zz", "arj", "unzip", "zip"});
    fs::path dir = tmp / "here";
    Pack(dir, "zip -q -r ../one.zip a.txt sub && arj a -r ../two.arj a.txt sub >/dev/null");
    fs::remove_all(dir / "t");
    WriteFile(dir / "notes.txt", "not an archive\n");
    ASSERT_EQ(Portivo(dir, bin, "--init").status, 0);
    RunResult go = Portivo(dir, bin, "GO");
    ASSERT_EQ(go.status, 0) << go.out << go.err;
    // The two targets and the record of where they came from.
    EXPECT_EQ(Snapshot(dir / "converted").size(), 3u);
    EXPECT_TRUE(fs::is_regular_file(dir / "converted" / ".portivo.origins"));
    for (const char* name : {"one", "two"}) {
        fs::path out = tmp / name;
        fs::create_directories(out);
        RunResult x = RunIn(out, "7zz x -bd -bso0 -y " + Sh((dir / "converted" / (name + std::string(".7z"))).string()));
        ASSERT_EQ(x.status, 0) << name << x.err;
        EXPECT_EQ(ReadFile(out / "a.txt"), "hello\n") << name;
        EXPECT_EQ(ReadFile(out / "sub" / "b.txt"), "world\n") << name;
    }
}

TEST(Init, NeverReplacesASettingsFile) {
    struct Case {
        std::string name;  // of the settings file already there
        bool fromInit;     // written by a first --init
    };
    for (const Case& c : {Case {"portivo.cfg", true}, Case {"PorTivo.CFG", false}, Case {"PORTIVO.CFG", false}}) {
        TempDir tmp;
        fs::path bin = MakeBin(tmp, {"zip", "unzip"});
        if (c.fromInit) {
            ASSERT_EQ(Portivo(tmp.path(), bin, "--init").status, 0);
        } else {
            WriteFile(tmp / c.name, "mine\r\nand nobody else's,\r\n");
        }
        const auto before = Snapshot(tmp.path());
        RunResult r = Portivo(tmp.path(), bin, "--init");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "portivo: " + c.name + " is already here; --init never replaces a settings file\n");
        EXPECT_EQ(Snapshot(tmp.path()), before) << c.name;
    }
}

TEST(Init, WithoutAnyArchiverNothingIsWritten) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"tar", "unzip"});  // tar cannot make .tgz without gzip
    fs::path dir = tmp / "here";
    fs::create_directories(dir);
    RunResult r = Portivo(dir, bin, "--init");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no archiver on PATH"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
}

// The file explains itself: after the end mark, a note on every value, told
// for what was written (the archiver and the extractors found).
TEST(Init, TheNotesExplainEveryValueWritten) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"zip", "unzip", "bsdtar"});
    ASSERT_EQ(Portivo(tmp.path(), bin, "--init").status, 0);
    Written w = Read(tmp / "portivo.cfg");
    for (const std::string note :
         {" 1  Input path: *.*", " 2  Output path: converted,", " 3  Work directory: $work$,",
          " 4  Archive command: zip -q -r -y,", " 5  New file extension: .zip,", " 6  Color or Mono",
          " 7  Fast or Slow", " 8-15  Colour numbers", "16 up to the end mark: the extraction table"})
        EXPECT_NE(w.notes.find("\n" + note), std::string::npos) << note << "\n" << w.notes;
    EXPECT_NE(w.notes.find("-y stores symbolic links as links"), std::string::npos) << w.notes;
    // How to pack names past the argument space, told for this archiver.
    EXPECT_NE(w.notes.find("\n    (list -@) zip -q -r -y\n"), std::string::npos) << w.notes;
    // Each table line's command, after its label and extension.
    const std::string listed = w.notes.substr(w.notes.find("the first of its extractors found on PATH:\n"));
    for (const std::string& line : w.table) {
        const std::string command = line.substr(line.find_first_not_of(' ', line.find(' ', 4)));
        EXPECT_NE(listed.find(" " + command + "\n"), std::string::npos) << line << "\n" << w.notes;
    }
    EXPECT_NE(listed.find("\n      ZIP     (warn 1) unzip -q -o\n      7Z      bsdtar xf\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\n    A command may begin with (warn N ...)"), std::string::npos) << listed;
    EXPECT_NE(w.notes.find("\n  ARJ .arj arj x -y    (Debian's package arj)\n"), std::string::npos) << w.notes;
    // None of it is read: the values stop at the end mark.
    EXPECT_EQ(w.values[kTableFirstValue + static_cast<int>(w.table.size())], "end");
    EXPECT_TRUE(w.values[kTableFirstValue + static_cast<int>(w.table.size()) + 1].empty());
}

// 7zz follows a symbolic link unless told -snl, and --verify then rightly
// refuses the new archive: the archiver --init writes keeps links as links.
TEST(Init, ThenGoVerifyKeepsSymbolicLinks) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"7zz", "tar"});
    fs::path dir = tmp / "here";
    WriteFile(tmp / "src" / "data" / "f.txt", "the target\n");
    fs::create_symlink("f.txt", tmp / "src" / "data" / "link");
    fs::create_symlink("data/f.txt", tmp / "src" / "top");
    fs::create_directories(dir);
    ASSERT_EQ(RunIn(tmp / "src", "tar cf " + Sh((dir / "links.tar").string()) + " data top").status, 0);
    RunResult init = Portivo(dir, bin, "--init");
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(Read(dir / "portivo.cfg").values[4], "7zz a -bd -y -snl");
    RunResult go = Portivo(dir, bin, "GO --verify");
    ASSERT_EQ(go.status, 0) << go.out << go.err;
    EXPECT_NE(go.out.find("Verified links.7z:"), std::string::npos) << go.out;
    fs::path out = tmp / "out";
    fs::create_directories(out);
    ASSERT_EQ(RunIn(out, "7zz x -bd -bso0 -y " + Sh((dir / "converted" / "links.7z").string())).status, 0);
    EXPECT_EQ(fs::read_symlink(out / "data" / "link"), "f.txt");
    EXPECT_EQ(fs::read_symlink(out / "top"), "data/f.txt");
    EXPECT_EQ(ReadFile(out / "data" / "f.txt"), "the target\n");
}

// 7zz drops a link that climbs with ".." and ends with 2, although the run
// checks every link: --init lets it keep them where the commands run
// confined, and says so in the notes; elsewhere the line stays as it was.
TEST(Init, SevenZipKeepsClimbingLinksOnlyWhereTheCommandsRunConfined) {
    struct Case {
        const char* name;
        std::string env;
        bool confined;
    };
    const bool here = ProbeSandbox().abi > 0;
    std::vector<Case> cases = {{"no Landlock", std::string(kFailLandlockForTests) + "=1", false}};
    if (here) cases.push_back({"confined here", "", true});
    for (const Case& c : cases) {
        TempDir tmp;
        fs::path bin = MakeBin(tmp, {"7zz"});
        fs::path dir = tmp / "here";
        WriteFile(tmp / "src" / "d" / "f.txt", "the target\n");
        fs::create_symlink("../d/f.txt", tmp / "src" / "d" / "up");
        fs::create_directories(dir);
        ASSERT_EQ(RunIn(tmp / "src", "7zz a -bd -bso0 -y -snl " + Sh((dir / "climb.7z").string()) + " d").status, 0);
        ASSERT_EQ(Portivo(dir, bin, "--init", c.env).status, 0) << c.name;
        Written w = Read(dir / "portivo.cfg");
        EXPECT_EQ(w.table, (std::vector<std::string> {c.confined ? "ZIP .zip 7zz x -bd -y -snld" : "ZIP .zip 7zz x -bd -y",
                                                      c.confined ? "7Z  .7z  7zz x -bd -y -snld" : "7Z  .7z  7zz x -bd -y"}))
            << c.name;
        EXPECT_EQ(w.notes.find("7zz's -snld keeps links") != std::string::npos, c.confined) << c.name << w.notes;
        EXPECT_EQ(w.notes.find("\n    This machine cannot confine the commands: this kernel has no Landlock.\n") !=
                      std::string::npos,
                  !c.confined)
            << c.name << w.notes;
        RunResult go = Portivo(dir, bin, "GO --verify", c.env);
        if (!c.confined) {
            EXPECT_EQ(go.status, 2) << c.name << go.out << go.err;
            continue;
        }
        ASSERT_EQ(go.status, 0) << c.name << go.out << go.err;
        fs::path out = tmp / "out";
        fs::create_directories(out);
        ASSERT_EQ(RunIn(out, "7zz x -bd -bso0 -y -snld " + Sh((dir / "converted" / "climb.7z").string())).status, 0);
        EXPECT_EQ(fs::read_symlink(out / "d" / "up"), "../d/f.txt");
    }
}

// A zip that holds a path twice, byte for byte the same: unzip -o takes the
// second without asking.
TEST(Init, AZipWithAPathTwiceConvertsAndVerifies) {
    TempDir tmp;
    fs::path bin = MakeBin(tmp, {"unzip", "7zz"});
    fs::path dir = tmp / "here";
    WriteFile(tmp / "t" / "a" / "x.txt", "same\n");
    WriteFile(tmp / "t" / "a" / "y.txt", "same\n");
    WriteFile(tmp / "t" / "b.txt", "b\n");
    fs::create_directories(dir);
    // zip never stores a name twice: rename the second entry, a name of the
    // same length with the same bytes, where the headers name it.
    ASSERT_EQ(RunIn(tmp / "t", "zip -q -X ../twice.zip a/x.txt b.txt a/y.txt").status, 0);
    std::string bytes = ReadFile(tmp / "twice.zip");
    for (std::size_t at; (at = bytes.find("a/y.txt")) != std::string::npos;) bytes.replace(at, 7, "a/x.txt");
    WriteFile(dir / "twice.zip", bytes);
    RunResult list = RunIn(dir, "unzip -Z1 twice.zip");
    ASSERT_EQ(list.out, "a/x.txt\nb.txt\na/x.txt\n") << "the fixture holds a/x.txt twice";
    ASSERT_EQ(Portivo(dir, bin, "--init").status, 0);
    RunResult go = Portivo(dir, bin, "GO --verify </dev/null");
    EXPECT_EQ(go.status, 0) << go.out << go.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "converted" / "twice.7z"));
}

}  // namespace
}  // namespace portivo
