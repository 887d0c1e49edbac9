// --direct: the entries of the original stream into the new archive inside
// the program, in a process of the job confined to the job's directory,
// with no extraction and no command. What it cannot convert takes the
// command route in the same run; verify and delivery are the road's own.
#include "convert/direct_road.h"

#include "archive/direct_conversion.h"
#include "convert/road.h"
#include "platform/proc/seccomp_filter.h"

#include <functional>

namespace portivo {

// The value is cut at its commas and refused whole at the first item without the form:
// "zstd:compression-level=19" comes back unchanged, while one containing a blank is taken for a
// command line at once.
std::string DirectOptions(const std::string& archiveCommand) {
    if (archiveCommand.empty() || archiveCommand.find_first_of(" \t") != std::string::npos) return "";
    // The test is <= so that a trailing comma counts: "a=b," leaves an empty last item, which
    // gives "". After the last item, at is size + 1 and the loop ends.
    for (std::size_t at = 0; at <= archiveCommand.size();) {
        std::size_t end = archiveCommand.find(',', at);
        if (end == std::string::npos) end = archiveCommand.size();
        const std::string item = archiveCommand.substr(at, end - at);
        if (item.empty() || (item[0] != '!' && item.find_first_of(":=") == std::string::npos)) return "";
        at = end + 1;
    }
    return archiveCommand;
}

DirectResult ConvertConfined(const DirectRequest& request, bool confine, unsigned layers) {
    // Zero layers make each test below false, so apply stays empty and the child gets no box.
    if (!confine) layers = 0;
    // A box that cannot be prepared gives Failed, not Fallback, and the conversion is not started
    // without it.
    auto failed = [](int err) {
        DirectResult r;
        r.status = DirectResult::Status::Failed;
        r.reason = "the conversion could not be confined: " + Cause(err);
        return r;
    };
    // The rules and the filter are prepared here and only applied in the child. apply holds a
    // reference to rules, so rules must stay alive until ConvertDirectInChild returns.
    SandboxRules rules;
    const bool landlock = (layers & kLandlockLayer) != 0;
    if (landlock)
        if (int err = rules.Build({request.dir}, (layers & kScopesLayer) != 0)) return failed(err);
    const SeccompFilter* filter = nullptr;
    if (layers & kSeccompLayer) {
        int err = 0;
        filter = TheSeccompFilter(err);
        if (!filter) return failed(err);
    }
    std::function<int()> apply;
    if (landlock || filter)
        apply = [&rules, landlock, filter] {
            if (int err = landlock ? rules.ApplyInChild() : 0) return err;
            return filter ? filter->ApplyInChild() : 0;
        };
    return ConvertDirectInChild(request, apply);
}

// False hands the archive to the command route. True means that route is not to be taken: the
// archive was written, or why tells what went wrong.
bool Road::ConvertInProgram(Refusal& why) {
    const std::string options = DirectOptions(in_.archiveCommand);
    if (!WritesDirectly(in_.newName)) {
        Print("");
        Print(in_.name + " takes the command route: " + in_.newName + " is not a format portivo writes itself");
        return false;
    }
    FileIdentity original;
    if (int err = IdentifyFile(in_.source, original)) {
        why = "it cannot be examined: " + Cause(err);
        return true;
    }
    // Only permission bits that the umask allows are kept: 0666 under a umask of 022 becomes 0644.
    if (original.kind == FileKind::Regular) originalMode_ = static_cast<int>(original.mode & 0777 & ~CurrentUmask());
    Print("");
    Print("Now we will convert " + in_.name + " to " + in_.newName + " inside portivo" +
          (cx_.confine ? ", writing only in " + in_.workDir : ""));
    Print("");
    DirectRequest request;
    request.original = in_.source;
    request.dir = in_.workDir;
    request.newName = in_.newName;
    request.options = options;
    request.limits = LimitsOfFileSystem(in_.workDir);
    const DirectResult result = ConvertConfined(request, cx_.confine, cx_.layers);
    switch (result.status) {
        case DirectResult::Status::Written:
            break;
        case DirectResult::Status::Fallback:
            Print(in_.name + " takes the command route: " + result.reason);
            // With options set, the archive command's value is no command line that the other
            // route could run, so a fallback becomes a refusal here.
            if (!options.empty())
                why = "it needs the command route (" + result.reason +
                      "), and the archive command holds libarchive's options for --direct";
            return !options.empty();
        default:
            why = result.reason;
            return true;
    }
    // What the command route learns from its copy in, from the original.
    copy_ = original;
    if (cx_.options.RemovesOriginals()) original_ = original;
    Print("Converted " + std::to_string(result.entries) + " entries, " + std::to_string(result.bytes) + " bytes");
    if (cx_.options.verify) {
        check_.emplace(in_.name, in_.source, in_.workDir);
        why = check_->ReadOriginal(in_.source);
    }
    return true;
}

}  // namespace portivo
