// What a run refuses before anything, the reasons it gives in the log, and
// the dry run that changes nothing.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

// Four settings, each naming a directory that is missing or is a plain file, must end the run with
// status 1. Standard error is compared whole, so a second line would fail the test too.
TEST_F(Restart, DirectoriesThatCannotServeStopTheRunWithOneLineBeforeAnything) {
    MakeZips(1);
    WriteFile(root() / "afile", "not a directory");
    struct Case {
        std::string input, output, line;
    };
    // The messages carry the resolved path. root() may lead through a symbolic link, so the
    // expected lines are built from its canonical form.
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
        // Taken after Configure(), which writes portivo.cfg into the same tree; an earlier
        // snapshot would differ by the test's own write.
        const auto before = Snapshot(root());
        RunResult r = Go();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "portivo: " + c.line + "\n");
        EXPECT_EQ(r.out.find("PORTIVO.CFG"), std::string::npos);
        EXPECT_EQ(Snapshot(root()), before);
    }
    // A directory that matches nothing is an empty run, as ever.
    GoSettings s;
    // in/ exists and holds just a0.zip, so this pattern names a good directory and matches no
    // file: status 0 and a count of 0 of 0, not a refusal.
    s.input = "in/*.arj";
    Configure(s);
    RunResult r = Go();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("portivo: 0 of 0 archives converted")) << r.err;
}

TEST_F(Restart, AnOutputDirectoryThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    MakeZips(1);
    Configure(GoSettings {});
    // Without further options fs::permissions replaces the mode, here with 0555. The directory can
    // still be found and listed, so the missing write permission is what is left to refuse.
    fs::permissions(root() / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere but on a read-only file system: the test runs the
    // program as nobody then, in a tree nobody may use.
    std::string as;
    if (::geteuid() == 0) {
        if (RunIn(root(), "command -v setpriv").status != 0) GTEST_SKIP() << "no setpriv to drop root";
        // The other user needs search permission on the directories above the tree as well.
        // canonical() makes the parent_path() steps follow the real ones: for /tmp/x/y they are y,
        // x and tmp, and the loop ends before /.
        for (fs::path p = fs::canonical(root()); p != p.root_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
        // The work tree and the inputs are opened wide, so that a refusal comes from out/ and not
        // from a file the other user cannot read.
        fs::permissions(root(), fs::perms::all);
        for (const char* sub : {"in", "t"}) fs::permissions(root() / sub, fs::perms::all);
        for (auto& e : fs::directory_iterator(root() / "in")) fs::permissions(e.path(), fs::perms::all);
        fs::permissions(root() / "portivo.cfg", fs::perms::all);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The loop above opens the way to the test's tree, not to the program, which may lie below
        // a directory closed to this user. Without this probe a failed start would look like a
        // wrong answer of the run.
        if (RunIn(root(), as + "test -x " + Sh(PORTIVO_BINARY)).status != 0)
            GTEST_SKIP() << "the program cannot be run as nobody here";
    }
    const auto before = Snapshot(root());
    // Go() has no place for a prefix before the program, so the command line is put together here.
    // The prefix is empty when the test does not run as root.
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
    // Status 2 is for a run that started and left an archive unconverted; the refusals before the
    // start give 1.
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
        // The second round must start without the targets of the first. fs::remove takes files and
        // empty directories, which is enough for what a run leaves here.
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        Configure(GoSettings {});
        RunResult r = Go(std::string("--jobs ") + jobs);
        EXPECT_EQ(r.status, 2);
        const std::string line =
            "a1.zip was not converted: the extraction command ended with status 9: unzip:  cannot find zipfile "
            "directory in one of ../a1.zip or ../a1.zip.zip, and cannot find ../a1.zip.ZIP, period.\n";
        // Standard error has the reason behind the program's name. The log has the same line bare,
        // and the newline searched for in front of it makes it match at the start of a line.
        EXPECT_NE(r.err.find("portivo: " + line), std::string::npos) << r.err;
        // After a1's last step, before a0's first.
        const std::size_t reason = r.out.find("\n" + line);
        ASSERT_NE(reason, std::string::npos) << r.out;
        const std::size_t a1 = r.out.find("Now we will extract all files from a1.zip");
        const std::size_t a0 = r.out.find("Copying file from " + Top() + "/in/a0.zip");
        ASSERT_NE(a1, std::string::npos);
        ASSERT_NE(a0, std::string::npos);
        EXPECT_LT(a1, reason);
        // When a0 came first nothing is left to check, since the reason is already known to follow
        // a1. When a1 came first, its reason must stand before a0 begins.
        EXPECT_TRUE(a0 < a1 ? true : reason < a0);
        // The block reaches to the end of the log or to a0's first step: with a1 at 100 and a0 at
        // 400 it is the 300 characters from 100 on.
        const std::string a1Block = a0 < a1 ? r.out.substr(a1) : r.out.substr(a1, a0 - a1);
        EXPECT_NE(a1Block.find(line), std::string::npos) << a1Block;
    }
}

TEST_F(Restart, WithoutASettingsFileTheLineSaysHowToMakeOne) {
    // Configure() is left out on purpose here, as it is what writes portivo.cfg.
    RunResult r = Go();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("; run 'portivo --init' to make one\n")) << r.err;
}

TEST_F(Restart, ADryRunChangesNothingAndSaysWhatTheRunThenDoes) {
    MakeZips(3);
    WriteFile(root() / "t2" / "b.txt", "other\n");
    // a1.tgz and the a1.zip from MakeZips both lead to out/a1.7z. a1.tgz is listed first, so
    // a1.zip becomes the conditional one.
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
    // in/ itself holds four archives: a0.zip, a1.tgz, a1.zip and a2.zip. a1.zip counts in the
    // total but not as converted, hence 3 of 4; skipping a2.zip gives 2 of 4, and sub/s.zip under
    // -r gives 4 of 5. notes.txt and sub are not counted.
    const std::vector<Case> cases = {
        {"", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
              "convert a1.zip if a1.tgz is not converted", "convert a2.zip -> " + top + "/out/a2.7z",
              "skip notes.txt: no extractor", "skip sub: a directory"},
         "portivo: would convert 3 of 4\n"},
        {"--skip-existing", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
                             "convert a1.zip if a1.tgz is not converted",
                             "skip a2.zip: " + top + "/out/a2.7z exists", "skip notes.txt: no extractor",
                             "skip sub: a directory"},
         "portivo: would convert 2 of 4\n"},
        {"-r", {"convert a0.zip -> " + top + "/out/a0.7z", "convert a1.tgz -> " + top + "/out/a1.7z",
                "convert a1.zip if a1.tgz is not converted", "convert a2.zip -> " + top + "/out/a2.7z",
                "skip notes.txt: no extractor", "convert sub/s.zip -> " + top + "/out/sub/s.7z"},
         "portivo: would convert 4 of 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto before = Snapshot(root());
        RunResult dry = Go("-n " + c.options);
        // As GO's: of two archives that make one target, one is not converted.
        EXPECT_EQ(dry.status, 2) << dry.err;
        EXPECT_EQ(SplitLines(dry.out), c.lines);
        EXPECT_EQ(dry.err, c.summary);
        EXPECT_EQ(Snapshot(root()), before);  // no work directory, lock, report or output directory made
        // The long option must print the same, and a report asked for in a dry run must not
        // appear: run.jsonl would change the snapshot.
        RunResult again = Go("--dry-run " + c.options + " --report run.jsonl");
        EXPECT_EQ(again.out, dry.out);
        EXPECT_EQ(Snapshot(root()), before);
    }
    // The real runs then do what the dry runs said.
    for (const Case& c : {cases[1], cases[2]}) {
        SCOPED_TRACE(c.options);
        // out/ is made anew for both rounds, because the first real run fills it and the old a2.7z
        // must be there again for the second.
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        WriteFile(root() / "out" / "a2.7z", "an older target");
        RunResult real = Go(c.options);
        for (const std::string& line : c.lines) {
            // The name lies between the first space and the next space or colon. In "skip
            // notes.txt: no extractor" these are at 4 and 14, so 14 - 4 - 1 = 9 characters from 5
            // on give notes.txt. A name with a space or colon would be cut short.
            const std::string archive = line.substr(line.find(' ') + 1, line.find_first_of(" :", line.find(' ') + 1) - line.find(' ') - 1);
            // Tested before the "convert " branch, since the conditional line starts with that
            // word too but has no " -> " to read a target from.
            if (line.find(" if ") != std::string::npos) {
                // The first of its target converted here, so this one is refused.
                EXPECT_NE(real.err.find("portivo: " + archive + " was not converted: its new archive"), std::string::npos)
                    << real.err;
            } else if (line.starts_with("convert ")) {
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
                // The space after the name closes it, so that a skipped sub would not be found in
                // a path such as /in/sub/s.zip.
                EXPECT_EQ(real.out.find("/in/" + archive + " "), std::string::npos) << line;
            }
        }
    }
    // With -r and --shard, each shard's share, and the shares make the whole.
    fs::remove_all(root() / "out");
    fs::create_directory(root() / "out");
    std::set<std::string> shared;
    for (const char* k : {"0", "1"}) {
        RunResult dry = Go(std::string("-n -r --shard ") + k + "/2");
        // Status 2 belongs to the shard that holds both archives of the shared target; the other
        // has nothing left unconverted and gives 0.
        const bool collision = dry.out.find(" if a1.tgz is not converted") != std::string::npos;
        EXPECT_EQ(dry.status, collision ? 2 : 0) << dry.err;
        for (const std::string& line : SplitLines(dry.out)) {
            if (line.starts_with("convert ") || line.starts_with("refuse ")) {
                // insert() reports false for a line that an earlier shard printed, so an archive
                // handed to both shards fails here.
                EXPECT_TRUE(shared.insert(line).second) << line;
            }
        }
    }
    std::set<std::string> whole;
    for (const std::string& line : cases[2].lines)
        if (line.starts_with("convert ") || line.starts_with("refuse ")) whole.insert(line);
    // The whole includes the conditional a1.zip line, so the shards must agree with the undivided
    // run on that pair as well, and no archive may be lost between them.
    EXPECT_EQ(shared, whole);
}

}  // namespace
}  // namespace portivo
