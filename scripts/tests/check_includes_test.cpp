// The include check of the layers, on this tree and on small trees that
// break each of its rules.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace portivo {
namespace {

using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

// The script comes from the source tree even when root is a temporary tree, which holds nothing
// but the file under test. The argument "." makes root the tree to check, so reported paths can be
// matched as relative ones.
RunResult Check(const std::string& root) {
    return RunIn(root, "bash " + Sh(std::string(PORTIVO_SOURCE_DIR) + "/scripts/check-includes.sh") + " .");
}

// Runs on the real sources, so a forbidden include added anywhere the script looks fails here,
// with the script's own messages as the failure text.
TEST(IncludeCheck, ThisTreeKeepsItsLayers) {
    RunResult r = Check(PORTIVO_SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(IncludeCheck, NamesEveryForbiddenInclude) {
    struct Case {
        // The path decides the verdict as much as the include does: <filesystem> is refused in
        // app/ui.cpp but accepted in app/tests/ui_test.cpp, while platform/fs/descriptor.h is
        // refused even to a test in platform/fs/tests.
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        {"screen/rects.cpp", "#include \"screen/words.h\"", true},
        {"screen/rects.cpp", "#include <span>", true},
        {"screen/rects.cpp", "#include \"terminal/terminal.h\"", false},
        {"screen/video_memory.h", "#include \"platform/io/write_all.h\"", false},
        {"screen/rects.cpp", "#include <unistd.h>", false},
        {"screen/rects.cpp", "#include <curses.h>", false},
        {"screen/rects.cpp", "#include <sys/ioctl.h>", false},
        {"screen/rects.cpp", "  #  include \"../terminal/keyboard.h\"", false},
        {"app/file_lists.cpp", "#include <unistd.h>", false},
        {"app/file_lists.h", "#include <sys/stat.h>", false},
        {"app/ui.cpp", "#include <filesystem>", false},
        {"app/ui.cpp", "#include <string>", true},
        {"app/ui.cpp", "#include \"platform/fs/files.h\"", true},
        {"convert/conversion.cpp", "#include <unistd.h>", false},
        {"convert/verify.h", "#include <filesystem>", false},
        {"app/tests/ui_test.cpp", "#include <filesystem>", true},  // tests use the system freely
        {"platform/text/text.cpp", "#include <cstdio>", true},
        {"platform/text/text.cpp", "#include <unistd.h>", false},
        {"platform/text/text.h", "#include \"platform/io/write_all.h\"", false},
        {"platform/fs/walk.cpp", "#include \"platform/fs/descriptor.h\"", true},
        {"platform/fs/tests/walk_test.cpp", "#include \"platform/fs/descriptor.h\"", false},
        {"platform/proc/job_pool.cpp", "#include \"platform/fs/descriptor.h\"", false},
        {"archive/archive_listing.cpp", "#include \"platform/fs/descriptor.h\"", false},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps one case's forbidden include from failing the next.
        TempDir tree;
        WriteFile(tree / c.file, std::string("#pragma once\n") + c.include + "\n");
        RunResult r = Check(tree.path().string());
        // Exactly 1 is expected for a refusal, so a script that bash cannot find (status 127) does
        // not pass as one.
        EXPECT_EQ(r.status, c.allowed ? 0 : 1) << c.file << ": " << c.include << "\n" << r.err;
        if (!c.allowed) {
            EXPECT_NE(r.err.find(std::string(c.file) + ":2:"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace portivo
