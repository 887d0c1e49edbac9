#pragma once
// One archive's road through its work directory: copy in, extract, inspect,
// archive, verify, deliver, empty. It runs in the job's process and ends
// with the outcome; nothing of the run's own state is touched on the way.
#include "convert/road_inputs.h"

namespace portivo {

// Throws Failure only for what must end the whole run (a command that
// cannot start, a work directory that cannot be emptied).
ArchiveOutcome ConvertArchive(const RoadInputs& in, RoadContext& context);

}  // namespace portivo
