#pragma once
// --direct's parts that stand apart from one archive's road.
#include <string>

#include "archive/direct_conversion.h"

namespace portivo {

// The archive command's value as libarchive's write options
// ("zstd:compression-level=19", "7zip:compression=ppmd,7zip:compression-level=9"):
// the value itself when it has their form (no blanks, each comma's item
// "module:option=value", "option=value" or "!option"), else "" for a
// command line, which leaves the archivers' defaults.
std::string DirectOptions(const std::string& archiveCommand);

// ConvertDirect in a child process of the job that, when confine, gets the
// layers of the commands' box that layers names and the process can take
// (Landlock to write only below request.dir, its scopes, the seccomp
// filter); a child that dies gives Failed.
DirectResult ConvertConfined(const DirectRequest& request, bool confine, unsigned layers);

}  // namespace portivo
