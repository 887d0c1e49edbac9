// Runs that meet one another or a dead one: the work directory's lock, what
// a killed run leaves and the next one clears, and a run that skips what a
// killed one made.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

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

// A temporary as a copy's maker leaves it when it dies: its mark, no lock.
void LeaveDeadTemporary(const fs::path& path) {
    WriteFile(path, "a copy whose maker died");
    ASSERT_EQ(::setxattr(path.c_str(), "user.portivo", "temporary", 9, 0), 0);
}

TEST_F(Restart, OnlyTheTemporaryFilesOfDeadCopiesAreRemoved) {
    MakeZips(1);
    fs::create_directories(root() / "in" / "s");
    fs::copy_file(root() / "in" / "a0.zip", root() / "in" / "s" / "b.zip");
    Configure(GoSettings {});
    for (const char* options : {"", "-r"}) {
        SCOPED_TRACE(options);
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out" / "s");
        LeaveDeadTemporary(root() / "out" / ".portivo-dead01");
        LeaveDeadTemporary(root() / "out" / "s" / ".portivo-dead02");  // a copy into a subdirectory, with -r
        LeaveDeadTemporary(root() / "out" / ".portivo-live01");
        WriteFile(root() / "out" / ".portivo-notes1", "the user's, named like a temporary");
        WriteFile(root() / "out" / ".portivo-longer-name", "not a temporary of ours");
        WriteFile(root() / "out" / "keep.txt", "the user's");
        const int live = ::open((root() / "out" / ".portivo-live01").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        ASSERT_EQ(::flock(live, LOCK_EX), 0);  // as its maker holds it
        RunResult r = Go(options);
        ::close(live);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(root() / "out"),
                  (std::set<std::string> {".portivo-live01", ".portivo-longer-name", ".portivo-notes1",
                                          ".portivo.origins", "a0.7z", "keep.txt", "s"}));
        const bool deep = std::string(options) == "-r";
        EXPECT_EQ(fs::exists(root() / "out" / "s" / ".portivo-dead02"), !deep);
        EXPECT_NE(r.err.find("portivo: removed 1 temporary file of a copy that a run which ended before it could "
                             "finish left in " + Top() + "/out\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("left in " + Top() + "/out/s\n") != std::string::npos, deep) << r.err;
        EXPECT_NE(r.out.find("removed 1 temporary file"), std::string::npos) << r.out;
    }
}

TEST_F(Restart, SkipExistingAfterAKilledRunConvertsExactlyTheRest) {
    MakeZips(6);
    GoSettings s;
    s.table = ZipsStallingAt(root(), 4);
    Configure(s);
    Started run(root(), {"GO"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    ASSERT_TRUE(KillWhole(run));
    std::set<std::string> done = Names(root() / "out");
    ASSERT_EQ(done, (std::set<std::string> {".portivo.origins", "a0.7z", "a1.7z", "a2.7z"}));
    done.erase(".portivo.origins");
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

}  // namespace
}  // namespace portivo
