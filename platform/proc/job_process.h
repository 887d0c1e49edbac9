#pragma once
// A job: a child process of this program that does one piece of work in a
// directory of its own and sends records back to the parent through a pipe.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace portivo {

// The child's end of the record pipe.
class JobReport {
public:
    explicit JobReport(int fd) : fd_(fd) {}
    void Send(char kind, const std::string& bytes);

private:
    int fd_;
};

// The record a child sends when it cannot even enter its directory.
constexpr char kJobCannotStart = '!';

struct JobRecord {
    char kind = 0;
    std::string bytes;
};

// Moves every complete record at the front of buffer into records.
void TakeRecords(std::string& buffer, std::vector<JobRecord>& records);

struct JobProcess {
    pid_t pid = -1;
    int outputFd = -1;  // stdout and stderr of the job, or -1 when not captured
    int reportFd = -1;  // the records; end of file when the job has ended
    bool ownGroup = false;
};

// Starts body in a child process whose current directory is dir. Captured,
// the child leads a session and process group of its own without a
// controlling terminal (an archiver that would ask on /dev/tty fails instead
// of stopping for good), reads /dev/null, and writes stdout and stderr into
// one pipe, in order; otherwise it keeps this program's terminal, standard
// files and process group. The child ends with _exit when body returns, so
// nothing this process would do at exit runs twice. It ends with this
// process too, however this one ends (even by SIGKILL, and even when the
// child has been stopped): captured, with its
// whole process group; otherwise with the command it runs and what that
// left running. Throws Failure when no
// process can be started.
JobProcess StartJob(const std::string& dir, bool capture, const std::function<void(JobReport&)>& body);

// Sends signal to the job's whole process group when it has one, else to
// the job's process alone. Only for jobs not yet reaped.
void SignalJob(const JobProcess& job, int signal);

// Waits for the job's process to end and closes its pipes; returns the
// wait status.
int ReapJob(JobProcess& job);

}  // namespace portivo
