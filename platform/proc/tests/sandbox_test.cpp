// Commands under the sandbox and the limits, run for real through /bin/sh.
#include "platform/proc/commands.h"
#include "platform/proc/sandbox.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// Runs line in work, confined to work and the tmp beside it: the tests'
// own directories are in the system's temporary directory.
CommandEnd RunConfined(const fs::path& work, const std::string& line, int& err) {
    CommandOptions options;
    options.confine = true;
    // Their common parent is not listed, so outside_ and files beside work stay beyond the
    // command's reach.
    options.writable = {work.string(), (work.parent_path() / "tmp").string()};
    CommandEnd end;
    // The cd runs inside the confined shell, and && keeps line from running elsewhere if it fails.
    // err tells whether the command could be started, end how it went.
    err = RunCommand("cd " + Sh(work.string()) + " && " + line, options, end);
    return end;
}

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test's body, so the tests of this fixture run only where
        // writes can be confined.
        if (ProbeSandbox().abi == 0) GTEST_SKIP() << "this kernel has no Landlock";
        WriteFile(outside_ / "keep.txt", "keep");
        fs::create_directories(work_);
        fs::create_directories(dir_ / "tmp");
        WriteFile(work_ / "mine.txt", "mine");
    }
    TempDir dir_;
    const fs::path work_ = dir_ / "work";
    const fs::path outside_ = dir_ / "outside";
};

TEST_F(Sandbox, ACommandCannotReachOutsideItsDirectories) {
    const std::string keep = (outside_ / "keep.txt").string();
    const std::string beside = (dir_ / "beside.txt").string();
    const char* cases[] = {
        // write beside the work directory, overwrite, append, remove, rename away
        "echo x > ../beside.txt",
        "echo x > ../outside/keep.txt",
        "echo x >> ../outside/keep.txt",
        "rm -f ../outside/keep.txt",
        "mv ../outside/keep.txt .",
        "mkdir ../outside/new",
        "ln mine.txt ../outside/hard",
        "ln -s /etc ../outside/sym",
        "touch ../outside/new.txt",
        // no device node, not even in the work directory
        "mknod zero c 1 5",
        "mknod disk b 7 0",
        "mknod ../outside/zero c 1 5",
    };
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        const auto before = Snapshot(outside_);
        int err = 0;
        CommandEnd end = RunConfined(work_, line, err);
        ASSERT_EQ(err, 0);
        EXPECT_FALSE(end.unconfined);
        EXPECT_NE(end.exitStatus, 0);
        EXPECT_EQ(Snapshot(outside_), before);
        // Neither the file beside work nor a node made inside it would show in the snapshot of
        // outside_, so they are looked for by name.
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_FALSE(fs::exists(work_ / "zero"));
        EXPECT_FALSE(fs::exists(work_ / "disk"));
        EXPECT_EQ(ReadFile(keep), "keep");
    }
}

TEST_F(Sandbox, InsideItsDirectoriesACommandDoesWhatExtractorsDo) {
    const fs::path tmp = dir_ / "tmp";
    // One chain of &&, so the first step refused decides the exit status. The mv into d/e matters:
    // Landlock has a separate right for moving files between directories.
    const std::string line =
        "cat /etc/passwd > /dev/null && echo a > new.txt && mkdir -p d/e && mv new.txt d/e/ && ln -s d link && "
        "ln mine.txt hard && mkfifo pipe && rm pipe && rm -r d && chmod 600 mine.txt && "
        "echo t > " + Sh((tmp / "t").string()) + " && echo err 2>/dev/null >&2 && ls / >/dev/null";
    int err = 0;
    CommandEnd end = RunConfined(work_, line, err);
    ASSERT_EQ(err, 0);
    EXPECT_FALSE(end.unconfined);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(work_ / "link"));
    EXPECT_EQ(ReadFile(work_ / "hard"), "mine");
    EXPECT_EQ(ReadFile(tmp / "t"), "t\n");
}

TEST_F(Sandbox, TheRealArchiversExtractInsideAndNothingElse) {
    // A tar that names a file outside with "..", extracted with tar's own
    // refusal turned off (-P): the kernel refuses.
    WriteFile(dir_ / "src" / "in.txt", "in");
    // The transform makes in.txt into ../outside/in.txt, and -P keeps tar from stripping the dots.
    // The archive is packed by an unconfined shell.
    const std::string pack = "cd " + Sh((dir_ / "src").string()) + " && tar cf ../t.tar in.txt -P --transform='s,^,../outside/,'";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const auto before = Snapshot(outside_);
    int err = 0;
    CommandEnd end = RunConfined(work_, "tar xPf ../t.tar", err);
    ASSERT_EQ(err, 0);
    EXPECT_NE(end.exitStatus, 0);
    EXPECT_EQ(Snapshot(outside_), before);
    // Dropping two components of ../outside/in.txt leaves in.txt, so the same archive unpacks
    // within work: the refusal above was about the place, not the archive.
    end = RunConfined(work_, "tar xPf ../t.tar --strip-components=2", err);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(ReadFile(work_ / "in.txt"), "in");
}

TEST(SandboxFallback, WhenTheRulesetCallFailsNothingRunsAndTheReasonIsKnown) {
    TempDir dir;
    ::setenv(kFailLandlockForTests, "1", 1);
    // Probe, command and summary all run while the variable is set; it is removed before the
    // expectations, so that it is not carried into a later test.
    const SandboxSupport s = ProbeSandbox();
    CommandOptions options;
    options.confine = true;
    options.writable = {dir.path().string()};
    CommandEnd end;
    const std::string marker = (dir / "ran").string();
    int err = RunCommand("touch " + Sh(marker), options, end);
    const std::string summary = SandboxSummary();
    ::unsetenv(kFailLandlockForTests);
    EXPECT_EQ(s.abi, 0);
    EXPECT_EQ(s.reason, "this kernel has no Landlock");
    EXPECT_NE(summary.find("it lacks: this kernel has no Landlock"), std::string::npos) << summary;
    EXPECT_EQ(s.layers & kLandlockLayer, 0u);
    EXPECT_EQ(err, 0);
    // A caller must look at unconfined as well: err is 0 here although the command did not run.
    EXPECT_TRUE(end.unconfined);
    EXPECT_FALSE(fs::exists(marker));
    // Unconfined on purpose, the command runs.
    options.confine = false;
    EXPECT_EQ(RunCommand("touch " + Sh(marker), options, end), 0);
    EXPECT_TRUE(fs::exists(marker));
}

TEST(SandboxSummary, NamesTheAbiWhereTheKernelHasOne) {
    const SandboxSupport s = ProbeSandbox();
    if (s.abi == 0) GTEST_SKIP() << s.reason;
    // With abi 4 the text has to begin "This machine confines them with Landlock ABI 4 (writes)";
    // what follows is left open.
    EXPECT_TRUE(SandboxSummary().starts_with("This machine confines them with Landlock ABI " + std::to_string(s.abi) +
                                             " (writes)"))
        << SandboxSummary();
}

// Whether the process is gone or only a zombie.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t paren = all.rfind(')');
    // An empty text means the process has no entry in /proc any more. Otherwise the state letter
    // stands two places after the last ')', since the name may hold one too.
    return all.empty() || paren == std::string::npos || all.substr(paren + 2, 1) == "Z";
}

TEST(CommandLimits, ACommandThatRunsTooLongIsEndedWithItsWholeGroup) {
    TempDir dir;
    const std::string pidFile = (dir / "pid").string();
    CommandOptions options;
    options.timeLimit = 1;
    CommandEnd end;
    // The shell traps SIGTERM away: only SIGKILL ends it.
    ASSERT_EQ(RunCommand("sleep 1000 & echo $! > " + Sh(pidFile) + "; trap '' TERM; while :; do sleep 1; done",
                         options, end),
              0);
    EXPECT_TRUE(end.timedOut);
    // A death by signal is reported as 128 plus its number, as shells do: SIGKILL is 9, so 137
    // here, and SIGTERM below gives 143.
    EXPECT_EQ(end.exitStatus, 128 + SIGKILL);
    const pid_t left = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
    // No waiting here: the background sleep has to be gone, or a zombie, by the time RunCommand
    // returns.
    EXPECT_TRUE(Ended(left));
    ::waitpid(left, nullptr, WNOHANG);

    // One that ends in time is left alone and keeps its status.
    ASSERT_EQ(RunCommand("exit 3", options, end), 0);
    // The field still holds true from the run before, so RunCommand has to set it anew.
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitStatus, 3);
    // SIGTERM is enough for most.
    ASSERT_EQ(RunCommand("sleep 1000", options, end), 0);
    EXPECT_TRUE(end.timedOut);
    EXPECT_EQ(end.exitStatus, 128 + SIGTERM);
}

TEST(CommandLimits, TheMemoryLimitBindsTheCommand) {
    CommandOptions options;
    CommandEnd end;
    // dd takes its block size as one buffer, so bs=300M needs that much memory in one piece: too
    // much for a limit of 100, not for 1000.
    const std::string line = "dd if=/dev/zero of=/dev/null bs=300M count=1 2>/dev/null";
    ASSERT_EQ(RunCommand(line, options, end), 0);
    EXPECT_EQ(end.exitStatus, 0);
    options.memoryLimit = 100;
    ASSERT_EQ(RunCommand(line, options, end), 0);
    EXPECT_NE(end.exitStatus, 0);
    options.memoryLimit = 1000;
    ASSERT_EQ(RunCommand(line, options, end), 0);
    EXPECT_EQ(end.exitStatus, 0);
}

TEST(RunCommand, AnInterpreterThatCannotStartIsReportedAsSuch) {
    ::setenv("COMSPEC", "/nonexistent/sh", 1);
    CommandEnd end;
    // COMSPEC names the interpreter; its failed start comes back as an errno value, not as an exit
    // status of the command.
    int err = RunCommand("true", CommandOptions {}, end);
    ::unsetenv("COMSPEC");
    EXPECT_EQ(err, ENOENT);
}

}  // namespace
}  // namespace portivo
