// The bash completion, sourced into a real bash and called as bash calls it.
#include "app/options.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <algorithm>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

const std::string kScript = std::string(PORTIVO_SOURCE_DIR) + "/completions/portivo";

// What _portivo offers for the command line words, the last being completed.
std::vector<std::string> Complete(const fs::path& dir, const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) array += " " + Sh(w);
    const std::string script = "source " + Sh(kScript) + " && COMP_WORDS=(" + array + ") && COMP_CWORD=" +
                               std::to_string(words.size() - 1) +
                               " && _portivo && printf '%s\\n' \"${COMPREPLY[@]}\"";
    RunResult r = RunIn(dir, "bash --norc --noprofile -c " + Sh(script));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    return offered;
}

TEST(Completion, OffersWhatTheWordBeforeAsks) {
    TempDir dir;
    fs::create_directories(dir / "alpha");
    fs::create_directories(dir / "beta" / "inner");
    fs::create_directories(dir / "a dir");
    WriteFile(dir / "afile", "");
    const std::string nproc = RunIn(dir.path(), "nproc").out;
    const std::string cores = nproc.substr(0, nproc.find('\n'));
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {{"portivo", ""}, {"GO"}},
        {{"portivo", "G"}, {"GO"}},
        {{"portivo", "x"}, {}},
        {{"portivo", "--verify", ""}, {"GO"}},
        {{"portivo", "GO", ""}, {}},
        {{"portivo", "go", "--jobs", "4", ""}, {}},
        {{"portivo", "GO", "--ver"}, {"--verify", "--version"}},
        {{"portivo", "--sh"}, {"--shard"}},
        {{"portivo", "--d"}, {"--directory", "--dry-run", "--direct"}},
        {{"portivo", "--di"}, {"--directory", "--direct"}},
        {{"portivo", "-"}, {"-j", "--jobs", "--shard", "--verify", "--no-sandbox", "--limit-time", "--limit-memory",
                            "--report", "--skip-existing", "--direct", "--listing-order", "-n", "--dry-run", "-r", "--recursive", "--keep-date",
                            "--remove-originals", "--init", "-C", "--directory", "-h", "--help", "--version"}},
        {{"portivo", "--li"}, {"--limit-time", "--limit-memory", "--listing-order"}},
        {{"portivo", "--limit-time", ""}, {}},
        {{"portivo", "--limit-memory", "=", ""}, {}},
        {{"portivo", "--re"}, {"--recursive", "--remove-originals", "--report"}},
        {{"portivo", "--shard", ""}, {"K/N", "(0 <= K < N)"}},
        {{"portivo", "--shard", "3"}, {"K/N", "(0 <= K < N)"}},
        {{"portivo", "--shard", "2/"}, {"2/3", "2/4", "2/5", "2/6", "2/7", "2/8", "2/9", "2/10"}},
        {{"portivo", "--shard", "2/1"}, {"2/10"}},
        {{"portivo", "--shard", "08/"}, {}},
        {{"portivo", "--shard", "8/1"}, {"8/10", "8/11", "8/12", "8/13", "8/14", "8/15", "8/16"}},
        {{"portivo", "--shard", "=", "0/"}, {"0/1", "0/2", "0/3", "0/4", "0/5", "0/6", "0/7", "0/8"}},
        {{"portivo", "--shard", "="}, {"K/N", "(0 <= K < N)"}},
        {{"portivo", "-j", ""}, {"0", cores}},
        {{"portivo", "--jobs", "=", ""}, {"0", cores}},
        {{"portivo", "-C", ""}, {"a dir", "alpha", "beta"}},
        {{"portivo", "-C", "a"}, {"a dir", "alpha"}},
        {{"portivo", "--directory", "=", "be"}, {"beta"}},
        {{"portivo", "GO", "-C", "beta/"}, {"beta/inner"}},
        {{"portivo", "-C", "afile"}, {}},
        // A file name after the option that writes one, directories on the way.
        {{"portivo", "GO", "--report", "a"}, {"a dir", "afile", "alpha"}},
        {{"portivo", "--report", "=", "af"}, {"afile"}},
        {{"portivo", "--report", "beta/"}, {"beta/inner"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.words) shown += "[" + w + "]";
        // bash shows the offers sorted; their order here is no promise.
        std::vector<std::string> offered = Complete(dir.path(), c.words);
        std::vector<std::string> wanted = c.offered;
        std::sort(offered.begin(), offered.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(offered, wanted) << shown;
    }
}

// Every option of the program's table, long and short, and nothing else.
TEST(Completion, KnowsEveryOptionOfTheProgram) {
    TempDir dir;
    std::set<std::string> table;
    for (const OptionSpec& o : OptionTable()) {
        table.insert(o.name);
        if (o.shortName) table.insert(std::string("-") + o.shortName);
    }
    const std::vector<std::string> offered = Complete(dir.path(), {"portivo", "-"});
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), table);
    EXPECT_EQ(offered.size(), table.size());
}

// Sourcing it registers the function for the command.
TEST(Completion, IsRegisteredForPortivo) {
    TempDir dir;
    RunResult r = RunIn(dir.path(), "bash --norc --noprofile -c " + Sh("source " + Sh(kScript) + " && complete -p portivo"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "complete -F _portivo portivo\n");
}

}  // namespace
}  // namespace portivo
