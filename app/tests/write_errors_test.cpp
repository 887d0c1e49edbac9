// What the program prints as its output, written to a full disk: the
// failure is told and the status says so, as the core utilities do.
#include "test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteErrors, OutputToAFullDiskFailsWithTheCoreUtilitiesLine) {
    struct Case {
        const char* args;
        bool settings;  // a settings file and an archive to list
    };
    const std::vector<Case> cases = {
        {"--help", false}, {"--version", false}, {"--init", false}, {"GO -n", true}, {"--dry-run GO", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.settings) {
            WriteFile(dir / "portivo.cfg", "in/*.*\nout\n$work$\nzip -q -r\n.zip\nColor\nFast\n15\n1\n0\n3\n14\n1\n15\n4\n"
                                           "TAR .tar tar xf\nend\n");
            WriteFile(dir / "in" / "a.tar", "not read by a dry run\n");
            fs::create_directories(dir / "out");
        }
        RunResult full = RunIn(dir.path(), "LC_ALL=C " + Sh(PORTIVO_BINARY) + " " + c.args + " >/dev/full");
        EXPECT_EQ(full.status, 1) << c.args << full.err;
        EXPECT_TRUE(full.err.ends_with("portivo: write error: No space left on device\n")) << c.args << full.err;
        // The same with somewhere to write: status 0 and no such line.
        if (std::string(c.args) == "--init") fs::remove(dir / "portivo.cfg");
        RunResult fine = RunIn(dir.path(), "LC_ALL=C " + Sh(PORTIVO_BINARY) + " " + c.args + " >/dev/null");
        EXPECT_EQ(fine.status, 0) << c.args << fine.err;
        EXPECT_EQ(fine.err.find("write error"), std::string::npos) << c.args << fine.err;
    }
}

// --init writes its file before it reports: the file is whole and stays.
TEST(WriteErrors, InitKeepsTheFileItWroteWhenItsReportCannotBeWritten) {
    TempDir dir;
    RunResult r = RunIn(dir.path(), "LC_ALL=C " + Sh(PORTIVO_BINARY) + " --init >/dev/full");
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(testing::ReadFile(dir / "portivo.cfg").find("\nend\n") != std::string::npos);
}

}  // namespace
}  // namespace portivo
