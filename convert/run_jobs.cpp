#include "convert/run_jobs.h"

#include "convert/archive_road.h"
#include "convert/config.h"
#include "convert/outcome.h"
#include "convert/run_lines.h"
#include "convert/run_paths.h"
#include "convert/run_report.h"
#include "convert/tally.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/job_pool.h"
#include "platform/proc/this_process.h"
#include "platform/io/std_streams.h"
#include "platform/text/text.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace portivo {

namespace {

// Archives that make one target share one key. Names that differ in case
// only may be one file; waiting costs little where they are not, or where
// two targets only share the hash that stands for them.
std::vector<std::uint64_t> Keys(const Tally& tasks) {
    std::vector<std::uint64_t> keys;
    keys.reserve(tasks.TaskCount());
    for (std::size_t i = 0; i < tasks.TaskCount(); ++i) {
        std::string key = tasks.Task(i).Target();
        UpperCaseText(key);
        keys.push_back(std::hash<std::string>()(key));
    }
    return keys;
}

// The order the jobs start in: the largest archive first, so that the last
// to end is not one large archive alone while the other cores wait. An
// archive never overtakes an earlier one of its target: the places its
// target's archives got go to them in listing order.
std::vector<std::size_t> StartOrder(const Tally& tasks, const std::vector<std::uint64_t>& keys, bool largestFirst) {
    std::vector<std::size_t> order(tasks.TaskCount());
    std::iota(order.begin(), order.end(), std::size_t {0});
    if (!largestFirst) return order;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return tasks.Task(a).size > tasks.Task(b).size; });
    // Each key's places, in order, side by side.
    std::vector<std::pair<std::uint64_t, std::size_t>> byKey;
    byKey.reserve(order.size());
    for (std::size_t place = 0; place < order.size(); ++place) byKey.emplace_back(keys[order[place]], place);
    std::sort(byKey.begin(), byKey.end());
    for (std::size_t from = 0, to = 0; from < byKey.size(); from = to) {
        for (to = from + 1; to < byKey.size() && byKey[to].first == byKey[from].first;) ++to;
        if (to - from < 2) continue;
        std::vector<std::size_t> archives;
        for (std::size_t k = from; k < to; ++k) archives.push_back(order[byKey[k].second]);
        std::sort(archives.begin(), archives.end());
        for (std::size_t k = from; k < to; ++k) order[byKey[k].second] = archives[k - from];
    }
    return order;
}

RoadInputs InputsFor(const JobsSetup& setup, const ListedArchive& archive, const std::string& jobDir) {
    RoadInputs in;
    in.name = archive.Name();
    in.original = archive.path;
    in.source = archive.source;
    // Reached from the input directory downward, never through a link.
    if (archive.source.size() > archive.path.size() && archive.source.ends_with(archive.path)) {
        in.inputDir = archive.source.substr(0, archive.source.size() - archive.path.size());
        in.path = archive.path;
    }
    in.size = archive.size;
    in.entry = archive.entry;
    in.workDir = jobDir;
    in.newName = archive.newName;
    in.target = TargetPath(setup.paths.outputDir, archive);
    in.outputDir = setup.paths.outputDir;
    in.targetDir = archive.Directory();
    in.archiveCommand = setup.settings.values[kArchiveCommand];
    in.table = &setup.settings.table;
    return in;
}

}  // namespace

std::string RunJobs(const JobsSetup& setup, Tally& tally, RunLines& lines, InterruptGuard& interrupts) {
    RunContext& context = setup.context;
    // libarchive gives each entry's time to localtime, and with TZ unset
    // glibc looks at /etc/localtime again each time: the same zone, named
    // once, for the jobs and the commands they run.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    // The tasks are read from the tally's listing: a copy would double the
    // main process, which every job's fork then copies too.
    const Tally& tasks = tally;
    const std::size_t count = tasks.TaskCount();
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += tasks.Task(i).size;
    JobPool pool(setup.jobs, setup.paths.workDir, interrupts);
    const bool captured = pool.Captures();
    // With the log on the terminal the log is the progress. It names the
    // first archive in listing order that is not done yet.
    // At the full-screen program's terminal the jobs' blocks come only as
    // each ends: below them the line says what is under way meanwhile.
    const bool showProgress = IsTerminal(kStderrFd) && (context.Interactive() ? captured : !IsTerminal(kStdoutFd));
    ProgressLine progress(kStderrFd, showProgress, static_cast<int>(count), bytes);
    lines.Attach(progress, captured);
    // Captured jobs keep their commands' messages in their blocks. A job
    // takes only the descriptor of the progress line, never its thread's
    // state, which the fork does not bring along.
    const int commandErrorFd = captured ? -1 : progress.ErrorFd();
    if (count != 0) progress.Begin(1, tasks.Task(0).path);

    // The pool runs the tasks in start order and ends them in it; the log
    // and the tally take them in listing order. One job prints straight to
    // the terminal as it goes, so it keeps the listing's order.
    std::vector<std::uint64_t> keys = Keys(tasks);
    const std::vector<std::size_t> order = StartOrder(tasks, keys, captured && !setup.options.listingOrder);
    std::vector<std::uint64_t> startKeys;
    startKeys.reserve(order.size());
    for (std::size_t i : order) startKeys.push_back(keys[i]);
    keys = {};
    MadeTargets made;
    std::map<std::size_t, JobOutcome> ended;  // by place in the listing, until those before it are taken
    std::size_t next = 0;
    auto take = [&](std::size_t i, const JobOutcome& job) {
        tally.Take(i, job, interrupts.Pending() != 0);
        progress.Done(tasks.Task(i).size);
        if (i + 1 < count) progress.Begin(static_cast<int>(i) + 2, tasks.Task(i + 1).path);
    };
    std::string failure = pool.Run(
        startKeys,
        [&](std::size_t j, const std::string& jobDir, TaskReport& report) {
            // In the job's process: the skipped archives before it, in their
            // place in the log, its road, and one record of how it ended.
            const std::size_t i = order[j];
            tally.LogSkippedBefore(i);
            RoadContext road {context.Log(), context.Files(), interrupts, commandErrorFd,
                              made, setup.options, setup.confine, {}, setup.layers};
            const auto begun = std::chrono::steady_clock::now();
            const auto elapsed = [&] {
                return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                      std::chrono::steady_clock::now() - begun)
                                                      .count());
            };
            // Each archive's line in the report as soon as it ends, in
            // whatever order: an original's before it goes.
            road.beforeRemoval = [&](ArchiveOutcome& o) {
                o.microseconds = elapsed();
                return o.reported = tally.ReportInJob(i, o);
            };
            ArchiveOutcome outcome = ConvertArchive(InputsFor(setup, tasks.Task(i), jobDir), road);
            if (!outcome.reported) {
                outcome.microseconds = elapsed();
                outcome.reported = tally.ReportInJob(i, outcome);
            }
            if (!outcome.converted) lines.NotConvertedInJob(tasks.Task(i).path, outcome.reason);
            outcome.logWriteError = context.Log().WriteError();
            report.Send(EncodeOutcome(outcome));
        },
        [&](std::size_t j, const JobOutcome& job) {
            // The pool starts a later archive of a target only after this
            // call for the earlier: its target is known here, in start order.
            const std::size_t i = order[j];
            if (job.records.size() == 1)
                if (std::optional<ArchiveOutcome> outcome = DecodeOutcome(job.records.front()); outcome && outcome->converted)
                    made.Add(outcome->target, tasks.Task(i).path);
            if (i != next) {
                ended.emplace(i, job);
                return;
            }
            take(i, job);
            for (++next; !ended.empty() && ended.begin()->first == next; ++next) {
                take(next, ended.begin()->second);
                ended.erase(ended.begin());
            }
        });
    // Stopped or failed, some never ran: the rest in listing order, across the gaps.
    for (auto& [i, job] : ended) take(i, job);
    lines.Detach();
    return failure;
}

}  // namespace portivo
