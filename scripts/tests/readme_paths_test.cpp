// The developers' part of README (its Layout section, down to the end) names
// files and folders in backticks: each must be in the tree, so that a file
// moved or renamed cannot leave the map pointing at nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct PathCheck {
    bool sectionFound = false;
    int checked = 0;
    std::vector<std::string> missing;  // "line N: path"
};

// A name with a folder ("convert/tally.cpp", "platform/fs/") is the tree's
// from its root. A bare file name ("tally.cpp") is in the folder named last
// before it: a table row's first cell, or the folder just named in prose;
// with none named it is the user's file, not the tree's.
bool IsPathText(const std::string& name) {
    if (name.empty() || name[0] == '.' || name[0] == '-' || name[0] == '/' || name.find("//") != std::string::npos)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-' && c != '/') return false;
    return true;
}

bool IsBareFile(const std::string& name) {
    if (!IsPathText(name) || name.find('/') != std::string::npos) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot + 1);
    for (const char* known : {"cpp", "h", "sh", "in", "cfg", "md", "txt"})
        if (ext == known) return true;
    return false;
}

// The texts between pairs of backticks on a line.
std::vector<std::string> Quoted(const std::string& line) {
    std::vector<std::string> names;
    for (std::size_t open = line.find('`'); open != std::string::npos;) {
        const std::size_t close = line.find('`', open + 1);
        if (close == std::string::npos) break;
        names.push_back(line.substr(open + 1, close - open - 1));
        open = line.find('`', close + 1);
    }
    return names;
}

PathCheck CheckReadme(const std::string& readme, const fs::path& root) {
    PathCheck result;
    std::istringstream in(readme);
    std::string line;
    std::string folder;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("## ", 0) == 0) {
            result.sectionFound = line == "## Layout";
            continue;
        }
        if (!result.sectionFound) continue;
        if (line.rfind("|", 0) == 0) folder.clear();  // a row's folder is its own
        for (const std::string& name : Quoted(line)) {
            std::string path;
            if (name.find('/') != std::string::npos && IsPathText(name)) {
                path = name;
                if (name.back() == '/') folder = name;
            } else if (IsBareFile(name) && !folder.empty()) {  // without one it is no file of the tree (portivo.cfg)
                path = folder + name;
            }
            if (path.empty()) continue;
            ++result.checked;
            if (!fs::exists(root / path)) result.missing.push_back("line " + std::to_string(number) + ": " + path);
        }
    }
    return result;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(ReadmePaths, EveryPathInTheLayoutIsInTheTree) {
    const fs::path root = PORTIVO_SOURCE_DIR;
    const PathCheck r = CheckReadme(ReadFile(root / "README.md"), root);
    ASSERT_TRUE(r.sectionFound) << "README.md has no \"## Layout\" section at its end";
    EXPECT_GT(r.checked, 0);
    EXPECT_TRUE(r.missing.empty()) << Joined(r.missing);
}

TEST(ReadmePaths, NamesWhatIsMissingAndWhereItWasLookedFor) {
    TempDir tree;
    WriteFile(tree / "convert/tally.cpp", "");
    WriteFile(tree / "platform/fs/path.h", "");
    WriteFile(tree / "doc/portivo.1.in", "");
    struct Case {
        const char* text;
        std::vector<std::string> missing;
    } cases[] = {
        {"`convert/tally.cpp`, `platform/fs/` (`path.h`), `ConversionRun::Run`, `--verify`", {}},
        {"`platform/fs/` (`path.h`,\n`paths.h`)", {"line 3: platform/fs/paths.h"}},
        {"`convert/listing.cpp`", {"line 2: convert/listing.cpp"}},
        {"| `doc/` | the manual (`portivo.1.in`, `tally.cpp`) |", {"line 2: doc/tally.cpp"}},
        {"| `convert/` | `tally.cpp` |\n| `doc/` | `portivo.1.in` |\n| `platform/io/` | x |", {"line 4: platform/io/"}},
        {"| `convert/` | x |\n| scripts | `fuzz.sh` |", {}},  // no folder named: not the tree's
    };
    for (const Case& c : cases) {
        const PathCheck r = CheckReadme(std::string("## Layout\n") + c.text + "\n", tree.path());
        EXPECT_TRUE(r.sectionFound) << c.text;
        EXPECT_EQ(r.missing, c.missing) << c.text;
    }
    // Outside the section nothing is checked, and a section of another name
    // does not count as it.
    const PathCheck before = CheckReadme("## Use\n`convert/none.cpp`\n", tree.path());
    EXPECT_FALSE(before.sectionFound);
    EXPECT_EQ(before.checked, 0);
}

}  // namespace
}  // namespace portivo
