#pragma once
// GO runs of the real binary in a directory of their own: the settings file,
// the extractors the tests' archives are unpacked with, and in/ and out/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace portivo::testing {

// How the tests' originals are extracted, one line per kind.
inline const std::string kExtractorTable =
    "ZIP .zip unzip -q\n"
    "7Z  .7z  7zz x -bd -bso0 -bsp0 -y\n"
    "ARJ .arj arj x -y\n"
    "LZH .lzh lha xq\n"
    "TGZ .tgz tar xzf\n";

struct GoSettings {
    std::string archive = "7zz a -bd -bso0 -bsp0";
    std::string ext = ".7z";
    std::string work = "$work$";
    std::string input = "in/*.*";
    std::string output = "out";
    std::string table = kExtractorTable;
};

inline std::string GoConfigText(const GoSettings& s) {
    return s.input + "\n" + s.output + "\n" + s.work + "\n" + s.archive + "\n" + s.ext +
           "\nColor\nFast\n15\n1\n0\n3\n14\n1\n15\n4\n" + s.table + "end\n";
}

// The same tests run once more with several jobs (see convert/CMakeLists.txt).
inline std::string GoOptions() {
    const char* options = std::getenv("PORTIVO_TEST_GO_OPTIONS");
    return options ? std::string(" ") + options : "";
}

// A fresh directory with in/ and out/, run in under a UTF-8 locale.
class GoDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Archivers keep UTF-8 names as they are only under a UTF-8 locale
        // (jlha and lha turn them into "?" otherwise), as a user's would be.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        fs::create_directories(root() / "in");
        fs::create_directories(root() / "out");
    }
    const fs::path& root() const { return dir_.path(); }

    TempDir dir_;
};

}  // namespace portivo::testing
