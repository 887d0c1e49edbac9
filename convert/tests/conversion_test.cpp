// GO runs of the real binary over real archives made by the real archivers.
#include "go_run.h"
#include "test_support.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <map>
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
using testing::TempDir;
using testing::WriteFile;

const std::string kReport =
    "Please locate PORTIVO.CFG and start the program from\n"
    "a subdirectory that contains it. The program will not\n"
    "execute if it cannot find PORTIVO.CFG in the default\n"
    "directory. Also, PORTIVO.CFG may have specified a drive\n"
    "as the Default Input Path that is not ready. If the\n"
    "configuration file IS in the default directory then type\n"
    "it to the screen to see what is up and edit it if required.\n";

struct Format {
    std::string ext;
    std::string archive;  // value 4 that makes this format
    std::string make;     // makes $A from the names that follow
    std::string extract;  // extracts $A into the current directory
};

const std::vector<Format> kFormats = {
    {".7z", "7zz a -bd -bso0 -bsp0", "7zz a -bd -bso0 -bsp0 \"$A\"", "7zz x -bd -bso0 -bsp0 -y \"$A\""},
    {".zip", "zip -q -r -y", "zip -q -r -y \"$A\"", "unzip -q \"$A\""},
    {".tgz", "tar czf", "tar czf \"$A\"", "tar xzf \"$A\""},
    {".arj", "arj a -r -y", "arj a -r -y \"$A\" >/dev/null", "arj x -y \"$A\" >/dev/null"},
    {".lzh", "jlha a", "jlha a \"$A\" >/dev/null", "lha xq \"$A\""},
};

const Format& FormatFor(const std::string& ext) {
    for (const auto& f : kFormats)
        if (f.ext == ext) return f;
    throw std::runtime_error("no format " + ext);
}

// Packs every top-level entry of dir into archive with the format's archiver.
void Pack(const fs::path& dir, const fs::path& archive, const Format& f) {
    std::string names;
    for (auto& e : fs::directory_iterator(dir)) names += " " + Sh("./" + e.path().filename().string());
    RunResult r = RunIn(dir, "A=" + Sh(archive.string()) + "; " + f.make + names);
    ASSERT_EQ(r.status, 0) << f.make << "\n" << r.out << r.err;
}

std::map<std::string, std::string> Unpack(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    RunResult r = RunIn(into, "A=" + Sh(archive.string()) + "; " + FormatFor(archive.extension().string()).extract);
    EXPECT_EQ(r.status, 0) << archive << "\n" << r.out << r.err;
    return Snapshot(into);
}

// Standard error of a run that converted all of its archives: the summary
// line alone.
bool OnlyTheSummary(const std::string& err, std::size_t archives) {
    const std::string n = std::to_string(archives);
    return err.starts_with("portivo: " + n + " of " + n + " archives converted in ") &&
           err.find('\n') == err.size() - 1;
}

RunResult Go(const fs::path& dir, const std::string& env = "") {
    return RunIn(dir, env + " " + Sh(PORTIVO_BINARY) + " GO" + GoOptions());
}

// Names that would change a command line if they reached the shell as text.
void MakeHardTree(const fs::path& root) {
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

void MakeSimpleTree(const fs::path& root) {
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

TEST_F(GoRun, HardNamesSurviveEveryConversionExactly) {
    MakeHardTree(root() / "hard");
    MakeSimpleTree(root() / "simple");
    // The archive names themselves are hostile too.
    const std::map<std::string, std::string> inputs = {
        {"-h zip;`touch $PWNED_FILE`'q'.zip", "hard"},
        {"hard 7z.7z", "hard"},
        {"hard-tgz.tgz", "hard"},
        {"simple-arj.arj", "simple"},
        {"SIMPLE-LZH.LZH", "simple"},  // the extension matches ignoring case
    };
    for (const auto& [name, tree] : inputs) {
        fs::path ext = fs::path(name).extension();
        std::string lower = ext.string();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Pack(root() / tree, root() / "in" / name, FormatFor(lower));
    }
    const auto originals = Snapshot(root() / "in");

    for (const char* target : {".7z", ".zip", ".tgz"}) {
        SCOPED_TRACE(target);
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        GoSettings s;
        s.archive = FormatFor(target).archive;
        s.ext = target;
        Configure(s);
        RunResult r = Go(root(), "PWNED_FILE=" + Sh(Pwned()));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(OnlyTheSummary(r.err, inputs.size())) << r.err;
        for (const auto& [name, tree] : inputs) {
            fs::path stem = fs::path(name).stem();
            fs::path made = root() / "out" / (stem.string() + target);
            ASSERT_TRUE(fs::exists(made)) << made;
            fs::path check = root() / (std::string("check") + target) / stem;
            EXPECT_EQ(Unpack(made, check), Snapshot(root() / tree)) << name;
        }
        EXPECT_FALSE(fs::exists(Pwned())) << "a name ran as a command";
        EXPECT_FALSE(fs::exists(root() / "$work$"));
        EXPECT_EQ(Snapshot(root() / "in"), originals);
    }
}

TEST_F(GoRun, LogsEachStepWithTheExactMessages) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = Go(root());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string top = fs::canonical(root()).string();
    const std::string work = top + "/$work$";
    EXPECT_EQ(r.out,
              "\n"
              "Copying file from " + top + "/in/one.zip to " + work + "/one.zip\n"
              "\n"
              "Now we will extract all files from one.zip\n"
              "\n"
              "unzip -q one.zip\n"
              "\n"
              "\n"
              "Now we will delete the original file one.zip\n"
              "\n"
              "Now we will archive all files in the subdir\n"
              "\n"
              "7zz a -bd -bso0 -bsp0 one.7z a.txt\n"
              "\n"
              "\n"
              "Now copy " + work + "/one.7z to " + top + "/out/one.7z\n"
              "\n"
              "Now delete all the files in the $work$ directory\n");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(GoRun, CorruptArchivesAreLeftUnconvertedWhileOthersConvert) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "good2.tgz", FormatFor(".tgz"));
    WriteFile(root() / "in" / "bad.zip", "this is no zip archive");
    Pack(root() / "t", root() / "in" / "cut.7z", FormatFor(".7z"));
    fs::resize_file(root() / "in" / "cut.7z", fs::file_size(root() / "in" / "cut.7z") / 2);
    WriteFile(root() / "out" / "bad.7z", "an older target");
    Configure(GoSettings {});

    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(fs::exists(root() / "out" / "good.7z"));
    EXPECT_TRUE(fs::exists(root() / "out" / "good2.7z"));
    EXPECT_EQ(ReadFile(root() / "out" / "bad.7z"), "an older target");
    EXPECT_FALSE(fs::exists(root() / "out" / "cut.7z"));
    EXPECT_NE(r.err.find("bad.zip was not converted"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cut.7z was not converted"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, AFailingArchiveCommandWritesNoTarget) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    GoSettings s;
    s.archive = "sh -c 'touch \"$1\"; exit 3' sh";  // leaves an empty "archive" and fails
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(fs::exists(root() / "out" / "good.7z"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, UnusableWorkDirectoriesEndInTheReportWithNothingTouched) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    WriteFile(root() / "busy" / "keep.txt", "mine");
    WriteFile(root() / "plainfile", "mine too");
    fs::create_directory(root() / "elsewhere");
    WriteFile(root() / "elsewhere" / "precious", "do not delete");
    fs::create_directory_symlink("elsewhere", root() / "link");
    for (const char* work : {"", ".", "..", "a/b", "/tmp", "busy", "plainfile", "link"}) {
        GoSettings s;
        s.work = work;
        Configure(s);
        const auto before = Snapshot(root());
        RunResult r = Go(root());
        EXPECT_EQ(r.status, 1) << "work " << work;
        EXPECT_EQ(r.out, kReport) << "work " << work;
        EXPECT_NE(r.err.find("work directory"), std::string::npos) << r.err;
        auto after = Snapshot(root());
        EXPECT_EQ(after, before) << "work " << work;
    }
}

TEST_F(GoRun, MissingOrBrokenSettingsGiveTheReport) {
    std::string shortEntry = GoConfigText(GoSettings {});
    shortEntry.replace(shortEntry.find("TGZ .tgz tar xzf"), 16, "TGZ .tg");  // under nine characters
    for (const std::string& text : {std::string(), std::string("in/*.*\nout\n"), shortEntry}) {
        fs::remove(root() / "portivo.cfg");
        if (!text.empty()) WriteFile(root() / "portivo.cfg", text);
        RunResult r = Go(root());
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_EQ(r.out, kReport) << text;
    }
    // Without GO and without a terminal the report comes first too.
    fs::remove(root() / "portivo.cfg");
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kReport);
}

TEST_F(GoRun, CommandTailAndNamesOfTheSettingsFile) {
    WriteFile(root() / "PorTivo.CFG", GoConfigText(GoSettings {}));
    enum class Then { Go, FullScreen, Refused };
    struct Case {
        std::string args;
        Then then;
    };
    for (const Case& c : {Case {"GO", Then::Go}, Case {"go", Then::Go}, Case {"' gO'", Then::Go},
                          Case {"--jobs 1 GO --verify", Then::Go}, Case {"", Then::FullScreen},
                          Case {"-j 2", Then::FullScreen}, Case {"GO x", Then::Refused},
                          Case {"'GO '", Then::Refused}, Case {"GOX", Then::Refused}}) {
        RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " " + c.args);
        if (c.then == Then::Go) {
            EXPECT_EQ(r.status, 0) << c.args << r.err;
            EXPECT_TRUE(OnlyTheSummary(r.err, 0)) << c.args << r.err;
        } else if (c.then == Then::FullScreen) {
            EXPECT_EQ(r.status, 1) << c.args;
            EXPECT_NE(r.err.find("portivo GO"), std::string::npos) << c.args << r.err;
        } else {
            EXPECT_EQ(r.status, 64) << c.args;
            EXPECT_NE(r.err.find("unexpected word"), std::string::npos) << c.args << r.err;
        }
    }
}

TEST_F(GoRun, AnInterpreterThatCannotStartEndsInTheReportWithTheWorkDirectoryEmptied) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = Go(root(), "COMSPEC=/nonexistent/shell");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(kReport)) << r.out;
    EXPECT_TRUE(fs::is_directory(root() / "$work$"));
    EXPECT_TRUE(fs::is_empty(root() / "$work$"));
    // ... so that the next run can start.
    r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(root() / "out" / "good.7z"));
}

TEST_F(GoRun, ALineTheSystemRefusesEndsInTheReport) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    GoSettings s;
    s.archive = "true " + std::string(200 * 1024, 'x');  // one argument beyond what exec takes
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(kReport));
    EXPECT_TRUE(fs::is_empty(root() / "$work$"));
    EXPECT_FALSE(fs::exists(root() / "out" / "good.7z"));
}

TEST_F(GoRun, AnInterruptStopsTheRunAndCleansUp) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "two.zip", FormatFor(".zip"));
    GoSettings s;
    s.table = "ZIP .zip sleep 2 && unzip -q\n";
    Configure(s);
    // Only portivo gets the signal; the extractor it waits for runs on.
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " GO & p=$!; sleep 0.5; kill -TERM $p; wait $p");
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, AReaderThatGoesAwayStopsTheRunCleanly) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    for (const char* name : {"one.zip", "two.zip", "three.zip"}) Pack(root() / "t", root() / "in" / name, FormatFor(".zip"));
    Configure(GoSettings {});
    // The reader takes one byte of the log and leaves.
    RunResult r = RunIn(root(), "{ " + Sh(PORTIVO_BINARY) + " GO; echo $? > status; } | head -c 1 >/dev/null");
    EXPECT_EQ(ReadFile(root() / "status"), std::to_string(128 + SIGPIPE) + "\n") << r.err;
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, AnEmptyTableConvertsNothing) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    GoSettings s;
    s.table = "";
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// The log with each job's own directory named as the work directory itself.
std::string OneWorkDirectory(std::string log) {
    const std::string work = "$work$/";
    for (std::size_t at = log.find(work); at != std::string::npos; at = log.find(work, at + 1)) {
        std::size_t digits = at + work.size();
        std::size_t end = digits;
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
        if (end > digits && end < log.size() && log[end] == '/') log.erase(digits, end - digits + 1);
    }
    return log;
}

// Processes still there (a zombie counts as gone), waited for a while.
bool AnyAlive(const std::vector<std::string>& pids) {
    for (int tries = 0; tries < 6000; ++tries) {
        bool alive = false;
        for (const std::string& pid : pids) {
            std::string stat = ReadFile("/proc/" + pid + "/stat");
            std::size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') alive = true;
        }
        if (!alive) return false;
        ::usleep(10000);
    }
    return true;
}

TEST_F(GoRun, ManyJobsMakeTheSameTargetsAndLogBlocksAsOne) {
    MakeHardTree(root() / "hard");
    MakeSimpleTree(root() / "simple");
    const std::map<std::string, std::string> inputs = {
        {"-h zip;`touch $PWNED_FILE`'q'.zip", "hard"},
        {"hard 7z.7z", "hard"},
        {"hard-tgz.tgz", "hard"},
        {"simple-arj.arj", "simple"},
        {"SIMPLE-LZH.LZH", "simple"},
        {"data.zip", "simple"},  // data.zip and data.tgz make one target
        {"data.tgz", "hard"},
    };
    for (int i = 0; i < 6; ++i) Pack(root() / "simple", root() / "in" / ("more " + std::to_string(i) + ".zip"), FormatFor(".zip"));
    for (const auto& [name, tree] : inputs) {
        std::string ext = fs::path(name).extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Pack(root() / tree, root() / "in" / name, FormatFor(ext));
    }
    WriteFile(root() / "in" / "broken.zip", "this is no zip archive");
    WriteFile(root() / "out" / "broken.7z", "an older target");
    Configure(GoSettings {});

    // Every target unpacked, and the log, of a run with these options.
    auto run = [&](const std::string& options, RunResult& r) {
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        WriteFile(root() / "out" / "broken.7z", "an older target");
        r = RunIn(root(), "PWNED_FILE=" + Sh(Pwned()) + " " + Sh(PORTIVO_BINARY) + " GO " + options);
        std::map<std::string, std::map<std::string, std::string>> made;
        for (auto& e : fs::directory_iterator(root() / "out")) {
            const std::string name = e.path().filename().string();
            if (name == "broken.7z")
                made[name] = {{"", ReadFile(e.path())}};
            else
                made[name] = Unpack(e.path(), root() / ("check " + options) / name);
        }
        EXPECT_FALSE(fs::exists(root() / "$work$")) << options;
        EXPECT_FALSE(fs::exists(Pwned())) << "a name ran as a command";
        return made;
    };
    // One job at a time, with the archivers' stderr in its place in the log
    // and this program's own lines taken out of it.
    RunResult one;
    const auto targets = run("--jobs 1 2>&1", one);
    std::string log, own;
    for (std::size_t at = 0, end; at < one.out.size(); at = end + 1) {
        end = one.out.find('\n', at);
        const std::string line = one.out.substr(at, end - at + 1);
        (line.rfind("portivo: ", 0) == 0 ? own : log) += line;
    }
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(targets.size(), 13u);  // 12 of the 13 good archives (one collision) and the old one
    EXPECT_EQ(targets.at("broken.7z").at(""), "an older target");
    EXPECT_NE(own.find("broken.zip was not converted"), std::string::npos) << own;
    EXPECT_NE(own.find("was already made from data."), std::string::npos) << own;
    for (const char* options : {"--jobs 4", "-j 0", "--jobs=3"}) {
        SCOPED_TRACE(options);
        RunResult many;
        EXPECT_EQ(run(options, many), targets);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(testing::WithoutSeconds(many.err), testing::WithoutSeconds(own));
        EXPECT_NE(many.out, log);  // each job names its own directory
        EXPECT_EQ(OneWorkDirectory(many.out), log);
    }
}

TEST_F(GoRun, AnInterruptStopsEveryJobAndRemovesTheirDirectories) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    for (int i = 0; i < 8; ++i) Pack(root() / "t", root() / "in" / ("a" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    GoSettings s;
    // Each extraction says who it is, then waits to be stopped.
    s.table = "ZIP .zip sh -c 'echo $$ > ../../started-$$; exec sleep 1000'\n";
    Configure(s);
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) +
                                    " GO --jobs 4 & p=$!; n=0; "
                                    "while [ $(ls started-* 2>/dev/null | wc -l) -lt 4 ] && [ $n -lt 30000 ]; "
                                    "do sleep 0.01; n=$((n+1)); done; kill -INT $p; wait $p");
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root() / "$work$"));
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    std::vector<std::string> pids;
    for (auto& e : fs::directory_iterator(root()))
        if (e.path().filename().string().rfind("started-", 0) == 0) pids.push_back(ReadFile(e.path()));
    for (std::string& pid : pids) pid.erase(pid.find('\n'));
    EXPECT_EQ(pids.size(), 4u);
    EXPECT_FALSE(AnyAlive(pids)) << "an extraction outlived the run";
}

TEST_F(GoRun, ShardsStartedTogetherInOneDirectoryConvertEachArchiveOnce) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    const int archives = 40;
    for (int i = 0; i < archives; ++i) Pack(root() / "t", root() / "in" / ("n" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "n0.tgz", FormatFor(".tgz"));  // the same target as n0.zip
    Configure(GoSettings {});
    RunResult r = RunIn(root(), "for k in 0 1 2 3; do " + Sh(PORTIVO_BINARY) +
                                    " GO --jobs 2 --shard $k/4 >log-$k 2>err-$k & p=\"$p $!\"; done; "
                                    "s=0; for q in $p; do wait $q; s=$((s + $?)); done; echo $s");
    // One shard has the collision: status 2; the others 0.
    EXPECT_EQ(r.out, "2\n") << r.err;
    std::string logs, errs;
    for (int k = 0; k < 4; ++k) {
        logs += ReadFile(root() / ("log-" + std::to_string(k)));
        errs += ReadFile(root() / ("err-" + std::to_string(k)));
        EXPECT_FALSE(fs::exists(root() / ("$work$." + std::to_string(k))));
    }
    const std::string in = fs::canonical(root()).string() + "/in/";
    auto copies = [&](const std::string& name) {
        int n = 0;
        for (std::size_t at = logs.find("Copying file from " + in + name + " to "); at != std::string::npos;
             at = logs.find("Copying file from " + in + name + " to ", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < archives; ++i) {
        const std::string name = "n" + std::to_string(i);
        EXPECT_EQ(copies(name + ".zip") + (i == 0 ? copies(name + ".tgz") : 0), 1) << name;
        EXPECT_TRUE(fs::exists(root() / "out" / (name + ".7z"))) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "out"), fs::directory_iterator {}), archives);
    EXPECT_NE(errs.find("was already made from n0."), std::string::npos) << errs;
}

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

struct HostileCase {
    std::string label;
    std::string archive;  // in the input directory
    // Builds the tree that is packed into the archive (empty: the archive is
    // written as raw bytes instead).
    std::function<void(const fs::path& tree, const fs::path& outside)> tree;
    std::string rawBytes;
    std::string reason;         // on stderr after "<archive> was not converted: "
    std::string archiveCommand;  // value 4, when not the default
};

TEST_F(Untrusted, HostileArchivesAreNotConvertedAndTheOldTargetStays) {
    const std::vector<HostileCase> cases = {
        {"a file named like the new archive", "data.zip",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             WriteFile(t / "data.7z", "would be merged or overwritten\n");
         },
         "", "an entry is named like the new archive data.7z", ""},
        {"a link named like the new archive, inside", "data.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink("a.txt", t / "data.7z");
         },
         "", "an entry is named like the new archive data.7z", ""},
        {"a link named like the new archive, to a file outside", "data.tgz",
         [](const fs::path& t, const fs::path& o) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink(o / "victim", t / "data.7z");
         },
         "", "the link data.7z leads outside the work directory", ""},
        {"an entry named like the archive itself", "self.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             WriteFile(t / "self.tgz", "not the archive\n");
         },
         "", "an entry named self.tgz replaced the archive's copy", ""},
        {"a relative link climbing out", "up.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink("../outside", t / "up");
         },
         "", "the link up leads outside the work directory (to ../outside)", ""},
        {"an absolute link to a directory outside", "abs.tgz",
         [](const fs::path& t, const fs::path& o) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_directory_symlink(o / "locked", t / "abs");
         },
         "", "the link abs leads outside the work directory", ""},
        {"a link that climbs out through another link", "through.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "sub" / "a.txt", "a\n");
             fs::create_symlink("..", t / "sub" / "back");
             fs::create_symlink("sub/back/..", t / "through");
         },
         "", "the link through leads outside the work directory", ""},
        {"garbage that lha passes", "junk.lzh", nullptr, "this is no lzh archive at all\n",
         "nothing was extracted", ""},
        {"a cut lzh that lha passes", "cut.lzh", nullptr, "", "nothing was extracted", ""},
        {"an archive command that makes a link", "good.zip",
         [](const fs::path& t, const fs::path&) { WriteFile(t / "a.txt", "a\n"); }, "",
         "the archive command made no regular file good.7z",
         "sh -c 'ln -s " + (root() / "outside" / "victim").string() + " \"$1\"' sh"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root() / "in");
        fs::remove_all(root() / "out");
        fs::remove_all(root() / "tree");
        fs::create_directories(root() / "in");
        fs::create_directories(root() / "out");
        const fs::path input = root() / "in" / c.archive;
        if (c.tree) {
            fs::create_directories(root() / "tree");
            c.tree(root() / "tree", outside());
            Pack(root() / "tree", input, FormatFor(input.extension().string()));
        } else if (!c.rawBytes.empty()) {
            WriteFile(input, c.rawBytes);
        } else {
            WriteFile(root() / "tree" / "a.txt", std::string(5000, 'a'));
            Pack(root() / "tree", input, FormatFor(".lzh"));
            fs::resize_file(input, 5);
        }
        const fs::path target = root() / "out" / (input.stem().string() + ".7z");
        WriteFile(target, "an older target");
        GoSettings s;
        if (!c.archiveCommand.empty()) s.archive = c.archiveCommand;
        Configure(s);
        const auto outsideBefore = OutsideState();

        RunResult r = Go(root());
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.archive + " was not converted: " + c.reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(target), "an older target");
        EXPECT_EQ(Snapshot(root() / "out").size(), 1u);
        EXPECT_EQ(OutsideState(), outsideBefore);
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
}

// The names each archiver stored, as its own lister shows them ("/" of
// directories dropped).
std::set<std::string> StoredNames(const fs::path& archive) {
    const std::map<std::string, std::string> listers = {
        {".7z", "7zz l -ba -slt \"$A\" | sed -n 's/^Path = //p'"},
        {".zip", "unzip -Z1 \"$A\""},
        {".tgz", "tar tzf \"$A\""},
        {".lzh", "jlha l \"$A\" 2>/dev/null | awk '/^\\[generic\\]/ {print $NF}'"},
        {".arj", "arj v \"$A\" | sed -n 's/^[0-9][0-9]*) //p'"},
    };
    RunResult r = RunIn(archive.parent_path(), "A=" + Sh(archive.string()) + "; " +
                                                   listers.at(archive.extension().string()));
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '/') line.pop_back();
        if (!line.empty()) names.insert(line);
    }
    return names;
}

TEST_F(Untrusted, NamesThatArchiversReadAsOptionsOrListFilesAreStoredAsFiles) {
    // 7zz reads "@lst" and arj "!lst" as a list of names to pack, here the
    // file outside.
    const fs::path t = root() / "tree";
    const std::string list = (outside() / "victim").string() + "\n";
    for (const char* name : {"@lst", "!lst", "lst", "-x.txt"}) WriteFile(t / name, list);
    WriteFile(t / "a.txt", "a\n");
    WriteFile(t / "sub" / "b.txt", "b\n");
    Pack(t, root() / "in" / "names.tgz", FormatFor(".tgz"));
    const auto outsideBefore = OutsideState();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out");
        GoSettings s;
        s.archive = f.archive;
        s.ext = f.ext;
        Configure(s);
        RunResult r = Go(root());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const fs::path made = root() / "out" / ("names" + f.ext);
        EXPECT_EQ(Unpack(made, root() / ("check" + f.ext)), Snapshot(t));
        ExpectNoSecretIn(made);
        // Only a name that an archiver could misread gets "./"; tar and jlha
        // store that prefix as given, the others drop it.
        const bool keepsPrefix = f.ext == ".tgz" || f.ext == ".lzh";
        std::set<std::string> want = {"a.txt", "lst", "sub/b.txt"};
        for (const char* odd : {"@lst", "!lst", "-x.txt"}) want.insert((keepsPrefix ? "./" : "") + std::string(odd));
        std::set<std::string> stored = StoredNames(made);
        stored.erase("sub");
        EXPECT_EQ(stored, want);
    }
    EXPECT_EQ(OutsideState(), outsideBefore);
}

TEST_F(Untrusted, LinksThatStayInsideAndAReadOnlyRootConvertWhole) {
    // tar sets the mode of "./" on the work directory, and keeps the modes
    // of read-only directories.
    const fs::path t = root() / "tree";
    WriteFile(t / "a.txt", "a\n");
    WriteFile(t / "sub" / "b.txt", "b\n");
    fs::create_symlink("a.txt", t / "to-a");
    fs::create_symlink("sub", t / "to-sub");
    fs::create_symlink("../a.txt", t / "sub" / "up-to-a");
    fs::permissions(t / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(t, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
    RunResult packed = RunIn(t, "tar czf " + Sh((root() / "in" / "ro.tgz").string()) + " .");
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::permissions(t, fs::perms::owner_all);
    fs::permissions(t / "sub", fs::perms::owner_all);
    GoSettings s;
    s.archive = FormatFor(".zip").archive;
    s.ext = ".zip";
    Configure(s);
    const auto outsideBefore = OutsideState();

    RunResult r = Go(root());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path check = root() / "check";
    EXPECT_EQ(Unpack(root() / "out" / "ro.zip", check), Snapshot(t));
    EXPECT_TRUE(fs::is_symlink(check / "to-a"));
    EXPECT_EQ(fs::read_symlink(check / "to-sub"), "sub");
    EXPECT_EQ(fs::read_symlink(check / "sub" / "up-to-a"), "../a.txt");
    ExpectNoSecretIn(root() / "out" / "ro.zip");
    EXPECT_EQ(OutsideState(), outsideBefore);
    EXPECT_FALSE(fs::exists(root() / "$work$"));
    // The next run can start.
    r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Untrusted, TwoArchivesThatMakeOneTargetConvertOnlyTheFirstListed) {
    WriteFile(root() / "z" / "from-zip.txt", "zip\n");
    WriteFile(root() / "t" / "from-tgz.txt", "tgz\n");
    Pack(root() / "z", root() / "in" / "data.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "data.tgz", FormatFor(".tgz"));
    WriteFile(root() / "out" / "data.7z", "an older target");
    Configure(GoSettings {});
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // Whichever the listing gave first is converted; the other names it.
    const bool zipFirst = r.err.find("data.tgz was not converted") != std::string::npos;
    const std::string first = zipFirst ? "data.zip" : "data.tgz";
    const std::string later = zipFirst ? "data.tgz" : "data.zip";
    EXPECT_NE(r.err.find(later + " was not converted: its new archive " + fs::canonical(root()).string() +
                         "/out/data.7z was already made from " + first + " in this run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "data.7z", root() / "check"), Snapshot(root() / (zipFirst ? "z" : "t")));
}

// The checks of a name stand on looking it up: a look that fails for any
// cause but absence refuses the archive before anything is packed.
TEST_F(Untrusted, ANewArchiveNameThatCannotBeLookedUpIsRefusedBeforeAnythingIsPacked) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    const std::string base(248, 'n');
    Pack(root() / "t", root() / "in" / (base + ".zip"), FormatFor(".zip"));
    GoSettings s;
    s.ext = ".7z-with-a-tail-too-long";  // the new name passes the file system's 255 bytes
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(base + ".zip was not converted: its new archive "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" cannot be examined: File name too long"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("7zz a"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, TheListingIsTakenOnceSoOutputInTheInputDirectoryIsNotConvertedAgain) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    constexpr int kArchives = 40;
    for (int i = 0; i < kArchives; ++i)
        Pack(root() / "t", root() / "in" / ("a" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    GoSettings s;
    s.output = "in";
    s.archive = FormatFor(".tgz").archive;
    s.ext = ".tgz";
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    int copies = 0;
    for (std::size_t at = 0; (at = r.out.find("Copying file from", at)) != std::string::npos; ++at) ++copies;
    EXPECT_EQ(copies, kArchives);
    EXPECT_EQ(Snapshot(root() / "in").size(), 2u * kArchives);
}

TEST_F(Untrusted, TooManyNamesForOneCommandLineLeaveThatArchiveAndTheRunGoesOn) {
    const fs::path many = root() / "many";
    for (int i = 0; i < 700; ++i) WriteFile(many / (std::to_string(i) + std::string(200, 'n')), "x");
    ASSERT_EQ(RunIn(many, "zip -q -r " + Sh((root() / "in" / "many.zip").string()) + " .").status, 0);
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "small.zip", FormatFor(".zip"));
    WriteFile(root() / "out" / "many.7z", "an older target");
    Configure(GoSettings {});
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("many.zip was not converted: the archive command line is too long for the system (700 "
                         "names at the top level)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(root() / "out" / "many.7z"), "an older target");
    EXPECT_EQ(Unpack(root() / "out" / "small.7z", root() / "check"), Snapshot(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoRun, ALogThatCannotBeWrittenIsReportedAndTheConversionsStay) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " GO >/dev/full");
    EXPECT_EQ(r.status, 3);
    const std::string why =
        "portivo: the log could not be written: No space left on device; the archives converted stay converted\n";
    EXPECT_TRUE(r.err.starts_with(why)) << r.err;
    EXPECT_TRUE(OnlyTheSummary(r.err.substr(std::min(why.size(), r.err.size())), 1)) << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "one.7z", root() / "check"), Snapshot(root() / "t"));
}

TEST_F(GoRun, ALogToAPipeKeepsTheExactBytesOfNames) {
    const std::string name = "\x1b]2;title\x07\x1b[2Jx.zip";
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / name, FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Now we will extract all files from " + name + "\n"), std::string::npos);
}

TEST_F(Untrusted, WhatACommandLeavesRunningIsEndedBeforeTheNextStep) {
    // The extractor leaves a process behind that keeps writing into the
    // current directory and notes its process id outside.
    const fs::path pidFile = root() / "pids" / "leftover";
    fs::create_directories(pidFile.parent_path());
    WriteFile(root() / "leave.sh",
              "sh -c 'echo $$ > \"$1\"; while :; do date > late.txt; sleep 0.05; done' sh " +
                  Sh(pidFile.string()) + " &\nwhile [ ! -s " + Sh(pidFile.string()) +
                  " ]; do sleep 0.01; done\nexec unzip -q \"$@\"\n");
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "leaves.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "plain.tgz", FormatFor(".tgz"));
    GoSettings s;
    s.table = "ZIP .zip sh " + (root() / "leave.sh").string() + "\nTGZ .tgz tar xzf\n";
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const pid_t pid = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(pid, 0);
    const bool alive = ::kill(pid, 0) == 0;
    if (alive) ::kill(pid, SIGKILL);
    EXPECT_FALSE(alive) << "the leftover still runs";
    EXPECT_EQ(Unpack(root() / "out" / "plain.7z", root() / "check"), Snapshot(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// Runs confined, with a temporary directory of the test's own: the test's
// directories themselves are in the system's, where a confined command may
// write.
class Confined : public Untrusted {
protected:
    void SetUp() override {
        Untrusted::SetUp();
        fs::create_directories(tmp());
    }
    fs::path tmp() const { return root() / "tmp"; }
    RunResult GoWith(const std::string& args, const std::string& env = "") {
        return RunIn(root(), "TMPDIR=" + Sh(tmp().string()) + " " + env + " " + Sh(PORTIVO_BINARY) + " GO" +
                                 GoOptions() + " " + args);
    }
    // in/ holding that archive alone.
    void OnlyArchive(const std::string& name) {
        fs::remove_all(root() / "in");
        fs::create_directories(root() / "in");
        OneArchive(name);
    }
    // An archive of one file in in/, and an older target for it.
    void OneArchive(const std::string& name) {
        WriteFile(root() / "t" / "a.txt", "a\n");
        Pack(root() / "t", root() / "in" / name, FormatFor(fs::path(name).extension().string()));
        WriteFile(root() / "out" / (fs::path(name).stem().string() + ".7z"), "an older target");
    }
    void ExpectRefused(const RunResult& r, const std::string& name, const std::string& reason) {
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("portivo: " + name + " was not converted: " + reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(root() / "out" / (fs::path(name).stem().string() + ".7z")), "an older target");
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
};

TEST_F(Confined, AnExtractorCannotWriteMakeADeviceOrRemoveOutsideItsWorkDirectory) {
    const std::string beside = (root() / "beside.txt").string();
    const std::string victim = (outside() / "victim").string();
    const struct {
        std::string label;
        std::string before;  // what the extractor tries before it extracts
        std::string reason;
    } cases[] = {
        {"a file beside the work directory", "echo x > " + Sh(beside), "the extraction command ended with status 2"},
        {"a file outside overwritten", "echo x > " + Sh(victim), "the extraction command ended with status 2"},
        {"a file outside removed", "rm -f " + Sh(victim), "the extraction command ended with status 1"},
        {"a device node of /dev/zero's numbers", "mknod zero c 1 5", "the extraction command ended with status 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OnlyArchive("a.zip");
        GoSettings s;
        s.table = "ZIP .zip sh -c '" + c.before + " && exec unzip -q \"$1\"' sh\n";
        Configure(s);
        const auto outsideBefore = OutsideState();
        RunResult r = GoWith("");
        ExpectRefused(r, "a.zip", c.reason);
        EXPECT_EQ(OutsideState(), outsideBefore);
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_FALSE(r.out.starts_with("portivo: the commands run unconfined")) << r.out;
    }
}

TEST_F(Confined, WithoutTheSandboxTheLogsFirstLineSaysSoAndWhy) {
    const std::string beside = (root() / "beside.txt").string();
    const struct {
        std::string label;
        std::string args, env;
        std::string first;
    } cases[] = {
        {"a kernel without Landlock", "", "PORTIVO_TEST_LANDLOCK_FAILS=1",
         "portivo: the commands run unconfined: this kernel has no Landlock\n"},
        {"--no-sandbox", "--no-sandbox", "", "portivo: the commands run unconfined: --no-sandbox was given\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(beside);
        OnlyArchive("a.zip");
        GoSettings s;
        s.table = "ZIP .zip sh -c 'echo x > " + Sh(beside) + " && exec unzip -q \"$1\"' sh\n";
        Configure(s);
        RunResult r = GoWith(c.args, c.env);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(r.out.starts_with(c.first)) << r.out;
        EXPECT_EQ(ReadFile(beside), "x\n");  // as today: nothing stopped it
        EXPECT_NE(ReadFile(root() / "out" / "a.7z"), "an older target");
    }
}

// Run as root, tar makes the device nodes an archive names, and 7zz a
// reads a device's data into the new archive: /dev/zero's numbers for ever.
TEST_F(Confined, DevicesSocketsAndFifosInAnArchiveAreRefused) {
    const bool asRoot = ::geteuid() == 0;
    const struct {
        std::string label;
        std::string make;  // in the tree, by the shell
        std::string args;
        std::string reason;
        bool asRoot;
    } cases[] = {
        {"a character device, confined", "mknod zero c 1 5", "", "the extraction command ended with status 2", true},
        {"a character device, unconfined", "mknod zero c 1 5", "--no-sandbox",
         "the entry sub/zero is a character device (1, 5), which is not converted", true},
        {"a block device, unconfined", "mknod disk b 7 0", "--no-sandbox",
         "the entry sub/disk is a block device (7, 0), which is not converted", true},
        {"a FIFO, confined", "mkfifo pipe", "", "the entry sub/pipe is a FIFO, which is not converted", false},
        {"a FIFO, unconfined", "mkfifo pipe", "--no-sandbox", "the entry sub/pipe is a FIFO, which is not converted",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.asRoot && !asRoot) continue;
        fs::remove_all(root() / "in");
        fs::remove_all(root() / "t");
        fs::create_directories(root() / "in");
        WriteFile(root() / "t" / "a.txt", "a\n");
        fs::create_directories(root() / "t" / "sub");
        ASSERT_EQ(RunIn(root() / "t" / "sub", c.make).status, 0);
        ASSERT_EQ(RunIn(root() / "t", "tar czf ../in/dev.tgz a.txt sub").status, 0);
        WriteFile(root() / "out" / "dev.7z", "an older target");
        Configure(GoSettings {});
        // Should the check fail, the limit ends 7zz's endless read.
        ExpectRefused(GoWith(c.args + " --limit-time 60"), "dev.tgz", c.reason);
    }
}

// lha x and lha xq exit 0 on an lzh cut mid-entry or with a byte changed;
// without --verify too, the half-extracted result never replaces a target.
TEST_F(Confined, DamagedOriginalsAreRefusedBeforeTheExtractorRuns) {
    std::string noise;
    for (unsigned i = 0; i < 200000; ++i) noise += static_cast<char>((i * 7919u + i / 13) & 0xFFu);
    WriteFile(root() / "t" / "noise.bin", noise);
    WriteFile(root() / "t" / "short.txt", std::string(100000, 't'));
    ASSERT_EQ(RunIn(root() / "t", "lha aq ../good.lzh noise.bin short.txt").status, 0);
    const std::string good = ReadFile(root() / "good.lzh");
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    const std::pair<std::string, std::string> cases[] = {
        {"cut.lzh", good.substr(0, good.size() / 2)},
        {"flipped.lzh", flipped},
    };
    GoSettings s;
    s.table = "LZH .lzh lha xq\n";
    Configure(s);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(root() / "in");
        fs::create_directories(root() / "in");
        WriteFile(root() / "in" / name, bytes);
        WriteFile(root() / "out" / (fs::path(name).stem().string() + ".7z"), "an older target");
        RunResult lha = RunIn(root() / "tmp", "mkdir -p x && cd x && lha xq " + Sh((root() / "in" / name).string()));
        EXPECT_EQ(lha.status, 0) << "lha now sees the damage: " << lha.err;
        RunResult r = GoWith("");
        ExpectRefused(r, name, "the original archive is damaged: ");
        EXPECT_EQ(r.out.find("Now we will extract"), std::string::npos) << r.out;
    }
}

TEST_F(Confined, WorkDirectoriesArePrivateAndTargetsKeepTheOriginalsPermissions) {
    // A tar whose "." would open the work directory to everyone.
    WriteFile(root() / "t" / "a.txt", "a\n");
    ::chmod((root() / "t").c_str(), 0777);
    ASSERT_EQ(RunIn(root() / "t", "tar czf ../in/open.tgz .").status, 0);
    ::chmod((root() / "t").c_str(), 0755);
    Pack(root() / "t", root() / "in" / "private.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "public.zip", FormatFor(".zip"));
    ::chmod((root() / "in" / "private.zip").c_str(), 0600);
    ::chmod((root() / "in" / "public.zip").c_str(), 0644);
    ::chmod((root() / "in" / "open.tgz").c_str(), 0640);
    const std::string modes = (tmp() / "modes").string();
    GoSettings s;
    // Each notes the modes its job sees: the work directory and the copy
    // before extraction, the work directory again before archiving.
    s.table = "ZIP .zip sh -c 'stat -c \"%n %a\" \"$1\" . >> " + Sh(modes) + " && exec unzip -q \"$1\"' sh\n" +
              "TGZ .tgz sh -c 'stat -c \"%n %a\" \"$1\" . >> " + Sh(modes) + " && exec tar xzf \"$1\"' sh\n";
    s.archive = "sh -c 'stat -c \"before %a\" . >> " + Sh(modes) + " && exec 7zz a -bd -bso0 -bsp0 \"$@\"' sh";
    Configure(s);
    RunResult r = RunIn(root(), "umask 022; TMPDIR=" + Sh(tmp().string()) + " " + Sh(PORTIVO_BINARY) + " GO" +
                                    GoOptions());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, int> count;
    std::istringstream in(ReadFile(modes));
    for (std::string line; std::getline(in, line);) ++count[line];
    EXPECT_EQ(count, (std::map<std::string, int> {
                         {"private.zip 600", 1}, {"public.zip 600", 1}, {"open.tgz 600", 1}, {". 700", 3},
                         {"before 700", 3}}))
        << ReadFile(modes);
    struct stat st {};
    for (const auto& [target, mode] : std::map<std::string, mode_t> {
             {"private.7z", 0600}, {"public.7z", 0644}, {"open.7z", 0640}}) {
        ASSERT_EQ(::stat((root() / "out" / target).c_str(), &st), 0) << target;
        EXPECT_EQ(st.st_mode & 07777, mode) << target;
    }
}

// depth directories named "d", one in the other, below root, made one
// level at a time: the whole path is longer than a call takes.
void MakeDeepTree(const fs::path& root, int depth) {
    fs::create_directories(root);
    fs::path at = root;
    std::string rel;
    for (int i = 0; i < depth; i += 100) {
        std::string part;
        for (int k = i; k < std::min(depth, i + 100); ++k) part += (part.empty() ? "d" : "/d");
        ASSERT_EQ(RunIn(root, (rel.empty() ? "" : "cd " + rel + " && ") + "mkdir -p " + part).status, 0);
        rel += (rel.empty() ? "" : "/") + part;
    }
    ASSERT_EQ(RunIn(root, "cd " + rel + " && echo bottom > bottom.txt").status, 0);
}

// With as few descriptors as ulimit -n 256 leaves, a tar of 1,500 nested
// directories is checked and emptied like any other, and the run goes on.
TEST_F(Confined, ADeepTreeUnderFewDescriptorsDoesNotStopTheRun) {
    MakeDeepTree(root() / "deep", 1500);
    ASSERT_EQ(RunIn(root() / "deep", "tar czf ../in/deep.tgz d").status, 0);
    OneArchive("plain.zip");
    Configure(GoSettings {});
    RunResult r = RunIn(root(), "ulimit -n 256 && TMPDIR=" + Sh(tmp().string()) + " " + Sh(PORTIVO_BINARY) +
                                    " GO" + GoOptions());
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.out << r.err;
    EXPECT_EQ(r.err.find("Too many open files"), std::string::npos) << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "plain.7z", root() / "check"), Snapshot(root() / "t"));
    if (r.status == 0) {
        EXPECT_NE(ReadFile(root() / "out" / "deep.7z"), "");
    }
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// A name of the listing that becomes a FIFO before its turn must not hang
// the run in open: it is refused, and the run goes on.
TEST_F(Confined, AnArchiveThatTurnsIntoAFifoBeforeItsTurnIsRefused) {
    OneArchive("a.zip");
    OneArchive("b.zip");
    // Whichever goes first turns the other into a FIFO.
    const std::string in = (root() / "in").string();
    WriteFile(root() / "swap.sh",
              "for f in " + Sh(in) + "/*.zip; do\n"
              "  if [ \"$(basename \"$f\")\" != \"$1\" ] && [ ! -p \"$f\" ]; then rm \"$f\" && mkfifo \"$f\"; fi\n"
              "done\nexec unzip -q \"$1\"\n");
    GoSettings s;
    s.table = "ZIP .zip sh " + Sh((root() / "swap.sh").string()) + "\n";
    Configure(s);
    // One job at a time, so that the swap comes before the other's turn.
    RunResult r = GoWith("--no-sandbox --jobs 1", "timeout 120");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const bool aFirst = r.err.find("b.zip was not converted: it is no longer a regular file") != std::string::npos;
    const bool bFirst = r.err.find("a.zip was not converted: it is no longer a regular file") != std::string::npos;
    EXPECT_TRUE(aFirst != bFirst) << r.err;
    EXPECT_NE(ReadFile(root() / "out" / (aFirst ? "a.7z" : "b.7z")), "an older target");
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// An archive in the input directory that is a link is not followed: what
// it names may change between the listing and the copy.
TEST_F(Confined, AnArchiveThatIsALinkIsNotFollowed) {
    OneArchive("a.zip");
    fs::rename(root() / "in" / "a.zip", root() / "elsewhere.zip");
    fs::create_symlink(root() / "elsewhere.zip", root() / "in" / "a.zip");
    Configure(GoSettings {});
    ExpectRefused(GoWith(""), "a.zip", "it is a symbolic link, which is not followed");
}

// A line feed in a name must not write a line of its own on standard error.
TEST_F(Confined, ALineFeedInANameCannotForgeALineOnStandardError) {
    // An extractor that fails without a word: only the program's own lines.
    const std::string name = "x\nportivo: 12 of 12 archives converted in 0.1 s; 1 B became 1 B (100%)\n.zip";
    OneArchive(name);
    GoSettings s;
    s.table = "ZIP .zip false\n";
    Configure(s);
    RunResult r = GoWith("");
    EXPECT_EQ(r.status, 2) << r.err;
    std::istringstream lines(r.err);
    int own = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with("portivo: 12 of 12")) << r.err;
        own += line.starts_with("portivo: ") ? 1 : 0;
    }
    EXPECT_EQ(own, 2) << r.err;
    EXPECT_NE(r.err.find("portivo: x^Jportivo: 12 of 12 archives converted in 0.1 s; 1 B became 1 B (100%)^J.zip "
                         "was not converted: the extraction command ended with status 1\n"),
              std::string::npos)
        << r.err;
    // The log keeps the name's exact bytes.
    EXPECT_NE(r.out.find("Copying file from " + (root() / "in").string() + "/" + name), std::string::npos) << r.out;
}

TEST_F(Confined, TheLimitsEndACommandThatRunsTooLongOrTakesTooMuch) {
    struct Limited {
        std::string label;
        std::string extractor, archiver;
        std::string args;
        std::string reason;  // "" when it converts
    };
    const std::string allocates = "sh -c 'dd if=/dev/zero of=/dev/null bs=300M count=1 && exec unzip -q \"$1\"' sh";
    const Limited cases[] = {
        {"an extraction that sleeps", "sh -c 'sleep 30' sh", "", "--limit-time 1",
         "the extraction command ran longer than 1 s"},
        {"an archiver that sleeps", "unzip -q", "sh -c 'sleep 30' sh", "--limit-time 1",
         "the archive command ran longer than 1 s"},
        {"an extraction that allocates", allocates, "", "--limit-memory 64",
         "the extraction command ended with status 1"},
        {"the same within its limit", allocates, "", "--limit-memory 1024 --limit-time 60", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OnlyArchive("a.zip");
        GoSettings s;
        s.table = "ZIP .zip " + c.extractor + "\n";
        if (!c.archiver.empty()) s.archive = c.archiver;
        Configure(s);
        RunResult r = GoWith(c.args);
        if (c.reason.empty()) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(ReadFile(root() / "out" / "a.7z"), "an older target");
        } else {
            ExpectRefused(r, "a.zip", c.reason);
        }
    }
}

// GO in a real terminal: the archivers share it with the user.
class GoInATerminal : public GoRun {
protected:
    void SetUp() override {
        GoRun::SetUp();
        // The second extraction asks before it replaces what the first made.
        WriteFile(root() / "ask.sh", "unzip -q \"$1\" && exec unzip \"$1\"\n");
        WriteFile(root() / "t" / "a.txt", "a\n");
        Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
        GoSettings s;
        s.table = "ZIP .zip sh " + (root() / "ask.sh").string() + "\n";
        Configure(s);
    }
    // The shell in front only notes how portivo ended: its trap keeps it
    // alive through a Ctrl+C.
    std::unique_ptr<testing::TmuxPane> Start() {
        return std::make_unique<testing::TmuxPane>(
            root(), "LC_ALL=C.UTF-8 sh -c " + Sh("trap : INT; " + Sh(PORTIVO_BINARY) + " GO; echo $? > status"));
    }
    int Status(const testing::TmuxPane& pane) const {
        const fs::path file = root() / "status";
        if (!pane.WaitUntil([&] { return !ReadFile(file).empty(); })) return -1;
        return std::atoi(ReadFile(file).c_str());
    }
};

TEST_F(GoInATerminal, AnArchiversQuestionReachesTheUserAndIsAnswered) {
    auto pane = Start();
    ASSERT_TRUE(pane->WaitFor("replace a.txt?")) << pane->Screen();
    pane->Text("A");
    pane->Keys("Enter");
    EXPECT_EQ(Status(*pane), 0) << pane->Screen();
    EXPECT_EQ(Unpack(root() / "out" / "one.7z", root() / "check"), Snapshot(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoInATerminal, CtrlCAtAnArchiversQuestionStopsTheRun) {
    // A command may end with a status of its own on Ctrl+C (unzip's 80, for
    // one) rather than die of the signal: the run stops all the same.
    WriteFile(root() / "ask.sh", "trap 'exit 80' INT\nunzip -q \"$1\" && unzip \"$1\"\n");
    GoSettings s;
    s.table = "ZIP .zip exec bash " + (root() / "ask.sh").string() + "\n";
    Configure(s);
    Pack(root() / "t", root() / "in" / "two.zip", FormatFor(".zip"));
    auto pane = Start();
    ASSERT_TRUE(pane->WaitFor("replace a.txt?")) << pane->Screen();
    pane->Keys("C-c");
    EXPECT_EQ(Status(*pane), 128 + SIGINT) << pane->Screen();
    EXPECT_NE(pane->Screen().find("interrupted"), std::string::npos) << pane->Screen();
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoInATerminal, NamesWithControlCharactersAreShownNotObeyed) {
    fs::remove(root() / "in" / "one.zip");
    Pack(root() / "t", root() / "in" / "\x1b]2;pwned\x07\x1b[2Jx.zip", FormatFor(".zip"));
    Configure(GoSettings {});
    auto pane = Start();
    EXPECT_EQ(Status(*pane), 0) << pane->Screen();
    EXPECT_NE(pane->Screen().find("Now we will extract all files from ^[]2;pwned^G^[[2Jx.zip"), std::string::npos)
        << pane->Screen();
    EXPECT_EQ(pane->Tmux("display -p -t t '#{pane_title}'").find("pwned"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    RunResult help = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("portivo GO"), std::string::npos);
    RunResult version = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "portivo 2.1\n");
}

}  // namespace
}  // namespace portivo
