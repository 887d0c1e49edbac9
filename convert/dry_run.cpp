#include "convert/dry_run.h"

#include "convert/listing.h"
#include "convert/origin_record.h"
#include "convert/run_lines.h"
#include "convert/run_options.h"
#include "convert/run_paths.h"
#include "convert/tally.h"
#include "convert/work_area.h"
#include "platform/fs/file_identity.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace portivo {

namespace {

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

RunResult DryRun(RunContext& context, const Settings& settings, const RunOptions& options) {
    // Every refusal that GO makes before an archive's commands run, with
    // GO's status: the directories, the work area, the report.
    const RunPaths paths = FindRunPaths(context.Files(), settings, options);
    RunLines runLines(context.Log());
    WorkArea(paths, 1, runLines).Check(settings.values[kWorkDirectory]);
    RunResult result;
    Tally(options, paths, runLines).CheckReport();
    const RunListing listing = ListRun(ListingRequestFor(paths, settings, options));
    const std::vector<bool> skipped = SkippedArchives(listing, paths.outputDir, options.skipExisting);
    const std::vector<std::string> refused =
        ListingRefusals(listing, paths.outputDir, skipped, options.RemovesOriginals(), true);
    // One line for each file of the mask, by path, as the run would take them.
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::vector<std::string>> madeBy;  // target -> the archives that may make it, in order
    int converting = 0;
    for (std::size_t i = 0; i < listing.archives.size(); ++i) {
        const ListedArchive& a = listing.archives[i];
        const std::string target = TargetPath(paths.outputDir, a);
        if (skipped[i]) {
            lines.emplace_back(a.path, "skip " + a.path + ": " + target + " exists");
            continue;
        }
        FileIdentity source;
        std::string why = refused[i];
        if (why.empty() && IdentifyFile(a.source, source) == 0 && source.kind == FileKind::Link)
            why = "it is a symbolic link, which is not followed";
        if (!why.empty()) {
            ++result.notConverted;
            lines.emplace_back(a.path, "refuse " + a.path + ": " + why);
            continue;
        }
        // The first archive of a target wins only once it is converted.
        std::vector<std::string>& before = madeBy[a.Target()];
        if (before.empty()) {
            ++converting;
            lines.emplace_back(a.path, "convert " + a.path + " -> " + target);
        } else {
            // One of them is not converted, whichever it is.
            ++result.notConverted;
            lines.emplace_back(a.path, "convert " + a.path + " if " + Listed(before) +
                                           (before.size() == 1 ? " is" : " are") + " not converted");
        }
        before.push_back(a.path);
    }
    for (const std::string& path : listing.withoutExtractorPaths) lines.emplace_back(path, "skip " + path + ": no extractor");
    for (const std::string& path : listing.hiddenPaths) lines.emplace_back(path, "skip " + path + ": a dot-named file");
    for (const std::string& dir : listing.unsearchedPaths) lines.emplace_back(dir, "skip " + dir + ": a directory");
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& line : lines) text += line.second + "\n";
    context.Log().WriteLog(text);
    // As GO says them, and counts them in its status.
    for (const std::string& reason : listing.reasons) runLines.Note(reason);
    result.unsearched = static_cast<int>(listing.reasons.size());
    runLines.Note("would convert " + std::to_string(converting) + " of " + std::to_string(listing.archives.size()));
    result.totals.total = static_cast<int>(listing.archives.size());
    result.totals.skipped = static_cast<int>(std::count(skipped.begin(), skipped.end(), true));
    return result;
}

}  // namespace portivo
