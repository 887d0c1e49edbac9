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

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace portivo {

namespace {

// Archives that make one target share one key. Names that differ in case
// only may be one file; waiting costs little where they are not.
std::vector<std::string> Keys(const std::vector<ListedArchive>& tasks) {
    std::vector<std::string> keys;
    keys.reserve(tasks.size());
    for (const ListedArchive& a : tasks) {
        std::string key = a.target;
        UpperCaseText(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

RoadInputs InputsFor(const JobsSetup& setup, const ListedArchive& archive, const std::string& jobDir) {
    RoadInputs in;
    in.name = archive.Name();
    in.original = archive.path;
    in.source = archive.source;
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
    const std::vector<ListedArchive> tasks = tally.Tasks();
    std::uint64_t bytes = 0;
    for (const ListedArchive& a : tasks) bytes += a.size;
    JobPool pool(setup.jobs, setup.paths.workDir, interrupts);
    const bool captured = pool.Captures();
    // With the log on the terminal the log is the progress. It names the
    // first archive in listing order that is not done yet.
    // At the full-screen program's terminal the jobs' blocks come only as
    // each ends: below them the line says what is under way meanwhile.
    const bool showProgress = IsTerminal(kStderrFd) && (context.Interactive() ? captured : !IsTerminal(kStdoutFd));
    ProgressLine progress(kStderrFd, showProgress, static_cast<int>(tasks.size()), bytes);
    lines.Attach(progress, captured);
    // Captured jobs keep their commands' messages in their blocks. A job
    // takes only the descriptor of the progress line, never its thread's
    // state, which the fork does not bring along.
    const int commandErrorFd = captured ? -1 : progress.ErrorFd();
    if (!tasks.empty()) progress.Begin(1, tasks[0].path);
    std::string failure = pool.Run(
        Keys(tasks),
        [&](std::size_t i, const std::string& jobDir, TaskReport& report) {
            // In the job's process: the skipped archives before it, in their
            // place in the log, its road, and one record of how it ended.
            tally.LogSkippedBefore(i);
            RoadContext road {context.Log(), context.Files(), interrupts, commandErrorFd,
                              tally.Written(), setup.options, setup.confine, {}};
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
            ArchiveOutcome outcome = ConvertArchive(InputsFor(setup, tasks[i], jobDir), road);
            if (!outcome.reported) {
                outcome.microseconds = elapsed();
                outcome.reported = tally.ReportInJob(i, outcome);
            }
            if (!outcome.converted) lines.NotConvertedInJob(tasks[i].path, outcome.reason);
            outcome.logWriteError = context.Log().WriteError();
            report.Send(EncodeOutcome(outcome));
        },
        [&](std::size_t i, const JobOutcome& job) {
            tally.Take(i, job, interrupts.Pending() != 0);
            progress.Done(tasks[i].size);
            if (i + 1 < tasks.size()) progress.Begin(static_cast<int>(i) + 2, tasks[i + 1].path);
        });
    lines.Detach();
    return failure;
}

}  // namespace portivo
