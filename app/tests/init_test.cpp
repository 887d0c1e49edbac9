// portivo --init with a PATH that holds only some of the archivers.
#include "convert/config.h"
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

RunResult Portivo(const fs::path& dir, const fs::path& bin, const std::string& args) {
    return RunIn(dir, "env LC_ALL=C.UTF-8 PATH=" + Sh(bin.string()) + " " + Sh(PORTIVO_BINARY) + " " + args);
}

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
         {"ZIP .zip unzip -q", "TAR .tar tar xf", "TGZ .tgz tar xzf", "TGZ .tar.gz tar xzf"},
         {"7zip", "libarchive-tools", "arj", "lhasa", "bzip2", "xz-utils", "zstd"}},
        {"7zz reads zip too",
         {"7zz", "arj"},
         "7zz a -bd -y",
         ".7z",
         {"ZIP .zip 7zz x -bd -y", "7Z  .7z  7zz x -bd -y", "ARJ .arj arj x -y"},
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
            const std::string command = longExtension ? line.substr(end + 1) : line.substr(9);
            EXPECT_NE(r.out.find(label + " (" + command + ")"), std::string::npos) << c.name << r.out;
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
    EXPECT_EQ(Snapshot(dir / "converted").size(), 2u);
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

}  // namespace
}  // namespace portivo
