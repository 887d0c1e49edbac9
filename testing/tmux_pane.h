#pragma once
// A real terminal for end-to-end tests: a tmux server of its own with one
// pane of a given size running a command, keys sent as a user types them,
// and the pane read back as text (or with its colours as escape sequences).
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
    // Runs command (a shell line) in dir in a pane of cols x rows.
    TmuxPane(const fs::path& dir, const std::string& command, int cols = 80, int rows = 25) {
        std::ofstream(socketDir_.path() / "tmux.conf")
            << "set -g default-terminal tmux-256color\nset -g escape-time 0\nset -g status off\n"
               "set -g remain-on-exit on\n";
        Tmux("-f " + Sh((socketDir_.path() / "tmux.conf").string()) + " new-session -d -s t -x " +
             std::to_string(cols) + " -y " + std::to_string(rows) + " -c " + Sh(dir.string()) + " " +
             Sh("env -u NO_COLOR TERM=tmux-256color " + command));
    }
    ~TmuxPane() { Tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string Tmux(const std::string& args) const {
        std::string out;
        std::string line = "tmux -S " + Sh((socketDir_.path() / "sock").string()) + " " + args + " 2>/dev/null";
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
    // tmux may see the pane's end before it has the program's status: that
    // is waited for, and -1 when it never comes.
    int ExitStatus() const {
        std::string status;
        WaitUntil([&] {
            status = Tmux("display -p -t t '#{pane_dead_status}'");
            return !status.empty() && status != "\n";
        });
        return status.empty() || status == "\n" ? -1 : std::atoi(status.c_str());
    }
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
};

}  // namespace portivo::testing
