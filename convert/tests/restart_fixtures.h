#pragma once
// What the tests of runs that meet one another or a dead one share: a
// portivo started as the test's own child, the processes below it, commands
// that stall until released, and reading the log and the JSON lines report.
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace portivo {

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
inline bool WaitUntil(const std::function<bool()>& ready) {
    for (int tick = 0; tick < 6000; ++tick) {
        if (ready()) return true;
        ::usleep(10000);
    }
    return ready();
}

// The parent of each process, from /proc.
inline std::map<pid_t, pid_t> Parents() {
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
inline std::vector<pid_t> Descendants(pid_t pid) {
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

inline bool Alive(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The names in dir, hidden ones too.
inline std::set<std::string> Names(const fs::path& dir) {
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
    // The commands of these runs note their pids beside the work directory,
    // as the system sees them: the layers of the box that would stop that
    // (and that end a command's leftovers themselves, shown by the boxed
    // tests) are taken away, so that the run's own ending of its jobs is
    // what is tested here.
    void SetUp() override {
        GoDirTest::SetUp();
        ::setenv("PORTIVO_TEST_WITHOUT", "landlock,namespaces", 1);
    }
    void TearDown() override { ::unsetenv("PORTIVO_TEST_WITHOUT"); }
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

inline std::size_t Lines(const fs::path& file) {
    const std::string text = ReadFile(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A command line for the table or value 4 that notes its shell and a child
// of that shell in the file pids, and then waits until the file release
// exists (never, unless the test makes it).
inline std::string Stall(const fs::path& top) {
    const std::string pids = Sh((top / "pids").string());
    const std::string release = Sh((top / "release").string());
    return "sh -c 'echo $$ >> " + pids + "; sleep 1000 & echo $! >> " + pids + "; while [ ! -e " + release +
           " ]; do sleep 0.02; done; kill $!' sh";
}

// A table line for zips whose n-th extraction of the run never ends; that
// one notes itself in the file pids first.
inline std::string ZipsStallingAt(const fs::path& top, int n) {
    const std::string count = Sh((top / "count").string());
    return "ZIP .zip sh -c 'n=$(cat " + count + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + count +
           "; if [ $n -ge " + std::to_string(n) + " ]; then touch " + Sh((top / "pids").string()) +
           "; exec sleep 1000; fi; unzip -q \"$1\"' sh\n";
}

// Stops the run and every process below it (SIGSTOP), so that nothing of it
// moves while the test looks; the run first, so that it starts no more.
inline std::vector<pid_t> Freeze(pid_t run) {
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
inline bool KillWhole(Started& run, std::vector<pid_t> processes = {}) {
    if (processes.empty()) processes = Descendants(run.pid());
    ::kill(run.pid(), SIGKILL);
    if (run.Wait() != 128 + SIGKILL) return false;
    for (pid_t p : processes) ::kill(p, SIGCONT);
    if (WaitUntil([&] {
            for (pid_t p : processes)
                if (Alive(p)) return false;
            return true;
        }))
        return true;
    // Which, for the failure, and then they go: nothing of a failure stays.
    for (pid_t p : processes)
        if (Alive(p)) {
            std::string line = ReadFile("/proc/" + std::to_string(p) + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            ADD_FAILURE() << "lives on: " << ReadFile("/proc/" + std::to_string(p) + "/stat") << line;
            ::kill(p, SIGKILL);
        }
    return false;
}

// Every line of a report file, parsed.
inline std::vector<Json> ReportLines(const fs::path& file) {
    std::vector<Json> lines;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));  // throws on a bad line
    return lines;
}

// The archives in the order the log took them.
inline std::vector<std::string> LogOrder(const std::string& log, const std::string& top) {
    std::vector<std::string> names;
    const std::string from = "Copying file from " + top + "/in/";
    for (std::size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + 1)) {
        const std::size_t start = at + from.size();
        names.push_back(log.substr(start, log.find(" to ", start) - start));
    }
    return names;
}

// Lines of text, each without its line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace portivo
