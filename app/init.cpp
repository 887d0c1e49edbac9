#include "app/init.h"

#include "app/config.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

namespace {

const char kOutputDir[] = "converted";

// The colours of the example settings file, values 8 to 15.
const char* const kColours[] = {"15", "1", "0", "3", "14", "1", "15", "4"};

struct Archiver {
    const char* command;
    const char* extension;
    const char* alsoNeeded;
};

// Best first: 7z packs tightest and its extractor reads most formats.
const Archiver kArchivers[] = {
    {"7zz a -bd -y", ".7z", ""},
    {"7z a -bd -y", ".7z", ""},
    {"zip -q -r -y", ".zip", ""},
    {"tar czf", ".tgz", "gzip"},
};

std::string FirstWord(const std::string& command) { return command.substr(0, command.find(' ')); }

std::string Pad(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

bool Runnable(const std::string& command, const std::string& alsoNeeded, const std::string& searchPath) {
    return !FindOnPath(FirstWord(command), searchPath).empty() &&
           (alsoNeeded.empty() || !FindOnPath(alsoNeeded, searchPath).empty());
}

void Error(const std::string& line) {
    std::string text = "portivo: " + line + "\n";
    (void)WriteAll(STDERR_FILENO, text);
}

}  // namespace

const std::vector<KnownFormat>& KnownFormats() {
    static const std::vector<KnownFormat> formats = {
        {"ZIP", ".zip", {{"unzip -q", "unzip"}, {"7zz x -bd -y", "7zip"}, {"bsdtar xf", "libarchive-tools"}}},
        {"7Z", ".7z", {{"7zz x -bd -y", "7zip"}, {"7z x -bd -y", "7zip"}, {"bsdtar xf", "libarchive-tools"}}},
        {"RAR", ".rar", {{"unrar x -y", ""}, {"bsdtar xf", "libarchive-tools"}}},
        {"ARJ", ".arj", {{"arj x -y", "arj"}}},
        {"LZH", ".lzh", {{"lha xq", "lhasa"}, {"bsdtar xf", "libarchive-tools"}}},
        {"LHA", ".lha", {{"lha xq", "lhasa"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TAR", ".tar", {{"tar xf", "tar"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TGZ", ".tgz", {{"tar xzf", "tar", "gzip"}, {"bsdtar xf", "libarchive-tools"}}},
    };
    return formats;
}

const Extractor& SuggestedExtractor(const KnownFormat& format) {
    for (const Extractor& e : format.extractors)
        if (!e.package.empty()) return e;
    return format.extractors.front();
}

std::string FindOnPath(const std::string& name, const std::string& searchPath) {
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

int InitSettings(const std::string& searchPath) {
    const std::string existing = FindConfigFile();
    if (!existing.empty()) {
        Error(existing + " is already here; --init never replaces a settings file");
        return 1;
    }
    const Archiver* archiver = nullptr;
    for (const Archiver& a : kArchivers) {
        if (Runnable(a.command, a.alsoNeeded, searchPath)) {
            archiver = &a;
            break;
        }
    }
    if (!archiver) {
        Error("no archiver on PATH to make the new archives; install Debian's 7zip, zip or tar");
        return 1;
    }

    std::string text = std::string("*.*\n") + kOutputDir + "\n$work$\n" + archiver->command + "\n" +
                       archiver->extension + "\nColor\nFast\n";
    for (const char* c : kColours) text += std::string(c) + "\n";
    std::string setUp, missing, notes;
    int entries = 0;
    for (const KnownFormat& f : KnownFormats()) {
        const std::string* found = nullptr;
        for (const Extractor& e : f.extractors) {
            if (Runnable(e.command, e.alsoNeeded, searchPath)) {
                found = &e.command;
                break;
            }
        }
        const std::string line = Pad(f.label, 4) + Pad(f.extension, 4) + " ";
        if (found && entries < kTableEntries) {
            text += line + *found + "\n";
            ++entries;
            setUp += std::string(setUp.empty() ? "" : ", ") + f.label + " (" + *found + ")";
        } else {
            const Extractor& suggested = SuggestedExtractor(f);
            missing += std::string(missing.empty() ? "" : ", ") + f.label + " (install " + suggested.package + ")";
            notes += "  " + line + suggested.command + "    (Debian's package " + suggested.package + ")\n";
        }
    }
    text += "end\n\nWritten by portivo --init for the archivers found on PATH. Nothing from the\n"
            "\"end\" line on is read. The work directory is made and removed by each run.\n";
    if (!notes.empty())
        text += "\nNo extractor was found for these formats. Install the package, then add\n"
                "its line above the end mark:\n\n" + notes;

    struct stat st {};
    if (::mkdir(kOutputDir, 0777) != 0 && !(errno == EEXIST && ::stat(kOutputDir, &st) == 0 && S_ISDIR(st.st_mode))) {
        Error(std::string("cannot make the output directory ") + kOutputDir + ": " + std::strerror(errno));
        return 1;
    }
    // O_EXCL: a file that appeared meanwhile, or a link by that name, is
    // never written through.
    int fd = ::open("portivo.cfg", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        Error(std::string("cannot create portivo.cfg: ") + std::strerror(errno));
        return 1;
    }
    bool ok = WriteAll(fd, text);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink("portivo.cfg");
        Error(std::string("cannot write portivo.cfg: ") + std::strerror(err));
        return 1;
    }
    std::string report = std::string("Wrote portivo.cfg: the archives here (*.*) become ") + archiver->extension +
                         " archives in " + kOutputDir + "/, made by \"" + archiver->command + "\".\n" +
                         "Set up:     " + (setUp.empty() ? "none" : setUp) + "\n";
    if (!missing.empty()) report += "Not set up: " + missing + "\n";
    report += "Convert them with: portivo GO\n";
    (void)WriteAll(STDOUT_FILENO, report);
    return 0;
}

}  // namespace portivo
