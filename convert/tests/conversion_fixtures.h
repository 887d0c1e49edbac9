#pragma once
// What the GO runs of the real binary share: the archivers the tests pack
// with, and the fixtures of a run in a directory of its own and of a run
// over archives of unknown origin.
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace portivo {

namespace fs = std::filesystem;
using testing::GoConfigText;
using testing::GoOptions;
using testing::GoSettings;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

struct Format {
    std::string ext;
    std::string archive;  // value 4 that makes this format
    std::string make;     // makes $A from the names that follow
    std::string extract;  // extracts $A into the current directory
};

inline const std::vector<Format> kFormats = {
    {".7z", "7zz a -bd -bso0 -bsp0", "7zz a -bd -bso0 -bsp0 \"$A\"", "7zz x -bd -bso0 -bsp0 -y \"$A\""},
    {".zip", "zip -q -r -y", "zip -q -r -y \"$A\"", "unzip -q \"$A\""},
    {".tgz", "tar czf", "tar czf \"$A\"", "tar xzf \"$A\""},
    {".arj", "arj a -r -y", "arj a -r -y \"$A\" >/dev/null", "arj x -y \"$A\" >/dev/null"},
    {".lzh", "jlha a", "jlha a \"$A\" >/dev/null", "lha xq \"$A\""},
};

inline const Format& FormatFor(const std::string& ext) {
    for (const auto& f : kFormats)
        if (f.ext == ext) return f;
    throw std::runtime_error("no format " + ext);
}

// Packs every top-level entry of dir into archive with the format's archiver.
inline void Pack(const fs::path& dir, const fs::path& archive, const Format& f) {
    std::string names;
    for (auto& e : fs::directory_iterator(dir)) names += " " + Sh("./" + e.path().filename().string());
    RunResult r = RunIn(dir, "A=" + Sh(archive.string()) + "; " + f.make + names);
    ASSERT_EQ(r.status, 0) << f.make << "\n" << r.out << r.err;
}

inline std::map<std::string, std::string> Unpack(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    RunResult r = RunIn(into, "A=" + Sh(archive.string()) + "; " + FormatFor(archive.extension().string()).extract);
    EXPECT_EQ(r.status, 0) << archive << "\n" << r.out << r.err;
    return Snapshot(into);
}

// Standard error of a run that converted all of its archives: the summary
// line alone.
inline bool OnlyTheSummary(const std::string& err, std::size_t archives) {
    const std::string n = std::to_string(archives);
    return err.starts_with("portivo: " + n + " of " + n + " archives converted in ") &&
           err.find('\n') == err.size() - 1;
}

inline RunResult Go(const fs::path& dir, const std::string& env = "") {
    return RunIn(dir, env + " " + Sh(PORTIVO_BINARY) + " GO" + GoOptions());
}

// Names that would change a command line if they reached the shell as text.
inline void MakeHardTree(const fs::path& root) {
    WriteFile(root / "noext", "no dot\n");
    WriteFile(root / ".dotfile", "hidden\n");
    WriteFile(root / "sub dir" / "inner file.txt", "inside\n");
    WriteFile(root / "sub dir" / "deeper" / "x", std::string(70000, 'z'));
    WriteFile(root / "a b.txt", "blanks\n");
    WriteFile(root / "it's \"quoted\".txt", "quotes\n");
    WriteFile(root / "$(touch $PWNED_FILE).txt", "subst\n");
    WriteFile(root / "`touch $PWNED_FILE`.txt", "backticks\n");
    WriteFile(root / "x;touch $PWNED_FILE;y", "semicolon\n");
    WriteFile(root / "-leading-minus", "option?\n");
    WriteFile(root / "\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac.txt", "utf-8\n");
    WriteFile(root / (std::string(196, 'L') + ".txt"), "long name\n");
}

inline void MakeSimpleTree(const fs::path& root) {
    WriteFile(root / "a b.txt", "blanks\n");
    WriteFile(root / "noext", "no dot\n");
    WriteFile(root / "sub" / "in.txt", "inside\n");
    WriteFile(root / "\xc3\xbcni.txt", "utf-8\n");
}

class GoRun : public testing::GoDirTest {
protected:
    void Configure(const GoSettings& s) { WriteFile(root() / "portivo.cfg", GoConfigText(s)); }
    std::string Pwned() const { return (root() / "PWNED").string(); }
};

// Archives of unknown origin: each case is refused before anything of it
// reaches the output directory, and nothing outside the work directory is
// read, written or changed.
class Untrusted : public GoRun {
protected:
    void SetUp() override {
        GoRun::SetUp();
        WriteFile(outside() / "victim", "outside secret\n");
        fs::create_directories(outside() / "locked");
        WriteFile(outside() / "locked" / "inner", "locked secret\n");
        fs::permissions(outside() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override { fs::permissions(outside() / "locked", fs::perms::owner_all); }
    fs::path outside() const { return root() / "outside"; }

    // Everything about the outside files that a run could change.
    std::map<std::string, std::string> OutsideState() const {
        auto state = Snapshot(outside());
        for (auto& e : fs::recursive_directory_iterator(outside()))
            state[e.path().string() + " mode"] = std::to_string(static_cast<int>(e.status().permissions()));
        state["mode"] = std::to_string(static_cast<int>(fs::status(outside()).permissions()));
        return state;
    }

    // No new archive holds a byte of the outside files.
    void ExpectNoSecretIn(const fs::path& archive) {
        fs::path check = root() / "seen" / archive.filename();
        for (const auto& [name, bytes] : Unpack(archive, check)) {
            EXPECT_EQ(bytes.find("secret"), std::string::npos) << archive << " holds " << name;
        }
    }
};

}  // namespace portivo
