#pragma once
// The conversion run: every archive of the input mask with an entry in the
// extraction table is extracted in the work directory and archived anew.
// RunConversion is the one way in, for GO and for the full-screen Go alike.
//
// How convert/ says that something went wrong, in every file of it:
//  - Failure (platform/fs/failure.h) ends the run as a whole, with the failure
//    report: settings that cannot be read, a command that cannot start, a
//    work directory that cannot be emptied. DeviceFailure is a Failure of
//    a failing disk.
//  - RunRefused (convert/run_context.h) ends it before anything was touched,
//    with one line and no report: another run holds the work directory, an
//    input or output directory is missing or not usable.
//  - What the caller decides on is returned as its reason, never thrown: an
//    archive's road ends with a Refusal (convert/outcome.h), which the tally
//    counts and tells; SaveConfig returns why a value cannot be saved.
//  - The platform's errno statuses become text where they are met: "what
//    could not be done: strerror". convert/ has no status codes of its own.
#include "convert/config.h"
#include "convert/run_context.h"
#include "convert/run_options.h"

namespace portivo {

// Converts what the settings name, or with dryRun only says what it would.
// Throws Failure for what ends the run as a whole (the failure report),
// RunRefused for what stops it before it touched anything; every archive's
// own refusal is in the log, on standard error and counted in the result.
RunResult RunConversion(RunContext& context, const Settings& settings, const RunOptions& options);

}  // namespace portivo
