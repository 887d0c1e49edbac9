// Sound archives of real collections convert with the table that --init
// writes, as root and as a normal user, and the refusals that remain say why.
#include "archive/archive_listing.h"
#include "dos_zip.h"
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::DosZip;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

const char kNobody[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

RunResult Portivo(const fs::path& dir, const std::string& args, const std::string& as = "") {
    return RunIn(dir, as + "env LC_ALL=C.UTF-8 " + Sh(PORTIVO_BINARY) + " " + args);
}

void Shell(const fs::path& dir, const std::string& command) {
    RunResult r = RunIn(dir, command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
}

// Whether the program can run as nobody in a tree made open to all.
bool NobodyCanRun(const fs::path& dir) {
    return RunIn(dir, "command -v setpriv").status == 0 &&
           RunIn(dir, std::string(kNobody) + "test -x " + Sh(PORTIVO_BINARY)).status == 0;
}

void OpenToAll(const fs::path& top) {
    for (fs::path p = top; p != p.root_path(); p = p.parent_path()) {
        if (p == fs::temp_directory_path()) break;
        fs::permissions(p, fs::perms::all);
    }
    for (auto& e : fs::recursive_directory_iterator(top))
        if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::all);
}

std::map<std::string, ListedEntry> Entries(const fs::path& archive) {
    Listing l = ListArchive(archive.string(), {UINT64_MAX, UINT64_MAX});
    EXPECT_EQ(l.status, Listing::Status::Read) << archive << l.reason;
    std::map<std::string, ListedEntry> byName;
    for (ListedEntry& e : l.entries) byName[e.name] = e;
    return byName;
}

bool InitConfines(const fs::path& dir) { return ReadFile(dir / "portivo.cfg").find("7zz x -bd -y -snld") != std::string::npos; }

struct SoundCase {
    std::string label;
    std::string archive;  // made in the directory the run starts in
    // Makes the archive from a tree in stage/, the directory given.
    std::function<void(const fs::path& here)> make;
    // What the new archive must hold besides passing --verify.
    std::function<void(const std::map<std::string, ListedEntry>& made)> check;
    bool needsConfinement = false;  // where --init keeps 7zz's links only when confined
};

TEST(SoundArchives, ConvertAndVerifyWithTheTableThatInitWrites) {
    const std::string stub(3000, 'M');
    const std::vector<SoundCase> cases = {
        {"1: a 7z whose link climbs inside it", "links.7z",
         [](const fs::path& h) {
             WriteFile(h / "stage" / "a.txt", "the target\n");
             fs::create_directories(h / "stage" / "sub");
             fs::create_symlink("../a.txt", h / "stage" / "sub" / "up");
             Shell(h / "stage", "7zz a -bd -y -snl ../links.7z a.txt sub >/dev/null");
         },
         [](const auto& made) {
             ASSERT_TRUE(made.count("sub/up"));
             EXPECT_EQ(made.at("sub/up").kind, EntryKind::Symlink);
             EXPECT_EQ(made.at("sub/up").linkTarget, "../a.txt");
         },
         true},
        {"2: more names at the top than one argument, or a quarter of an 8 MiB stack, holds", "many.zip",
         [](const fs::path& h) {
             // 9,000 names of 240 bytes or so: 2.2 MiB.
             for (int i = 0; i < 9000; ++i) WriteFile(h / "stage" / (std::to_string(i) + std::string(236, 'n')), "");
             Shell(h / "stage", "ls | zip -q ../many.zip -@");
         },
         [](const auto& made) {
             EXPECT_EQ(made.size(), 9000u);
             EXPECT_TRUE(made.count("8999" + std::string(236, 'n')));
         }},
        {"3: an absolute link in a backup of /etc, by tar", "etc.tgz",
         [](const fs::path& h) {
             WriteFile(h / "stage" / "etc" / "hostname", "box\n");
             fs::create_symlink("/usr/share/zoneinfo/Etc/UTC", h / "stage" / "etc" / "localtime");
             Shell(h / "stage", "tar czf ../etc.tgz etc");
         },
         [](const auto& made) {
             ASSERT_TRUE(made.count("etc/localtime"));
             EXPECT_EQ(made.at("etc/localtime").kind, EntryKind::Symlink);
             EXPECT_EQ(made.at("etc/localtime").linkTarget, "/usr/share/zoneinfo/Etc/UTC");
         }},
        {"3: a link through another link to outside, by zip -y", "ssl.zip",
         [](const fs::path& h) {
             WriteFile(h / "stage" / "ssl" / "openssl.cnf", "[ca]\n");
             fs::create_directories(h / "stage" / "ssl" / "certs");
             fs::create_symlink("/usr/share/ca-certificates/mozilla/X.crt", h / "stage" / "ssl" / "certs" / "X.pem");
             fs::create_symlink("X.pem", h / "stage" / "ssl" / "certs" / "930ac5d2.0");
             Shell(h / "stage", "zip -q -r -y ../ssl.zip ssl");
         },
         [](const auto& made) {
             ASSERT_TRUE(made.count("ssl/certs/X.pem"));
             EXPECT_EQ(made.at("ssl/certs/X.pem").kind, EntryKind::Symlink);
             EXPECT_EQ(made.at("ssl/certs/930ac5d2.0").linkTarget, "X.pem");
         }},
        {"4: a self-extractor's stub in front of the zip", "sfx.zip",
         [&](const fs::path& h) {
             WriteFile(h / "stage" / "a.txt", "inside the self-extractor\n");
             WriteFile(h / "stub", stub);
             Shell(h / "stage", "zip -q ../raw.zip a.txt && cat ../stub ../raw.zip > ../sfx.zip && rm ../raw.zip ../stub");
         },
         [](const auto& made) { EXPECT_EQ(made.at("a.txt").size, 26u); }},
        {"4: a DOS zip with \\ between its names", "dos.zip",
         [](const fs::path& h) {
             WriteFile(h / "dos.zip", DosZip({{"DOCS\\README.TXT", "read me\r\n"}, {"GAME.EXE", "MZ"}}));
         },
         [](const auto& made) { EXPECT_TRUE(made.count("GAME.EXE")); }},
        {"5: a path twice, byte for byte the same", "twice.zip",
         [](const fs::path& h) {
             WriteFile(h / "twice.zip", DosZip({{"A.TXT", "same\r\n"}, {"B.TXT", "b\r\n"}, {"A.TXT", "same\r\n"}}));
         },
         [](const auto& made) { EXPECT_EQ(made.at("A.TXT").size, 6u); }},
        {"6: a zip that holds a zip of its own name", "game.zip",
         [](const fs::path& h) {
             WriteFile(h / "stage" / "inner" / "game.exe", "MZ the game\n");
             Shell(h / "stage" / "inner", "zip -q ../game.zip game.exe");
             fs::remove_all(h / "stage" / "inner");
             WriteFile(h / "stage" / "file_id.diz", "the wrapper\n");
             Shell(h / "stage", "zip -q ../game.zip game.zip file_id.diz");
         },
         [](const auto& made) {
             ASSERT_TRUE(made.count("game.zip"));
             EXPECT_EQ(made.at("game.zip").kind, EntryKind::File);
             EXPECT_TRUE(made.count("file_id.diz"));
         }},
        {"7: directories of mode 0300, 0100 and 000", "modes.tgz",
         [](const fs::path& h) {
             for (const char* d : {"d300", "d100", "d000"}) WriteFile(h / "stage" / "m" / d / "f.txt", d);
             // The modes go into the archive alone: a tester who is not root
             // could not read such directories to archive them.
             Shell(h / "stage",
                   "tar cf ../modes.tar --no-recursion m"
                   " && for d in 300 100 000; do"
                   " tar rf ../modes.tar --no-recursion --mode=0$d m/d$d && tar rf ../modes.tar m/d$d/f.txt || exit; done"
                   " && gzip -n ../modes.tar && mv ../modes.tar.gz ../modes.tgz");
         },
         [](const auto& made) { EXPECT_EQ(made.at("m/d000/f.txt").size, 4u); }},
    };
    for (const char* as : {"", kNobody}) {
        for (const SoundCase& c : cases) {
            SCOPED_TRACE(c.label + (*as ? " (as nobody)" : " (as root or the tester)"));
            TempDir tmp;
            const fs::path here = tmp / "here";
            fs::create_directories(here);
            c.make(here);
            fs::remove_all(here / "stage");
            if (*as) {
                if (!NobodyCanRun(here)) GTEST_SKIP() << "the program cannot be run as nobody here";
                OpenToAll(tmp.path());
            }
            RunResult init = Portivo(here, "--init", as);
            ASSERT_EQ(init.status, 0) << init.err;
            ASSERT_NE(ReadFile(here / "portivo.cfg").find("\n7zz a -bd -y -snl\n.7z\n"), std::string::npos)
                << "--init picks 7zz where it is on PATH";
            if (c.needsConfinement && !InitConfines(here)) {
                // Where the commands cannot be confined 7zz drops the link, and
                // the reason names it.
                RunResult r = Portivo(here, "GO --verify", as);
                EXPECT_EQ(r.status, 2);
                EXPECT_NE(r.err.find("the link sub/up (to ../a.txt) was not extracted"), std::string::npos) << r.err;
                continue;
            }
            RunResult r = Portivo(here, "GO --verify", as);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            const fs::path made = here / "converted" / (fs::path(c.archive).stem().string() + ".7z");
            EXPECT_NE(r.out.find("Verified " + made.filename().string() + ": "), std::string::npos) << r.out;
            ASSERT_TRUE(fs::is_regular_file(made)) << r.err;
            c.check(Entries(made));
            EXPECT_FALSE(fs::exists(here / "$work$"));
        }
    }
}

struct ReasonCase {
    std::string label;
    std::string archive;
    std::function<void(const fs::path& in)> make;  // into in/
    std::string table;   // the extraction table
    std::string reason;  // after "ARCHIVE was not converted: "
    std::string archiveCommand = "7zz a -bd -y -snl";
};

// The stub's bytes and the zip of a.txt and b.txt.
void SelfExtractor(const fs::path& in, const std::string& name) {
    WriteFile(in / "stage" / "a.txt", "aaaaaaaaaa");
    WriteFile(in / "stage" / "b.txt", "bbbbbbbbbb");
    WriteFile(in / "stub", std::string(100, 'M'));
    Shell(in / "stage", "zip -q ../raw.zip a.txt b.txt && cat ../stub ../raw.zip > ../" + name + " && rm ../raw.zip ../stub");
    fs::remove_all(in / "stage");
}

TEST(SoundArchives, RefusalsSayWhy) {
    const std::string zip = "ZIP .zip (warn 1) unzip -q -o\n";
    const std::vector<ReasonCase> cases = {
        {"a tgz named .zip", "fake.zip",
         [](const fs::path& in) {
             WriteFile(in / "stage" / "a.txt", "a\n");
             Shell(in / "stage", "tar czf ../fake.zip a.txt");
             fs::remove_all(in / "stage");
         },
         zip,
         "the extraction command ended with status 9: unzip:  cannot find zipfile directory in one of ../fake.zip or "
         "../fake.zip.zip, and cannot find ../fake.zip.ZIP, period.; it is a gzip'd archive, not a zip"},
        {"an empty zip", "empty.zip",
         [](const fs::path& in) { WriteFile(in / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0')); },
         zip, "nothing was extracted (the extraction command ended with status 1: warning [../empty.zip]:  zipfile is empty)"},
        {"7zz drops a link that climbs", "links.7z",
         [](const fs::path& in) {
             WriteFile(in / "stage" / "a.txt", "a\n");
             fs::create_directories(in / "stage" / "sub");
             fs::create_symlink("../a.txt", in / "stage" / "sub" / "up");
             Shell(in / "stage", "7zz a -bd -y -snl ../links.7z a.txt sub >/dev/null");
             fs::remove_all(in / "stage");
         },
         "7Z  .7z  7zz x -bd -y\n",
         "the extraction command ended with status 2: ERROR: Dangerous link path was ignored : sub/up : ../a.txt; "
         "the link sub/up (to ../a.txt) was not extracted as a link"},
        {"a warning status where no line marks it", "sfx.zip", [](const fs::path& in) { SelfExtractor(in, "sfx.zip"); },
         "ZIP .zip unzip -q -o\n",
         "the extraction command ended with status 1: warning [../sfx.zip]:  100 extra bytes at beginning or within "
         "zipfile"},
        {"a warning status and an entry left out", "sfx.zip", [](const fs::path& in) { SelfExtractor(in, "sfx.zip"); },
         "ZIP .zip (warn 1) sh -c 'unzip -q -o \"$1\"; s=$?; rm b.txt; exit $s' sh\n",
         "b.txt was not extracted (the extraction command ended with status 1: warning [../sfx.zip]:  100 extra bytes "
         "at beginning or within zipfile"},
        {"an extractor that ends with 0 on a file cut short", "cut.zip",
         [](const fs::path& in) {
             WriteFile(in / "stage" / "a.txt", "aaaaaaaaaa");
             WriteFile(in / "stage" / "b.txt", "bbbbbbbbbb");
             Shell(in / "stage", "zip -q ../cut.zip a.txt b.txt");
             fs::remove_all(in / "stage");
         },
         "ZIP .zip sh -c 'unzip -q -o \"$1\" && truncate -s 3 b.txt' sh\n",
         "b.txt was extracted short: 3 of its 10 bytes"},
        {"an extractor that ends with 0 without a directory", "dirs.tgz",
         [](const fs::path& in) {
             fs::create_directories(in / "stage" / "empty");
             WriteFile(in / "stage" / "a.txt", "a\n");
             Shell(in / "stage", "tar czf ../dirs.tgz a.txt empty");
             fs::remove_all(in / "stage");
         },
         "TGZ .tgz sh -c 'tar xzf \"$1\" && rmdir empty' sh\n", "the directory empty was not extracted"},
        {"an outward link where the archiver follows links", "etc.tgz",
         [](const fs::path& in) {
             WriteFile(in / "stage" / "ssl" / "a.cnf", "a\n");
             fs::create_symlink("/usr/share/ca-certificates/X.crt", in / "stage" / "ssl" / "X.pem");
             fs::create_symlink("X.pem", in / "stage" / "ssl" / "930ac5d2.0");
             Shell(in / "stage", "tar czf ../etc.tgz ssl");
             fs::remove_all(in / "stage");
         },
         "TGZ .tgz tar xzf\n",
         "the link ssl/930ac5d2.0 leads outside the work directory (to X.pem, which leads to "
         "/usr/share/ca-certificates/X.crt)",
         "7zz a -bd -y"},
        {"7zz x makes an absolute link one below its directory", "abs.7z",
         [](const fs::path& in) {
             WriteFile(in / "stage" / "etc" / "hostname", "box\n");
             fs::create_symlink("/usr/share/zoneinfo/Etc/UTC", in / "stage" / "etc" / "localtime");
             Shell(in / "stage", "7zz a -bd -y -snl ../abs.7z etc >/dev/null");
             fs::remove_all(in / "stage");
         },
         "7Z  .7z  7zz x -bd -y -snld\n",
         "the link etc/localtime leads to *$work$/extracted/usr/share/zoneinfo/Etc/UTC after the extraction, not to "
         "/usr/share/zoneinfo/Etc/UTC"},
    };
    for (const char* verify : {"", " --verify"}) {
        for (const ReasonCase& c : cases) {
            SCOPED_TRACE(c.label + verify);
            TempDir tmp;
            const fs::path in = tmp / "in";
            fs::create_directories(in);
            fs::create_directories(tmp / "out");
            c.make(in);
            testing::GoSettings s;
            s.archive = c.archiveCommand;
            s.table = c.table;
            WriteFile(tmp / "portivo.cfg", testing::GoConfigText(s));
            RunResult r = Portivo(tmp.path(), std::string("GO") + verify);
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            // "*" stands for the run's own directory.
            const std::string reason = c.reason.substr(0, c.reason.find('*'));
            const std::size_t at = r.err.find("portivo: " + c.archive + " was not converted: " + reason);
            EXPECT_NE(at, std::string::npos) << r.err;
            if (c.reason.find('*') != std::string::npos && at != std::string::npos) {
                EXPECT_NE(r.err.find(c.reason.substr(c.reason.find('*') + 1), at), std::string::npos) << r.err;
            }
            EXPECT_TRUE(fs::is_empty(tmp / "out"));
        }
    }
}

// A work directory on a file system smaller than what a sound zip holds:
// no space, not damage.
TEST(SoundArchives, AWorkFileSystemTooSmallSaysNoSpaceLeft) {
    TempDir tmp;
    const fs::path small = tmp / "small";
    fs::create_directories(small);
    fs::create_directories(tmp / "in");
    fs::create_directories(tmp / "out");
    if (::geteuid() != 0 || RunIn(tmp.path(), "mount -t tmpfs -o size=256k tmpfs " + Sh(small.string())).status != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)RunIn(at.parent_path(), "umount -l " + Sh(at.string())); }
    } unmount {small};
    WriteFile(tmp / "stage" / "big.bin", std::string(1 << 20, 'z'));
    Shell(tmp / "stage", "zip -q ../in/big.zip big.bin");
    testing::GoSettings s;
    s.input = (tmp / "in").string() + "/*.*";
    s.output = (tmp / "out").string();
    s.table = "ZIP .zip (warn 1) unzip -q -o\n";
    WriteFile(small / "portivo.cfg", testing::GoConfigText(s));
    for (const char* verify : {"", " --verify"}) {
        RunResult r = Portivo(small, std::string("GO") + verify);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("big.zip was not converted: no space left in the work directory's file system"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace portivo
