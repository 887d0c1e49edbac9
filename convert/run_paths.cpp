/*
 * Works out where a run reads, writes and works, and throws when a directory cannot serve.
 * FindRunPaths takes the current directory first, because relative settings are resolved against
 * it, and compares the work and output directories last, once the output directory is known to
 * exist. ListingRequestFor then passes the paths found on to the listing.
 */
#include "convert/run_paths.h"

#include "convert/config.h"
#include "platform/fs/path.h"
#include "convert/run_context.h"
#include "convert/run_options.h"
#include "platform/fs/files.h"
#include "platform/fs/replace_file.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"
#include "platform/fs/directories.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace portivo {

namespace {

// what: "input" or "output".
void CheckRunDirectory(const std::string& what, const std::string& dir, bool writable) {
    const int err = CheckDirectory(dir, writable);
    if (err == 0) return;
    const std::string named = "the " + what + " directory " + dir;
    if (err == ENOENT) throw RunRefused(named + " does not exist");
    if (err == ENOTDIR) throw RunRefused(named + " is not a directory");
    throw RunRefused(named + (writable ? " cannot be written: " : " cannot be read: ") + std::strerror(err));
}

// The work directory is emptied and removed; the output directory keeps
// the run's results. Neither may hold the other.
void CheckWorkAgainstOutput(const RunPaths& p) {
    char* real = ::realpath(p.outputDir.c_str(), nullptr);
    if (!real) return;  // checked as a directory already: it is there
    const std::string out = real;
    std::free(real);
    // realpath fails on a path that does not exist, so only the parent is resolved and the work
    // directory's name joined on: the comparison works before that directory is made.
    real = ::realpath(p.savedDirectory.c_str(), nullptr);
    if (!real) return;
    const std::string work = path::Join(real, p.workName);
    std::free(real);
    const std::string named = "the work directory " + p.workDir;
    if (out == work) throw RunRefused(named + " is the output directory");
    // The added slash compares whole names: with /a/w as the work directory, the output directory
    // /a/w/out is refused and /a/w2 is not.
    if (out.compare(0, work.size() + 1, work + "/") == 0)
        throw RunRefused(named + " holds the output directory " + p.outputDir);
    if (work.compare(0, out.size() + 1, out == "/" ? out : out + "/") == 0)
        throw RunRefused(named + " lies inside the output directory " + p.outputDir);
}

}  // namespace

// An empty path stays empty instead of turning into the start directory, so a report that was not
// asked for is still "" in the listing request.
std::string RunPaths::Resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/') return path;
    return path::Join(savedDirectory, path);
}

RunPaths FindRunPaths(FileServices& files, const Settings& settings, const RunOptions& options) {
    RunPaths p;
    int length = 0;
    files.GetCurrentDir(p.savedDirectory, length);
    if (length == 0) throw Failure("cannot read the current directory");
    // Shards that share one current directory each work in their own.
    const std::string& work = settings.values[kWorkDirectory];
    // With work directory W, shard 2 of 3 gets W.2; a run that is not split keeps plain W.
    p.workName = options.shard.n > 1 ? work + "." + std::to_string(options.shard.k) : work;
    p.workDir = path::Join(p.savedDirectory, p.workName);
    p.mask = p.Resolve(settings.values[kInputPath]);
    p.outputDir = p.Resolve(settings.values[kOutputPath]);
    std::string inputDir = DirectoryPart(p.mask).empty() ? p.savedDirectory : DirectoryPart(p.mask);
    // The root keeps its slash, as without it the path would be empty.
    if (inputDir.size() > 1 && inputDir.back() == '/') inputDir.pop_back();
    CheckRunDirectory("input", inputDir, false);
    CheckRunDirectory("output", p.outputDir, true);
    CheckWorkAgainstOutput(p);
    return p;
}

ListingRequest ListingRequestFor(const RunPaths& paths, const Settings& settings, const RunOptions& options) {
    ListingRequest request;
    request.mask = paths.mask;
    request.outputDir = paths.outputDir;
    request.newExtension = settings.values[kNewExtension];
    request.table = &settings.table;
    request.shard = options.shard;
    request.recursive = options.recursive;
    request.workRoot = paths.savedDirectory;
    // The name as set, not paths.workName, which ends in the shard's number: every shard's request
    // carries the same one.
    request.workName = settings.values[kWorkDirectory];
    request.report = paths.Resolve(options.report);
    return request;
}

}  // namespace portivo
