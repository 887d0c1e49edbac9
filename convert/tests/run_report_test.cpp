// The summary line of a GO run and its progress line on a terminal.
#include "convert/run_report.h"
#include "test_support.h"
#include "vterm_harness.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WithoutSeconds;
using testing::WriteFile;

TEST(RunReport, HumanSizes) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KiB"},       {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"}, {1048576, "1.0 MiB"},     {std::uint64_t(5) << 30, "5.0 GiB"},   {std::uint64_t(3) << 40, "3.0 TiB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(HumanSize(bytes), text) << bytes;
}

TEST(RunReport, SummaryLines) {
    EXPECT_EQ(SummaryLine({2, 3, 3000, 1500, 12.34}),
              "2 of 3 archives converted in 12.3 s; 2.9 KiB became 1.5 KiB (50%)");
    EXPECT_EQ(SummaryLine({1, 1, 300, 400, 0.06}), "1 of 1 archives converted in 0.1 s; 300 B became 400 B (133%)");
    EXPECT_EQ(SummaryLine({0, 0, 0, 0, 0}), "0 of 0 archives converted in 0.0 s; 0 B became 0 B (100%)");
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(RunReport, ProgressTexts) {
    struct Case {
        int k, total;
        std::string name;
        double elapsed, eta;
        std::size_t width;
        std::string want;
    };
    const std::vector<Case> cases = {
        {1, 12, "games.arj", 4, 12, 79, "[1/12] games.arj  0:04  ETA 0:12"},
        {2, 2, "a.zip", 0, -1, 79, "[2/2] a.zip  0:00  ETA -:--"},
        {7, 9, "big.7z", 3725, 59.6, 79, "[7/9] big.7z  1:02:05  ETA 1:00"},
        {1, 1, "line\nbreak\x1b[2J.zip", 0, 0, 79, "[1/1] line?break?[2J.zip  0:00  ETA 0:00"},
        {1, 1, std::string(100, 'n') + ".zip", 0, 0, 39, "[1/1] nnnnnnnnnnnnnn...  0:00  ETA 0:00"},
        {1, 1, "\xc3\xbc" + std::string(30, 'u'), 0, 0, 39, "[1/1] \xc3\xbcuuuuuuuuuuuuu...  0:00  ETA 0:00"},
        {1, 1, "x.zip", 0, 0, 9, "[1/1]   0"},
        // Wide names are cut by the columns they take, so that the line
        // never wraps: seven of them fill 14 columns, the 15th stays free.
        {1, 1, Repeat("\xe4\xb8\xad", 20) + ".zip", 0, 0, 39,
         "[1/1] " + Repeat("\xe4\xb8\xad", 7) + "...  0:00  ETA 0:00"},
        {1, 1, Repeat("\xe4\xb8\xad", 20) + ".zip", 0, 0, 40,
         "[1/1] " + Repeat("\xe4\xb8\xad", 7) + "...  0:00  ETA 0:00"},
        {1, 1, Repeat("\xe4\xb8\xad", 3) + ".7z", 0, 0, 39, "[1/1] " + Repeat("\xe4\xb8\xad", 3) + ".7z  0:00  ETA 0:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::Text(c.k, c.total, c.name, c.elapsed, c.eta, c.width), c.want) << c.name;
}

const char kColours[] = "Color\nFast\n15\n1\n0\n3\n14\n1\n15\n4\n";

void MakeZip(const fs::path& dir, const std::string& name, const std::string& content) {
    WriteFile(dir / "t" / "data.txt", content);
    fs::create_directories(dir / "in");
    RunResult r = RunIn(dir / "t", "zip -q " + Sh((dir / "in" / name).string()) + " data.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove_all(dir / "t");
}

TEST(RunReport, TheSummaryCountsWhatWasConverted) {
    TempDir dir;
    MakeZip(dir.path(), "one.zip", std::string(3000, 'a'));
    MakeZip(dir.path(), "two.zip", "short\n");
    WriteFile(dir / "in" / "bad.zip", "no zip at all\n");
    WriteFile(dir / "in" / "notes.txt", "no archive, no extractor\n");
    fs::create_directories(dir / "out");
    WriteFile(dir / "portivo.cfg", std::string("in/*.*\nout\n$work$\ntar cf\n.tar\n") + kColours +
                                       "ZIP .zip unzip -q\nend\n");
    RunResult r = RunIn(dir.path(), "LC_ALL=C.UTF-8 " + Sh(PORTIVO_BINARY) + " GO");
    EXPECT_EQ(r.status, 2) << r.err;
    const std::uint64_t in = fs::file_size(dir / "in" / "one.zip") + fs::file_size(dir / "in" / "two.zip");
    const std::uint64_t out = fs::file_size(dir / "out" / "one.tar") + fs::file_size(dir / "out" / "two.tar");
    ASSERT_FALSE(fs::exists(dir / "out" / "bad.tar"));
    const std::string percent = std::to_string(std::lround(100.0 * double(out) / double(in))) + "%";
    const std::string want = "portivo: 2 of 3 archives converted in S s; " + HumanSize(in) + " became " +
                             HumanSize(out) + " (" + percent + "); 1 file had no extractor\n";
    // The last line, after the reason for the one not converted.
    const std::size_t reason = r.err.find("bad.zip was not converted");
    const std::size_t summary = r.err.rfind("portivo: 2 of 3");
    ASSERT_NE(reason, std::string::npos) << r.err;
    ASSERT_NE(summary, std::string::npos) << r.err;
    EXPECT_LT(reason, summary);
    EXPECT_EQ(WithoutSeconds(r.err.substr(summary)), want) << r.err;
    EXPECT_EQ(r.out.find("archives converted"), std::string::npos);
}

TEST(RunReport, AnEmptyRunSaysSoToo) {
    TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    WriteFile(dir / "portivo.cfg", std::string("in/*.*\nout\n$work$\ntar cf\n.tar\n") + kColours + "ZIP .zip unzip -q\nend\n");
    RunResult r = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " GO");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutSeconds(r.err), "portivo: 0 of 0 archives converted in S s; 0 B became 0 B (100%)\n");
}

// GO with its log in a file and standard error on a terminal: a pty that
// libvterm reads as the user's terminal would.
class ProgressOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "out");
        // The extractor waits until the test has seen the progress line.
        WriteFile(dir_ / "portivo.cfg", std::string("in/*.*\nout\n$work$\ntar cf\n.tar\n") + kColours +
                                            "ZIP .zip until [ -e " + Sh((dir_ / "go-on").string()) +
                                            " ]; do sleep 0.05; done; unzip -q\nend\n");
    }

    // Runs GO until the terminal shows the progress line, lets the
    // extractor go on and reads to the end; returns the exit status.
    int Go(const char* jobs = nullptr) {
        const std::string log = (dir_ / "portivo.log").string();
        winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_t pid = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid < 0) return -1;
        if (pid == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(dir_.path().c_str()) != 0) ::_exit(120);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(PORTIVO_BINARY, "portivo", "GO", jobs ? "--jobs" : nullptr, jobs, static_cast<char*>(nullptr));
            ::_exit(121);
        }
        EXPECT_TRUE(ReadUntil("[1/")) << terminal_;
        EXPECT_TRUE(ReadUntil("  ETA ")) << terminal_;
        WriteFile(dir_ / "go-on", "");
        const bool ended = ReadUntil("archives converted");
        EXPECT_TRUE(ended) << terminal_;
        if (ended) {
            ReadUntil("\n\n");  // to the end: the child closes the terminal
        } else {
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The rows of the screen, blanks at their ends dropped.
    std::vector<std::string> Screen() {
        testing::VtermHarness screen;
        screen.Feed(terminal_);
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) {
            std::string line;
            for (int col = 1; col <= 80; ++col) {
                uint32_t c = screen.Cell(row, col).chars[0];
                line += c ? static_cast<char>(c) : ' ';
            }
            rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return rows;
    }

    // The log has none of the progress line.
    void ExpectAPlainLog() {
        const std::string written = ReadFile(dir_ / "portivo.log");
        EXPECT_NE(written.find("Now we will extract all files from "), std::string::npos) << written;
        EXPECT_EQ(written.find_first_of("\x1b\r"), std::string::npos) << written;
        EXPECT_EQ(written.find("ETA"), std::string::npos);
    }

    // Reads what the terminal got until it holds want or the child ends.
    bool ReadUntil(const std::string& want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (terminal_.find(want) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p {master_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // EIO: the child has gone
            terminal_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    TempDir dir_;
    int master_ = -1;
    std::string terminal_;
};

// Names long enough that a progress line left behind would stick out past
// the end of the summary written over it.
TEST_F(ProgressOnATerminal, DrawnWhileTheRunWorksAndErasedAtTheEnd) {
    MakeZip(dir_.path(), "first-" + std::string(60, 'x') + ".zip", "one\n");
    MakeZip(dir_.path(), "second-" + std::string(60, 'y') + ".zip", "two\n");
    EXPECT_EQ(Go(), 0);
    const std::vector<std::string> rows = Screen();
    EXPECT_TRUE(rows[0].starts_with("portivo: 2 of 2 archives converted in ")) << rows[0];
    EXPECT_EQ(WithoutSeconds(rows[0]), "portivo: 2 of 2 archives converted in S s; " +
                                           HumanSize(fs::file_size(dir_ / "in" / ("first-" + std::string(60, 'x') + ".zip")) +
                                                     fs::file_size(dir_ / "in" / ("second-" + std::string(60, 'y') + ".zip"))) +
                                           " became " +
                                           HumanSize(fs::file_size(dir_ / "out" / ("first-" + std::string(60, 'x') + ".tar")) +
                                                     fs::file_size(dir_ / "out" / ("second-" + std::string(60, 'y') + ".tar"))) +
                                           rows[0].substr(rows[0].rfind(" (")));
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << r + 1;
    ExpectAPlainLog();
}

// Jobs keep their archivers' messages in the log; the line follows the
// listing order and goes all the same.
TEST_F(ProgressOnATerminal, WithJobsToo) {
    MakeZip(dir_.path(), "first.zip", "one\n");
    MakeZip(dir_.path(), "second.zip", "two\n");
    WriteFile(dir_ / "in" / "bad.zip", "no zip at all\n");
    EXPECT_EQ(Go("2"), 2);
    const std::vector<std::string> rows = Screen();
    EXPECT_TRUE(rows[0].starts_with("portivo: bad.zip was not converted: ")) << terminal_;
    // The reason, with unzip's last line, may wrap onto more rows.
    std::size_t summary = 1;
    while (summary < rows.size() && !rows[summary].starts_with("portivo: ")) EXPECT_NE(rows[summary++], "");
    ASSERT_LT(summary, rows.size()) << terminal_;
    EXPECT_TRUE(rows[summary].starts_with("portivo: 2 of 3 archives converted in ")) << terminal_;
    for (std::size_t r = summary + 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << r + 1;
    ExpectAPlainLog();
    EXPECT_NE(ReadFile(dir_ / "portivo.log").find("End-of-central-directory"), std::string::npos);
}

// What the extractor writes to standard error, and the reason after it,
// each start a line of their own while the progress line is shown.
TEST_F(ProgressOnATerminal, ArchiverMessagesAndReasonsTakeTheLineOffFirst) {
    WriteFile(dir_ / "in" / "bad.zip", "no zip at all\n");
    EXPECT_EQ(Go(), 2);
    const std::vector<std::string> rows = Screen();
    std::size_t reason = 0;
    while (reason < rows.size() && !rows[reason].starts_with("portivo: bad.zip was not converted: ")) ++reason;
    ASSERT_LT(reason + 1, rows.size()) << terminal_;
    EXPECT_GT(reason, 0u) << "unzip says why first";
    EXPECT_TRUE(rows[0].starts_with("[../bad.zip]")) << rows[0];
    // The reason, with unzip's last line, may wrap onto more rows.
    std::size_t summary = reason + 1;
    while (summary < rows.size() && !rows[summary].starts_with("portivo: ")) EXPECT_NE(rows[summary++], "");
    ASSERT_LT(summary, rows.size()) << terminal_;
    EXPECT_TRUE(rows[summary].starts_with("portivo: 0 of 1 archives converted in ")) << rows[summary];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].find("ETA"), std::string::npos) << rows[r];
        if (r > summary) {
            EXPECT_EQ(rows[r], "") << r + 1;
        }
    }
    ExpectAPlainLog();
}

TEST(RunReport, NoProgressWhenTheLogIsTheTerminalOrNoneIs) {
    TempDir dir;
    fs::create_directories(dir / "out");
    MakeZip(dir.path(), "first.zip", "one\n");
    WriteFile(dir / "portivo.cfg", std::string("in/*.*\nout\n$work$\ntar cf\n.tar\n") + kColours +
                                       "ZIP .zip unzip -q\nend\n");
    RunResult r = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " GO");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("[1/1]"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace portivo
