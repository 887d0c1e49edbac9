#pragma once
// With recursive and keepDate: the output tree's directories that the run
// makes get their input directories' modification times once it is done.
#include <string>
#include <vector>

namespace portivo {

class RunLines;
struct RunListing;

// The listing's directories missing below the output directory now.
std::vector<std::string> DirectoriesToMake(const RunListing& listing, const std::string& outputDir);
// Their input directories' times on those that are there now; one that
// cannot be given its date is noted on standard error.
void KeepDirectoryDates(const RunListing& listing, const std::string& outputDir, const std::vector<std::string>& made,
                        RunLines& lines);

}  // namespace portivo
