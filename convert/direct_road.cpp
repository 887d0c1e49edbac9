// --direct: the entries of the original stream into the new archive inside
// the program, in a process of the job confined to the job's directory,
// with no extraction and no command. What it cannot convert takes the
// command route in the same run; verify and delivery are the road's own.
#include "convert/direct_road.h"

#include "archive/direct_conversion.h"
#include "convert/road.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {

namespace {

std::string Encode(const DirectResult& r) {
    return std::to_string(static_cast<int>(r.status)) + "\n" + std::to_string(r.entries) + "\n" +
           std::to_string(r.bytes) + "\n" + r.reason;
}

bool Decode(const std::string& bytes, DirectResult& r) {
    std::size_t a = bytes.find('\n'), b = a == std::string::npos ? a : bytes.find('\n', a + 1),
                c = b == std::string::npos ? b : bytes.find('\n', b + 1);
    if (c == std::string::npos) return false;
    try {
        const int status = std::stoi(bytes.substr(0, a));
        if (status < 0 || status > static_cast<int>(DirectResult::Status::Failed)) return false;
        r.status = static_cast<DirectResult::Status>(status);
        r.entries = std::stoull(bytes.substr(a + 1, b - a - 1));
        r.bytes = std::stoull(bytes.substr(b + 1, c - b - 1));
    } catch (const std::exception&) {
        return false;
    }
    r.reason = bytes.substr(c + 1);
    return true;
}

DirectResult Failed(const std::string& reason) {
    DirectResult r;
    r.status = DirectResult::Status::Failed;
    r.reason = reason;
    return r;
}

}  // namespace

std::string DirectOptions(const std::string& archiveCommand) {
    if (archiveCommand.empty() || archiveCommand.find_first_of(" \t") != std::string::npos) return "";
    for (std::size_t at = 0; at <= archiveCommand.size();) {
        std::size_t end = archiveCommand.find(',', at);
        if (end == std::string::npos) end = archiveCommand.size();
        const std::string item = archiveCommand.substr(at, end - at);
        if (item.empty() || (item[0] != '!' && item.find_first_of(":=") == std::string::npos)) return "";
        at = end + 1;
    }
    return archiveCommand;
}

DirectResult ConvertConfined(const DirectRequest& request, bool confine) {
    SandboxRules rules;
    if (confine)
        if (int err = rules.Build({request.dir})) return Failed("the conversion could not be confined: " + Cause(err));
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return Failed("the conversion could not start: " + Cause(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return Failed("the conversion could not start: " + Cause(err));
    }
    if (pid == 0) {
        // It ends with the job, and on the signals that stop the job.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
        ::close(pipeFds[0]);
        // The 7z writer's scratch file goes where it may write.
        ::setenv("TMPDIR", request.dir.c_str(), 1);
        DirectResult result;
        if (int err = confine ? rules.ApplyInChild() : 0)
            result = Failed("the conversion could not be confined: " + Cause(err));
        else
            result = ConvertDirect(request);
        (void)WriteAll(pipeFds[1], Encode(result));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    DirectResult result;
    if (Decode(bytes, result)) return result;
    if (WIFSIGNALED(status))
        return Failed("the conversion inside the program ended by signal " + std::to_string(WTERMSIG(status)));
    return Failed("the conversion inside the program ended with status " + std::to_string(WEXITSTATUS(status)));
}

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
    const DirectResult result = ConvertConfined(request, cx_.confine);
    switch (result.status) {
        case DirectResult::Status::Written:
            break;
        case DirectResult::Status::Fallback:
            Print(in_.name + " takes the command route: " + result.reason);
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
