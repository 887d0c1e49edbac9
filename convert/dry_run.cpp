#include "convert/dry_run.h"

#include "convert/listing.h"
#include "convert/run_lines.h"
#include "convert/run_options.h"
#include "convert/run_paths.h"
#include "convert/tally.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace portivo {

RunResult DryRun(RunContext& context, const Settings& settings, const RunOptions& options) {
    const RunPaths paths = FindRunPaths(context.Files(), settings, options);
    const RunListing listing = ListRun(ListingRequestFor(paths, settings, options));
    const std::vector<bool> skipped = SkippedArchives(listing, paths.outputDir, options.skipExisting);
    // One line for each file of the mask, by path, as the run would take them.
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::string> madeBy;  // target -> the archive that makes it
    int converting = 0;
    for (std::size_t i = 0; i < listing.archives.size(); ++i) {
        const ListedArchive& a = listing.archives[i];
        const std::string target = TargetPath(paths.outputDir, a);
        if (skipped[i]) {
            lines.emplace_back(a.path, "skip " + a.path + ": " + target + " exists");
            continue;
        }
        auto [first, fresh] = madeBy.try_emplace(a.target, a.path);
        if (!fresh) {
            lines.emplace_back(a.path, "refuse " + a.path + ": makes the same target as " + first->second);
            continue;
        }
        ++converting;
        lines.emplace_back(a.path, "convert " + a.path + " -> " + target);
    }
    for (const std::string& path : listing.withoutExtractorPaths) lines.emplace_back(path, "skip " + path + ": no extractor");
    for (const std::string& dir : listing.unsearchedPaths) lines.emplace_back(dir, "skip " + dir + ": a directory");
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& line : lines) text += line.second + "\n";
    context.Log().WriteLog(text);
    RunLines(context.Log()).Note("would convert " + std::to_string(converting) + " of " +
                                 std::to_string(listing.archives.size()));
    RunResult result;
    result.totals.total = static_cast<int>(listing.archives.size());
    result.totals.skipped = static_cast<int>(std::count(skipped.begin(), skipped.end(), true));
    return result;
}

}  // namespace portivo
