#include "platform/proc/job_process.h"

#include "platform/proc/commands.h"
#include "platform/fs/failure.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {

namespace {
constexpr std::size_t kHeader = 1 + sizeof(std::uint64_t);

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

volatile std::sig_atomic_t g_leadsGroup = 0;

// The run that started this job is gone: nothing of the job may go on.
void OnOrphaned(int) {
    if (g_leadsGroup) {
        (void)AbandonCommand();  // a command in a group of its own goes too
        ::kill(0, SIGKILL);      // the job and all it started, at once
    }
    // Sharing the run's group, the job ends its command and what that left.
    if (!AbandonCommand()) ::_exit(128 + SIGKILL);
}

// Asks the kernel for the orphan signal when the parent ends, and looks
// whether it has ended already, before the request was made.
void DieWithParent(pid_t parent, bool leadsGroup) {
    g_leadsGroup = leadsGroup ? 1 : 0;
    struct sigaction sa {};
    sa.sa_handler = OnOrphaned;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kOrphanSignal, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kOrphanSignal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, kOrphanSignal) != 0 || ::getppid() != parent) ::raise(kOrphanSignal);
}
}  // namespace

void JobReport::Send(char kind, const std::string& bytes) {
    char header[kHeader];
    header[0] = kind;
    std::uint64_t length = bytes.size();
    std::memcpy(header + 1, &length, sizeof length);
    WriteAll(fd_, std::string(header, kHeader) + bytes);
}

void TakeRecords(std::string& buffer, std::vector<JobRecord>& records) {
    std::size_t at = 0;
    while (buffer.size() - at >= kHeader) {
        std::uint64_t length = 0;
        std::memcpy(&length, buffer.data() + at + 1, sizeof length);
        if (buffer.size() - at - kHeader < length) break;
        records.push_back({buffer[at], buffer.substr(at + kHeader, length)});
        at += kHeader + length;
    }
    buffer.erase(0, at);
}

JobProcess StartJob(const std::string& dir, bool capture, const std::function<void(JobReport&)>& body) {
    int report[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0 || (capture && ::pipe2(output, O_CLOEXEC) != 0)) {
        int err = errno;
        for (int* fd : {&report[0], &report[1], &output[0], &output[1]}) CloseFd(*fd);
        throw Failure(std::string("cannot make a pipe for a job: ") + std::strerror(err));
    }
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        int err = errno;
        for (int* fd : {&report[0], &report[1], &output[0], &output[1]}) CloseFd(*fd);
        throw Failure(std::string("cannot start a job: ") + std::strerror(err));
    }
    if (pid == 0) {
        ::close(report[0]);
        if (capture) {
            ::setsid();
            int null = ::open("/dev/null", O_RDONLY);
            if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(output[1], STDOUT_FILENO) < 0 ||
                ::dup2(output[1], STDERR_FILENO) < 0)
                ::_exit(126);
            if (null > STDERR_FILENO) ::close(null);
            ::close(output[0]);
            ::close(output[1]);
        }
        DieWithParent(parent, capture);
        JobReport channel(report[1]);
        if (::chdir(dir.c_str()) != 0) {
            int err = errno;
            channel.Send(kJobCannotStart, "cannot change into " + dir + ": " + std::strerror(err));
            ::_exit(126);
        }
        try {
            body(channel);
        } catch (...) {
            ::_exit(125);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (capture) ::close(output[1]);
    JobProcess job;
    job.pid = pid;
    job.reportFd = report[0];
    job.outputFd = capture ? output[0] : -1;
    job.ownGroup = capture;
    return job;
}

void SignalJob(const JobProcess& job, int signal) {
    if (job.pid <= 0) return;
    // A child that has not made its own group yet gets the signal alone;
    // it starts nothing before it has.
    if (!job.ownGroup || (::kill(-job.pid, signal) != 0 && errno == ESRCH)) ::kill(job.pid, signal);
}

int ReapJob(JobProcess& job) {
    int status = 0;
    while (job.pid > 0 && ::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
    }
    job.pid = -1;
    CloseFd(job.outputFd);
    CloseFd(job.reportFd);
    return status;
}

}  // namespace portivo
