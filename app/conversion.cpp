#include "app/conversion.h"

#include "app/application.h"
#include "app/verify.h"
#include "platform/commands.h"
#include "platform/failure.h"
#include "platform/interrupts.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace portivo {

namespace fs = std::filesystem;

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& ext) {
    if (ext.empty() || name.size() <= ext.size()) return false;
    std::string tail = name.substr(name.size() - ext.size());
    std::string want = ext;
    UpperCaseText(tail);
    UpperCaseText(want);
    return tail == want;
}

std::string TimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

std::string Join(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

void CheckEc(const std::error_code& ec, const std::string& what) {
    if (ec) CheckDeviceError(ec.value(), what);
}

// Directories unpacked without write or search permission for us cannot be
// emptied; give them back to their owner before removing.
void MakeRemovable(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

}  // namespace

const ExtractorEntry* FindExtractor(const ExtractorTable& table, const std::string& name) {
    for (const ExtractorEntry& e : table) {
        if (e.command.empty()) break;
        if (EndsWithIgnoringCase(name, e.extension)) return &e;
    }
    return nullptr;
}

bool EmptyDirectory(const std::string& dir, std::string& why) {
    std::error_code ec;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool ok = true;
        fs::directory_iterator it(dir, ec), end;
        CheckEc(ec, "empty " + dir);
        if (ec) {
            why = "cannot read " + dir + ": " + ec.message();
            return false;
        }
        for (; it != end; it.increment(ec)) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
            CheckEc(rm, "delete " + it->path().string());
            if (rm) {
                ok = false;
                why = "cannot delete " + it->path().string() + ": " + rm.message();
                if (attempt == 0) MakeRemovable(it->path());
            }
        }
        CheckEc(ec, "empty " + dir);
        if (ok && !ec) return true;
    }
    return false;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string ConversionRun::Resolve(const std::string& path) const {
    // Relative paths mean the directory the run started in, as the file
    // windows show them, not the work directory the run stands in.
    if (path.empty() || path[0] == '/') return path;
    return Join(app_.savedDirectory, path);
}

void ConversionRun::Print(const std::string& line) { app_.console.PrintLine(line); }

void ConversionRun::NotConverted(const std::string& name, const std::string& why) {
    ++notConverted_;
    std::string msg = "portivo: " + name + " was not converted: " + why;
    reasons_.push_back(msg);
    msg += "\n";
    (void)!::write(STDERR_FILENO, msg.data(), msg.size());
}

void ConversionRun::CheckWorkDirectory() {
    const std::string& work = app_.config[kWorkDirectory];
    if (!IsPlainName(work))
        throw Failure("the work directory \"" + work + "\" must be one plain name below the current directory");
    struct stat st {};
    if (::lstat(work.c_str(), &st) != 0) {
        CheckDeviceError(errno, "work directory " + work);
        return;  // absent: the run makes it
    }
    if (!S_ISDIR(st.st_mode)) throw Failure("the work directory " + workDir_ + " exists and is not a directory");
    std::error_code ec;
    if (!fs::is_empty(work, ec) || ec)
        throw Failure("the work directory " + workDir_ + " is not empty; nothing was touched");
}

int ConversionRun::Run() {
    FileServices& files = app_.files;
    const std::string& work = app_.config[kWorkDirectory];
    app_.SaveScreen();
    app_.EnterPlain();
    app_.console.ClearScreen();
    int length = 0;
    files.GetCurrentDir(app_.savedDirectory, length);
    if (length == 0) throw Failure("cannot read the current directory");
    workDir_ = Join(app_.savedDirectory, work);
    CheckWorkDirectory();

    int status = 0;
    files.MakeDir(work, status);
    files.ChangeDir(work, status);
    if (status != 0) throw Failure("cannot change into the work directory " + workDir_);
    app_.activeWorkDir = workDir_;

    InterruptGuard interrupts;
    interrupts_ = &interrupts;
    mask_ = Resolve(app_.config[kInputPath]);
    files.FindFirstEntry(mask_, 0, status);
    app_.times.start = TimeOfDay();
    while (status == 0 && !interrupts.Pending()) {
        std::string name;
        int len = 0;
        files.GetEntryName(name, len);
        if (const ExtractorEntry* entry = FindExtractor(app_.table, name)) ConvertArchive(name, *entry);
        files.FindNextEntry(status);
    }
    app_.times.end = TimeOfDay();
    if (notConverted_ > 0 && app_.terminal) {
        // The screen comes back at once: the reasons would be gone unread.
        app_.console.ClearScreen();
        for (const std::string& reason : reasons_) Print(reason);
        Print("");
        Print("portivo: " + std::to_string(notConverted_) +
              (notConverted_ == 1 ? " archive was" : " archives were") + " not converted (see above). Press Enter.");
        app_.WaitForEnter();
    }

    files.ChangeDir(app_.savedDirectory, status);
    app_.activeWorkDir.clear();
    files.RemoveDir(work, status);
    app_.RestoreScreen();
    app_.EnterFullScreen();
    interrupted_ = interrupts.Pending();
    interrupts_ = nullptr;
    return notConverted_;
}

int ConversionRun::RunStep(const std::string& line) {
    int rc = RunCommandLine(line);
    // A child that died of the user's interrupt stops the whole run.
    if (rc == 128 + SIGINT || rc == 128 + SIGQUIT) interrupts_->Note(SIGINT);
    return rc;
}

void ConversionRun::ConvertArchive(const std::string& name, const ExtractorEntry& entry) {
    FileServices& files = app_.files;
    const ConfigLines& cfg = app_.config;
    int status = 0;

    app_.console.ClearScreen();
    const std::string source = DirectoryPart(mask_) + name;
    const std::string workCopy = Join(workDir_, name);
    Print("");
    Print("Copying file from " + source + " to " + workCopy);
    Print("");
    files.CopyFileKeepDate(source, workCopy, status);
    bool converted = true;
    auto fail = [&](const std::string& why) {
        converted = false;
        NotConverted(name, why);
    };
    auto stopped = [&] {
        if (converted && interrupts_->Pending()) fail("the run was interrupted");
        return !converted;
    };
    if (status != 0) fail("it could not be copied into the work directory");
    std::optional<ConversionCheck> check;
    std::string why;
    if (app_.verify && !stopped()) {
        check.emplace(name, source, workDir_);
        if (!check->ReadOriginal(workCopy, why)) fail(why);
    }

    if (!stopped()) {
        Print("Now we will extract all files from " + name);
        const std::string extract = entry.command + " " + QuoteName(name);
        Print("");
        Print(extract);
        Print("");
        int rc = RunStep(extract);
        if (rc != 0) fail("the extraction command ended with status " + std::to_string(rc));
    }
    const std::string base = name.substr(0, name.size() - entry.extension.size());
    const std::string newName = base + cfg[kNewExtension];
    if (!stopped()) {
        Print("");
        Print("Now we will delete the original file " + name);
        Print("");
        files.DeleteFile(workCopy, status);
        if (check && !check->ReadExtracted(why)) fail(why);
    }
    if (!stopped()) {
        Print("Now we will archive all files in the subdir");
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        CheckEc(ec, "list " + workDir_);
        std::sort(names.begin(), names.end());
        std::string archive = cfg[kArchiveCommand] + " " + QuoteName(newName);
        for (const std::string& n : names) archive += " " + QuoteName(n);
        Print("");
        Print(archive);
        Print("");
        int rc = RunStep(archive);
        if (rc != 0) fail("the archive command ended with status " + std::to_string(rc));
    }
    const std::string newArchive = Join(workDir_, newName);
    if (check && !stopped()) {
        Print("");
        Print(check->Announcement(newName));
        std::string line;
        if (check->CheckNewArchive(newArchive, newName, line, why))
            Print(line);
        else
            fail(why);
    }
    if (!stopped()) {
        const std::string target = Resolve(cfg[kOutputPath]) + "/" + newName;
        Print("");
        Print("Now copy " + newArchive + " to " + target);
        Print("");
        files.CopyFileKeepDate(newArchive, target, status);
        if (status != 0) fail("the new archive could not be copied to " + target);
    }
    Print("Now delete all the files in the $work$ directory");
    if (!EmptyDirectory(workDir_, why)) throw Failure(why);
}

}  // namespace portivo
