// GO runs of the real binary over real archives made by the real archivers:
// the log, the settings, the reports, jobs and shards, and GO in a terminal.
#include "conversion_fixtures.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <map>
#include <vector>

namespace portivo {
namespace {

// Drives the built program from the outside: most tests pack a small tree into in/, write the
// settings, run GO and compare the exit status, the log on stdout, the messages on stderr and what
// is left in out/ and the work directory. The expected statuses are 0 for a full run, 1 for one
// that could not go ahead, 2 when some archive stayed unconverted, 3 for a log that failed, 64 for
// a refused command line and 128 plus the signal for an interrupted one. The notice below is
// shared by the tests of bad settings and bad work directories. The terminal tests build on the
// same fixture but run the program in a tmux pane, and learn its status from a file.
const std::string kReport =
    "Please locate PORTIVO.CFG and start the program from\n"
    "a subdirectory that contains it. The program will not\n"
    "execute if it cannot find PORTIVO.CFG in the default\n"
    "directory. Also, PORTIVO.CFG may have specified a drive\n"
    "as the Default Input Path that is not ready. If the\n"
    "configuration file IS in the default directory then type\n"
    "it to the screen to see what is up and edit it if required.\n";

// One name starts with a dash and carries backquotes, a semicolon and quotes, so it would
// misbehave as an option, as shell text or as a quoted word. Comparing the unpacked target with
// the source tree shows that the contents came through; the untouched input directory shows that
// the originals did.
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
        // tolower is undefined for a negative value other than EOF, and a plain char can be
        // negative, hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Pack(root() / tree, root() / "in" / name, FormatFor(lower));
    }
    // Taken once before the first run and compared after each target, because the same inputs feed
    // all three passes.
    const auto originals = Snapshot(root() / "in");

    for (const char* target : {".7z", ".zip", ".tgz"}) {
        SCOPED_TRACE(target);
        // Each pass starts from an empty output directory, so neither targets nor records of an
        // earlier pass can influence it.
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        GoSettings s;
        s.archive = FormatFor(target).archive;
        s.ext = target;
        Configure(s);
        // The backquoted command in the first name would create the file this variable names.
        // Without the variable it would have nothing to create, and the check that the file is
        // absent would prove little.
        RunResult r = Go(root(), "PWNED_FILE=" + Sh(Pwned()));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(OnlyTheSummary(r.err, inputs.size())) << r.err;
        for (const auto& [name, tree] : inputs) {
            // stem() drops just the last extension and keeps the case: SIMPLE-LZH.LZH is expected
            // as SIMPLE-LZH.7z, although its table entry was matched ignoring case.
            fs::path stem = fs::path(name).stem();
            fs::path made = root() / "out" / (stem.string() + target);
            ASSERT_TRUE(fs::exists(made)) << made;
            // A directory for each target and stem, so that files from another unpacking cannot
            // stand in for missing ones.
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
    // The log shows resolved paths. If the temporary directory is reached through a symlink, the
    // unresolved path would not match.
    const std::string top = fs::canonical(root()).string();
    const std::string work = top + "/$work$";
    // The whole stream is compared, blank lines included, so any added or moved line fails here.
    // The extractor is given ../one.zip because it runs in a directory below the one that holds
    // the copy.
    EXPECT_EQ(r.out,
              "\n"
              "Copying file from " + top + "/in/one.zip to " + work + "/one.zip\n"
              "\n"
              "Now we will extract all files from one.zip\n"
              "\n"
              "unzip -q ../one.zip\n"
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
    // A 7z archive keeps its index at the end, so half a file still begins like a real one but
    // cannot be read.
    fs::resize_file(root() / "in" / "cut.7z", fs::file_size(root() / "in" / "cut.7z") / 2);
    // Only bad.zip has an older target. Together with cut.7z this covers both outcomes of a
    // failure: an existing target keeps its bytes, and a missing one is not created.
    WriteFile(root() / "out" / "bad.7z", "an older target");
    Configure(GoSettings {});

    RunResult r = Go(root());
    // Two archives converted, yet one failure is enough for status 2.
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
    // The last sh becomes $0 of the inner shell, so the archive name that the program appends
    // arrives as $1. As the file does get created, the failure has to be recognised by the exit
    // status 3 and not by a missing file.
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
    // The last three values fail for different reasons: busy is a directory with something in it,
    // plainfile is no directory, and link is a symlink to a directory whose content must survive.
    WriteFile(root() / "busy" / "keep.txt", "mine");
    WriteFile(root() / "plainfile", "mine too");
    fs::create_directory(root() / "elsewhere");
    WriteFile(root() / "elsewhere" / "precious", "do not delete");
    fs::create_directory_symlink("elsewhere", root() / "link");
    // A value 3 that is no plain name is the settings file's fault: the
    // notice, on standard error with GO, and the line; a directory that
    // cannot be used is not: its one line.
    for (const char* work : {"", ".", "..", "a/b", "/tmp", "busy", "plainfile", "link"}) {
        GoSettings s;
        s.work = work;
        Configure(s);
        // Taken after the settings are written, so the comparison below covers the whole root,
        // settings file included, and also catches a work directory that was created and left
        // behind.
        const auto before = Snapshot(root());
        RunResult r = Go(root());
        // Sorts the list into the two kinds of failure: "a/b" has a slash and ".." a dot, while
        // "busy" has neither. The empty string needs the second test, since a search in it finds
        // nothing. A new value with a dot in it would count as a settings fault here.
        const bool settings = std::string(work).find_first_of("./") != std::string::npos || !*work;
        EXPECT_EQ(r.status, 1) << "work " << work;
        EXPECT_EQ(r.out, "") << "work " << work;
        // Compares two booleans, so it also fails when the notice appears for a directory that
        // merely cannot be used.
        EXPECT_EQ(r.err.starts_with(kReport), settings) << "work " << work << r.err;
        if (settings)
            EXPECT_EQ(r.err, kReport + "portivo: portivo.cfg:3: the work directory \"" + work +
                                 "\" must be one plain name below the current directory\n");
        else
            EXPECT_NE(r.err.find("work directory"), std::string::npos) << r.err;
        auto after = Snapshot(root());
        EXPECT_EQ(after, before) << "work " << work;
    }
}

TEST_F(GoRun, MissingOrBrokenSettingsGiveTheReport) {
    std::string shortEntry = GoConfigText(GoSettings {});
    // The 16 characters replaced are exactly "TGZ .tgz tar xzf"; what remains, "TGZ .tg", has
    // seven. The text must occur in the default settings: if it did not, replace would throw for a
    // position past the end.
    shortEntry.replace(shortEntry.find("TGZ .tgz tar xzf"), 16, "TGZ .tg");  // under nine characters
    // Three kinds of fault: the empty text stands for no settings file, the second stops after two
    // lines, and the third has an entry that is too short.
    for (const std::string& text : {std::string(), std::string("in/*.*\nout\n"), shortEntry}) {
        fs::remove(root() / "portivo.cfg");
        if (!text.empty()) WriteFile(root() / "portivo.cfg", text);
        RunResult r = Go(root());
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_EQ(r.out, "") << text;
        EXPECT_TRUE(r.err.starts_with(kReport)) << text << r.err;
    }
    // Without GO and without a terminal the report comes first too.
    fs::remove(root() / "portivo.cfg");
    // Here the notice is expected on stdout, whereas the GO runs above must leave stdout empty and
    // put it on stderr.
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kReport);
}

TEST_F(GoRun, CommandTailAndNamesOfTheSettingsFile) {
    // The mixed case shows that the settings file is found whatever the case of its name. No
    // archive is packed, so a GO run succeeds with a summary of zero.
    WriteFile(root() / "PorTivo.CFG", GoConfigText(GoSettings {}));
    // Go ends with 0. FullScreen ends with 1, because there is no terminal here, and its message
    // points to GO. Refused ends with 64.
    enum class Then { Go, FullScreen, Refused };
    struct Case {
        std::string args;
        Then then;
    };
    // The arguments go into the shell line as written, so the quotes in a case are the shell's. '
    // gO' arrives as one word with a blank in front and is accepted; 'GO ' with a blank behind is
    // refused.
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
    // Not the settings file's fault: no notice, and the line names COMSPEC.
    EXPECT_EQ(r.out.find("Please locate"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Please locate"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("portivo: cannot start the command interpreter /nonexistent/shell (COMSPEC): No such file "
                         "or directory"),
              std::string::npos)
        << r.err;
    // The directory itself may stay, but it has to be empty: the test of unusable directories
    // shows that one with content stops a run.
    EXPECT_TRUE(fs::is_directory(root() / "$work$"));
    EXPECT_TRUE(fs::is_empty(root() / "$work$"));
    // ... so that the next run can start.
    r = Go(root());
    // This run uses the default interpreter again and must accept the empty work directory left by
    // the failed one.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(root() / "out" / "good.7z"));
}

TEST_F(GoRun, ALineTheSystemRefusesEndsInTheReport) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "good.zip", FormatFor(".zip"));
    GoSettings s;
    // That is 204,800 bytes, while Linux usually takes 131,072 for a single argument. The command
    // is true, which would succeed if it ever started, so the failure can come only from starting
    // it.
    s.archive = "true " + std::string(200 * 1024, 'x');  // one argument beyond what exec takes
    Configure(s);
    RunResult r = Go(root());
    // Status 1 and not 2: a command that cannot be started ends the run, unlike one that runs and
    // fails.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("Please locate"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Argument list too long"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(root() / "$work$"));
    EXPECT_FALSE(fs::exists(root() / "out" / "good.7z"));
}

TEST_F(GoRun, AnInterruptStopsTheRunAndCleansUp) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "two.zip", FormatFor(".zip"));
    GoSettings s;
    // The two seconds of sleep keep the first extraction busy when the signal comes after half a
    // second.
    s.table = "ZIP .zip sleep 2 && unzip -q\n";
    Configure(s);
    // Only portivo gets the signal; the extractor it waits for runs on.
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " GO & p=$!; sleep 0.5; kill -TERM $p; wait $p");
    // The shell hands on the status of wait, here 128 + 15 = 143.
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
    // With no entry to match, not even a copy is logged.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// The log with each job's own directory named as the work directory itself.
std::string OneWorkDirectory(std::string log) {
    const std::string work = "$work$/";
    // Takes the job number out of paths: "$work$/3/one.7z" becomes "$work$/one.7z". The search
    // goes on one character further each time, so it moves forward whether or not something was
    // erased.
    for (std::size_t at = log.find(work); at != std::string::npos; at = log.find(work, at + 1)) {
        std::size_t digits = at + work.size();
        std::size_t end = digits;
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
        // Digits count as a job's directory only when a slash follows at once. A file such as
        // "$work$/2.zip" stays as it is.
        if (end > digits && end < log.size() && log[end] == '/') log.erase(digits, end - digits + 1);
    }
    return log;
}

// Processes still there (a zombie counts as gone), waited for a while.
bool AnyAlive(const std::vector<std::string>& pids) {
    // 6000 tries of 10 ms wait about a minute before a process counts as still running.
    for (int tries = 0; tries < 6000; ++tries) {
        bool alive = false;
        for (const std::string& pid : pids) {
            std::string stat = ReadFile("/proc/" + pid + "/stat");
            // The command name stands in parentheses and may itself contain one, so the last one
            // is sought. In "12 (sh) S" it is at 6 and the state letter at 8. Text without a
            // parenthesis counts as a process that is gone.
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
    // Six more archives give the jobs enough work to overlap.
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
        // The options are not quoted, so a caller can pass a redirection along with them, as the
        // run with one job does.
        r = RunIn(root(), "PWNED_FILE=" + Sh(Pwned()) + " " + Sh(PORTIVO_BINARY) + " GO " + options);
        std::map<std::string, std::map<std::string, std::string>> made;
        for (auto& e : fs::directory_iterator(root() / "out")) {
            const std::string name = e.path().filename().string();
            if (name == ".portivo.origins") continue;  // the targets' record, no archive
            // The old target is plain text and cannot be unpacked, so its bytes are kept under an
            // empty name.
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
    // Each line is cut with its newline, so joining the parts gives the log back byte for byte.
    // What the archivers wrote on stderr lacks the program's prefix and stays in the log, in its
    // place.
    for (std::size_t at = 0, end; at < one.out.size(); at = end + 1) {
        end = one.out.find('\n', at);
        const std::string line = one.out.substr(at, end - at + 1);
        (line.rfind("portivo: ", 0) == 0 ? own : log) += line;
    }
    EXPECT_EQ(one.status, 2);
    // Seven named inputs and six more make 13; data.zip and data.tgz share a target, which leaves
    // 12, and broken.7z makes 13 again.
    EXPECT_EQ(targets.size(), 13u);  // 12 of the 13 good archives (one collision) and the old one
    EXPECT_EQ(targets.at("broken.7z").at(""), "an older target");
    EXPECT_NE(own.find("broken.zip was not converted"), std::string::npos) << own;
    EXPECT_NE(own.find("was already made from data."), std::string::npos) << own;
    for (const char* options : {"--jobs 4", "-j 0", "--jobs=3"}) {
        SCOPED_TRACE(options);
        RunResult many;
        // data.zip and data.tgz hold different trees, so equal targets also mean that the same one
        // of the two won, whichever job was quicker.
        EXPECT_EQ(run(options, many), targets);
        EXPECT_EQ(many.status, one.status);
        // The times in the messages differ from run to run and are taken out before comparing.
        EXPECT_EQ(testing::WithoutSeconds(many.err), testing::WithoutSeconds(own));
        EXPECT_NE(many.out, log);  // each job names its own directory
        // Equality with the log of one job shows that the blocks come whole and in the same order,
        // however the jobs finish.
        EXPECT_EQ(OneWorkDirectory(many.out), log);
    }
}

TEST_F(GoRun, AnInterruptStopsEveryJobAndRemovesTheirDirectories) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    for (int i = 0; i < 8; ++i) Pack(root() / "t", root() / "in" / ("a" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    GoSettings s;
    // Each extraction says in its job's directory, above the one it extracts
    // in, who it is, as the system sees it, then waits to be stopped.
    s.table = "ZIP .zip sh -c 'read -r p _ < /proc/self/stat; echo $p > ../s.new && mv ../s.new ../started; exec sleep 1000'\n";
    Configure(s);
    // The shell waits until four extractions have reported, for at most 30,000 rounds of 10 ms. It
    // then copies their notes to the root under names with the process id, since the job
    // directories are gone after the run, and only then sends the signal.
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) +
                                    " GO --jobs 4 & p=$!; n=0; "
                                    "while [ $(ls '$work$'/*/started 2>/dev/null | wc -l) -lt 4 ] && [ $n -lt 30000 ]; "
                                    "do sleep 0.01; n=$((n+1)); done; "
                                    "for f in '$work$'/*/started; do cp \"$f\" started-$(cat \"$f\"); done; "
                                    "kill -INT $p; wait $p");
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root() / "$work$"));
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    std::vector<std::string> pids;
    for (auto& e : fs::directory_iterator(root()))
        if (e.path().filename().string().rfind("started-", 0) == 0) pids.push_back(ReadFile(e.path()));
    // Without its newline the id can be put into a /proc path.
    for (std::string& pid : pids) pid.erase(pid.find('\n'));
    // Eight archives but four jobs: exactly four extractions had started when the signal came.
    EXPECT_EQ(pids.size(), 4u);
    EXPECT_FALSE(AnyAlive(pids)) << "an extraction outlived the run";
}

TEST_F(GoRun, ShardsStartedTogetherInOneDirectoryConvertEachArchiveOnce) {
    WriteFile(root() / "t" / "a.txt", "good\n");
    const int archives = 40;
    for (int i = 0; i < archives; ++i) Pack(root() / "t", root() / "in" / ("n" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    // Either of the two may win, so the checks below add up their copies and accept both names in
    // the message.
    Pack(root() / "t", root() / "in" / "n0.tgz", FormatFor(".tgz"));  // the same target as n0.zip
    Configure(GoSettings {});
    // Each shard writes to files of its own, which leaves stdout to the final sum. The statuses
    // are added up: 2 + 0 + 0 + 0 gives 2, while a second failing shard would raise it.
    RunResult r = RunIn(root(), "for k in 0 1 2 3; do " + Sh(PORTIVO_BINARY) +
                                    " GO --jobs 2 --shard $k/4 >log-$k 2>err-$k & p=\"$p $!\"; done; "
                                    "s=0; for q in $p; do wait $q; s=$((s + $?)); done; echo $s");
    // One shard has the collision: status 2; the others 0.
    EXPECT_EQ(r.out, "2\n") << r.err;
    std::string logs, errs;
    for (int k = 0; k < 4; ++k) {
        logs += ReadFile(root() / ("log-" + std::to_string(k)));
        errs += ReadFile(root() / ("err-" + std::to_string(k)));
        // Every shard has a work directory with its number as suffix, so that they can share one
        // current directory.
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
        // For n0 the copies of both archives together must be one, so the loser is turned away
        // before it is copied.
        EXPECT_EQ(copies(name + ".zip") + (i == 0 ? copies(name + ".tgz") : 0), 1) << name;
        EXPECT_TRUE(fs::exists(root() / "out" / (name + ".7z"))) << name;
    }
    // The targets and the one record of their origins.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "out"), fs::directory_iterator {}), archives + 1);
    EXPECT_TRUE(fs::is_regular_file(root() / "out" / ".portivo.origins"));
    EXPECT_NE(errs.find("was already made from n0."), std::string::npos) << errs;
}

TEST_F(GoRun, TheListingIsTakenOnceSoOutputInTheInputDirectoryIsNotConvertedAgain) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    constexpr int kArchives = 40;
    for (int i = 0; i < kArchives; ++i)
        Pack(root() / "t", root() / "in" / ("a" + std::to_string(i) + ".zip"), FormatFor(".zip"));
    GoSettings s;
    // Output goes back into the input directory, and as .tgz, a type the extraction table knows. A
    // listing read again during the run would pick up the new archives as inputs.
    s.output = "in";
    s.archive = FormatFor(".tgz").archive;
    s.ext = ".tgz";
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    int copies = 0;
    for (std::size_t at = 0; (at = r.out.find("Copying file from", at)) != std::string::npos; ++at) ++copies;
    EXPECT_EQ(copies, kArchives);
    // The originals, their targets, and the record of where each target came from.
    EXPECT_EQ(Snapshot(root() / "in").size(), 2u * kArchives + 1);
    EXPECT_TRUE(fs::is_regular_file(root() / "in" / ".portivo.origins"));
}

TEST_F(GoRun, ALogThatCannotBeWrittenIsReportedAndTheConversionsStay) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
    Configure(GoSettings {});
    // Every write to /dev/full fails for lack of space, which breaks the log while the disk itself
    // still takes the targets.
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " GO >/dev/full");
    EXPECT_EQ(r.status, 3);
    const std::string why =
        "portivo: the log could not be written: No space left on device; the archives converted stay converted\n";
    EXPECT_TRUE(r.err.starts_with(why)) << r.err;
    // substr throws when it starts past the end. The min keeps a shorter message from ending the
    // test with an exception instead of a readable failure.
    EXPECT_TRUE(OnlyTheSummary(r.err.substr(std::min(why.size(), r.err.size())), 1)) << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "one.7z", root() / "check"), Snapshot(root() / "t"));
}

TEST_F(GoRun, ALogToAPipeKeepsTheExactBytesOfNames) {
    // To a terminal this name would be commands: the first sequence sets the window title, up to
    // the BEL, and the second clears the screen. A pipe must get the bytes unchanged.
    const std::string name = "\x1b]2;title\x07\x1b[2Jx.zip";
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / name, FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Now we will extract all files from " + name + "\n"), std::string::npos);
}

// GO in a real terminal: the archivers share it with the user.
class GoInATerminal : public GoRun {
protected:
    // The base class goes first, since the steps after it need its directories. Both the script
    // and the status file live in the root.
    void SetUp() override {
        GoRun::SetUp();
        // The second extraction asks before it replaces what the first made.
        WriteFile(root() / "ask.sh", "unzip -q \"$1\" && exec unzip \"$1\"\n");
        WriteFile(root() / "t" / "a.txt", "a\n");
        Pack(root() / "t", root() / "in" / "one.zip", FormatFor(".zip"));
        GoSettings s;
        // The script is named by its full path because the command runs inside the work directory.
        s.table = "ZIP .zip sh " + (root() / "ask.sh").string() + "\n";
        Configure(s);
    }
    // The shell in front only notes how portivo ended: its trap keeps it
    // alive through a Ctrl+C.
    std::unique_ptr<testing::TmuxPane> Start() {
        return std::make_unique<testing::TmuxPane>(
            root(), "LC_ALL=C.UTF-8 sh -c " + Sh("trap : INT; " + Sh(PORTIVO_BINARY) + " GO; echo $? > status"));
    }
    // Waits for content and not for mere existence, because the shell creates the file before echo
    // has written to it. On a timeout it returns -1, which no test expects as a status.
    int Status(const testing::TmuxPane& pane) const {
        const fs::path file = root() / "status";
        if (!pane.WaitUntil([&] { return !ReadFile(file).empty(); })) return -1;
        return std::atoi(ReadFile(file).c_str());
    }
};

// The archivers get no terminal: a question reads end of file at once, and
// nothing waits on the user. unzip then answers "[N]one" and fails.
TEST_F(GoInATerminal, AnArchiversQuestionGetsNoTerminalAndNothingWaits) {
    auto pane = Start();
    EXPECT_EQ(Status(*pane), 2) << pane->Screen();
    EXPECT_NE(pane->Screen().find("replace a.txt?"), std::string::npos) << pane->Screen();
    EXPECT_NE(pane->Screen().find("(EOF or read error"), std::string::npos) << pane->Screen();
    EXPECT_NE(pane->Screen().find("one.zip was not converted: the extraction command ended with status"),
              std::string::npos)
        << pane->Screen();
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoInATerminal, CtrlCWhileACommandRunsStopsTheRun) {
    // The command has a session of its own and never sees the key, and
    // ignores SIGTERM besides: the run ends it all the same.
    WriteFile(root() / "ask.sh", "trap '' TERM INT\necho waiting for ever\nwhile :; do sleep 1; done\n");
    GoSettings s;
    // With exec the looping script takes the place of the shell that was started for the command.
    s.table = "ZIP .zip exec sh " + (root() / "ask.sh").string() + "\n";
    Configure(s);
    Pack(root() / "t", root() / "in" / "two.zip", FormatFor(".zip"));
    auto pane = Start();
    // The key must not be sent before the script has set its traps and is running, or the test
    // would show an interrupt at some other moment.
    ASSERT_TRUE(pane->WaitFor("waiting for ever")) << pane->Screen();
    pane->Keys("C-c");
    EXPECT_EQ(Status(*pane), 128 + SIGINT) << pane->Screen();
    EXPECT_NE(pane->Screen().find("interrupted"), std::string::npos) << pane->Screen();
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(GoInATerminal, NamesWithControlCharactersAreShownNotObeyed) {
    fs::remove(root() / "in" / "one.zip");
    Pack(root() / "t", root() / "in" / "\x1b]2;pwned\x07\x1b[2Jx.zip", FormatFor(".zip"));
    // Replaces the table from SetUp with the default one, so that no question is asked and the run
    // can end with 0.
    Configure(GoSettings {});
    auto pane = Start();
    EXPECT_EQ(Status(*pane), 0) << pane->Screen();
    // Control characters appear in caret notation: ESC as ^[ and BEL as ^G.
    EXPECT_NE(pane->Screen().find("Now we will extract all files from ^[]2;pwned^G^[[2Jx.zip"), std::string::npos)
        << pane->Screen();
    // The screen alone could not show that a title sequence took effect, so tmux is asked for the
    // title.
    EXPECT_EQ(pane->Tmux("display -p -t t '#{pane_title}'").find("pwned"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    RunResult help = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("portivo GO"), std::string::npos);
    RunResult version = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " --version");
    EXPECT_EQ(version.status, 0);
    // Only the first line is compared, which leaves the rest of the version output free to change.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "portivo " PORTIVO_VERSION);
}

}  // namespace
}  // namespace portivo
