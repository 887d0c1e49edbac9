/*
 * Turns each archive's outcome and the run's totals into one-line JSON, and keeps those lines
 * through a run that may die half way. Open goes straight to a device or FIFO, or makes a
 * temporary locked with flock and takes in the lines of temporaries that nobody holds. Add and
 * Sync work on that descriptor, and the first error stays in error_ and stops later writes. Finish
 * comes last, since it closes the descriptor.
 */
#include "convert/json_report.h"

#include "platform/fs/failure.h"
#include "platform/fs/held_file.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/fs/whole_file.h"
#include "platform/io/write_all.h"
#include "platform/text/hex.h"
#include "platform/text/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

namespace portivo {

namespace {

using Json = nlohmann::ordered_json;

// A name, and where it is no UTF-8 its bytes beside it.
void PutName(Json& object, const std::string& key, const std::string& name) {
    object[key] = name;
    if (!IsUtf8(name)) object[key + "_hex"] = HexOf(name);
}

// NAME.XXXXXX.part beside NAME: a report's temporary.
bool IsPartOf(const std::string& name, const std::string& base) {
    // Twelve is the dot, six free characters and ".part": for "r.json" (6) a name such as
    // "r.json.a1B2c3.part" has 18. The six characters themselves are not looked at.
    return name.size() == base.size() + 12 && name.compare(0, base.size(), base) == 0 &&
           name[base.size()] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
}

// An indent of -1 keeps the object on one line, which TakeOver needs to read it back, and the
// replace handler puts U+FFFD for bad bytes where the default would throw.
std::string Dump(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string ReportLine(const ReportEntry& e) {
    Json line;
    PutName(line, "archive", e.archive);
    PutName(line, "target", e.target);
    line["status"] = e.status;
    line["reason"] = e.reason;
    line["bytes_in"] = e.bytesIn;
    line["bytes_out"] = e.bytesOut;
    line["seconds"] = e.seconds;
    line["verified"] = e.verified ? Json(*e.verified) : Json(nullptr);
    line["original_removed"] = e.originalRemoved;
    return Dump(line);
}

std::string ReportLine(const ReportSummary& s) {
    Json summary;
    summary["total"] = s.total;
    summary["converted"] = s.converted;
    summary["not_converted"] = s.notConverted;
    summary["skipped"] = s.skipped;
    summary["not_tried"] = s.notTried;
    summary["bytes_in"] = s.bytesIn;
    summary["bytes_out"] = s.bytesOut;
    summary["seconds"] = s.seconds;
    summary["start"] = s.start;
    summary["end"] = s.end;
    summary["interrupted"] = s.interrupted ? Json(s.interrupted) : Json(nullptr);
    summary["failure"] = s.failure.empty() ? Json(nullptr) : Json(s.failure);
    Json line;
    line["summary"] = summary;
    return Dump(line);
}

JsonReport::~JsonReport() {
    // Without a Finish the temporary stays on the disk; closing lets go of its lock, so a later
    // Open for the same report can take its lines.
    if (fd_ >= 0) (void)CloseDescriptor(fd_);
}

int CheckReportPath(const std::string& path, bool& direct) {
    WriteTarget kind = WriteTarget::Absent;
    direct = false;
    if (int err = KindToWrite(path, kind)) return err;
    if (kind == WriteTarget::Link) return ELOOP;
    if (kind == WriteTarget::Directory) return EISDIR;
    // Not the run's to replace: /dev/null, a terminal, a pipe someone reads.
    direct = kind == WriteTarget::Stream;
    return kind == WriteTarget::Other ? EINVAL : 0;
}

int JsonReport::Open(const std::string& path, std::vector<std::string>& takenOver) {
    path_ = path;
    if (int err = CheckReportPath(path, direct_)) return err;
    if (direct_) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        return fd_ < 0 ? errno : 0;
    }
    part_ = path + ".XXXXXX.part";
    // The 5 is the length of ".part"; mkostemps fills in the six X before it within part_ itself,
    // so part_ holds the real name afterwards.
    fd_ = ::mkostemps(part_.data(), 5, O_CLOEXEC | O_APPEND);
    if (fd_ < 0) {
        const int err = errno;
        part_.clear();
        CheckDeviceError(err, "make " + path);
        return err;
    }
    // Held while this run lives: the next run tells a dead run's by it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        (void)CloseDescriptor(fd_);
        fd_ = -1;
        (void)RemoveName(part_);
        return err;
    }
    return TakeOver(takenOver);
}

int JsonReport::TakeOver(std::vector<std::string>& names) {
    const std::string dir = path::DirectoryPart(path_).empty() ? "." : path::DirectoryPart(path_);
    const std::string base = path::BaseName(path_);
    const std::string ours = path::BaseName(part_);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;  // the temporary was made there: nothing else to take
    // Names are gathered and the directory closed first, since the loop below removes files from
    // it.
    std::vector<std::string> parts;
    while (const dirent* e = ::readdir(d))
        if (IsPartOf(e->d_name, base) && ours != e->d_name) parts.push_back(e->d_name);
    ::closedir(d);
    std::sort(parts.begin(), parts.end());
    for (const std::string& name : parts) {
        const std::string part = path::Join(dir, name);
        // O_NONBLOCK keeps a FIFO of such a name from hanging the open, and O_NOFOLLOW turns away
        // a link.
        const int fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Held: a live run's. Not a regular file: not a report's.
        if (!IsRegularDescriptor(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            (void)CloseDescriptor(fd);
            continue;
        }
        std::string text;
        const int err = ReadWholeFile(part, text);
        if (err != 0) {
            (void)CloseDescriptor(fd);
            continue;
        }
        std::string lines;
        // Only text up to a line feed counts: of "A\nB\nC" the loop looks at A and B and drops C,
        // which a crash may have cut short.
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            // With exceptions off a bad line parses to a discarded value, which is no object; a
            // summary line has no "archive" at its top and is skipped as well.
            const Json j = Json::parse(line, nullptr, false);
            if (!j.is_object() || !j.contains("archive") || !j["archive"].is_string()) continue;
            TakenOverLine kept {j["archive"].get<std::string>(), line};
            // The hex bytes win over the text, where U+FFFD stands in for the bytes that are not
            // UTF-8.
            if (j.contains("archive_hex") && j["archive_hex"].is_string())
                (void)BytesOfHex(j["archive_hex"].get<std::string>(), kept.archive);
            lines += line + "\n";
            takenOver_.push_back(std::move(kept));
        }
        // Its lines are in this run's temporary, on the disk, before it goes.
        if (!WriteAll(fd_, lines) || SyncData(fd_) != 0) {
            const int failed = errno;
            (void)CloseDescriptor(fd);
            return failed;
        }
        (void)RemoveName(part);
        (void)CloseDescriptor(fd);
        names.push_back(part);
    }
    return 0;
}

bool JsonReport::Add(const std::string& line) {
    // After one failed write nothing more is appended, so no line can follow a torn one.
    if (fd_ < 0 || error_ != 0) return false;
    if (!WriteAll(fd_, line + "\n")) error_ = errno;
    return error_ == 0;
}

bool JsonReport::Sync() {
    if (fd_ < 0 || error_ != 0) return false;
    if (direct_) return true;
    if (int err = SyncData(fd_)) error_ = err;
    return error_ == 0;
}

int JsonReport::Finish(const std::vector<std::string>& lines, const ReportSummary& summary) {
    if (fd_ < 0) return EBADF;
    if (direct_) {
        (void)Add(ReportLine(summary));
        if (int err = CloseDescriptor(fd_); err != 0 && error_ == 0) error_ = err;
        fd_ = -1;
        return error_;
    }
    // Only the lines given are written: those from TakenOver() are in the report only if the
    // caller put them among these.
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    text += ReportLine(summary) + "\n";
    // An earlier failed Add or Sync skips the replacement, which leaves any older report and the
    // temporary as they are.
    int err = error_;
    if (err == 0) err = ReplaceFile(path_, [&](int fd) { return WriteAll(fd, text) ? 0 : errno; });
    // The temporary stays where the report could not be written whole.
    if (err == 0) (void)RemoveName(part_);
    (void)CloseDescriptor(fd_);
    fd_ = -1;
    CheckDeviceError(err, "write " + path_);
    return err;
}

}  // namespace portivo
