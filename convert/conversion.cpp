#include "convert/conversion.h"

#include "convert/directory_dates.h"
#include "convert/dry_run.h"
#include "convert/listing.h"
#include "convert/reasons_screen.h"
#include "convert/run_jobs.h"
#include "convert/run_lines.h"
#include "convert/run_paths.h"
#include "convert/tally.h"
#include "convert/work_area.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/job_process.h"
#include "platform/proc/this_process.h"
#include "platform/proc/sandbox.h"

#include <chrono>
#include <string>
#include <vector>

namespace portivo {

namespace {

// The run as a whole, stage by stage: where it stands, its work area, the
// listing, the jobs, the tally and its reports. It lives in this process
// only; each archive's road runs in a job's.
class ConversionRun {
public:
    ConversionRun(RunContext& context, const Settings& settings, const RunOptions& options)
        : context_(context),
          settings_(settings),
          options_(options),
          lines_(context.Log()),
          jobs_(options.jobs > 0 ? options.jobs : ProcessorCount()),
          work_(paths_, jobs_, lines_),
          tally_(options, paths_, lines_) {}

    RunResult Run();

private:
    // Whether the commands run under the sandbox; the log says when not.
    unsigned Confine();
    // Before anything is touched: where the run stands, its directories
    // checked, its lock, what a dead run left, its report.
    void Start();
    // From the listing to the report's summary, in the work directory.
    void Convert(InterruptGuard& interrupts);

    RunContext& context_;
    const Settings& settings_;
    const RunOptions& options_;
    RunPaths paths_;
    RunLines lines_;
    const int jobs_;
    unsigned layers_ = 0;  // of the sandbox, for the commands
    WorkArea work_;
    Tally tally_;
};

unsigned ConversionRun::Confine() {
    if (options_.noSandbox) {
        lines_.Log("portivo: the commands run unconfined: --no-sandbox was given");
        return 0;
    }
    const SandboxSupport sandbox = ProbeSandbox();
    if (const std::string first = SandboxFirstLine(sandbox); !first.empty()) lines_.Log(first);
    return sandbox.layers;
}

void ConversionRun::Start() {
    paths_ = FindRunPaths(context_.Files(), settings_, options_);
    tally_.CheckReport();
    work_.Take(settings_.values[kWorkDirectory]);
    work_.RemoveDeadTemporaries(options_.recursive);
    tally_.OpenReport();
}

void ConversionRun::Convert(InterruptGuard& interrupts) {
    RunResult& result = tally_.Result();
    // The listing is taken whole first: new archives that land in the input
    // directory must not be found and converted again.
    tally_.TakeListing(ListRun(ListingRequestFor(paths_, settings_, options_)));
    const std::vector<std::string> made =
        options_.keepDate ? DirectoriesToMake(tally_.Listing(), paths_.outputDir) : std::vector<std::string>();
    tally_.Started();
    const auto started = std::chrono::steady_clock::now();
    const JobsSetup setup {context_, settings_, options_, paths_, jobs_, layers_ != 0, layers_};
    const std::string failure = RunJobs(setup, tally_, lines_, interrupts);
    tally_.TakeRest();
    result.totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!failure.empty()) throw Failure(failure);
    KeepDirectoryDates(tally_.Listing(), paths_.outputDir, made, lines_);
    work_.EmptyAfterAStop();
    tally_.Ended();
    result.interrupted = interrupts.Pending();
    tally_.FinishReport("");
}

RunResult ConversionRun::Run() {
    context_.SaveScreen();
    context_.EnterPlain();
    context_.Log().ClearScreen();
    layers_ = Confine();
    Start();
    RunResult& result = tally_.Result();
    try {
        work_.Enter(context_.Files());
        WorkDirCleanup cleanup(paths_.workDir);
        InterruptGuard interrupts;
        Convert(interrupts);
        const int stopped = interrupts.Pending();
        if ((!lines_.Reasons().empty() || stopped) && context_.Interactive())
            ShowReasons(context_, lines_, result, stopped);
        else if (context_.Interactive())
            ShowSummary(context_, lines_, result);
        work_.Leave(context_.Files());
        cleanup.Disarm();
        result.interrupted = interrupts.Pending();
    } catch (const Failure& e) {
        // The report tells what ended the run too, with every archive's line.
        try {
            if (tally_.ReportOpen()) tally_.FinishReport(e.what());
        } catch (const Failure&) {
        }
        throw;
    }
    context_.RestoreScreen();
    context_.EnterFullScreen();
    return result;
}

}  // namespace

RunResult RunConversion(RunContext& context, const Settings& settings, const RunOptions& options) {
    if (options.dryRun) return DryRun(context, settings, options);
    ConversionRun run(context, settings, options);
    return run.Run();
}

}  // namespace portivo
