// Runs that meet one another or a dead one: the work directory's lock, what
// a killed run leaves and the next one clears, the start-up refusals, the
// reasons in the log and the JSON lines report.
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::GoConfigText;
using testing::GoSettings;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// Waits until ready() holds, for at most about a minute.
bool WaitUntil(const std::function<bool()>& ready) {
    for (int tick = 0; tick < 6000; ++tick) {
        if (ready()) return true;
        ::usleep(10000);
    }
    return ready();
}

// The parent of each process, from /proc.
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    for (auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile(e.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid) parents[static_cast<pid_t>(std::stol(name))] = static_cast<pid_t>(ppid);
    }
    return parents;
}

// Every process below pid.
std::vector<pid_t> Descendants(pid_t pid) {
    const std::map<pid_t, pid_t> parents = Parents();
    std::set<pid_t> below = {pid};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [child, parent] : parents)
            if (below.count(parent) && below.insert(child).second) grew = true;
    }
    below.erase(pid);
    return {below.begin(), below.end()};
}

bool Alive(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The names in dir, hidden ones too.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// A portivo started as a child of the test, for a pid the test knows
// exactly; its output goes to files outside the tree.
class Started {
public:
    Started(const fs::path& dir, const std::vector<std::string>& args, const fs::path& logs) {
        out_ = logs / "out";
        err_ = logs / "err";
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            std::string program = PORTIVO_BINARY;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Started() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    pid_t pid() const { return pid_; }
    // Whether it has ended by itself; it is reaped then.
    bool Ended() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    pid_t pid_ = -1;
    fs::path out_, err_;
};

class Restart : public testing::GoDirTest {
protected:
    void Configure(const GoSettings& s) { WriteFile(root() / "portivo.cfg", GoConfigText(s)); }
    std::string Top() const { return fs::canonical(root()).string(); }
    // n zip archives a0.zip .. in in/, each of one small file.
    void MakeZips(int n, const std::string& prefix = "a") {
        WriteFile(root() / "t" / "a.txt", "good\n");
        for (int i = 0; i < n; ++i) {
            const std::string name = prefix + std::to_string(i) + ".zip";
            RunResult r = RunIn(root() / "t", "zip -q -r " + Sh((root() / "in" / name).string()) + " a.txt");
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    // Each target in out/ is a 7z archive holding the one file.
    void ExpectConverted(int n, const std::string& prefix = "a") {
        for (int i = 0; i < n; ++i) {
            const fs::path target = root() / "out" / (prefix + std::to_string(i) + ".7z");
            ASSERT_TRUE(fs::exists(target)) << target;
            const fs::path check = logs_.path() / ("check-" + std::to_string(i));
            fs::create_directories(check);
            RunResult r = RunIn(check, "7zz x -bd -bso0 -bsp0 -y " + Sh(target.string()));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Snapshot(check), (std::map<std::string, std::string> {{"a.txt", "good\n"}}));
        }
    }
    // Run once more with several jobs by the test list, as GO's own tests are.
    RunResult Go(const std::string& options = "") {
        return RunIn(root(), Sh(PORTIVO_BINARY) + " GO " + options + testing::GoOptions());
    }

    TempDir logs_;
};

std::size_t Lines(const fs::path& file) {
    const std::string text = ReadFile(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A command line for the table or value 4 that notes its shell and a child
// of that shell in the file pids, and then waits until the file release
// exists (never, unless the test makes it).
std::string Stall(const fs::path& top) {
    const std::string pids = Sh((top / "pids").string());
    const std::string release = Sh((top / "release").string());
    return "sh -c 'echo $$ >> " + pids + "; sleep 1000 & echo $! >> " + pids + "; while [ ! -e " + release +
           " ]; do sleep 0.02; done; kill $!' sh";
}

// A table line for zips whose n-th extraction of the run never ends; that
// one notes itself in the file pids first.
std::string ZipsStallingAt(const fs::path& top, int n) {
    const std::string count = Sh((top / "count").string());
    return "ZIP .zip sh -c 'n=$(cat " + count + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + count +
           "; if [ $n -ge " + std::to_string(n) + " ]; then touch " + Sh((top / "pids").string()) +
           "; exec sleep 1000; fi; unzip -q \"$1\"' sh\n";
}

// Stops the run and every process below it (SIGSTOP), so that nothing of it
// moves while the test looks; the run first, so that it starts no more.
std::vector<pid_t> Freeze(pid_t run) {
    ::kill(run, SIGSTOP);
    std::set<pid_t> stopped;
    for (bool more = true; more;) {
        more = false;
        for (pid_t p : Descendants(run))
            if (stopped.insert(p).second) {
                ::kill(p, SIGSTOP);
                more = true;
            }
    }
    return {stopped.begin(), stopped.end()};
}

// Kills the run with SIGKILL, lets what it started go on, and is true once
// every one of those is gone. A frozen run is killed as it stands.
bool KillWhole(Started& run, std::vector<pid_t> processes = {}) {
    if (processes.empty()) processes = Descendants(run.pid());
    ::kill(run.pid(), SIGKILL);
    if (run.Wait() != 128 + SIGKILL) return false;
    for (pid_t p : processes) ::kill(p, SIGCONT);
    return WaitUntil([&] {
        for (pid_t p : processes)
            if (Alive(p)) return false;
        return true;
    });
}

TEST_F(Restart, ASecondRunInTheSameDirectoryStopsAtOnceNamingTheFirst) {
    MakeZips(2);
    GoSettings s;
    // The first run waits in its first extraction until released, then
    // extracts for real.
    s.table = "ZIP .zip sh -c 'echo $$ >> " + Sh((root() / "pids").string()) + "; while [ ! -e " +
              Sh((root() / "release").string()) + " ]; do sleep 0.02; done; unzip -q \"$1\"' sh\n";
    Configure(s);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        fs::remove(root() / "pids");
        fs::remove(root() / "release");
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        Started first(root(), {"GO", "--jobs", jobs}, logs_.path());
        // Every job of the first run waits in its extraction.
        const std::size_t waiting = std::string(jobs) == "1" ? 1 : 2;
        ASSERT_TRUE(WaitUntil([&] { return Lines(root() / "pids") >= waiting; }));
        const auto before = Snapshot(root());
        RunResult second = Go(std::string("--jobs ") + jobs);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, "portivo: " + Top() + "/$work$ is in use by another portivo run, pid " +
                                  std::to_string(first.pid()) + "\n");
        EXPECT_EQ(second.out.find("PORTIVO.CFG"), std::string::npos) << second.out;
        EXPECT_EQ(Snapshot(root()), before);
        WriteFile(root() / "release", "");
        EXPECT_EQ(first.Wait(), 0) << first.Err();
        ExpectConverted(2);
        EXPECT_FALSE(fs::exists(root() / "$work$"));
        EXPECT_FALSE(fs::exists(root() / ".$work$.lock"));  // a run that ends well takes its lock file away
    }
}

// Where a run is killed with SIGKILL: in which command, or in the copy.
struct KillPoint {
    const char* where;
    bool inExtraction;
    bool inArchiveCommand;
    bool inCopy;
};

TEST_F(Restart, ARunKilledWithSigkillLeavesNothingRunningAndTheNextRunConvertsEverything) {
    const KillPoint points[] = {
        {"during the extraction", true, false, false},
        {"during the archive command", false, true, false},
        {"during the copy", false, false, true},
    };
    MakeZips(3);
    for (const KillPoint& point : points) {
        // Under a time limit each command leads a process group of its own.
        for (const auto& [jobs, limit] : std::vector<std::pair<std::string, bool>> {{"1", false}, {"3", false}, {"1", true}, {"3", true}}) {
            SCOPED_TRACE(std::string(point.where) + ", jobs " + jobs + (limit ? ", --limit-time" : ""));
            std::vector<std::string> args = {"GO", "--jobs", jobs};
            if (limit) args.insert(args.end(), {"--limit-time", "600"});
            GoSettings s;
            if (point.inExtraction) s.table = "ZIP .zip " + Stall(root()) + "\n";
            if (point.inArchiveCommand) s.archive = Stall(root());
            // A new archive large enough that its copy takes a while.
            if (point.inCopy) s.archive = "sh -c 'head -c 200000000 /dev/zero > \"$1\"' sh";
            Configure(s);
            const std::size_t commands = jobs == "1" ? 1 : 3;
            auto copying = [&] {
                for (const std::string& n : Names(root() / "out"))
                    if (n.rfind(".portivo-", 0) == 0) return true;
                return false;
            };
            std::unique_ptr<Started> run;
            std::vector<pid_t> processes;
            // A busy machine may let a whole run of copies pass unseen: then once more.
            for (int attempt = 0; attempt < 5 && processes.empty(); ++attempt) {
                fs::remove(root() / "pids");
                for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
                run = std::make_unique<Started>(root(), args, logs_.path());
                if (point.inCopy) {
                    // Held still while the copy's temporary file is in the output directory.
                    ASSERT_TRUE(WaitUntil([&] {
                        if (run->Ended()) return true;
                        if (!copying()) return false;
                        processes = Freeze(run->pid());
                        if (copying()) return true;
                        for (pid_t p : processes) ::kill(p, SIGCONT);
                        ::kill(run->pid(), SIGCONT);
                        processes.clear();
                        return false;
                    }));
                } else {
                    ASSERT_TRUE(WaitUntil([&] { return Lines(root() / "pids") >= 2 * commands; }));
                    processes = Freeze(run->pid());
                }
            }
            ASSERT_FALSE(processes.empty());
            // What is in the output directory at the kill.
            const std::set<std::string> targetsBefore = Names(root() / "out");
            const pid_t killed = run->pid();
            EXPECT_TRUE(KillWhole(*run, processes)) << "a process of the killed run lives on";
            // Nothing of it is left to write: what is there now was there at the kill.
            for (const std::string& n : Names(root() / "out")) {
                const bool temporary = n.rfind(".portivo-", 0) == 0;
                EXPECT_TRUE(temporary || targetsBefore.count(n)) << n << " appeared after the kill";
            }

            Configure(GoSettings {});
            RunResult next = Go("--jobs " + jobs);
            EXPECT_EQ(next.status, 0) << next.err;
            ExpectConverted(3);
            for (const std::string& n : Names(root() / "out")) EXPECT_NE(n.rfind(".portivo-", 0), 0u) << n;
            EXPECT_FALSE(fs::exists(root() / "$work$"));
            EXPECT_NE(next.err.find("portivo: the work directory " + Top() +
                                        "/$work$ was left by a run that ended before it could empty it (pid " +
                                        std::to_string(killed) + "); emptied it\n"),
                          std::string::npos)
                    << next.err;
            if (point.inCopy) {
                EXPECT_NE(next.err.find("temporary file"), std::string::npos) << next.err;
            }
        }
    }
}

TEST_F(Restart, ADeadRunsWorkDirectoryHoldingWhatNoRunLeavesIsStillRefused) {
    MakeZips(3);
    GoSettings s;
    s.table = "ZIP .zip " + Stall(root()) + "\n";
    Configure(s);
    Started run(root(), {"GO", "--jobs", "3"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return Lines(root() / "pids") >= 6; }));
    ASSERT_TRUE(KillWhole(run));
    Configure(GoSettings {});
    WriteFile(root() / "$work$" / "stray.txt", "not a job's");
    const auto before = Snapshot(root());
    RunResult r = Go();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the work directory " + Top() + "/$work$ holds stray.txt, which no run leaves there; "
                         "nothing was touched"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Snapshot(root()), before);
}

TEST_F(Restart, OnlyTheTemporaryFilesOfDeadCopiesAreRemoved) {
    MakeZips(1);
    Configure(GoSettings {});
    WriteFile(root() / "out" / ".portivo-dead01", "a copy whose maker died");
    WriteFile(root() / "out" / ".portivo-live01", "a copy still being made");
    WriteFile(root() / "out" / ".portivo-longer-name", "not a temporary of ours");
    WriteFile(root() / "out" / "keep.txt", "the user's");
    const int live = ::open((root() / "out" / ".portivo-live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);  // as its maker holds it
    RunResult r = Go();
    ::close(live);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(root() / "out"),
              (std::set<std::string> {".portivo-live01", ".portivo-longer-name", "a0.7z", "keep.txt"}));
    EXPECT_NE(r.err.find("portivo: removed 1 temporary file of a copy that a run which ended before it could "
                         "finish left in " + Top() + "/out\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("removed 1 temporary file"), std::string::npos) << r.out;
}

TEST_F(Restart, DirectoriesThatCannotServeStopTheRunWithOneLineBeforeAnything) {
    MakeZips(1);
    WriteFile(root() / "afile", "not a directory");
    struct Case {
        std::string input, output, line;
    };
    const std::string top = Top();
    const std::vector<Case> cases = {
        {"missing/*.zip", "out", "the input directory " + top + "/missing does not exist"},
        {"afile/*.zip", "out", "the input directory " + top + "/afile is not a directory"},
        {"in/*.zip", "nowhere", "the output directory " + top + "/nowhere does not exist"},
        {"in/*.zip", "afile", "the output directory " + top + "/afile is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GoSettings s;
        s.input = c.input;
        s.output = c.output;
        Configure(s);
        const auto before = Snapshot(root());
        RunResult r = Go();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "portivo: " + c.line + "\n");
        EXPECT_EQ(r.out.find("PORTIVO.CFG"), std::string::npos);
        EXPECT_EQ(Snapshot(root()), before);
    }
    // A directory that matches nothing is an empty run, as ever.
    GoSettings s;
    s.input = "in/*.arj";
    Configure(s);
    RunResult r = Go();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("portivo: 0 of 0 archives converted")) << r.err;
}

TEST_F(Restart, AnOutputDirectoryThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    MakeZips(1);
    Configure(GoSettings {});
    fs::permissions(root() / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere but on a read-only file system: the test runs the
    // program as nobody then, in a tree nobody may use.
    std::string as;
    if (::geteuid() == 0) {
        if (RunIn(root(), "command -v setpriv").status != 0) GTEST_SKIP() << "no setpriv to drop root";
        for (fs::path p = fs::canonical(root()); p != p.root_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(root(), fs::perms::all);
        for (const char* sub : {"in", "t"}) fs::permissions(root() / sub, fs::perms::all);
        for (auto& e : fs::directory_iterator(root() / "in")) fs::permissions(e.path(), fs::perms::all);
        fs::permissions(root() / "portivo.cfg", fs::perms::all);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (RunIn(root(), as + "test -x " + Sh(PORTIVO_BINARY)).status != 0)
            GTEST_SKIP() << "the program cannot be run as nobody here";
    }
    const auto before = Snapshot(root());
    RunResult r = RunIn(root(), as + Sh(PORTIVO_BINARY) + " GO");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "portivo: the output directory " + Top() + "/out cannot be written: Permission denied\n");
    EXPECT_EQ(Snapshot(root()), before);
}

TEST_F(Restart, ACopyThatFailsNamesTheSystemsReason) {
    MakeZips(1);
    fs::create_directories(root() / "out" / "a0.7z" / "inside");  // a directory where the target goes
    Configure(GoSettings {});
    RunResult r = Go();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("portivo: a0.zip was not converted: the new archive could not be copied to " + Top() +
                         "/out/a0.7z: Is a directory\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Restart, TheLogHoldsEachReasonInItsArchivesBlock) {
    MakeZips(2);
    WriteFile(root() / "in" / "a1.zip", "no zip at all");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        Configure(GoSettings {});
        RunResult r = Go(std::string("--jobs ") + jobs);
        EXPECT_EQ(r.status, 2);
        const std::string line = "a1.zip was not converted: the extraction command ended with status 9\n";
        EXPECT_NE(r.err.find("portivo: " + line), std::string::npos) << r.err;
        // After a1's last step, before a0's first.
        const std::size_t reason = r.out.find("\n" + line);
        ASSERT_NE(reason, std::string::npos) << r.out;
        const std::size_t a1 = r.out.find("Now we will extract all files from a1.zip");
        const std::size_t a0 = r.out.find("Copying file from " + Top() + "/in/a0.zip");
        ASSERT_NE(a1, std::string::npos);
        ASSERT_NE(a0, std::string::npos);
        EXPECT_LT(a1, reason);
        EXPECT_TRUE(a0 < a1 ? true : reason < a0);
        const std::string a1Block = a0 < a1 ? r.out.substr(a1) : r.out.substr(a1, a0 - a1);
        EXPECT_NE(a1Block.find(line), std::string::npos) << a1Block;
    }
}

TEST_F(Restart, WithoutASettingsFileTheLineSaysHowToMakeOne) {
    RunResult r = Go();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("; run 'portivo --init' to make one\n")) << r.err;
}

// Every line of a report file, parsed.
std::vector<Json> ReportLines(const fs::path& file) {
    std::vector<Json> lines;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));  // throws on a bad line
    return lines;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The archives in the order the log took them.
std::vector<std::string> LogOrder(const std::string& log, const std::string& top) {
    std::vector<std::string> names;
    const std::string from = "Copying file from " + top + "/in/";
    for (std::size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + 1)) {
        const std::size_t start = at + from.size();
        names.push_back(log.substr(start, log.find(" to ", start) - start));
    }
    return names;
}

TEST_F(Restart, TheReportHasOneLineForEachArchiveInListingOrderAndKeepsEveryNameByte) {
    MakeZips(3);
    const std::string odd = "odd \xff\xfe name";  // no UTF-8
    fs::rename(root() / "in" / "a2.zip", root() / "in" / (odd + ".zip"));
    WriteFile(root() / "in" / "broken.zip", "no zip at all");
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with --verify" : "without --verify");
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        Configure(GoSettings {});
        RunResult r = Go(std::string("--report reports/run.jsonl") + (verify ? " --verify" : ""));
        if (!verify) {
            // Its directory must be there.
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.starts_with("portivo: the report " + Top() + "/reports/run.jsonl cannot be written: "
                                          "No such file or directory"))
                << r.err;
            fs::create_directory(root() / "reports");
            r = Go("--report reports/run.jsonl");
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(Names(root() / "reports"), (std::set<std::string> {"run.jsonl"}));  // no temporary left
        const std::vector<Json> lines = ReportLines(root() / "reports" / "run.jsonl");
        ASSERT_EQ(lines.size(), 5u);
        const std::vector<std::string> order = LogOrder(r.out, Top());
        ASSERT_EQ(order.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const Json& line = lines[i];
            SCOPED_TRACE(line.dump(-1, ' ', false, Json::error_handler_t::replace));
            const std::string name =
                line.contains("archive_hex") ? FromHex(line["archive_hex"]) : std::string(line["archive"]);
            EXPECT_EQ(name, order[i]);
            const std::string base = name.substr(0, name.size() - 4);
            const std::string target =
                line.contains("target_hex") ? FromHex(line["target_hex"]) : std::string(line["target"]);
            EXPECT_EQ(target, Top() + "/out/" + base + ".7z");
            EXPECT_EQ(line["bytes_in"], fs::file_size(root() / "in" / name));
            EXPECT_TRUE(line["seconds"].is_number());
            EXPECT_GE(line["seconds"].get<double>(), 0.0);
            EXPECT_EQ(line["original_removed"], false);
            if (name == "broken.zip") {
                EXPECT_EQ(line["status"], "not converted");
                EXPECT_EQ(line["reason"], "the extraction command ended with status 9");
                EXPECT_EQ(line["bytes_out"], 0);
                EXPECT_EQ(line["verified"], verify ? Json(false) : Json(nullptr));
            } else {
                EXPECT_EQ(line["status"], "converted");
                EXPECT_EQ(line["reason"], "");
                EXPECT_EQ(line["bytes_out"], fs::file_size(target));
                EXPECT_EQ(line["verified"], verify ? Json(true) : Json(nullptr));
            }
            // Only the name that is no UTF-8 carries its bytes beside it.
            EXPECT_EQ(line.contains("archive_hex"), name == odd + ".zip");
            if (name == odd + ".zip") {
                EXPECT_EQ(std::string(line["archive"]), "odd \xef\xbf\xbd\xef\xbf\xbd name.zip");
            }
        }
        const Json& summary = lines.back().at("summary");
        EXPECT_EQ(summary["total"], 4);
        EXPECT_EQ(summary["converted"], 3);
        EXPECT_EQ(summary["not_converted"], 1);
        EXPECT_EQ(summary["not_tried"], 0);
        EXPECT_EQ(summary["interrupted"], nullptr);
        EXPECT_EQ(summary["failure"], nullptr);
    }
}

TEST_F(Restart, AnInterruptedRunsReportSaysWhatWasNotTried) {
    MakeZips(4);
    GoSettings s;
    // Only portivo gets the signal; the extraction it waits for ends by itself.
    s.table = "ZIP .zip sh -c 'touch " + Sh((root() / "pids").string()) + "; sleep 1; unzip -q \"$1\"' sh\n";
    Configure(s);
    Started run(root(), {"GO", "--report", "run.jsonl"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Err();
    const std::vector<Json> lines = ReportLines(root() / "run.jsonl");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["status"], "not converted");
    EXPECT_EQ(lines[0]["reason"], "the run was interrupted");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(lines[i]["status"], "not tried") << lines[i];
    std::set<std::string> names;
    for (std::size_t i = 0; i < 4; ++i) names.insert(lines[i]["archive"]);
    EXPECT_EQ(names, (std::set<std::string> {"a0.zip", "a1.zip", "a2.zip", "a3.zip"}));
    EXPECT_EQ(lines[4]["summary"]["interrupted"], SIGTERM);
    EXPECT_EQ(lines[4]["summary"]["not_tried"], 3);
}

TEST_F(Restart, AKilledRunsReportHoldsAValidLineForEachArchiveThatEnded) {
    MakeZips(4);
    GoSettings s;
    s.table = ZipsStallingAt(root(), 3);
    Configure(s);
    Started run(root(), {"GO", "--report", "run.jsonl"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    EXPECT_TRUE(KillWhole(run));
    EXPECT_FALSE(fs::exists(root() / "run.jsonl"));
    std::vector<fs::path> partial;
    for (const std::string& n : Names(root()))
        if (n.rfind("run.jsonl.", 0) == 0 && n.ends_with(".part")) partial.push_back(root() / n);
    ASSERT_EQ(partial.size(), 1u);
    const std::vector<Json> lines = ReportLines(partial[0]);
    ASSERT_EQ(lines.size(), 2u);
    for (const Json& line : lines) EXPECT_EQ(line["status"], "converted") << line;
}

// Lines of text, each without its line end.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Restart, SkipExistingAfterAKilledRunConvertsExactlyTheRest) {
    MakeZips(6);
    GoSettings s;
    s.table = ZipsStallingAt(root(), 4);
    Configure(s);
    Started run(root(), {"GO"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    ASSERT_TRUE(KillWhole(run));
    const std::set<std::string> done = Names(root() / "out");
    ASSERT_EQ(done, (std::set<std::string> {"a0.7z", "a1.7z", "a2.7z"}));
    std::map<std::string, std::string> before;
    for (const std::string& n : done) before[n] = ReadFile(root() / "out" / n);
    const auto doneAt = fs::last_write_time(root() / "out" / "a0.7z");

    Configure(GoSettings {});
    RunResult r = Go("--skip-existing --verify --remove-originals --report run.jsonl");
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the rest went down their roads, and the log says so of the others in their places.
    EXPECT_EQ(LogOrder(r.out, Top()), (std::vector<std::string> {"a3.zip", "a4.zip", "a5.zip"}));
    std::vector<std::string> skips;
    for (const std::string& line : SplitLines(r.out))
        if (line.ends_with(" exists, skipped")) skips.push_back(line);
    EXPECT_EQ(skips, (std::vector<std::string> {"a0.zip: " + Top() + "/out/a0.7z exists, skipped",
                                                "a1.zip: " + Top() + "/out/a1.7z exists, skipped",
                                                "a2.zip: " + Top() + "/out/a2.7z exists, skipped"}));
    EXPECT_LT(r.out.find("a2.zip: "), r.out.find("Copying file from " + Top() + "/in/a3.zip"));
    EXPECT_NE(r.err.find("portivo: 3 of 6 archives converted in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; 3 skipped"), std::string::npos) << r.err;
    ExpectConverted(6);
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(root() / "out" / name), bytes) << name;
    EXPECT_EQ(fs::last_write_time(root() / "out" / "a0.7z"), doneAt);
    // A skipped archive's original is never removed; the converted ones' are.
    EXPECT_EQ(Names(root() / "in"), (std::set<std::string> {"a0.zip", "a1.zip", "a2.zip"}));
    const std::vector<Json> lines = ReportLines(root() / "run.jsonl");
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i]["archive"], "a" + std::to_string(i) + ".zip");
        EXPECT_EQ(lines[i]["status"], i < 3 ? "skipped" : "converted");
        EXPECT_EQ(lines[i]["original_removed"], i >= 3);
    }
    EXPECT_EQ(lines[6]["summary"]["skipped"], 3);
}

TEST_F(Restart, ADryRunChangesNothingAndSaysWhatTheRunThenDoes) {
    MakeZips(3);
    WriteFile(root() / "t2" / "b.txt", "other\n");
    ASSERT_EQ(RunIn(root() / "t2", "tar czf " + Sh((root() / "in" / "a1.tgz").string()) + " b.txt").status, 0);
    fs::create_directories(root() / "in" / "sub");
    fs::copy_file(root() / "in" / "a0.zip", root() / "in" / "sub" / "s.zip");
    WriteFile(root() / "in" / "notes.txt", "no archive");
    WriteFile(root() / "out" / "a2.7z", "an older target");
    Configure(GoSettings {});
    const std::string top = Top();
    struct Case {
        std::string options;
        std::vector<std::string> lines;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
              "refuse a1.zip: makes the same target as a1.tgz", "convert a2.zip -> " + top + "/out/a2.7z",
              "skip notes.txt: no extractor", "skip sub: a directory"},
         "portivo: would convert 3 of 4\n"},
        {"--skip-existing", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
                             "refuse a1.zip: makes the same target as a1.tgz",
                             "skip a2.zip: " + top + "/out/a2.7z exists", "skip notes.txt: no extractor",
                             "skip sub: a directory"},
         "portivo: would convert 2 of 4\n"},
        {"-r", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
                "refuse a1.zip: makes the same target as a1.tgz", "convert a2.zip -> " + top + "/out/a2.7z",
                "skip notes.txt: no extractor", "convert sub/s.zip -> " + top + "/out/sub/s.7z"},
         "portivo: would convert 4 of 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto before = Snapshot(root());
        RunResult dry = Go("-n " + c.options);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(SplitLines(dry.out), c.lines);
        EXPECT_EQ(dry.err, c.summary);
        EXPECT_EQ(Snapshot(root()), before);  // no work directory, lock, report or output directory made
        RunResult again = Go("--dry-run " + c.options + " --report run.jsonl");
        EXPECT_EQ(again.out, dry.out);
        EXPECT_EQ(Snapshot(root()), before);
    }
    // The real runs then do what the dry runs said.
    for (const Case& c : {cases[1], cases[2]}) {
        SCOPED_TRACE(c.options);
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        WriteFile(root() / "out" / "a2.7z", "an older target");
        RunResult real = Go(c.options);
        for (const std::string& line : c.lines) {
            const std::string archive = line.substr(line.find(' ') + 1, line.find_first_of(" :", line.find(' ') + 1) - line.find(' ') - 1);
            if (line.starts_with("convert ")) {
                const std::string target = line.substr(line.find(" -> ") + 4);
                EXPECT_TRUE(fs::exists(target)) << line;
                EXPECT_NE(ReadFile(target), "an older target") << line;
                EXPECT_NE(real.out.find("Copying file from " + top + "/in/" + archive + " "), std::string::npos) << line;
            } else if (line.starts_with("refuse ")) {
                EXPECT_NE(real.err.find("portivo: " + archive + " was not converted: its new archive"), std::string::npos)
                    << real.err;
            } else if (line.ends_with(" exists")) {
                EXPECT_NE(real.out.find(archive + ": " + top + "/out/a2.7z exists, skipped"), std::string::npos) << real.out;
                EXPECT_EQ(ReadFile(root() / "out" / "a2.7z"), "an older target");
            } else {
                EXPECT_EQ(real.out.find("/in/" + archive + " "), std::string::npos) << line;
            }
        }
    }
    // With -r and --shard, each shard's share, and the shares make the whole.
    std::set<std::string> shared;
    for (const char* k : {"0", "1"}) {
        RunResult dry = Go(std::string("-n -r --shard ") + k + "/2");
        EXPECT_EQ(dry.status, 0) << dry.err;
        for (const std::string& line : SplitLines(dry.out)) {
            if (line.starts_with("convert ") || line.starts_with("refuse ")) {
                EXPECT_TRUE(shared.insert(line).second) << line;
            }
        }
    }
    std::set<std::string> whole;
    for (const std::string& line : cases[2].lines)
        if (line.starts_with("convert ") || line.starts_with("refuse ")) whole.insert(line);
    EXPECT_EQ(shared, whole);
}

}  // namespace
}  // namespace portivo
