// GO runs with the commands confined to their work directories: what a
// command may not do, the archives refused before it runs, the limits.
#include "conversion_fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace portivo {
namespace {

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
    const std::string noNamespaces =
        std::string(::geteuid() == 0 ? "no namespaces: " : "no user namespaces: ") + "Operation not permitted";
    const struct {
        std::string label;
        std::string args, env;
        std::string first;
        bool stopped;  // the read-only system still stops the write
    } cases[] = {
        {"a kernel without Landlock", "", "PORTIVO_TEST_LANDLOCK_FAILS=1",
         "portivo: the commands run partly confined: this kernel has no Landlock\n", true},
        {"a machine without any layer", "", "PORTIVO_TEST_WITHOUT=landlock,seccomp,namespaces",
         "portivo: the commands run unconfined: this kernel has no Landlock; no seccomp filter: Function not "
         "implemented; " + noNamespaces + "\n",
         false},
        {"--no-sandbox", "--no-sandbox", "", "portivo: the commands run unconfined: --no-sandbox was given\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(beside);
        OnlyArchive("a.zip");
        GoSettings s;
        s.table = "ZIP .zip sh -c 'echo x > " + Sh(beside) + " && exec unzip -q \"$1\"' sh\n";
        Configure(s);
        RunResult r = GoWith(c.args, c.env);
        EXPECT_TRUE(r.out.starts_with(c.first)) << r.out;
        if (c.stopped) {
            ExpectRefused(r, "a.zip", "the extraction command ended with status 2");
            EXPECT_FALSE(fs::exists(beside));
        } else {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(ReadFile(beside), "x\n");  // as today: nothing stopped it
            EXPECT_NE(ReadFile(root() / "out" / "a.7z"), "an older target");
        }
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
        // Should the check fail, the limit ends 7zz's endless read. By the
        // direct route no extractor makes the node: the entry is refused.
        const bool direct = GoOptions().find("--direct") != std::string::npos;
        const std::string reason = direct && c.reason.starts_with("the extraction command")
                                       ? "the entry sub/zero is a character device (1, 5), which is not converted"
                                       : c.reason;
        ExpectRefused(GoWith(c.args + " --limit-time 60"), "dev.tgz", reason);
    }
}

// lha x and lha xq exit 0 on an lzh cut mid-entry or with a byte changed;
// without --verify too, the half-extracted result never replaces a target.
TEST_F(Confined, DamagedOriginalsAreRefusedBeforeAnythingIsArchived) {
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
        // The original is read while its extractor runs; the verdict comes
        // before the extraction is looked at, and nothing is archived.
        EXPECT_NE(r.out.find("Now we will extract"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Now we will delete the original file"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Now we will archive"), std::string::npos) << r.out;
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
    GoSettings s;
    // Each notes in the log the modes its job sees: the directory it
    // extracts in, the job's directory above it and the copy there before
    // extraction, the directory again before archiving.
    s.table = "ZIP .zip sh -c 'stat -c \"mode: %n %a\" \"$1\" . .. && exec unzip -q \"$1\"' sh\n"
              "TGZ .tgz sh -c 'stat -c \"mode: %n %a\" \"$1\" . .. && exec tar xzf \"$1\"' sh\n";
    s.archive = "sh -c 'stat -c \"mode: before %a\" . && exec 7zz a -bd -bso0 -bsp0 \"$@\"' sh";
    Configure(s);
    RunResult r = RunIn(root(), "umask 022; TMPDIR=" + Sh(tmp().string()) + " " + Sh(PORTIVO_BINARY) + " GO" +
                                    GoOptions());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, int> count;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("mode: ")) ++count[line.substr(6)];
    EXPECT_EQ(count, (std::map<std::string, int> {
                         {"../private.zip 600", 1}, {"../public.zip 600", 1}, {"../open.tgz 600", 1}, {". 700", 3},
                         {".. 700", 3}, {"before 700", 3}}))
        << r.out;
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
              "  if [ \"$(basename \"$f\")\" != \"${1##*/}\" ] && [ ! -p \"$f\" ]; then rm \"$f\" && mkfifo \"$f\"; fi\n"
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

}  // namespace
}  // namespace portivo
