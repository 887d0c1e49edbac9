#pragma once
// The job pool runs tasks (for the conversion run, one archive each) in job
// processes, up to N at once.
//
// It owns the job directories: with one job the given directory itself,
// with more dir/1 .. dir/N, made when a slot is first used and removed at
// the end. It owns every job's pipes: the records its task sends and, with
// more than one job, the job's stdout and stderr together, kept as that
// task's block. It owns the order: a block goes to the caller whole, in task
// order, as soon as its task and every task before it have ended, so the log
// reads as one job at a time prints it. Tasks that share a key run one after
// another in their order: the later starts only once the caller has seen the
// earlier's outcome, so which wins never depends on which finished first. A
// signal stops every job's process group; the pool waits for the jobs to
// clean up and hands on what ended. One job runs the same code, but keeps
// the terminal and this program's process group: nothing is captured.
#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/proc/job_process.h"

namespace portivo {

class InterruptGuard;

struct JobOutcome {
    std::string output;                // the job's stdout and stderr, when captured
    std::vector<std::string> records;  // what the task sent, in order
    std::string failure;               // a failure that ends the run, or empty
    bool ended = false;                // the task ran to its end (false: stopped or lost)
};

// Holds ended blocks and prints each once every block before it is out.
class BlockPrinter {
public:
    using Print = std::function<void(std::size_t task, const JobOutcome& outcome)>;
    explicit BlockPrinter(Print print) : print_(std::move(print)) {}

    void Ended(std::size_t task, JobOutcome outcome);
    // Blocks after task will never be printed.
    void DropAfter(std::size_t task);
    // Prints every block held, in order, across the gaps of tasks that never ran.
    void PrintHeld();
    std::size_t Next() const { return next_; }

private:
    Print print_;
    std::size_t next_ = 0;
    std::map<std::size_t, JobOutcome> held_;
};

// What a task sends to the caller's side.
class TaskReport {
public:
    explicit TaskReport(JobReport& report) : report_(report) {}
    void Send(const std::string& record);

private:
    JobReport& report_;
};

class JobPool {
public:
    // Runs in the job's process, whose current directory is jobDir.
    using Task = std::function<void(std::size_t task, const std::string& jobDir, TaskReport& report)>;
    // Runs in this process, in task order, once the task and all before it
    // have ended: it prints the block and takes the task's findings.
    using Finished = std::function<void(std::size_t task, const JobOutcome& outcome)>;

    JobPool(int jobs, std::string dir, InterruptGuard& interrupts);

    bool Captures() const { return jobs_ > 1; }
    // keys[i] is the key of task i: a number, a hash of what the tasks
    // share, since two that only share its hash merely run one after the
    // other. Returns the failure of the first failing task, or the empty
    // string; tasks after it do not run.
    [[nodiscard]] std::string Run(const std::vector<std::uint64_t>& keys, const Task& task, const Finished& finished);

private:
    struct Slot {
        std::string dir;
        bool made = false;
        bool busy = false;
        bool dropped = false;  // its task comes after a failure
        std::chrono::steady_clock::time_point killAt = std::chrono::steady_clock::time_point::max();
        std::size_t task = 0;
        JobProcess job;
        std::string recordBytes;
        JobOutcome outcome;
    };

    std::size_t NextTask();
    void Start(Slot& slot, std::size_t task);
    void Collect(Slot& slot);
    void Wait();
    void Stop(Slot& slot);
    void KillLate();
    void RemoveJobDirectories();

    int jobs_;
    std::string dir_;
    InterruptGuard& interrupts_;

    const std::vector<std::uint64_t>* keys_ = nullptr;
    const Task* task_ = nullptr;
    std::vector<Slot> slots_;
    std::size_t cursor_ = 0;   // the next task not yet looked at
    std::size_t limit_ = 0;    // no task from here on starts
    std::vector<bool> printed_;
    std::unordered_map<std::uint64_t, std::size_t> lastOfKey_;  // of the tasks started and not out yet
    std::multimap<std::size_t, std::size_t> waitingOn_;  // printed task -> task that may then start
    std::vector<std::size_t> released_;                  // may start now, in any order
    BlockPrinter* printer_ = nullptr;
    std::string failure_;
    bool stopping_ = false;
    std::size_t started_ = 0;  // jobs started, in every run
};

}  // namespace portivo
