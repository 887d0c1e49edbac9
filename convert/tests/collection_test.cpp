// GO over whole collections: trees of archives (-r), .tar.gz names, kept
// dates, and originals removed only after proof. Real archivers, real trees.
#include "convert/shard.h"
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::GoConfigText;
using testing::GoOptions;
using testing::GoSettings;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::Snapshot;
using testing::WriteFile;

using Tree = std::map<std::string, std::string>;

// What makes each kind of original from the names in the current directory.
std::string MakeCommand(const std::string& name) {
    struct Maker {
        std::string suffix, command;
    };
    const Maker makers[] = {
        {".tar.gz", "tar czf"},          {".tgz", "tar czf"},             {".tar.bz2", "tar cjf"},
        {".tar.xz", "tar cJf"},          {".tar.zst", "tar --zstd -cf"},
        {".zip", "zip -q -r -y"},        {".7z", "7zz a -bd -bso0 -bsp0"},
        {".arj", "arj a -r -y"},         {".lzh", "jlha a"},
    };
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Maker& m : makers)
        if (lower.size() > m.suffix.size() && lower.ends_with(m.suffix)) return m.command;
    throw std::runtime_error("no maker for " + name);
}

// The table for the tests' originals, the long extensions among them.
const std::string kTable = testing::kExtractorTable +
                           "TGZ .tar.gz tar xzf\n"
                           "TBZ .tar.bz2 tar xjf\n"
                           "TXZ .tar.xz tar xJf\n"
                           "TZST.tar.zst tar --zstd -xf\n";

// Root reads every directory; the runs that must meet an unreadable one go
// without that power.
std::string WithoutOverride() {
    return ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
}

class Collection : public testing::GoDirTest {
protected:
    // An original at path (below in/) holding two files of its own.
    // With a .bin file too where asked.
    Tree MakeOriginal(const std::string& path, const std::string& content, bool withBin = false) {
        const fs::path stage = root() / "stage";
        fs::remove_all(stage);
        Tree files = {{"f.txt", content + "\n"}, {"sub", "<dir>"}, {"sub/g.txt", content + " inside\n"}};
        if (withBin) files["data.bin"] = "binary " + content + "\n";
        for (const auto& [name, bytes] : files)
            if (bytes != "<dir>") WriteFile(stage / name, bytes);
        const fs::path archive = root() / "in" / path;
        fs::create_directories(archive.parent_path());
        RunResult r = RunIn(stage, MakeCommand(path) + " " + Sh(archive.string()) + " f.txt sub" +
                                       (withBin ? " data.bin" : "") + " >/dev/null");
        EXPECT_EQ(r.status, 0) << path << r.err;
        fs::remove_all(stage);
        return files;
    }

    // What a new archive holds, read by 7zz alone.
    Tree ReadBack(const fs::path& archive) {
        const fs::path into = root() / "readback";
        fs::remove_all(into);
        fs::create_directories(into);
        RunResult r = RunIn(into, "7zz x -bd -bso0 -bsp0 -y " + Sh(archive.string()));
        EXPECT_EQ(r.status, 0) << archive << r.err;
        Tree tree = Snapshot(into);
        fs::remove_all(into);
        return tree;
    }

    void Configure(GoSettings s) {
        if (s.table == testing::kExtractorTable) s.table = kTable;
        WriteFile(root() / "portivo.cfg", GoConfigText(s));
    }

    RunResult Go(const std::string& options, const std::string& prefix = "") {
        return RunIn(root(), prefix + Sh(PORTIVO_BINARY) + " GO " + options + GoOptions());
    }

    // The archives the log copies in, by their path below in/, in its order.
    std::vector<std::string> CopiedInOrder(const std::string& log) {
        const std::string head = "Copying file from " + fs::canonical(root()).string() + "/in/";
        std::vector<std::string> paths;
        for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            const std::size_t from = at + head.size();
            paths.push_back(log.substr(from, log.find(" to ", from) - from));
        }
        return paths;
    }
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A collection as people keep one: levels, mixed formats, blanks and UTF-8,
// a locked directory, links to directories outside and inside, the output
// directory inside the tree, and one name in two directories.
TEST_F(Collection, TheTreeIsMirroredInTheOutputDirectory) {
    const std::map<std::string, std::string> originals = {
        {"top.zip", "top"},
        {"a b/\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9.7z", "utf-8"},
        {"a b/deep/tree.tar.gz", "tree"},
        {"a b/deep/more/x.tar.xz", "xz"},
        {"a b/deep/same.zip", "same deep"},
        {"c/same.zip", "same c"},
        {"c/old.arj", "arj"},
        {"c/sub/old.lzh", "lzh"},
    };
    std::map<std::string, Tree> contents;
    for (const auto& [path, content] : originals) contents[path] = MakeOriginal(path, content);
    WriteFile(root() / "in" / "c" / "notes.txt", "no extractor\n");
    MakeOriginal("locked/hidden.zip", "locked");
    ::chmod((root() / "in" / "locked").c_str(), 0);
    WriteFile(root() / "outside" / "outside.zip", "never read\n");
    fs::create_directory_symlink(root() / "outside", root() / "in" / "link-out");
    fs::create_directory_symlink("a b", root() / "in" / "link-in");
    // Already converted once: the output directory is never searched.
    WriteFile(root() / "in" / "converted" / "pre.zip", "not an archive\n");
    GoSettings s;
    s.output = "in/converted";
    Configure(s);

    RunResult r = Go("-r", WithoutOverride());
    ::chmod((root() / "in" / "locked").c_str(), 0755);
    EXPECT_EQ(r.status, 2) << r.err;  // the locked directory
    EXPECT_NE(r.err.find("portivo: locked could not be searched: Permission denied\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("was not converted"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("portivo: 8 of 8 archives converted in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; 1 file had no extractor\n"), std::string::npos) << r.err;

    // In bytewise order of the paths, whatever the directories' own order.
    std::vector<std::string> want;
    for (const auto& [path, content] : originals) want.push_back(path);
    EXPECT_EQ(CopiedInOrder(r.out), Sorted(want)) << r.out;

    const fs::path out = root() / "in" / "converted";
    std::set<std::string> made;
    for (auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) made.insert(fs::relative(e.path(), out).string());
    const std::set<std::string> targets = {"pre.zip", "top.7z", "a b/\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9.7z",
                                           "a b/deep/tree.7z", "a b/deep/more/x.7z", "a b/deep/same.7z",
                                           "c/same.7z", "c/old.7z", "c/sub/old.7z",
                                           // and each directory's record of where its targets came from
                                           ".portivo.origins", "a b/.portivo.origins", "a b/deep/.portivo.origins",
                                           "a b/deep/more/.portivo.origins", "c/.portivo.origins",
                                           "c/sub/.portivo.origins"};
    EXPECT_EQ(made, targets);
    for (const auto& [path, tree] : contents) {
        std::string target = path.substr(0, path.find('.', path.rfind('/') + 1)) + ".7z";
        EXPECT_EQ(ReadBack(out / target), tree) << path;
    }
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// Shards started together over one tree: each archive once, in the shard
// of its target's path below the output directory.
TEST_F(Collection, ShardsStartedTogetherSplitTheTreeByTargetPath) {
    std::vector<std::string> paths;
    for (int d = 0; d < 6; ++d)
        for (int i = 0; i < 4; ++i) {
            // The same file name in every directory: only the path tells them apart.
            const std::string path = "d" + std::to_string(d) + "/sub/n" + std::to_string(i) + ".zip";
            MakeOriginal(path, path);
            paths.push_back(path);
        }
    Configure(GoSettings {});
    RunResult r = RunIn(root(), "for k in 0 1 2; do " + Sh(PORTIVO_BINARY) + " GO -r --shard $k/3" + GoOptions() +
                                    " >log-$k 2>err-$k & p=\"$p $!\"; done; "
                                    "s=0; for q in $p; do wait $q; s=$((s + $?)); done; echo $s");
    EXPECT_EQ(r.out, "0\n") << r.err;
    std::vector<std::string> all;
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> mine = CopiedInOrder(ReadFile(root() / ("log-" + std::to_string(k))));
        EXPECT_EQ(mine, Sorted(mine)) << k;
        for (const std::string& path : mine) {
            const std::string target = path.substr(0, path.size() - 4) + ".7z";
            EXPECT_EQ(ShardOf(target, 3), k) << path;
        }
        all.insert(all.end(), mine.begin(), mine.end());
        EXPECT_FALSE(fs::exists(root() / ("$work$." + std::to_string(k))));
    }
    EXPECT_EQ(Sorted(all), Sorted(paths));
    for (const std::string& path : paths)
        EXPECT_EQ(ReadBack(root() / "out" / (path.substr(0, path.size() - 4) + ".7z")).at("f.txt"), path + "\n");
}

// Without -r: the top alone, in name order, and the summary names what it
// passed over.
TEST_F(Collection, WithoutRecursionTheSummaryNamesTheSubdirectoriesPassedOver) {
    for (const char* name : {"b.zip", "B.zip", "_.zip", "\xc3\xa4.zip", "a.zip"}) MakeOriginal(name, name);
    MakeOriginal("sub1/a.zip", "1");
    MakeOriginal("sub2/deeper/b.zip", "2");
    WriteFile(root() / "in" / "sub3" / "only.txt", "no archive\n");
    WriteFile(root() / "in" / "readme.txt", "no extractor\n");
    WriteFile(root() / "in" / "photo.jpg", "no extractor\n");
    Configure(GoSettings {});
    RunResult r = Go("");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CopiedInOrder(r.out), (std::vector<std::string> {"B.zip", "_.zip", "a.zip", "b.zip", "\xc3\xa4.zip"}));
    EXPECT_NE(r.err.find("; 2 files had no extractor; 2 subdirectories were not searched; see -r\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root() / "out" / "sub1"));
    const std::string help = RunIn(root(), Sh(PORTIVO_BINARY) + " --help").out;
    EXPECT_NE(help.find("extractor and, without -r, subdirectories that hold archives"), std::string::npos) << help;
}

// The current directory as the input: the output directory below it and
// the work directories of the shards are never entered.
TEST_F(Collection, TheOutputAndTheWorkDirectoriesAreNeverSearched) {
    MakeOriginal("docs/a.zip", "a");
    fs::create_directories(root() / "converted");
    fs::rename(root() / "in" / "docs", root() / "docs");
    MakeOriginal("x.zip", "not a work name");
    fs::create_directories(root() / "$work$.x");
    fs::rename(root() / "in" / "x.zip", root() / "$work$.x" / "real.zip");
    MakeOriginal("y.zip", "in the output");
    fs::rename(root() / "in" / "y.zip", root() / "converted" / "old.zip");
    MakeOriginal("z.zip", "another shard's");
    fs::create_directories(root() / "$work$.1");
    fs::rename(root() / "in" / "z.zip", root() / "$work$.1" / "stray.zip");
    GoSettings s;
    s.input = "*.zip";
    s.output = "converted";
    Configure(s);
    RunResult r = Go("-r");
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> made;
    for (auto& e : fs::recursive_directory_iterator(root() / "converted"))
        if (e.is_regular_file()) made.insert(fs::relative(e.path(), root() / "converted").string());
    EXPECT_EQ(made, (std::set<std::string> {"$work$.x/real.7z", "$work$.x/.portivo.origins", "docs/a.7z",
                                            "docs/.portivo.origins", "old.zip"}))
        << r.out;
    EXPECT_TRUE(fs::exists(root() / "$work$.1" / "stray.zip"));
}

// Double extensions become the new one whole; a .gz that holds no tar is an
// extraction that fails.
TEST_F(Collection, LongExtensionsLoseTheirWholeSuffix) {
    const std::map<std::string, std::string> originals = {
        {"tree.tar.gz", "tree.7z"},   {"TREE2.TAR.BZ2", "TREE2.7z"}, {"x.tar.xz", "x.7z"},
        {"y.Tar.Zst", "y.7z"},        {"old.tgz", "old.7z"},
    };
    std::map<std::string, Tree> contents;
    for (const auto& [name, target] : originals) contents[name] = MakeOriginal(name, name);
    RunResult gz = RunIn(root() / "in", "yes plain text | head -c 4000 | gzip > fake.tar.gz");
    ASSERT_EQ(gz.status, 0);
    Configure(GoSettings {});
    RunResult r = Go("");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("fake.tar.gz was not converted: the extraction command ended with status 2"),
              std::string::npos)
        << r.err;
    for (const auto& [name, target] : originals) EXPECT_EQ(ReadBack(root() / "out" / target), contents[name]) << name;
    EXPECT_FALSE(fs::exists(root() / "out" / "fake.7z"));
    EXPECT_FALSE(fs::exists(root() / "out" / "tree.tar.7z"));
}

std::int64_t MtimeNs(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

void SetMtimeNs(const fs::path& p, std::int64_t ns) {
    struct timespec t[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0) << p;
}

TEST_F(Collection, KeepDateGivesTargetsAndMadeDirectoriesTheOriginalsTimes) {
    MakeOriginal("one.zip", "1");
    MakeOriginal("sub/deeper/two.tar.gz", "2");
    const std::int64_t t1 = 631152000LL * 1000000000 + 123456789;  // 1990, with nanoseconds
    const std::int64_t t2 = 946684800LL * 1000000000 + 5;
    const std::int64_t tSub = 800000000LL * 1000000000, tDeeper = 900000000LL * 1000000000 + 42;
    SetMtimeNs(root() / "in" / "one.zip", t1);
    SetMtimeNs(root() / "in" / "sub" / "deeper" / "two.tar.gz", t2);
    SetMtimeNs(root() / "in" / "sub" / "deeper", tDeeper);
    SetMtimeNs(root() / "in" / "sub", tSub);
    fs::create_directories(root() / "out" / "sub");  // there before the run: its time is its own
    const std::int64_t outSub = MtimeNs(root() / "out" / "sub");
    Configure(GoSettings {});
    RunResult r = Go("-r --keep-date");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MtimeNs(root() / "out" / "one.7z"), t1);
    EXPECT_EQ(MtimeNs(root() / "out" / "sub" / "deeper" / "two.7z"), t2);
    EXPECT_EQ(MtimeNs(root() / "out" / "sub" / "deeper"), tDeeper);
    EXPECT_NE(MtimeNs(root() / "out" / "sub"), tSub);
    EXPECT_GE(MtimeNs(root() / "out" / "sub"), outSub);

    // The default stays the new archive's own date.
    fs::remove_all(root() / "out");
    fs::create_directories(root() / "out");
    r = Go("-r");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(MtimeNs(root() / "out" / "one.7z"), t2);
    EXPECT_GT(MtimeNs(root() / "out" / "sub" / "deeper"), tDeeper);
}

TEST_F(Collection, RemoveOriginalsNeedsVerify) {
    MakeOriginal("one.zip", "1");
    Configure(GoSettings {});
    const Tree before = Snapshot(root());
    RunResult r = Go("--remove-originals");
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, "portivo: --remove-originals needs --verify; see 'portivo --help'\n");
    EXPECT_EQ(Snapshot(root()), before);
}

// Whether each original went, after runs that prove or fail to.
TEST_F(Collection, OnlyProvenTargetsLetTheirOriginalsGo) {
    struct Case {
        std::string label;
        std::string archive;  // value 4
        bool removed;
    };
    const Case cases[] = {
        {"a lossy archiver: nothing is proven", "7zz a -bd -bso0 -bsp0 -x!*.bin", false},
        {"a good one: every original goes", "7zz a -bd -bso0 -bsp0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root() / "in");
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out");
        std::map<std::string, Tree> contents;
        // A .bin in each, which the lossy archiver leaves out.
        for (const std::string path : {"a.zip", "dir/b.tar.gz", "dir/deeper/c.arj"})
            contents[path] = MakeOriginal(path, path, true);
        WriteFile(root() / "in" / "broken.zip", "not a zip\n");
        GoSettings s;
        s.archive = c.archive;
        Configure(s);
        RunResult r = Go("-r --verify --remove-originals");
        EXPECT_EQ(r.status, 2) << r.err;  // broken.zip, and with the lossy archiver every archive
        EXPECT_TRUE(fs::exists(root() / "in" / "broken.zip"));
        EXPECT_NE(r.err.find(c.removed ? "; 3 originals removed\n" : "; 0 originals removed\n"), std::string::npos)
            << r.err;
        for (const auto& [path, tree] : contents) {
            const fs::path target = root() / "out" / (path.substr(0, path.find('.')) + ".7z");
            EXPECT_EQ(fs::exists(root() / "in" / path), !c.removed) << path;
            EXPECT_EQ(fs::exists(target), c.removed) << path;
            if (!fs::exists(root() / "in" / path)) {
                EXPECT_EQ(ReadBack(target), tree) << path;
            }
        }
    }
}

// Where the new archive's path is the original's own, the conversion
// replaced it and nothing more goes.
TEST_F(Collection, ATargetThatIsItsOriginalIsNotRemovedAgain) {
    const Tree tree = MakeOriginal("same.7z", "itself");
    GoSettings s;
    s.input = "in/*.7z";
    s.output = "in";
    Configure(s);
    RunResult r = Go("--verify --remove-originals");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBack(root() / "in" / "same.7z"), tree);
    EXPECT_NE(r.err.find("; 0 originals removed\n"), std::string::npos) << r.err;
}

// Deeper than any path may be long: one clear reason, never a crash.
TEST_F(Collection, ThreeThousandLevelsEndInOneReasonAtMost) {
    MakeOriginal("top.zip", "top");
    const std::string zip = ReadFile(root() / "in" / "top.zip");
    ASSERT_TRUE(testing::MakeDeepTree(root() / "in", 3000, "deep.zip", zip));
    Configure(GoSettings {});
    RunResult r = Go("-r");
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status << r.err.substr(0, 2000);
    EXPECT_EQ(ReadBack(root() / "out" / "top.7z").at("f.txt"), "top\n");
    std::size_t reasons = 0;
    for (std::size_t at = r.err.find("portivo: "); at != std::string::npos; at = r.err.find("portivo: ", at + 1))
        ++reasons;
    EXPECT_EQ(reasons, r.status == 0 ? 1u : 2u) << r.err.substr(0, 2000);  // the summary, and the deep one's reason
    EXPECT_NE(r.err.find(r.status == 0 ? "2 of 2 archives converted" : "1 of 2 archives converted"), std::string::npos);
    EXPECT_EQ(RunIn(root(), "rm -rf in out").status, 0);
}

// portivo with args in dir, in a session of its own, its log in dir/log and
// its standard error in dir/err.
pid_t StartGo(const fs::path& dir, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(PORTIVO_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PORTIVO_BINARY, argv.data());
    ::_exit(127);
}

// New archives below dir, as they are at this moment.
int Count7z(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->path().extension() == ".7z") ++n;
    return n;
}

// A run stopped by SIGTERM or killed with SIGKILL, at moments along its
// steps: every original that is gone has a target that reads back whole.
TEST_F(Collection, NoStopLeavesAnOriginalGoneWithoutItsProvenTarget) {
    // An archiver slow enough that the stops fall on many steps.
    WriteFile(root() / "slow7z", "#!/bin/sh\nsleep 0.05\nexec 7zz a -bd -bso0 -bsp0 \"$@\"\n");
    fs::permissions(root() / "slow7z", fs::perms::owner_all);
    // The signal goes once this many targets are in the output directory,
    // and, where asked, the next new archive is in the work directory: just
    // after a copy out, where the proof and the removal follow.
    struct Stop {
        std::string signal;
        int targets;
        bool nextMade;
    };
    std::vector<Stop> stops = {{"TERM", 2, false}};
    for (int k = 0; k < 10; ++k) stops.push_back({"KILL", k / 2, k % 2 == 1});
    int someGone = 0, someLeft = 0;  // runs stopped after a removal, and before the last
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.signal + " after " + std::to_string(stop.targets) + (stop.nextMade ? " and the next" : ""));
        fs::remove_all(root() / "in");
        fs::remove_all(root() / "out");
        fs::remove_all(root() / "$work$");
        fs::create_directories(root() / "out");
        std::map<std::string, Tree> contents;
        for (int i = 0; i < 6; ++i) {
            const std::string path = "d" + std::to_string(i % 2) + "/a" + std::to_string(i) + ".zip";
            contents[path] = MakeOriginal(path, path);
        }
        GoSettings s;
        s.archive = (root() / "slow7z").string();
        Configure(s);
        std::vector<std::string> args = {"GO", "-r", "--verify", "--remove-originals"};
        std::istringstream more(GoOptions());
        for (std::string word; more >> word;) args.push_back(word);
        const pid_t pid = StartGo(root(), args);
        ASSERT_GT(pid, 0);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Count7z(root() / "out") >= stop.targets && (!stop.nextMade || Count7z(root() / "$work$") > 0)) {
                // A user's kill names the run; SIGKILL takes its whole group.
                ::kill(stop.signal == "TERM" ? pid : -pid, stop.signal == "TERM" ? SIGTERM : SIGKILL);
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                break;
            }
            ::usleep(2000);
        }
        const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (stop.signal == "TERM") {
            EXPECT_TRUE(exit == 143 || exit == 0) << exit << ReadFile(root() / "err");
        }
        int gone = 0;
        for (const auto& [path, tree] : contents) {
            if (fs::exists(root() / "in" / path)) continue;
            ++gone;
            EXPECT_EQ(ReadBack(root() / "out" / (path.substr(0, path.size() - 4) + ".7z")), tree) << path;
        }
        if (stop.signal == "TERM" && exit == 143) {
            EXPECT_LT(gone, 6);
        }
        someGone += gone > 0;
        someLeft += gone < 6;
    }
    // The stops fell on both sides of removals, so the checks above saw some.
    EXPECT_GT(someGone, 0);
    EXPECT_GT(someLeft, 0);
}

}  // namespace
}  // namespace portivo
