// The command line: the option table, its values and the word GO.
#include "app/options.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// ParseOptions gets a command line shaped like main's: "portivo" stands in slot 0, so {"-j", "8"}
// arrives as three words. The pointers in argv point into the strings of args, which must
// therefore stay unchanged until ParseOptions has returned.
bool Parse(std::vector<std::string> args, Options& o, std::string& error) {
    std::vector<const char*> argv = {"portivo"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Every row is an accepted command line beside the options it must yield. Both spellings of a
// value are covered, "--jobs 4" and "--jobs=0", as are options before and after GO.
TEST(Options, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        Options want;
    };
    // Starts from a default Options and applies only the row's change, so a row names just what
    // differs. A field it leaves out is expected to keep its default: "--shard=0/1" sets no shard
    // in its lambda and so passes only if 0/1 equals the default shard.
    auto with = [](auto change) {
        Options o;
        change(o);
        return o;
    };
    // Rules the rows pin down: GO is taken in either case and with blanks before it. A repeated
    // --jobs keeps the last value, 6 after 2 and 6, while each -C adds a directory in the order
    // given. In "-hj2" the h takes no value, so j is read as the next option and 2 as its value.
    const std::vector<Case> cases = {
        {{}, Options {}},
        {{"GO"}, with([](Options& o) { o.go = true; })},
        {{"go"}, with([](Options& o) { o.go = true; })},
        {{"  gO"}, with([](Options& o) { o.go = true; })},
        {{"--jobs", "4", "GO"}, with([](Options& o) { o.go = true, o.jobs = 4; })},
        {{"GO", "--jobs=0"}, with([](Options& o) { o.go = true, o.jobs = 0; })},
        {{"-j", "8"}, with([](Options& o) { o.jobs = 8; })},
        {{"-j3", "GO"}, with([](Options& o) { o.go = true, o.jobs = 3; })},
        {{"--shard", "2/5", "GO", "--verify"},
         with([](Options& o) { o.go = true, o.shard = {2, 5}, o.verify = true; })},
        {{"--verify", "GO", "--shard=0/1"}, with([](Options& o) { o.go = true, o.verify = true; })},
        {{"--jobs", "2", "--jobs", "6"}, with([](Options& o) { o.jobs = 6; })},
        {{"--init"}, with([](Options& o) { o.init = true; })},
        {{"--help"}, with([](Options& o) { o.help = true; })},
        {{"-h"}, with([](Options& o) { o.help = true; })},
        {{"-hj2"}, with([](Options& o) { o.help = true, o.jobs = 2; })},
        {{"--version"}, with([](Options& o) { o.version = true; })},
        {{"--", "GO"}, with([](Options& o) { o.go = true; })},
        // Abbreviations, as getopt_long takes them, where only one option begins so.
        {{"--job", "2"}, with([](Options& o) { o.jobs = 2; })},
        {{"--j=5", "--verif", "--sh", "1/2"}, with([](Options& o) { o.jobs = 5, o.verify = true, o.shard = {1, 2}; })},
        {{"--vers"}, with([](Options& o) { o.version = true; })},
        {{"--in", "--he"}, with([](Options& o) { o.init = true, o.help = true; })},
        {{"-C", "a", "--directory=b", "-Cc", "--directo", "/d"},
         with([](Options& o) { o.directories = {"a", "b", "c", "/d"}; })},
        {{"GO", "--no-sandbox"}, with([](Options& o) { o.go = true, o.noSandbox = true; })},
        {{"--direct", "--listing-order"}, with([](Options& o) { o.direct = true, o.listingOrder = true; })},
        {{"--limit-time", "30", "--limit-memory=2048", "GO"},
         with([](Options& o) { o.go = true, o.limitTime = 30, o.limitMemory = 2048; })},
    };
    // Options and error are made anew for each row, so a value set by one command line cannot help
    // the next one pass.
    for (const Case& c : cases) {
        Options o;
        std::string error;
        std::string shown;
        // Brackets around each argument, as in [--jobs][4][GO], keep blanks visible in a failure
        // message: "  gO" shows as [  gO].
        for (const std::string& a : c.args) shown += "[" + a + "]";
        // A refused row ends the whole test here, since the fields compared below mean nothing
        // after a failed parse.
        ASSERT_TRUE(Parse(c.args, o, error)) << shown << ": " << error;
        EXPECT_EQ(o.go, c.want.go) << shown;
        EXPECT_EQ(o.jobs, c.want.jobs) << shown;
        EXPECT_EQ(o.shard.k, c.want.shard.k) << shown;
        EXPECT_EQ(o.shard.n, c.want.shard.n) << shown;
        EXPECT_EQ(o.verify, c.want.verify) << shown;
        EXPECT_EQ(o.init, c.want.init) << shown;
        EXPECT_EQ(o.help, c.want.help) << shown;
        EXPECT_EQ(o.version, c.want.version) << shown;
        EXPECT_EQ(o.directories, c.want.directories) << shown;
        EXPECT_EQ(o.noSandbox, c.want.noSandbox) << shown;
        EXPECT_EQ(o.limitTime, c.want.limitTime) << shown;
        EXPECT_EQ(o.limitMemory, c.want.limitMemory) << shown;
    }
}

// The whole message is compared, so any change of wording in the parser must be repeated here.
// Messages name the option as it was typed, -j or --jobs, and an unknown option without its value:
// "--bogus=1" is reported as '--bogus'.
TEST(Options, BadCommandLinesNameTheFault) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The tail shared by every usage error in this table; the rows hold only what comes before it.
    const std::string see = "; see 'portivo --help'";
    // Order of the checks matters: "-99999999999" is refused for its form, not as too large.
    // 2147483648 is one more than a 32-bit int holds. A word after an option that needs a value is
    // taken as that value even with a leading dash, so "--jobs -1" complains of '-1', not of a
    // missing value. "--ver" fits --verify and --version alike, and one more letter, as in
    // "--vers", settles it. The directory hint depends on the real file system: /tmp/ gets it, the
    // plain file /etc/passwd does not.
    const std::vector<Case> cases = {
        {{"--bogus"}, "portivo: unknown option '--bogus'" + see},
        {{"--bogus=1", "GO"}, "portivo: unknown option '--bogus'" + see},
        {{"-x"}, "portivo: unknown option '-x'" + see},
        {{"-hx"}, "portivo: unknown option '-x'" + see},
        {{"--jobx", "2"}, "portivo: unknown option '--jobx'" + see},
        {{"--ver"}, "portivo: option '--ver' is ambiguous (--verify, --version)" + see},
        {{"--v", "GO"}, "portivo: option '--v' is ambiguous (--verify, --version)" + see},
        {{"--verify-all"}, "portivo: unknown option '--verify-all'" + see},
        {{"--jobs"}, "portivo: --jobs needs a value N" + see},
        {{"GO", "-j"}, "portivo: -j needs a value N" + see},
        {{"--jobs", "-1"}, "portivo: --jobs: '-1' is not a whole number, 0 or more" + see},
        {{"--jobs", "x"}, "portivo: --jobs: 'x' is not a whole number, 0 or more" + see},
        {{"--jobs="}, "portivo: --jobs: '' is not a whole number, 0 or more" + see},
        {{"-j", "+2"}, "portivo: -j: '+2' is not a whole number, 0 or more" + see},
        {{"--jobs", "99999999999"}, "portivo: --jobs: '99999999999' is too large" + see},
        {{"--jobs", "99999999999999"}, "portivo: --jobs: '99999999999999' is too large" + see},
        {{"-j2147483648"}, "portivo: -j: '2147483648' is too large" + see},
        {{"--shard", "1/99999999999"}, "portivo: --shard: '1/99999999999' is too large" + see},
        {{"--jobs", "-99999999999"}, "portivo: --jobs: '-99999999999' is not a whole number, 0 or more" + see},
        {{"-C"}, "portivo: -C needs a value DIR" + see},
        {{"--directory="}, "portivo: --directory: '' is not a directory" + see},
        {{"--shard", "4/4"}, "portivo: --shard: '4/4' is not K/N with 0 <= K < N" + see},
        {{"--shard", "1/0"}, "portivo: --shard: '1/0' is not K/N with 0 <= K < N" + see},
        {{"--shard=3"}, "portivo: --shard: '3' is not K/N with 0 <= K < N" + see},
        {{"--shard", "-1/4"}, "portivo: --shard: '-1/4' is not K/N with 0 <= K < N" + see},
        {{"--shard", "1/4/"}, "portivo: --shard: '1/4/' is not K/N with 0 <= K < N" + see},
        {{"--shard"}, "portivo: --shard needs a value K/N" + see},
        {{"--verify=yes"}, "portivo: --verify takes no value" + see},
        {{"x"}, "portivo: unexpected word 'x'" + see},
        {{"GO", "x"}, "portivo: unexpected word 'x'" + see},
        {{"GO", "GO"}, "portivo: unexpected word 'GO'" + see},
        {{"GO "}, "portivo: unexpected word 'GO '" + see},
        {{"GOX"}, "portivo: unexpected word 'GOX'" + see},
        {{"-"}, "portivo: unexpected word '-'" + see},
        {{"--", "--jobs"}, "portivo: unexpected word '--jobs'" + see},
        // A directory, as "portivo GO ~/old" gives it: -C is what was meant.
        {{"GO", "/"}, "portivo: unexpected word '/', a directory: to run there, use -C /" + see},
        {{"/tmp/", "GO"}, "portivo: unexpected word '/tmp/', a directory: to run there, use -C /tmp/" + see},
        {{"GO", "--", "."}, "portivo: unexpected word '.', a directory: to run there, use -C ." + see},
        {{"GO", "/etc/passwd"}, "portivo: unexpected word '/etc/passwd'" + see},
        {{"GO", "/tmp/../tmp/.", "GO"}, "portivo: unexpected word '/tmp/../tmp/.', a directory: to run there, use -C "
                                        "/tmp/../tmp/." + see},
        {{"--init", "GO"}, "portivo: --init and GO cannot be combined" + see},
        {{"--no-sandbox=1"}, "portivo: --no-sandbox takes no value" + see},
        {{"--limit-time", "0"}, "portivo: --limit-time: '0' is not a whole number, 1 or more" + see},
        {{"--limit-time", "1.5"}, "portivo: --limit-time: '1.5' is not a whole number, 1 or more" + see},
        {{"--limit-memory"}, "portivo: --limit-memory needs a value MIB" + see},
        {{"--limit-memory=-5"}, "portivo: --limit-memory: '-5' is not a whole number, 1 or more" + see},
    };
    // Both checks let the loop go on after a failure, so one run shows every row whose message has
    // changed.
    for (const Case& c : cases) {
        Options o;
        std::string error;
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        EXPECT_FALSE(Parse(c.args, o, error)) << shown;
        EXPECT_EQ(error, c.error) << shown;
    }
}

// word stands in text on its own, not as part of a longer option or word.
bool HasWord(const std::string& text, const std::string& word) {
    // Characters that would make a match part of something longer. With the hyphen among them,
    // "-j" is not found inside "--jobs", and "--verify" would not be found inside "--verify-all".
    // The cast is needed because isalnum is undefined for negative char values.
    auto joins = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    // A rejected match does not end the search: it resumes one character further on, so "--jobs"
    // is still found in a text where "--jobsize" comes first.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        std::size_t end = at + word.size();
        // The ends of the text count as boundaries. They are tested first, which keeps text[at -
        // 1] and text[end] from being read out of range.
        if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end]))) return true;
    }
    return false;
}

// Each option of the table is documented in all three places: the manual
// page among its OPTIONS, in the escaped form (\-\-jobs) of its source.
TEST(Options, EveryOptionIsInTheHelpTheManualPageAndTheReadme) {
    const std::string help = HelpText();
    // The manual page is read as its source template in the source tree, not as an installed page,
    // hence the escaped hyphens.
    const std::string page = testing::ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "doc" / "portivo.1.in");
    const std::string readme = testing::ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "README.md");
    const std::size_t from = page.find(".SH OPTIONS\n");
    // Without the heading the substr below would start at npos and throw, so the test stops here
    // with a readable failure instead.
    ASSERT_NE(from, std::string::npos);
    // The search for the next heading starts one character on, or it would find the OPTIONS
    // heading itself. If OPTIONS is the last section, find returns npos, and the resulting length
    // still reaches past the end, so substr takes all the rest.
    const std::string pageOptions = page.substr(from, page.find(".SH ", from + 1) - from);
    const std::size_t readmeFrom = readme.find("## Options\n");
    ASSERT_NE(readmeFrom, std::string::npos);
    // The blank in "\n## " lets deeper headings such as "### " stay inside the section; only the
    // next heading of the same level ends it.
    const std::string readmeOptions = readme.substr(readmeFrom, readme.find("\n## ", readmeFrom) - readmeFrom);
    // Escapes every hyphen, inner ones too: --limit-time becomes \-\-limit\-time. HasWord still
    // works on this form, because the backslash is not a joining character but the hyphen before
    // it is: \-j is not found inside \-\-jobs.
    auto manForm = [](const std::string& option) {
        std::string escaped;
        for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        return escaped;
    };
    for (const OptionSpec& o : OptionTable()) {
        // An option is looked up under its long name and, if it has one, its short form; each must
        // appear in all three texts.
        std::vector<std::string> forms = {o.name};
        if (o.shortName) forms.push_back(std::string("-") + o.shortName);
        for (const std::string& form : forms) {
            EXPECT_TRUE(HasWord(help, form)) << form;
            EXPECT_TRUE(HasWord(readmeOptions, form)) << form;
            EXPECT_TRUE(HasWord(pageOptions, manForm(form))) << form;
        }
        // An option with a value must also be shown with the value's name after a single blank, as
        // in "--jobs N". This is asked of the help and the README, not of the manual page.
        if (o.value) {
            EXPECT_TRUE(HasWord(help, std::string(o.name) + " " + o.value)) << o.name;
            EXPECT_TRUE(HasWord(readmeOptions, std::string(o.name) + " " + o.value)) << o.name;
        }
    }
}

// --help fits a terminal of 80 columns, whatever the table holds.
TEST(Options, TheHelpFitsEightyColumns) {
    // The size is counted in bytes and may be 79 at most, which leaves the last column free.
    std::istringstream lines(HelpText());
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
}

// --help says whether this machine can confine the commands, and why not.
TEST(Options, HelpSaysWhetherTheCommandsCanBeConfinedHere) {
    TempDir dir;
    // Three runs of the real program: as the machine is, with Landlock made to fail, and with all
    // three means of confinement taken away. The first expects Landlock to be reported, so the
    // test needs a kernel that offers it.
    RunResult here = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " --help");
    RunResult without = RunIn(dir.path(), "PORTIVO_TEST_LANDLOCK_FAILS=1 " + Sh(PORTIVO_BINARY) + " --help");
    RunResult none = RunIn(dir.path(), "PORTIVO_TEST_WITHOUT=landlock,seccomp,namespaces " + Sh(PORTIVO_BINARY) + " --help");
    EXPECT_EQ(here.status, 0);
    EXPECT_NE(here.out.find("\nThis machine confines them with Landlock ABI "), std::string::npos) << here.out;
    EXPECT_EQ(without.status, 0);
    EXPECT_NE(without.out.find("\nThis machine confines them with a seccomp filter"), std::string::npos) << without.out;
    // The help text is wrapped, so this sentence may be broken across lines. A copy with line ends
    // turned into blanks is searched; the original is kept because the other searches rely on "\n"
    // to find the start of a line.
    std::string joined = without.out;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_NE(joined.find("; it lacks: this kernel has no Landlock."), std::string::npos) << without.out;
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("\nThis machine cannot confine them: this kernel has no Landlock;"), std::string::npos)
        << none.out;
}

// The real program refuses a bad command line before it reads or touches
// anything: not even the settings file's errors come first.
TEST(Options, ABadCommandLineExits64WithNothingTouched) {
    TempDir dir;
    // Settings and a matching input are in place, so a program that went past its options would
    // have something to read and work on.
    WriteFile(dir / "portivo.cfg", "in/*.*\nout\n$work$\nfalse\n.7z\nColor\nFast\n" + std::string(8, '\n') +
                                       "ZIP .zip false\nend\n");
    WriteFile(dir / "in" / "a.zip", "not really\n");
    const auto before = Snapshot(dir.path());
    // The strings go to the shell unquoted and are split into words there. The faults stand before
    // GO, after it and without it.
    for (const char* args : {"--bogus", "GO --jobs -1", "--jobs x GO", "GO --shard 4/4", "--shard 1/0 GO", "GO x",
                             "--verify=1 GO", "-j", "--ver GO", "--jobs 99999999999999 GO"}) {
        RunResult r = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " " + args);
        EXPECT_EQ(r.status, 64) << args;
        EXPECT_EQ(r.out, "") << args;
        // One line end in all, together with the ending checked next, means the error is a single
        // line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << r.err;
        EXPECT_TRUE(r.err.starts_with("portivo: ") && r.err.ends_with("; see 'portivo --help'\n")) << r.err;
        // Compared after each run, so that a failure names the command line that touched
        // something.
        EXPECT_EQ(Snapshot(dir.path()), before) << args;
    }
}

// -C DIR: the settings, the relative paths and the work directory are taken
// from DIR, as if portivo had been started there.
TEST(Options, DashCRunsAsIfStartedInTheDirectory) {
    TempDir dir;
    const fs::path project = dir / "project";
    // The paths in these settings are all relative, so they lead to the right places only if they
    // are resolved from project.
    WriteFile(project / "portivo.cfg", "in/*.*\nout\n$work$\ntar czf\n.tgz\nColor\nFast\n" + std::string(8, '\n') +
                                           "TAR .tar tar xf\nend\n");
    WriteFile(dir / "src" / "hello.txt", "hello\n");
    fs::create_directories(project / "in");
    fs::create_directories(project / "out");
    // tar runs inside src so that the archive holds plain hello.txt without a directory, the name
    // the listing below expects.
    ASSERT_EQ(RunIn(dir / "src", "tar cf " + Sh((project / "in" / "a.tar").string()) + " hello.txt").status, 0);
    fs::create_directories(dir / "elsewhere");
    // Several -C are applied in turn, each from where the one before led: from elsewhere, ".."
    // leads to the temporary directory and "project" from there to the project.
    for (const std::string args : {"-C ../project GO", "GO --directory=../project", "-C .. -C project GO"}) {
        // The result of the previous round is removed, so each form has to produce it again. On
        // the first round there is none, which remove_all accepts.
        fs::remove_all(project / "out" / "a.tgz");
        RunResult r = RunIn(dir / "elsewhere", Sh(PORTIVO_BINARY) + " " + args);
        EXPECT_EQ(r.status, 0) << args << r.out << r.err;
        EXPECT_TRUE(fs::is_regular_file(project / "out" / "a.tgz")) << args;
        EXPECT_FALSE(fs::exists(project / "$work$")) << args;
        // The starting directory must stay empty: a file here would mean that some path was still
        // taken from it.
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << args;
    }
    RunResult listed = RunIn(dir.path(), "tar tzf " + Sh((project / "out" / "a.tgz").string()));
    EXPECT_EQ(listed.out, "hello.txt\n");

    // The directory as a word, the shell's ~ expanded: the hint is -C, quoted
    // so that it can be pasted.
    fs::create_directories(dir / "my dir");
    // A plain path is shown bare, one with a blank in single quotes. The ";" searched for after it
    // makes sure that nothing else follows the path.
    for (const auto& [word, shown] : std::vector<std::pair<std::string, std::string>> {
             {"~/project", (dir / "project").string()}, {"~/'my dir'", "'" + (dir / "my dir").string() + "'"}}) {
        // HOME is set as a command of its own, ended by ";". Written directly before the program
        // it would come too late, since the shell expands ~ in the words before such an assignment
        // takes effect.
        RunResult r =
            RunIn(dir / "elsewhere", "HOME=" + Sh(dir.path().string()) + "; " + Sh(PORTIVO_BINARY) + " GO " + word);
        EXPECT_EQ(r.status, 64) << word;
        EXPECT_NE(r.err.find(", a directory: to run there, use -C " + shown + ";"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << word;
    }

    // A directory that cannot be entered is a usage error naming it.
    const auto before = Snapshot(dir.path());
    // Made after the snapshot, as a name that exists but is no directory, and removed again before
    // the final comparison.
    WriteFile(dir / "file", "");
    // The system's reason is part of the message, and only the directory that failed is named, as
    // typed: in the third row project and in are entered and 'nope' is reported. That row also
    // shows that --init creates nothing when a -C fails.
    for (const auto& [args, error] : std::vector<std::pair<std::string, std::string>> {
             {"-C missing GO", "portivo: -C: cannot enter 'missing': No such file or directory\n"},
             {"GO -C file", "portivo: -C: cannot enter 'file': Not a directory\n"},
             {"-C project -C in -C nope --init", "portivo: -C: cannot enter 'nope': No such file or directory\n"},
         }) {
        RunResult r = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " " + args);
        EXPECT_EQ(r.status, 64) << args;
        EXPECT_EQ(r.err, error) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    fs::remove(dir / "file");
    EXPECT_EQ(Snapshot(dir.path()), before);
}

}  // namespace
}  // namespace portivo
