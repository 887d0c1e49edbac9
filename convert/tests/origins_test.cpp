// Runs that meet what earlier runs made, in place, across runs and after a
// kill: every original's files stay in its original or in a target, and
// what a run reports is what it did.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {
namespace {

// How the tests pack and unpack each kind.
const std::map<std::string, std::pair<std::string, std::string>> kKinds = {
    {".zip", {"zip -q -r -y \"$A\" p.txt", "unzip -q \"$A\""}},
    {".7z", {"7zz a -bd -bso0 -bsp0 \"$A\" p.txt", "7zz x -bd -bso0 -bsp0 -y \"$A\""}},
    {".tgz", {"tar czf \"$A\" p.txt", "tar xzf \"$A\""}},
    {".arj", {"arj a -y \"$A\" p.txt >/dev/null", "arj x -y \"$A\" >/dev/null"}},
};

class Origins : public Restart {
protected:
    // An archive at path (its kind by its extension) holding p.txt = payload.
    void Make(const fs::path& path, const std::string& payload) {
        const fs::path t = logs_.path() / ("pack-" + std::to_string(packed_++));
        WriteFile(t / "p.txt", payload);
        fs::create_directories(path.parent_path());
        RunResult r = RunIn(t, "A=" + Sh(fs::absolute(path).string()) + "; " + kKinds.at(path.extension().string()).first);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // What p.txt holds in every archive below the test's directory,
    // originals and targets alike.
    std::multiset<std::string> Payloads() {
        std::multiset<std::string> found;
        for (auto& e : fs::recursive_directory_iterator(root())) {
            auto kind = kKinds.find(e.path().extension().string());
            if (!e.is_regular_file() || kind == kKinds.end()) continue;
            const fs::path into = logs_.path() / ("unpack-" + std::to_string(packed_++));
            fs::create_directories(into);
            (void)RunIn(into, "A=" + Sh(e.path().string()) + "; " + kind->second.second);
            if (fs::exists(into / "p.txt")) found.insert(ReadFile(into / "p.txt"));
        }
        return found;
    }
    void ExpectSurvive(const std::vector<std::string>& payloads, const std::string& when) {
        const std::multiset<std::string> found = Payloads();
        for (const std::string& p : payloads) EXPECT_TRUE(found.count(p)) << p << " is lost " << when;
    }

    // The lines of dir's record, each of them whole JSON.
    std::vector<Json> Record(const fs::path& dir) {
        std::vector<Json> lines;
        for (const std::string& line : SplitLines(ReadFile(dir / ".portivo.origins"))) {
            lines.push_back(Json::parse(line, nullptr, false));
            EXPECT_TRUE(lines.back().is_object()) << "a line that is not whole: " << line;
        }
        return lines;
    }
    // What the record says of target: its last line.
    static Json WordOn(const std::vector<Json>& record, const std::string& target) {
        Json word;
        for (const Json& line : record)
            if (line.is_object() && line.value("target", "") == target) word = line;
        return word;
    }
    static std::string Sha256(const fs::path& file) {
        RunResult r = RunIn(file.parent_path(), "sha256sum " + Sh(file.string()));
        return r.out.substr(0, 64);
    }

    int packed_ = 0;
};

const char kRemoving[] = "--verify --remove-originals";

// Each case: what stands before the run that decides, and that run's
// refusal. Its dry run says the same, and nothing of any original is lost.
TEST_F(Origins, ATargetIsNeverReplacedByAnotherOriginal) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string archive;  // the one refused
        std::string reason;   // after "portivo: ARCHIVE was not converted: "
        std::vector<std::string> payloads;
        GoSettings settings;
    };
    const std::string top = Top();
    GoSettings inPlace;
    inPlace.output = "in";
    inPlace.ext = ".zip";
    inPlace.archive = "zip -q -r -y";
    GoSettings toTgz;
    toTgz.ext = ".tgz";
    toTgz.archive = "tar czf";
    GoSettings second;
    second.input = "in2/*.*";
    const std::vector<Case> cases = {
        {"in place: a.7z would write over a.zip, which waits its turn",
         [&] {
             Make(root() / "in" / "a.7z", "seven");
             Make(root() / "in" / "a.zip", "zip");
         },
         "a.7z", "its new archive " + top + "/in/a.zip would write over the original a.zip", {"seven", "zip"},
         inPlace},
        {"a later original of the same name",
         [&] {
             Make(root() / "in" / "data.zip", "first");
             Go(kRemoving);
             Make(root() / "in" / "data.tgz", "later");
         },
         "data.tgz", top + "/out/data.7z was made from data.zip; not replaced", {"first", "later"}, {}},
        {"a later original of the same name, which is no UTF-8",
         [&] {
             Make(root() / "in" / "caf\xe9.zip", "first");
             Go(kRemoving);
             Make(root() / "in" / "caf\xe9.tgz", "later");
         },
         "caf\xe9.tgz", top + "/out/caf\xe9.7z was made from caf\xe9.zip; not replaced", {"first", "later"}, {}},
        {"a re-run after the first of two failed",
         [&] {
             WriteFile(root() / "in" / "data.arj", "no arj archive");
             Make(root() / "in" / "data.zip", "zip");
             Go(kRemoving);
             fs::remove(root() / "in" / "data.arj");
             Make(root() / "in" / "data.arj", "arj, mended");
         },
         "data.arj", top + "/out/data.7z was made from data.zip; not replaced", {"zip", "arj, mended"}, {}},
        {"two of one directory, run twice",
         [&] {
             Make(root() / "in" / "report.7z", "seven");
             Make(root() / "in" / "report.zip", "zip");
             WriteFile(root() / "portivo.cfg", GoConfigText(toTgz));
             Go(kRemoving);
         },
         "report.zip", top + "/out/report.tgz was made from report.7z; not replaced", {"seven", "zip"}, toTgz},
        {"a second tree into the same output directory",
         [&] {
             Make(root() / "in" / "data.zip", "tree one");
             Go(kRemoving);
             Make(root() / "in2" / "data.zip", "tree two");
         },
         "data.zip", top + "/out/data.7z was made from an earlier data.zip, since removed; not replaced",
         {"tree one", "tree two"}, second},
        {"a target from before the record, with --remove-originals",
         [&] {
             Make(root() / "out" / "data.7z", "made long ago");
             Make(root() / "in" / "data.zip", "zip");
         },
         "data.zip", top + "/out/data.7z was made from an original that it has no record of; not replaced",
         {"made long ago", "zip"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* dir : {"in", "in2", "out"}) fs::remove_all(root() / dir);
        fs::create_directories(root() / "in");
        fs::create_directories(root() / "out");
        Configure(GoSettings {});
        c.before();
        Configure(c.settings);
        RunResult dry = Go(std::string("-n ") + kRemoving);
        EXPECT_EQ(dry.status, 2) << dry.err;
        EXPECT_NE(dry.out.find("refuse " + c.archive + ": " + c.reason + "\n"), std::string::npos) << dry.out;
        RunResult r = Go(kRemoving);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("portivo: " + c.archive + " was not converted: " + c.reason + "\n"), std::string::npos)
            << r.err;
        ExpectSurvive(c.payloads, "after the run");
    }
}

// The same command, twice, over every collision of one target: each
// original's files are in it or in a target after each run.
TEST_F(Origins, TheSameCommandTwiceOverCollisionsLosesNothing) {
    Make(root() / "in" / "data.arj", "data arj");
    Make(root() / "in" / "data.tgz", "data tgz");
    Make(root() / "in" / "data.zip", "data zip");
    Make(root() / "in" / "report.7z", "report 7z");
    Make(root() / "in" / "report.zip", "report zip");
    Make(root() / "in" / "sub" / "data.zip", "sub data zip");
    Configure(GoSettings {});
    for (int run = 1; run <= 2; ++run) {
        RunResult r = Go(std::string("-r ") + kRemoving);
        EXPECT_EQ(r.status, 2) << r.err;
        ExpectSurvive({"data arj", "data tgz", "data zip", "report 7z", "report zip", "sub data zip"},
                      "after run " + std::to_string(run));
    }
    // The first of each target was converted and removed; the others stay.
    EXPECT_FALSE(fs::exists(root() / "in" / "data.arj"));
    EXPECT_TRUE(fs::exists(root() / "in" / "data.tgz"));
    EXPECT_FALSE(fs::exists(root() / "in" / "report.7z"));
    EXPECT_TRUE(fs::exists(root() / "in" / "report.zip"));
}

// A re-run of the same original replaces its own target, as does any run
// over a target from before the record when no original is to go.
TEST_F(Origins, ItsOwnOriginalReplacesATarget) {
    Make(root() / "in" / "data.zip", "one");
    Configure(GoSettings {});
    ASSERT_EQ(Go().status, 0);
    Make(root() / "in" / "data.zip", "one, changed");  // the same path, other bytes: it was not removed
    RunResult again = Go("--verify");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Payloads(), (std::multiset<std::string> {"one, changed", "one, changed"}));
    Make(root() / "in" / "data.zip", "one, changed again");
    RunResult removing = Go(kRemoving);
    EXPECT_EQ(removing.status, 0) << removing.err;
    EXPECT_EQ(Payloads(), (std::multiset<std::string> {"one, changed again"}));
    const Json line = WordOn(Record(root() / "out"), "data.7z");
    EXPECT_EQ(line["target"], "data.7z");
    EXPECT_EQ(line["original"], "data.zip");
    EXPECT_EQ(line["removed"], true);
    EXPECT_EQ(line["sha256"].get<std::string>().size(), 64u);

    fs::remove_all(root() / "out");
    fs::create_directory(root() / "out");
    Make(root() / "out" / "old.7z", "from before the record");
    Make(root() / "in" / "old.zip", "new");
    RunResult plain = Go();
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("Now copy "), std::string::npos);
    EXPECT_EQ(Payloads().count("from before the record"), 0u);
}

// A record cut short by a crash in its last line reads as if that line was
// never written: what the line was to record had not begun. The next line
// cuts it off; anything else after the last line end is no record of ours.
TEST_F(Origins, ALastLineCutShortIsReadAsNeverWritten) {
    const std::string top = Top();
    const std::string cutRemoval =
        std::string("{\"target\":\"data.7z\",\"original\":\"data.zip\",\"sha256\":\"") + std::string(40, 'a');
    const std::string cutOther = "{\"target\":\"data.7z\",\"original\":\"other.zip\",\"sha256\":\"";
    struct Case {
        const char* what;
        bool removed;      // the first run removed data.zip
        std::string tail;  // appended to its record
    };
    const std::vector<Case> cases = {
        {"the start of a removal's line", false, cutRemoval},
        {"the start of another original's line", false, cutOther},
        {"the first bytes of a line", false, "{\"tar"},
        {"zeros where the size went ahead of the data", false, std::string(300, '\0')},
        {"a removal's line after a proven removal", true, cutOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* dir : {"in", "out"}) fs::remove_all(root() / dir);
        fs::create_directories(root() / "out");
        Configure(GoSettings {});
        Make(root() / "in" / "data.zip", "first");
        ASSERT_EQ(Go(c.removed ? kRemoving : "").status, 0);
        const fs::path record = root() / "out" / ".portivo.origins";
        const std::string whole = ReadFile(record);
        WriteFile(record, whole + c.tail);
        // Skipped, and the record as the crash left it.
        RunResult skip = Go("--skip-existing");
        EXPECT_EQ(skip.status, 0) << skip.err;
        EXPECT_EQ(ReadFile(record), whole + c.tail);
        if (c.removed) {
            // Proven and removed stays so: another original is refused, by the dry run too.
            Make(root() / "in" / "data.tgz", "later");
            const std::string why = top + "/out/data.7z was made from data.zip; not replaced";
            RunResult dry = Go(std::string("-n ") + kRemoving);
            EXPECT_NE(dry.out.find("refuse data.tgz: " + why + "\n"), std::string::npos) << dry.out;
            RunResult r = Go(kRemoving);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("portivo: data.tgz was not converted: " + why + "\n"), std::string::npos) << r.err;
            ExpectSurvive({"first", "later"}, "after the run");
            EXPECT_EQ(ReadFile(record), whole + c.tail);  // refused before anything was written
        } else {
            // Not removed: its own original, changed, replaces its target
            // and removes itself; the cut line is gone.
            Make(root() / "in" / "data.zip", "first, changed");
            RunResult r = Go(kRemoving);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Payloads(), (std::multiset<std::string> {"first, changed"}));
            const Json word = WordOn(Record(root() / "out"), "data.7z");
            EXPECT_EQ(word["original"], "data.zip");
            EXPECT_EQ(word["removed"], true);
            WriteFile(record, ReadFile(record) + c.tail);
        }
        // A new target's line cuts off what the crash left.
        Make(root() / "in" / "new.zip", "new");
        RunResult added = Go();
        EXPECT_EQ(added.status, c.removed ? 2 : 0) << added.err;
        const std::vector<Json> lines = Record(root() / "out");
        EXPECT_EQ(WordOn(lines, "new.7z")["original"], "new.zip");
        EXPECT_EQ(ReadFile(record).back(), '\n');
    }
    // Bytes that no crash of this program leaves: the record is not its own.
    WriteFile(root() / "out" / ".portivo.origins", ReadFile(root() / "out" / ".portivo.origins") + "hello");
    Make(root() / "in" / "more.zip", "more");
    RunResult r = Go();
    EXPECT_NE(r.err.find("portivo: more.zip was not converted: the origin record " + top +
                         "/out/.portivo.origins cannot be read: Invalid argument\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root() / "out" / "more.7z"));
}

// Re-runs add a line for each target they replace; once those outweigh the
// live ones the record is written anew with one line each, and every rule
// that stood on the old lines stands on the new.
TEST_F(Origins, ARecordWrittenAnewKeepsEveryLiveLine) {
    for (int i = 0; i < 10; ++i) Make(root() / "in" / ("a" + std::to_string(i) + ".zip"), "a" + std::to_string(i));
    Configure(GoSettings {});
    ASSERT_EQ(Go(kRemoving).status, 0);
    for (int i = 0; i < 10; ++i) Make(root() / "in" / ("b" + std::to_string(i) + ".zip"), "b" + std::to_string(i));
    std::size_t appended = 20;
    for (int run = 1; run <= 8; ++run) {
        SCOPED_TRACE(run);
        Make(root() / "in" / "b3.zip", "b3, run " + std::to_string(run));
        RunResult r = Go();
        ASSERT_EQ(r.status, 0) << r.err;
        appended += 10;
        const std::vector<Json> lines = Record(root() / "out");
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(i);
            const Json a = WordOn(lines, "a" + n + ".7z"), b = WordOn(lines, "b" + n + ".7z");
            EXPECT_EQ(a["original"], "a" + n + ".zip");
            EXPECT_EQ(a["removed"], true);
            EXPECT_EQ(b["original"], "b" + n + ".zip");
            EXPECT_EQ(b["removed"], false);
            EXPECT_EQ(b["sha256"], Sha256(root() / "in" / ("b" + n + ".zip")));
        }
        // Looked at each time it doubles: a few lines for each live one at most.
        EXPECT_LE(lines.size(), 4u * 20) << "of " << appended << " lines written";
    }
    EXPECT_LT(Lines(root() / "out" / ".portivo.origins"), appended);
    Make(root() / "in" / "a3.tgz", "a3, later");
    Make(root() / "in2" / "a4.zip", "a4, other tree");
    for (const auto& [input, why] : std::vector<std::pair<std::string, std::string>> {
             {"in/a3.*", "a3.tgz was not converted: " + Top() + "/out/a3.7z was made from a3.zip; not replaced"},
             {"in2/*.*",
              "a4.zip was not converted: " + Top() + "/out/a4.7z was made from an earlier a4.zip, since removed; "
                                                     "not replaced"}}) {
        GoSettings s;
        s.input = input;
        Configure(s);
        RunResult r = Go(kRemoving);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("portivo: " + why + "\n"), std::string::npos) << r.err;
    }
    ExpectSurvive({"a3", "a3, later", "a4", "a4, other tree", "b3, run 8"}, "at the end");
}

// Runs that deliver into one output directory at once, each with jobs of
// its own: every target has its line, and each removal its own.
TEST_F(Origins, RunsDeliveringIntoOneDirectoryAtOnceLoseNoLine) {
    constexpr int kArchives = 96, kRuns = 4;
    MakeZips(kArchives);
    Configure(GoSettings {});
    for (const char* options : {"", "--verify --remove-originals"}) {
        SCOPED_TRACE(options);
        std::vector<std::unique_ptr<Started>> runs;
        for (int k = 0; k < kRuns; ++k) {
            const fs::path logs = logs_.path() / ("run-" + std::to_string(k) + (*options ? "-removing" : ""));
            fs::create_directories(logs);
            std::vector<std::string> args = {"GO", "--jobs", "3", "--shard",
                                             std::to_string(k) + "/" + std::to_string(kRuns)};
            if (*options) {
                args.push_back("--verify");
                args.push_back("--remove-originals");
            }
            runs.push_back(std::make_unique<Started>(root(), args, logs));
        }
        for (auto& run : runs) EXPECT_EQ(run->Wait(), 0) << run->Err();
        const std::vector<Json> lines = Record(root() / "out");
        if (!*options) {
            EXPECT_EQ(lines.size(), std::size_t {kArchives});
        }
        for (int i = 0; i < kArchives; ++i) {
            const Json word = WordOn(lines, "a" + std::to_string(i) + ".7z");
            EXPECT_EQ(word["original"], "a" + std::to_string(i) + ".zip") << i;
            EXPECT_EQ(word["removed"], *options != 0) << i;
        }
    }
    EXPECT_EQ(Names(root() / "in"), std::set<std::string> {});
    ExpectConverted(kArchives);
}

// A record as earlier versions wrote it, one line per target in the
// targets' order, is read as it always was.
TEST_F(Origins, ARecordAnEarlierVersionWroteReadsAsBefore) {
    const auto hex = [](const std::string& bytes) {
        std::string out;
        for (unsigned char ch : bytes) {
            out += "0123456789abcdef"[ch >> 4];
            out += "0123456789abcdef"[ch & 15];
        }
        return out;
    };
    Make(root() / "out" / "caf\xe9.7z", "caf\xe9, removed");
    Make(root() / "out" / "data.7z", "data, a copy");
    Make(root() / "out" / "other.7z", "other, from elsewhere");
    Make(root() / "in" / "caf\xe9.zip", "caf\xe9, later");
    Make(root() / "in" / "data.zip", "data, again");
    Make(root() / "in" / "other.zip", "other, here");
    const std::string earlier(64, 'e');
    // Names that are no UTF-8 appear in the plain fields as the replacement character.
    WriteFile(root() / "out" / ".portivo.origins",
              "{\"target\":\"caf\xef\xbf\xbd.7z\",\"original\":\"caf\xef\xbf\xbd.zip\",\"sha256\":\"" + earlier +
                  "\",\"removed\":true,\"target_hex\":\"" + hex("caf\xe9.7z") + "\",\"original_hex\":\"" +
                  hex("caf\xe9.zip") + "\"}\n"
                  "{\"target\":\"data.7z\",\"original\":\"data.zip\",\"sha256\":\"" + earlier +
                  "\",\"removed\":false,\"target_hex\":\"" + hex("data.7z") + "\",\"original_hex\":\"" +
                  hex("data.zip") + "\"}\n"
                  "{\"target\":\"other.7z\",\"original\":\"elsewhere/other.zip\",\"sha256\":\"" + earlier +
                  "\",\"removed\":false,\"target_hex\":\"" + hex("other.7z") + "\",\"original_hex\":\"" +
                  hex("elsewhere/other.zip") + "\"}\n");
    const std::string top = Top();
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"caf\xe9.zip", top + "/out/caf\xe9.7z was made from an earlier caf\xe9.zip, since removed; not replaced"},
        {"other.zip", top + "/out/other.7z was made from elsewhere/other.zip; not replaced"},
    };
    Configure(GoSettings {});
    RunResult dry = Go("-n");
    RunResult r = Go();
    EXPECT_EQ(dry.status, 2) << dry.err;
    EXPECT_EQ(r.status, 2) << r.err;
    for (const auto& [archive, why] : refused) {
        EXPECT_NE(dry.out.find("refuse " + archive + ": " + why + "\n"), std::string::npos) << dry.out;
        EXPECT_NE(r.err.find("portivo: " + archive + " was not converted: " + why + "\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Payloads(), (std::multiset<std::string> {"caf\xe9, removed", "caf\xe9, later", "data, again",
                                                        "data, again", "other, from elsewhere", "other, here"}));
    const Json data = WordOn(Record(root() / "out"), "data.7z");
    EXPECT_EQ(data["sha256"], Sha256(root() / "in" / "data.zip"));
}

// Killed with SIGKILL while one slow early archive holds back the rest,
// the run's report holds a whole line for every original that is gone; the
// next run with the same report takes it over.
TEST_F(Origins, AKilledRunsReportNamesEveryOriginalItRemoved) {
    for (int kills : {1, 4, 9}) {
        SCOPED_TRACE(kills);
        for (const char* dir : {"in", "out"}) {
            fs::remove_all(root() / dir);
            fs::create_directories(root() / dir);
        }
        MakeZips(12);
        GoSettings s;
        s.table = "ZIP .zip sh -c 'case \"$1\" in ../a0.zip) touch " + Sh((root() / "pids").string()) +
                  "; exec sleep 1000;; esac; unzip -q \"$1\"' sh\n";
        Configure(s);
        fs::remove(root() / "pids");
        Started run(root(), {"GO", "--jobs", "4", "--verify", "--remove-originals", "--report", "in/run.jsonl"},
                    logs_.path());
        auto gone = [&] {
            int n = 0;
            for (int i = 0; i < 12; ++i) n += !fs::exists(root() / "in" / ("a" + std::to_string(i) + ".zip"));
            return n;
        };
        ASSERT_TRUE(WaitUntil([&] { return gone() >= kills; })) << run.Err();
        ASSERT_TRUE(KillWhole(run));
        std::vector<fs::path> parts;
        for (auto& e : fs::directory_iterator(root() / "in"))
            if (e.path().filename().string().starts_with("run.jsonl.")) parts.push_back(e.path());
        ASSERT_EQ(parts.size(), 1u);
        std::set<std::string> removed;
        for (const Json& line : ReportLines(parts.front()))
            if (line["original_removed"] == true) removed.insert(line["archive"]);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "a" + std::to_string(i) + ".zip";
            if (!fs::exists(root() / "in" / name)) {
                EXPECT_TRUE(removed.count(name)) << name << " went without a line";
            }
        }
        EXPECT_TRUE(fs::exists(root() / "in" / "a0.zip"));

        // The next run takes the dead run's report over, and counts none of
        // its files as files without an extractor.
        Configure(GoSettings {});
        RunResult next = Go("--verify --remove-originals --report in/run.jsonl");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err.find("no extractor"), std::string::npos) << next.err;
        EXPECT_NE(next.err.find("portivo: took over " + parts.front().string()), std::string::npos) << next.err;
        EXPECT_FALSE(fs::exists(parts.front()));
        std::set<std::string> named;
        for (const Json& line : ReportLines(root() / "in" / "run.jsonl"))
            if (line.contains("archive")) named.insert(line["archive"]);
        EXPECT_EQ(named.size(), 12u);
        EXPECT_EQ(Names(root() / "in"), (std::set<std::string> {"run.jsonl"}));
        ExpectConverted(12);
    }
}

// What is not the run's own: the report's file where it is no regular
// file, and the work directory where it meets the output directory.
TEST_F(Origins, FilesThatAreNotTheRunsOwnAreLeftAlone) {
    MakeZips(1);
    fs::create_directory(root() / "rdir");
    WriteFile(root() / "elsewhere", "keep");
    fs::create_symlink("elsewhere", root() / "rlink");
    fs::create_directories(root() / "w" / "out");
    struct Case {
        const char* what;
        GoSettings settings;
        std::string options;
        std::string line;  // on standard error, with exit status 1
    };
    GoSettings sameAsOutput, insideOutput, holdsOutput;
    sameAsOutput.work = "w";
    sameAsOutput.output = "w";
    insideOutput.output = ".";
    holdsOutput.work = "w";
    holdsOutput.output = "w/out";
    const std::string top = Top();
    const std::vector<Case> cases = {
        {"a report that is a directory", {}, "--report rdir",
         "portivo: the report " + top + "/rdir cannot be written: it is a directory"},
        {"a report that is a link", {}, "--report rlink",
         "portivo: the report " + top + "/rlink cannot be written: it is a symbolic link, which is not followed"},
        {"the work directory is the output directory", sameAsOutput, "",
         "portivo: the work directory " + top + "/w is the output directory"},
        {"the work directory inside the output directory", insideOutput, "",
         "portivo: the work directory " + top + "/$work$ lies inside the output directory " + top + "/."},
        {"the work directory holds the output directory", holdsOutput, "",
         "portivo: the work directory " + top + "/w holds the output directory " + top + "/w/out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.settings);
        const auto before = Snapshot(root());
        for (const std::string how : {"-n ", ""}) {
            RunResult r = Go(how + "--verify --remove-originals " + c.options);
            EXPECT_EQ(r.status, 1) << how << r.err;
            EXPECT_EQ(r.err, c.line + "\n") << how;
            EXPECT_EQ(Snapshot(root()), before) << how << "touched something";
        }
        EXPECT_TRUE(fs::is_directory(root() / "w" / "out"));
        EXPECT_TRUE(fs::is_symlink(root() / "rlink"));
    }
    // A FIFO and a character device are written in place, never replaced.
    Configure(GoSettings {});
    ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
    RunResult piped = RunIn(root(), "cat fifo > read.jsonl & " + Sh(PORTIVO_BINARY) + " GO --report fifo; wait");
    EXPECT_EQ(piped.status, 0) << piped.err;
    struct stat st {};
    ASSERT_EQ(::lstat((root() / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const std::vector<Json> lines = ReportLines(root() / "read.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["archive"], "a0.zip");
    // ISO 8601 with the date and the zone: 2026-12-21T08:34:19+00:00.
    const auto iso = [](const std::string& t) {
        const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd";
        if (t.size() != shape.size()) return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(t[i])) != 0
                            : shape[i] == '+' ? (t[i] == '+' || t[i] == '-')
                                              : t[i] == shape[i];
            if (!ok) return false;
        }
        return true;
    };
    EXPECT_TRUE(iso(lines[1]["summary"]["start"].get<std::string>())) << lines[1];
    EXPECT_TRUE(iso(lines[1]["summary"]["end"].get<std::string>())) << lines[1];
    RunResult devnull = Go("--report /dev/null");
    EXPECT_EQ(devnull.status, 0) << devnull.err;
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The dry run refuses what GO refuses: a linked archive; and it counts the
// dot-named archives that both pass over, as GO's summary does.
TEST_F(Origins, TheDryRunSaysWhatGoDoes) {
    MakeZips(1);
    Make(root() / "elsewhere" / "real.zip", "behind a link");
    fs::create_symlink(root() / "elsewhere" / "real.zip", root() / "in" / "link.zip");
    Make(root() / "in" / ".backup.zip", "hidden");
    Configure(GoSettings {});
    RunResult dry = Go("-n");
    EXPECT_EQ(dry.status, 2) << dry.err;
    EXPECT_NE(dry.out.find("refuse link.zip: it is a symbolic link, which is not followed\n"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("skip .backup.zip: a dot-named file\n"), std::string::npos) << dry.out;
    RunResult go = Go();
    EXPECT_EQ(go.status, 2) << go.err;
    EXPECT_NE(go.err.find("portivo: link.zip was not converted: it is a symbolic link, which is not followed\n"),
              std::string::npos)
        << go.err;
    EXPECT_NE(go.err.find("; 1 dot-named archive was passed over"), std::string::npos) << go.err;
    EXPECT_TRUE(fs::exists(root() / "in" / ".backup.zip"));
    EXPECT_FALSE(fs::exists(root() / "out" / ".backup.7z"));
}

}  // namespace
}  // namespace portivo
