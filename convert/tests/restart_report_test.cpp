// The JSON lines report of a run that ends, is interrupted or is killed.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <set>
#include <vector>

namespace portivo {
namespace {

// Turns two hex digits at a time into one byte, so "6f6464" gives "odd" and "ff" the byte 255. A
// single digit left at the end is dropped, and std::stoi throws on a pair that does not start with
// a hex digit.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST_F(Restart, TheReportHasOneLineForEachArchiveInListingOrderAndKeepsEveryNameByte) {
    MakeZips(3);
    const std::string odd = "odd \xff\xfe name";  // no UTF-8
    // The rename leaves four archives once broken.zip is added: a0, a1, the odd name and the
    // broken one.
    fs::rename(root() / "in" / "a2.zip", root() / "in" / (odd + ".zip"));
    WriteFile(root() / "in" / "broken.zip", "no zip at all");
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with --verify" : "without --verify");
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        Configure(GoSettings {});
        RunResult r = Go(std::string("--report reports/run.jsonl") + (verify ? " --verify" : ""));
        // Just the first round finds reports/ missing. The refused run is repeated once the
        // directory exists, and the second round, with --verify, uses the same one.
        if (!verify) {
            // Its directory must be there.
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.starts_with("portivo: the report " + Top() + "/reports/run.jsonl cannot be written: "
                                          "No such file or directory"))
                << r.err;
            fs::create_directory(root() / "reports");
            r = Go("--report reports/run.jsonl");
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(Names(root() / "reports"), (std::set<std::string> {"run.jsonl"}));  // no temporary left
        const std::vector<Json> lines = ReportLines(root() / "reports" / "run.jsonl");
        // Four archives and the summary line at the end.
        ASSERT_EQ(lines.size(), 5u);
        const std::vector<std::string> order = LogOrder(r.out, Top());
        ASSERT_EQ(order.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const Json& line = lines[i];
            // By default dump() throws on a string that is not valid UTF-8; the replace handler
            // keeps the trace itself from ending the test.
            SCOPED_TRACE(line.dump(-1, ' ', false, Json::error_handler_t::replace));
            // The hex field, where there is one, holds the exact bytes; the plain field has lost
            // them, so it serves only as the fallback.
            const std::string name =
                line.contains("archive_hex") ? FromHex(line["archive_hex"]) : std::string(line["archive"]);
            EXPECT_EQ(name, order[i]);
            const std::string base = name.substr(0, name.size() - 4);
            const std::string target =
                line.contains("target_hex") ? FromHex(line["target_hex"]) : std::string(line["target"]);
            EXPECT_EQ(target, Top() + "/out/" + base + ".7z");
            EXPECT_EQ(line["bytes_in"], fs::file_size(root() / "in" / name));
            EXPECT_TRUE(line["seconds"].is_number());
            EXPECT_GE(line["seconds"].get<double>(), 0.0);
            EXPECT_EQ(line["original_removed"], false);
            if (name == "broken.zip") {
                EXPECT_EQ(line["status"], "not converted");
                EXPECT_EQ(line["reason"],
                          "the extraction command ended with status 9: unzip:  cannot find zipfile directory in one "
                          "of ../broken.zip or ../broken.zip.zip, and cannot find ../broken.zip.ZIP, period.");
                EXPECT_EQ(line["bytes_out"], 0);
                // verified has three values: null when --verify was not given, true for an archive
                // that passed, and false for one that was not converted and so had nothing to
                // verify.
                EXPECT_EQ(line["verified"], verify ? Json(false) : Json(nullptr));
            } else {
                EXPECT_EQ(line["status"], "converted");
                EXPECT_EQ(line["reason"], "");
                EXPECT_EQ(line["bytes_out"], fs::file_size(target));
                EXPECT_EQ(line["verified"], verify ? Json(true) : Json(nullptr));
            }
            // Only the name that is no UTF-8 carries its bytes beside it.
            EXPECT_EQ(line.contains("archive_hex"), name == odd + ".zip");
            if (name == odd + ".zip") {
                // Each of the two bytes that are no UTF-8 is replaced by U+FFFD, which is ef bf bd
                // in UTF-8.
                EXPECT_EQ(std::string(line["archive"]), "odd \xef\xbf\xbd\xef\xbf\xbd name.zip");
            }
        }
        const Json& summary = lines.back().at("summary");
        // The counts add up to the total: 3 + 1 + 0 = 4.
        EXPECT_EQ(summary["total"], 4);
        EXPECT_EQ(summary["converted"], 3);
        EXPECT_EQ(summary["not_converted"], 1);
        EXPECT_EQ(summary["not_tried"], 0);
        EXPECT_EQ(summary["interrupted"], nullptr);
        EXPECT_EQ(summary["failure"], nullptr);
    }
}

TEST_F(Restart, AnInterruptedRunsReportSaysWhatWasNotTried) {
    MakeZips(4);
    GoSettings s;
    // Only portivo gets the signal; the extraction it waits for ends by itself.
    s.table = "ZIP .zip sh -c 'touch " + Sh((root() / "pids").string()) + "; sleep 1; unzip -q \"$1\"' sh\n";
    Configure(s);
    Started run(root(), {"GO", "--report", "run.jsonl"}, logs_.path());
    // The table's command makes pids before it sleeps for a second, so the signal arrives while
    // the first extraction is under way.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    ::kill(run.pid(), SIGTERM);
    // Wait() gives 128 + 15 = 143 both for a run that exits with that status and for one that dies
    // of the signal.
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Err();
    const std::vector<Json> lines = ReportLines(root() / "run.jsonl");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["status"], "not converted");
    EXPECT_EQ(lines[0]["reason"], "the run was interrupted");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(lines[i]["status"], "not tried") << lines[i];
    // Collected in a set, since the order of the untried archives is not what is tested; a
    // repeated name would leave the set one short.
    std::set<std::string> names;
    for (std::size_t i = 0; i < 4; ++i) names.insert(lines[i]["archive"]);
    EXPECT_EQ(names, (std::set<std::string> {"a0.zip", "a1.zip", "a2.zip", "a3.zip"}));
    EXPECT_EQ(lines[4]["summary"]["interrupted"], SIGTERM);
    EXPECT_EQ(lines[4]["summary"]["not_tried"], 3);
}

TEST_F(Restart, AKilledRunsReportHoldsAValidLineForEachArchiveThatEnded) {
    MakeZips(4);
    GoSettings s;
    // The first two extractions finish and the third makes pids and hangs, so two archives have
    // ended when the run is killed.
    s.table = ZipsStallingAt(root(), 3);
    Configure(s);
    Started run(root(), {"GO", "--report", "run.jsonl"}, logs_.path());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root() / "pids"); }));
    // KillWhole() returns once the run and the processes below it are gone, so nothing writes to
    // the tree while it is looked at.
    EXPECT_TRUE(KillWhole(run));
    // The report gets its final name when a run ends in order. SIGKILL cannot be caught, so here
    // the .part file is what remains.
    EXPECT_FALSE(fs::exists(root() / "run.jsonl"));
    std::vector<fs::path> partial;
    for (const std::string& n : Names(root()))
        if (n.rfind("run.jsonl.", 0) == 0 && n.ends_with(".part")) partial.push_back(root() / n);
    ASSERT_EQ(partial.size(), 1u);
    const std::vector<Json> lines = ReportLines(partial[0]);
    // One line for each finished archive, without a summary. ReportLines() throws on a line cut
    // off in the middle, so the lines are also known to be complete.
    ASSERT_EQ(lines.size(), 2u);
    for (const Json& line : lines) EXPECT_EQ(line["status"], "converted") << line;
}

}  // namespace
}  // namespace portivo
