// The order the jobs start in: the largest archive first, the log in
// listing order either way.
#include "conversion_fixtures.h"

#include <algorithm>
#include <random>

namespace portivo {
namespace {

// The archive names in the order a line of each kind comes in text.
std::vector<std::string> NamesInOrder(const std::string& text, const std::string& before) {
    std::vector<std::string> names;
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const std::size_t from = at + before.size();
        names.push_back(text.substr(from, text.find('\n', from) - from));
    }
    return names;
}

TEST_F(GoRun, TheLargestArchiveStartsFirstAndTheLogKeepsTheListingsOrder) {
    std::string noise(1 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    WriteFile(root() / "large" / "noise.bin", noise);
    Pack(root() / "large", root() / "in" / "z-large.zip", FormatFor(".zip"));
    MakeSimpleTree(root() / "small");
    const std::vector<std::string> listing = {"a.zip", "b.zip", "c.zip", "d.zip", "e.zip", "z-large.zip"};
    for (std::size_t i = 0; i + 1 < listing.size(); ++i) Pack(root() / "small", root() / "in" / listing[i], FormatFor(".zip"));
    // Each extraction notes its archive before it runs, beside the work
    // directory: the layers of the box that would stop that are taken away.
    fs::create_directories(root() / "tmp");
    GoSettings s;
    s.table = "ZIP .zip sh -c 'echo \"${1#../}\" >> " + Sh((root() / "tmp" / "starts").string()) + "; unzip -q \"$1\"' sh\n";
    Configure(s);
    for (const std::string options : {"--jobs 2", "--jobs 2 --listing-order"}) {
        SCOPED_TRACE(options);
        fs::remove(root() / "tmp" / "starts");
        fs::remove_all(root() / "out");
        fs::create_directory(root() / "out");
        RunResult r = RunIn(root(), "PORTIVO_TEST_WITHOUT=landlock,namespaces " + Sh(PORTIVO_BINARY) + " GO " + options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(OnlyTheSummary(r.err, listing.size())) << r.err;
        EXPECT_EQ(NamesInOrder(r.out, "Now we will extract all files from "), listing) << r.out;
        const std::vector<std::string> starts = NamesInOrder("\n" + ReadFile(root() / "tmp" / "starts"), "\n");
        ASSERT_EQ(starts.size(), listing.size() + 1);  // the last line's end
        // Two jobs: the first two start together, and a later one only once
        // an earlier one has ended.
        const auto large = std::find(starts.begin(), starts.end(), "z-large.zip") - starts.begin();
        if (options == "--jobs 2") EXPECT_LE(large, 1);
        else EXPECT_GE(large, 4);
        EXPECT_EQ(Unpack(root() / "out" / "z-large.7z", root() / "check" / options), Snapshot(root() / "large"));
    }
}

// An archive never overtakes an earlier one of its target, however large:
// the first in the listing makes it, and the later one names it.
TEST_F(GoRun, ALargerArchiveOfATakenTargetStillComesSecond) {
    std::string noise(1 << 20, 'n');
    WriteFile(root() / "large" / "noise.bin", noise);
    MakeSimpleTree(root() / "small");
    Pack(root() / "small", root() / "in" / "data.tgz", FormatFor(".tgz"));
    Pack(root() / "large", root() / "in" / "data.zip", FormatFor(".zip"));
    for (const char* name : {"b.zip", "c.zip", "d.zip"}) Pack(root() / "small", root() / "in" / name, FormatFor(".zip"));
    Configure(GoSettings {});
    RunResult r = RunIn(root(), Sh(PORTIVO_BINARY) + " GO --jobs 3");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("data.zip was not converted: its new archive " + (root() / "out" / "data.7z").string() +
                         " was already made from data.tgz in this run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Unpack(root() / "out" / "data.7z", root() / "check"), Snapshot(root() / "small"));
}

}  // namespace
}  // namespace portivo
