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
pid_t g_run = 0;  // the run's process, the job's parent
pid_t g_job = 0;  // the job's own
struct sigaction g_continued {};  // what SIGCONT did before the job took it

// The run that started this job is gone: nothing of the job may go on.
void OnOrphaned(int) {
    if (g_leadsGroup) {
        (void)AbandonCommand();  // a command in a group of its own goes too
        ::kill(0, SIGKILL);      // the job and all it started, at once
    }
    // Sharing the run's group, the job ends its command and what that left.
    if (!AbandonCommand()) ::_exit(128 + SIGKILL);
}

// The kernel tells the job of its run's end with SIGCONT, which wakes even
// a job that someone stopped (a stopped process runs no handler); the
// orphan signal then does the rest, as soon as the job lets it in. A SIGCONT
// of job control finds the run still its parent.
void OnContinued(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (::getpid() == g_job && ::getppid() != g_run) ::raise(kOrphanSignal);
    errno = savedErrno;
    if (g_continued.sa_flags & SA_SIGINFO) {
        if (g_continued.sa_sigaction) g_continued.sa_sigaction(signal, info, context);
    } else if (g_continued.sa_handler != SIG_DFL && g_continued.sa_handler != SIG_IGN) {
        g_continued.sa_handler(signal);
    }
}

// Asks the kernel for a signal when the parent ends, and looks whether it
// has ended already, before the request was made.
void DieWithParent(pid_t parent, bool leadsGroup) {
    g_leadsGroup = leadsGroup ? 1 : 0;
    g_run = parent;
    g_job = ::getpid();
    struct sigaction sa {};
    sa.sa_handler = OnOrphaned;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kOrphanSignal, &sa, nullptr);
    // What the run had SIGCONT do (the full-screen program's terminal) goes on.
    ::sigaction(SIGCONT, nullptr, &g_continued);
    const bool handled = (g_continued.sa_flags & SA_SIGINFO) ||
                         (g_continued.sa_handler != SIG_DFL && g_continued.sa_handler != SIG_IGN);
    struct sigaction cont {};
    cont.sa_sigaction = OnContinued;
    cont.sa_flags = SA_SIGINFO | (handled ? g_continued.sa_flags : SA_RESTART);
    cont.sa_mask = g_continued.sa_mask;
    if (!handled) sigemptyset(&cont.sa_mask);
    ::sigaction(SIGCONT, &cont, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kOrphanSignal);
    sigaddset(&set, SIGCONT);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGCONT) != 0 || ::getppid() != parent) ::raise(kOrphanSignal);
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
