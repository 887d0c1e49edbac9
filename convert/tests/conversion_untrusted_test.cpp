// GO runs over archives of unknown origin: hostile entries and names, links,
// collisions and what a command leaves running.
#include "conversion_fixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace portivo {
namespace {

struct HostileCase {
    std::string label;
    std::string archive;  // in the input directory
    // Builds the tree that is packed into the archive (empty: the archive is
    // written as raw bytes instead).
    std::function<void(const fs::path& tree, const fs::path& outside)> tree;
    std::string rawBytes;
    std::string reason;         // on stderr after "<archive> was not converted: "
    std::string archiveCommand;  // value 4, when not the default
    std::string table = {};      // the extraction table, when not the default
};

TEST_F(Untrusted, HostileArchivesAreNotConvertedAndTheOldTargetStays) {
    const std::vector<HostileCase> cases = {
        {"a file named like the new archive", "data.zip",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             WriteFile(t / "data.7z", "would be merged or overwritten\n");
         },
         "", "an entry is named like the new archive data.7z", ""},
        {"a link named like the new archive, inside", "data.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink("a.txt", t / "data.7z");
         },
         "", "an entry is named like the new archive data.7z", ""},
        {"a link named like the new archive, to a file outside", "data.tgz",
         [](const fs::path& t, const fs::path& o) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink(o / "victim", t / "data.7z");
         },
         "", "the link data.7z leads outside the work directory", ""},
        {"an extractor that replaces the archive's copy", "self.tgz",
         [](const fs::path& t, const fs::path&) { WriteFile(t / "a.txt", "a\n"); }, "",
         "the archive's copy self.tgz in the work directory changed during its extraction", "",
         "TGZ .tgz sh -c 'tar xzf \"$1\" && cp \"$1\" ../copy && mv ../copy \"$1\"' sh\n"},
        {"a relative link climbing out", "up.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_symlink("../outside", t / "up");
         },
         "", "the link up leads outside the work directory (to ../outside)", ""},
        {"an absolute link to a directory outside", "abs.tgz",
         [](const fs::path& t, const fs::path& o) {
             WriteFile(t / "a.txt", "a\n");
             fs::create_directory_symlink(o / "locked", t / "abs");
         },
         "", "the link abs leads outside the work directory", ""},
        {"a link that climbs out through another link", "through.tgz",
         [](const fs::path& t, const fs::path&) {
             WriteFile(t / "sub" / "a.txt", "a\n");
             fs::create_symlink("..", t / "sub" / "back");
             fs::create_symlink("sub/back/..", t / "through");
         },
         "", "the link through leads outside the work directory", ""},
        {"garbage that lha passes", "junk.lzh", nullptr, "this is no lzh archive at all\n",
         "nothing was extracted", ""},
        {"a cut lzh that lha passes", "cut.lzh", nullptr, "", "nothing was extracted", ""},
        {"an archive command that makes a link", "good.zip",
         [](const fs::path& t, const fs::path&) { WriteFile(t / "a.txt", "a\n"); }, "",
         "the archive command made no regular file good.7z",
         "sh -c 'ln -s " + (root() / "outside" / "victim").string() + " \"$1\"' sh"},
    };
    // By the direct route neither command runs.
    const bool direct = GoOptions().find("--direct") != std::string::npos;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (direct && (!c.archiveCommand.empty() || !c.table.empty())) continue;
        fs::remove_all(root() / "in");
        fs::remove_all(root() / "out");
        fs::remove_all(root() / "tree");
        fs::create_directories(root() / "in");
        fs::create_directories(root() / "out");
        const fs::path input = root() / "in" / c.archive;
        if (c.tree) {
            fs::create_directories(root() / "tree");
            c.tree(root() / "tree", outside());
            Pack(root() / "tree", input, FormatFor(input.extension().string()));
        } else if (!c.rawBytes.empty()) {
            WriteFile(input, c.rawBytes);
        } else {
            WriteFile(root() / "tree" / "a.txt", std::string(5000, 'a'));
            Pack(root() / "tree", input, FormatFor(".lzh"));
            fs::resize_file(input, 5);
        }
        const fs::path target = root() / "out" / (input.stem().string() + ".7z");
        WriteFile(target, "an older target");
        GoSettings s;
        if (!c.archiveCommand.empty()) s.archive = c.archiveCommand;
        if (!c.table.empty()) s.table = c.table;
        Configure(s);
        const auto outsideBefore = OutsideState();

        RunResult r = Go(root());
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.archive + " was not converted: " + c.reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(target), "an older target");
        EXPECT_EQ(Snapshot(root() / "out").size(), 1u);
        EXPECT_EQ(OutsideState(), outsideBefore);
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
}

// The names each archiver stored, as its own lister shows them ("/" of
// directories dropped).
std::set<std::string> StoredNames(const fs::path& archive) {
    const std::map<std::string, std::string> listers = {
        {".7z", "7zz l -ba -slt \"$A\" | sed -n 's/^Path = //p'"},
        {".zip", "unzip -Z1 \"$A\""},
        {".tgz", "tar tzf \"$A\""},
        {".lzh", "jlha l \"$A\" 2>/dev/null | awk '/^\\[generic\\]/ {print $NF}'"},
        {".arj", "arj v \"$A\" | sed -n 's/^[0-9][0-9]*) //p'"},
    };
    RunResult r = RunIn(archive.parent_path(), "A=" + Sh(archive.string()) + "; " +
                                                   listers.at(archive.extension().string()));
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '/') line.pop_back();
        if (!line.empty()) names.insert(line);
    }
    return names;
}

TEST_F(Untrusted, NamesThatArchiversReadAsOptionsOrListFilesAreStoredAsFiles) {
    // 7zz reads "@lst" and arj "!lst" as a list of names to pack, here the
    // file outside.
    const fs::path t = root() / "tree";
    const std::string list = (outside() / "victim").string() + "\n";
    for (const char* name : {"@lst", "!lst", "lst", "-x.txt"}) WriteFile(t / name, list);
    WriteFile(t / "a.txt", "a\n");
    WriteFile(t / "sub" / "b.txt", "b\n");
    Pack(t, root() / "in" / "names.tgz", FormatFor(".tgz"));
    const auto outsideBefore = OutsideState();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out");
        GoSettings s;
        s.archive = f.archive;
        s.ext = f.ext;
        Configure(s);
        RunResult r = Go(root());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const fs::path made = root() / "out" / ("names" + f.ext);
        EXPECT_EQ(Unpack(made, root() / ("check" + f.ext)), Snapshot(t));
        ExpectNoSecretIn(made);
        // Only a name that an archiver could misread gets "./"; tar and jlha
        // store that prefix as given, the others drop it.
        const bool keepsPrefix = f.ext == ".tgz" || f.ext == ".lzh";
        std::set<std::string> want = {"a.txt", "lst", "sub/b.txt"};
        for (const char* odd : {"@lst", "!lst", "-x.txt"}) want.insert((keepsPrefix ? "./" : "") + std::string(odd));
        std::set<std::string> stored = StoredNames(made);
        stored.erase("sub");
        EXPECT_EQ(stored, want);
    }
    EXPECT_EQ(OutsideState(), outsideBefore);
}

TEST_F(Untrusted, LinksThatStayInsideAndAReadOnlyRootConvertWhole) {
    // tar sets the mode of "./" on the work directory, and keeps the modes
    // of read-only directories.
    const fs::path t = root() / "tree";
    WriteFile(t / "a.txt", "a\n");
    WriteFile(t / "sub" / "b.txt", "b\n");
    fs::create_symlink("a.txt", t / "to-a");
    fs::create_symlink("sub", t / "to-sub");
    fs::create_symlink("../a.txt", t / "sub" / "up-to-a");
    fs::permissions(t / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(t, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
    RunResult packed = RunIn(t, "tar czf " + Sh((root() / "in" / "ro.tgz").string()) + " .");
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::permissions(t, fs::perms::owner_all);
    fs::permissions(t / "sub", fs::perms::owner_all);
    GoSettings s;
    s.archive = FormatFor(".zip").archive;
    s.ext = ".zip";
    Configure(s);
    const auto outsideBefore = OutsideState();

    RunResult r = Go(root());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path check = root() / "check";
    EXPECT_EQ(Unpack(root() / "out" / "ro.zip", check), Snapshot(t));
    EXPECT_TRUE(fs::is_symlink(check / "to-a"));
    EXPECT_EQ(fs::read_symlink(check / "to-sub"), "sub");
    EXPECT_EQ(fs::read_symlink(check / "sub" / "up-to-a"), "../a.txt");
    ExpectNoSecretIn(root() / "out" / "ro.zip");
    EXPECT_EQ(OutsideState(), outsideBefore);
    EXPECT_FALSE(fs::exists(root() / "$work$"));
    // The next run can start.
    r = Go(root());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Untrusted, TwoArchivesThatMakeOneTargetConvertOnlyTheFirstListed) {
    WriteFile(root() / "z" / "from-zip.txt", "zip\n");
    WriteFile(root() / "t" / "from-tgz.txt", "tgz\n");
    Pack(root() / "z", root() / "in" / "data.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "data.tgz", FormatFor(".tgz"));
    WriteFile(root() / "out" / "data.7z", "an older target");
    Configure(GoSettings {});
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // Whichever the listing gave first is converted; the other names it.
    const bool zipFirst = r.err.find("data.tgz was not converted") != std::string::npos;
    const std::string first = zipFirst ? "data.zip" : "data.tgz";
    const std::string later = zipFirst ? "data.tgz" : "data.zip";
    EXPECT_NE(r.err.find(later + " was not converted: its new archive " + fs::canonical(root()).string() +
                         "/out/data.7z was already made from " + first + " in this run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "data.7z", root() / "check"), Snapshot(root() / (zipFirst ? "z" : "t")));
}

// The checks of a name stand on looking it up: a look that fails for any
// cause but absence refuses the archive before anything is packed.
TEST_F(Untrusted, ANewArchiveNameThatCannotBeLookedUpIsRefusedBeforeAnythingIsPacked) {
    WriteFile(root() / "t" / "a.txt", "a\n");
    const std::string base(248, 'n');
    Pack(root() / "t", root() / "in" / (base + ".zip"), FormatFor(".zip"));
    GoSettings s;
    s.ext = ".7z-with-a-tail-too-long";  // the new name passes the file system's 255 bytes
    Configure(s);
    RunResult r = Go(root());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(base + ".zip was not converted: its new archive "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" cannot be examined: File name too long"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("7zz a"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(root() / "out"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

TEST_F(Untrusted, TooManyNamesForOneCommandLineLeaveThatArchiveAndTheRunGoesOn) {
    // With a hard stack limit of 2 MiB the system takes 512 KiB of arguments,
    // which 3,000 names of 204 bytes pass.
    const fs::path many = root() / "many";
    for (int i = 0; i < 3000; ++i) WriteFile(many / (std::to_string(i) + std::string(200, 'n')), "x");
    ASSERT_EQ(RunIn(many, "zip -q -r " + Sh((root() / "in" / "many.zip").string()) + " .").status, 0);
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "small.zip", FormatFor(".zip"));
    WriteFile(root() / "out" / "many.7z", "an older target");
    Configure(GoSettings {});
    RunResult r = Go(root(), "ulimit -s 2048 &&");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("many.zip was not converted: the archive command line is too long for the system: its "
                         "3000 names at the top level take 622.9 KiB, and the system takes 512.0 KiB of arguments "
                         "at most; a list mark on the archive command (value 4) lets its archiver read them from "
                         "a file\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(root() / "out" / "many.7z"), "an older target");
    EXPECT_EQ(Unpack(root() / "out" / "small.7z", root() / "check"), Snapshot(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

// With a list mark on the archive command, names past the argument space
// reach each archiver that reads a list through a list file in the job's
// directory; the new archive holds every name and passes --verify. A name
// the list cannot carry refuses the archive, naming it.
TEST_F(Untrusted, NamesPastTheArgumentSpaceGoThroughTheArchiversList) {
    // As above: 3,000 names of 204 bytes pass the 512 KiB that a hard stack
    // limit of 2 MiB leaves for arguments.
    const fs::path many = root() / "many";
    for (int i = 0; i < 3000; ++i) WriteFile(many / (std::to_string(i) + std::string(200, 'n')), "x");
    for (const char* odd : {"-dash", "@at", "!bang", "sp ace", "\xc3\xbcni.txt"}) WriteFile(many / odd, odd);
    WriteFile(many / "sub" / "in.txt", "inside\n");
    struct Case {
        std::string label, archive, ext, list;
        std::vector<std::string> extra;  // names this list carries besides
    };
    const Case cases[] = {
        {"zip", "(list -@) zip -q -r -y", ".zip", "-@ < ../.portivo-names", {" lead", "trail "}},
        // A blank in front is carried: such a name goes as "./ lead".
        {"7zz", "(list @) 7zz a -bd -bso0 -bsp0 -snl", ".7z", "@../.portivo-names", {"a\"b", " lead"}},
        {"tar", "(list --null -T) tar czf", ".tgz", "--null -T ../.portivo-names", {" lead", "line\nfeed", "cr\r"}},
        {"bsdtar", "(list --null -T) bsdtar czf", ".tgz", "--null -T ../.portivo-names", {"line\nfeed"}},
    };
    for (const Case& c : cases) {
        const fs::path dir = root() / c.label;
        fs::create_directories(dir);
        fs::copy(many, dir / "stage", fs::copy_options::recursive);
        for (const std::string& n : c.extra) WriteFile(dir / "stage" / n, "extra");
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        ASSERT_EQ(RunIn(dir / "stage", "tar czf ../in/many.tgz .").status, 0);
        // Names that fit still go on the command line.
        WriteFile(dir / "small" / "a.txt", "a\n");
        ASSERT_EQ(RunIn(dir / "small", "tar czf ../in/small.tgz a.txt").status, 0);
        GoSettings s;
        s.archive = c.archive;
        s.ext = c.ext;
        WriteFile(dir / "portivo.cfg", GoConfigText(s));
        RunResult r = RunIn(dir, "ulimit -s 2048 && " + Sh(PORTIVO_BINARY) + " GO --verify" + GoOptions());
        EXPECT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_TRUE(OnlyTheSummary(r.err, 2)) << c.label << "\n" << r.err;
        const std::string command = c.archive.substr(c.archive.find(')') + 2);
        EXPECT_NE(r.out.find("\n" + command + " many" + c.ext + " " + c.list + "\n"), std::string::npos)
            << c.label << "\n" << r.out.substr(0, 4000);
        EXPECT_NE(r.out.find("\n" + command + " small" + c.ext + " a.txt\n"), std::string::npos) << c.label;
        EXPECT_EQ(r.out.find("small" + c.ext + " " + c.list), std::string::npos) << c.label;
        // Compared whole; 3,000 names are too many to print.
        const auto made = Unpack(dir / "out" / ("many" + c.ext), dir / "check");
        EXPECT_TRUE(made == Snapshot(dir / "stage")) << c.label << ": " << made.size() << " entries";
        EXPECT_FALSE(fs::exists(dir / "$work$")) << c.label;
    }

    // A name the list would change: nothing is packed, an older target stays.
    const fs::path dir = root() / "refused";
    fs::create_directories(dir);
    fs::copy(many, dir / "stage", fs::copy_options::recursive);
    WriteFile(dir / "stage" / "trail ", "7zz takes the blank off");
    fs::create_directories(dir / "in");
    ASSERT_EQ(RunIn(dir / "stage", "tar czf ../in/many.tgz .").status, 0);
    WriteFile(dir / "out" / "many.7z", "an older target");
    GoSettings s;
    s.archive = "(list @) 7zz a -bd -bso0 -bsp0 -snl";
    WriteFile(dir / "portivo.cfg", GoConfigText(s));
    RunResult r = RunIn(dir, "ulimit -s 2048 && " + Sh(PORTIVO_BINARY) + " GO --verify" + GoOptions());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("many.tgz was not converted: its 3007 names at the top level do not fit the system's "
                         "argument space, and the archive command's list (@) cannot carry the name \"trail \": it "
                         "begins or ends with a blank, which an @ list takes off\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find(".portivo-names"), std::string::npos) << r.out.substr(0, 4000);
    EXPECT_EQ(ReadFile(dir / "out" / "many.7z"), "an older target");
    EXPECT_FALSE(fs::exists(dir / "$work$"));
}

TEST_F(Untrusted, WhatACommandLeavesRunningIsEndedBeforeTheNextStep) {
    // The extractor leaves a process behind that keeps writing into the
    // current directory and notes its process id outside.
    const fs::path pidFile = root() / "pids" / "leftover";
    fs::create_directories(pidFile.parent_path());
    WriteFile(root() / "leave.sh",
              "sh -c 'echo $$ > \"$1\"; while :; do date > late.txt; sleep 0.05; done' sh " +
                  Sh(pidFile.string()) + " &\nwhile [ ! -s " + Sh(pidFile.string()) +
                  " ]; do sleep 0.01; done\nexec unzip -q \"$@\"\n");
    WriteFile(root() / "t" / "a.txt", "a\n");
    Pack(root() / "t", root() / "in" / "leaves.zip", FormatFor(".zip"));
    Pack(root() / "t", root() / "in" / "plain.tgz", FormatFor(".tgz"));
    GoSettings s;
    s.table = "ZIP .zip sh " + (root() / "leave.sh").string() + "\nTGZ .tgz tar xzf\n";
    Configure(s);
    // It notes its pid outside, and lives on without a PID namespace of its
    // own: the layers that would stop or end it are taken away, so that the
    // run's own ending of leftovers is what is shown.
    RunResult r = Go(root(), "PORTIVO_TEST_WITHOUT=landlock,namespaces");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const pid_t pid = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(pid, 0);
    const bool alive = ::kill(pid, 0) == 0;
    if (alive) ::kill(pid, SIGKILL);
    EXPECT_FALSE(alive) << "the leftover still runs";
    EXPECT_EQ(Unpack(root() / "out" / "plain.7z", root() / "check"), Snapshot(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

}  // namespace
}  // namespace portivo
