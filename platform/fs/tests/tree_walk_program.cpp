// Walks ROOT with the mask's file part and prints what it found, sorted: the
// tree walk test runs it without root's power to read every directory.
#include "platform/fs/tree_walk.h"
#include "platform/fs/file_identity.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Printer : portivo::TreeVisitor {
    std::vector<std::string> lines;
    bool Enter(const std::string&, const portivo::DirectoryKey&, const std::string&,
               const portivo::DirectoryKey&) override {
        return true;
    }
    bool File(const std::string& path, std::uint64_t, std::int64_t) override {
        lines.push_back("file " + path);
        return true;
    }
    void Unsearchable(const std::string& path, int err) override {
        lines.push_back("unsearchable " + path + ": " + std::to_string(err));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    Printer p;
    if (int err = portivo::WalkTree(argv[1], argv[2], true, p)) {
        std::printf("root: %d\n", err);
        return 1;
    }
    std::sort(p.lines.begin(), p.lines.end());
    for (const std::string& line : p.lines) std::printf("%s\n", line.c_str());
    return 0;
}
