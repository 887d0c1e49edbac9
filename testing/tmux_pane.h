#pragma once
// A real terminal for end-to-end tests: a tmux server of its own with one
// pane of a given size running a command, keys sent as a user types them,
// and the pane read back as text (or with its colours as escape sequences).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_support.h"
#include "typed_keys.h"

namespace portivo::testing {

class TmuxPane {
public:
    // Runs command (a shell line) in dir in a pane of cols x rows, in a
    // UTF-8 locale unless the command sets another.
    TmuxPane(const fs::path& dir, const std::string& command, int cols = 80, int rows = 25) {
        std::ofstream(socketDir_.path() / "tmux.conf")
            // The shell that runs the command is named, not taken from $SHELL
            // or the passwd entry (nobody's is nologin).
            << "set -g default-shell /bin/bash\n"
               "set -g default-terminal tmux-256color\nset -g escape-time 0\nset -g status off\n"
               "set -g remain-on-exit on\n";
        Tmux("-f " + Sh((socketDir_.path() / "tmux.conf").string()) + " new-session -d -s t -x " +
             std::to_string(cols) + " -y " + std::to_string(rows) + " -c " + Sh(dir.string()) + " " +
             Sh("env -u NO_COLOR -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 TERM=tmux-256color " + command));
    }
    // Closing the pane must end what ran in it: a process left behind is a
    // fault of the test's program.
    ~TmuxPane() {
        if (closed_) return;
        std::string left;
        if (!Close(&left)) ADD_FAILURE() << "still running after the pane closed: " << left;
    }

    // Closes the pane as closing a terminal window does (its tmux server
    // goes), then waits until every process that ran in it has ended. False
    // when some did not; they are named in *left, and killed.
    bool Close(std::string* left = nullptr) {
        closed_ = true;
        std::vector<pid_t> tree = ProcessTree(PanePid());
        Tmux("kill-server");
        auto running = [&tree] {
            std::vector<pid_t> alive;
            for (pid_t pid : tree)
                if (Running(pid)) alive.push_back(pid);
            return alive;
        };
        if (WaitUntil([&] { return running().empty(); })) return true;
        for (pid_t pid : running()) {
            if (left) *left += std::to_string(pid) + " " + CommandLine(pid) + "; ";
            ::kill(pid, SIGKILL);
        }
        return false;
    }

    // The process the pane started.
    pid_t PanePid() const { return static_cast<pid_t>(std::atol(Tmux("display -p -t t '#{pane_pid}'").c_str())); }
    // That process and every process below it.
    static std::vector<pid_t> ProcessTree(pid_t root) {
        std::vector<pid_t> tree;
        if (root <= 0) return tree;
        std::vector<std::pair<pid_t, pid_t>> parents;  // pid, its parent
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = ReadFile(e.path() / "stat");
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents.push_back({static_cast<pid_t>(std::stol(name)), parent});
        }
        tree.push_back(root);
        for (std::size_t i = 0; i < tree.size(); ++i)
            for (const auto& [pid, parent] : parents)
                if (parent == tree[i]) tree.push_back(pid);
        return tree;
    }
    // Alive and no zombie waiting for its parent to read its status.
    static bool Running(pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
               stat[close + 2] != 'X';
    }
    static std::string CommandLine(pid_t pid) {
        std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        return line;
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string Tmux(const std::string& args) const {
        std::string out;
        // The server reads its own locale for what the pane's bytes mean: a
        // UTF-8 one, as a user's terminal has, whatever the tests run in.
        std::string line = "env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 tmux -S " + Sh((socketDir_.path() / "sock").string()) +
                           " " + args + " 2>/dev/null";
        if (FILE* p = ::popen(line.c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    // Key names as tmux send-keys takes them ("Enter", "Escape", "Down" ...).
    // A key right behind an Esc would read as an Alt combination, as from a
    // person's keyboard, so an Esc is given time to stand alone.
    void Keys(const std::string& keys) const {
        Tmux("send-keys -t t " + keys);
        if (keys.find("Escape") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void Text(const std::string& text) const { Tmux("send-keys -t t -l " + Sh(text)); }
    // Raw bytes, e.g. an SGR mouse report.
    void Bytes(const std::string& bytes) const {
        std::string hex;
        char b[4];
        for (unsigned char c : bytes) {
            std::snprintf(b, sizeof b, "%02x", c);
            hex += " ";
            hex += b;
        }
        Tmux("send-keys -t t -H" + hex);
    }
    // A press and release of a mouse button (0 left, 2 right) at a cell.
    void Click(int row, int col, int button = 0) const {
        Bytes(typed::Motion(row, col));  // the pointer arrives
        Bytes(typed::MouseReport(button, row, col));
        Bytes(typed::MouseReport(button, row, col, true));
    }

    // The pane's rows as text.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        std::istringstream in(Tmux("capture-pane -p -t t"));
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    }
    std::string Row(int row) const {
        auto rows = Rows();
        return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
    }
    std::string Screen() const { return Tmux("capture-pane -p -t t"); }
    // With the colours, as SGR sequences.
    std::string ScreenWithColours() const { return Tmux("capture-pane -p -e -t t"); }
    bool Dead() const { return Tmux("display -p -t t '#{pane_dead}'").starts_with("1"); }
    int ExitStatus() const { return std::atoi(Tmux("display -p -t t '#{pane_dead_status}'").c_str()); }
    std::string CursorAt() const {
        std::string s = Tmux("display -p -t t '#{cursor_y} #{cursor_x}'");
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // Waits until the screen holds text; a bound only so that a broken build
    // fails instead of hanging.
    bool WaitFor(const std::string& text) const {
        return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
    }
    template <typename Done>
    static bool WaitUntil(Done done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    TempDir socketDir_;
    bool closed_ = false;
};

}  // namespace portivo::testing
