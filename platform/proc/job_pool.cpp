#include "platform/proc/job_pool.h"

#include "platform/fs/failure.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/this_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {

namespace {
// Record kinds on a job's report pipe, besides kJobCannotStart.
constexpr char kRecord = 'r';
constexpr char kFailure = 'f';
constexpr char kEnded = 'd';
constexpr char kSignal = 's';

// Jobs that have not ended this long after being told to stop are killed.
constexpr auto kStopGrace = std::chrono::seconds(10);

// Every job is a fork of this process, whose memory grows with the run (and
// whose writes after a fork split its huge pages again): it is packed for
// the forks before the first and again after this many.
constexpr std::size_t kPackEvery = 256;

std::string DescribeStatus(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Reads what fd holds now, without waiting; false at end of file or error.
bool ReadAvailable(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}
}  // namespace

void BlockPrinter::Ended(std::size_t task, JobOutcome outcome) {
    held_.emplace(task, std::move(outcome));
    for (auto it = held_.begin(); it != held_.end() && it->first == next_; it = held_.erase(it)) {
        print_(it->first, it->second);
        ++next_;
    }
}

void BlockPrinter::DropAfter(std::size_t task) { held_.erase(held_.upper_bound(task), held_.end()); }

void BlockPrinter::PrintHeld() {
    for (auto it = held_.begin(); it != held_.end(); it = held_.erase(it)) {
        print_(it->first, it->second);
        next_ = it->first + 1;
    }
}

void TaskReport::Send(const std::string& record) { report_.Send(kRecord, record); }

JobPool::JobPool(int jobs, std::string dir, InterruptGuard& interrupts)
    : jobs_(std::max(1, jobs)), dir_(std::move(dir)), interrupts_(interrupts) {}

std::size_t JobPool::NextTask() {
    auto smallest = std::min_element(released_.begin(), released_.end());
    if (smallest != released_.end()) {
        std::size_t task = *smallest;
        released_.erase(smallest);
        return task;
    }
    while (cursor_ < limit_) {
        std::size_t task = cursor_++;
        auto [it, fresh] = lastOfKey_.try_emplace((*keys_)[task], task);
        if (!fresh) {
            std::size_t earlier = it->second;
            it->second = task;
            if (!printed_[earlier]) {
                waitingOn_.emplace(earlier, task);
                continue;
            }
        }
        return task;
    }
    return limit_;
}

void JobPool::Start(Slot& slot, std::size_t task) {
    if (!slot.made && Captures()) {
        if (::mkdir(slot.dir.c_str(), 0700) != 0) {
            int err = errno;
            CheckDeviceError(err, "make " + slot.dir);
            throw Failure("cannot make the job directory " + slot.dir);
        }
    }
    slot.made = true;
    slot.task = task;
    slot.dropped = false;
    slot.killAt = std::chrono::steady_clock::time_point::max();
    slot.recordBytes.clear();
    slot.outcome = JobOutcome {};
    if (started_++ % kPackEvery == 0) PackMemoryForForks();
    const Task& body = *task_;
    InterruptGuard& interrupts = interrupts_;
    const std::string dir = slot.dir;
    slot.job = StartJob(dir, Captures(), [&body, &interrupts, task, dir](JobReport& report) {
        TaskReport channel(report);
        try {
            body(task, dir, channel);
            report.Send(kEnded, "");
        } catch (const std::exception& e) {
            report.Send(kFailure, e.what());
        }
        if (int signal = interrupts.Pending()) report.Send(kSignal, std::to_string(signal));
    });
    if (slot.job.outputFd >= 0) ::fcntl(slot.job.outputFd, F_SETFL, O_NONBLOCK);
    ::fcntl(slot.job.reportFd, F_SETFL, O_NONBLOCK);
    slot.busy = true;
}

// The job's report pipe is at its end: the job has ended.
void JobPool::Collect(Slot& slot) {
    // Whatever it left running in its group is ended with it.
    if (slot.job.ownGroup) SignalJob(slot.job, SIGKILL);
    if (slot.job.outputFd >= 0) ReadAvailable(slot.job.outputFd, slot.outcome.output);
    int status = ReapJob(slot.job);
    slot.busy = false;

    std::vector<JobRecord> records;
    TakeRecords(slot.recordBytes, records);
    JobOutcome& outcome = slot.outcome;
    for (JobRecord& r : records) {
        if (r.kind == kRecord)
            outcome.records.push_back(std::move(r.bytes));
        else if (r.kind == kFailure || r.kind == kJobCannotStart)
            outcome.failure = std::move(r.bytes);
        else if (r.kind == kEnded)
            outcome.ended = true;
        else if (r.kind == kSignal && !interrupts_.Pending())
            interrupts_.Note(std::stoi(r.bytes));  // a command died of the user's interrupt
    }
    if (!outcome.ended && outcome.failure.empty() && !stopping_)
        outcome.failure = "a job ended before its archive was done (" + DescribeStatus(status) + ")";
    if (slot.dropped) return;
    const std::size_t task = slot.task;
    if (!outcome.failure.empty() && task < limit_) {
        limit_ = task;
        failure_ = outcome.failure;
        for (Slot& other : slots_)
            if (other.busy && other.task > task) {
                other.dropped = true;
                Stop(other);
            }
    }
    printer_->DropAfter(limit_);
    printer_->Ended(task, std::move(outcome));
}

// The job cleans up and ends; one that does not in time is killed.
void JobPool::Stop(Slot& slot) {
    SignalJob(slot.job, SIGTERM);
    slot.killAt = std::chrono::steady_clock::now() + kStopGrace;
}

void JobPool::KillLate() {
    const auto now = std::chrono::steady_clock::now();
    for (Slot& slot : slots_)
        // A job on the terminal shares this program's group with whatever
        // command it runs: that command ends on the user's own keys, and the
        // job cleans up after it, as one job at a time always did.
        if (slot.busy && slot.job.ownGroup && now >= slot.killAt) {
            SignalJob(slot.job, SIGKILL);
            slot.killAt = std::chrono::steady_clock::time_point::max();
        }
}

// Waits until a job has something to say or a signal comes.
void JobPool::Wait() {
    std::vector<pollfd> fds;
    std::vector<Slot*> owners;
    for (Slot& slot : slots_) {
        if (!slot.busy) continue;
        fds.push_back({slot.job.reportFd, POLLIN, 0});
        owners.push_back(&slot);
        if (slot.job.outputFd >= 0) {
            fds.push_back({slot.job.outputFd, POLLIN, 0});
            owners.push_back(&slot);
        }
    }
    // A signal ends the wait at once; the timeout only covers one that
    // comes just before it starts.
    if (::poll(fds.data(), fds.size(), 200) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        Slot& slot = *owners[i];
        if (!slot.busy || fds[i].revents == 0) continue;
        if (fds[i].fd == slot.job.outputFd) {
            if (!ReadAvailable(slot.job.outputFd, slot.outcome.output)) {
                ::close(slot.job.outputFd);  // its holders are gone; the records tell the end
                slot.job.outputFd = -1;
            }
        } else if (!ReadAvailable(slot.job.reportFd, slot.recordBytes)) {
            Collect(slot);
        }
    }
}

std::string JobPool::Run(const std::vector<std::uint64_t>& keys, const Task& task, const Finished& finished) {
    keys_ = &keys;
    task_ = &task;
    cursor_ = 0;
    limit_ = keys.size();
    printed_.assign(keys.size(), false);
    lastOfKey_.clear();
    waitingOn_.clear();
    released_.clear();
    failure_.clear();
    stopping_ = false;
    slots_.assign(std::min<std::size_t>(jobs_, std::max<std::size_t>(keys.size(), 1)), Slot {});
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i].dir = Captures() ? dir_ + "/" + std::to_string(i + 1) : dir_;

    BlockPrinter printer([&](std::size_t t, const JobOutcome& outcome) {
        finished(t, outcome);
        printed_[t] = true;
        // Its key waits on nothing now: the map keeps only keys of tasks not out yet.
        if (auto last = lastOfKey_.find((*keys_)[t]); last != lastOfKey_.end() && last->second == t)
            lastOfKey_.erase(last);
        for (auto [it, end] = waitingOn_.equal_range(t); it != end; ++it) released_.push_back(it->second);
        waitingOn_.erase(t);
    });
    printer_ = &printer;

    for (;;) {
        if (!stopping_ && interrupts_.Pending()) {
            stopping_ = true;
            for (Slot& slot : slots_)
                if (slot.busy) Stop(slot);
        }
        KillLate();
        for (Slot& slot : slots_) {
            if (slot.busy || stopping_) continue;
            std::size_t next = NextTask();
            if (next >= limit_) break;
            try {
                Start(slot, next);
            } catch (const Failure& e) {
                // Nothing more starts; what runs ends first, then the failure.
                if (next < limit_) {
                    limit_ = next;
                    failure_ = e.what();
                }
                break;
            }
        }
        if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; })) break;
        Wait();
    }
    if (stopping_) printer.PrintHeld();
    printer_ = nullptr;
    RemoveJobDirectories();
    return failure_;
}

void JobPool::RemoveJobDirectories() {
    if (!Captures()) return;  // the caller's own directory
    for (Slot& slot : slots_)
        if (slot.made) ::rmdir(slot.dir.c_str());  // one left full is emptied with the work directory
}

}  // namespace portivo
