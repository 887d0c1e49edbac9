#include "app/config.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

bool UpperCaseToggle(std::string& value, char on) {
    UpperCaseText(value);
    return !value.empty() && value[0] == on;
}

bool IsEndMark(const std::string& value) { return value.compare(0, 3, "end") == 0; }

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

class ValueReader {
public:
    explicit ValueReader(std::string_view text) : t_(text) {}

    std::string Next() {
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        if (p_ >= t_.size()) throw Failure("the settings file ends before its end mark");
        if (t_[p_] == '"') return Quoted();
        std::size_t start = p_;
        while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
        std::size_t end = p_;
        while (end > start && IsBlank(t_[end - 1])) --end;
        std::string value(t_.substr(start, end - start));
        if (p_ < t_.size() && t_[p_] == ',')
            ++p_;
        else
            LineEnd();
        return value;
    }

private:
    std::string Quoted() {
        std::size_t close = t_.find('"', p_ + 1);
        if (close == std::string_view::npos) throw Failure("the settings file ends inside a quoted value");
        std::string value(t_.substr(p_ + 1, close - p_ - 1));
        p_ = close + 1;
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        if (p_ < t_.size() && t_[p_] == ',')
            ++p_;
        else
            LineEnd();
        return value;
    }

    // CR LF, a lone CR or a lone LF.
    void LineEnd() {
        if (p_ < t_.size() && t_[p_] == '\r') ++p_;
        else if (p_ < t_.size() && t_[p_] == '\n') { ++p_; return; }
        else return;
        if (p_ < t_.size() && t_[p_] == '\n') ++p_;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

}  // namespace

namespace {

// A NUL byte would cut the value short wherever it becomes a command line.
std::string ShowNul(const std::string& value) {
    std::string shown;
    for (char c : value) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

}  // namespace

void ParseConfigValues(const std::string& text, ConfigLines& lines) {
    for (auto& l : lines) l.clear();
    // Some editors begin a UTF-8 file with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const std::string_view body =
        std::string_view(text).starts_with(kByteOrderMark) ? std::string_view(text).substr(kByteOrderMark.size()) : text;
    ValueReader reader(body);
    int i = 0;
    while (!IsEndMark(lines[static_cast<std::size_t>(i)])) {
        if (++i > kConfigValues)
            throw Failure("the settings file has no end mark within " + std::to_string(kConfigValues) + " values");
        std::string& value = lines[static_cast<std::size_t>(i)];
        value = reader.Next();
        if (value.find('\0') != std::string::npos)
            throw Failure("value " + std::to_string(i) + " of the settings file holds a NUL byte: \"" + ShowNul(value) +
                          "\"");
    }
}

void BuildExtractorTable(const ConfigLines& lines, ExtractorTable& table) {
    table = {};
    for (int i = kTableFirstValue; i < kTableFirstValue + kTableEntries; ++i) {
        const std::string& v = lines[static_cast<std::size_t>(i)];
        if (IsEndMark(v)) break;
        if (v.size() < 9)
            throw Failure("value " + std::to_string(i) + " of the settings file is not an extraction entry: \"" + v + "\"");
        ExtractorEntry& e = table[static_cast<std::size_t>(i - kTableFirstValue)];
        e.extension = v.substr(4, 4);
        while (!e.extension.empty() && IsBlank(e.extension.back())) e.extension.pop_back();
        UpperCaseText(e.extension);
        e.command = v.substr(9);
    }
}

std::string FindConfigFile() {
    const std::string wanted = "portivo.cfg";
    struct stat st {};
    if (::stat(wanted.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return wanted;
    DIR* d = ::opendir(".");
    if (!d) return "";
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != wanted.size() || !MaskMatches(wanted, name)) continue;
        if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (found.empty() || name < found) found = name;  // the same choice on every run
    }
    ::closedir(d);
    return found;
}

void LoadConfig(const std::string& path, ConfigLines& lines) {
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot open portivo.cfg in the current directory");
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw Failure("cannot read " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ParseConfigValues(text, lines);
}

namespace {

bool NeedsQuotes(const std::string& v) {
    return v.find_first_of(",\r\n") != std::string::npos ||
           (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || v.front() == '"'));
}

// The value as the file holds it, or "" with why set when the reading rule
// cannot give it back.
std::string FileForm(const std::string& v, int k, std::string& why) {
    const std::string value = "value " + std::to_string(k);
    if (v.find('\0') != std::string::npos) {
        why = value + " holds a NUL byte, which the file cannot keep";
        return "";
    }
    if (!NeedsQuotes(v)) return v;
    if (v.find('"') == std::string::npos) return '"' + v + '"';
    // A quoted value ends at the next double quote.
    const std::string cannot = ": quotes cannot hold a double quote, and without them ";
    if (v.front() == '"')
        why = value + " begins with a double quote" + cannot + "it would be read as quoted";
    else if (v.find(',') != std::string::npos)
        why = value + " has a double quote and a comma" + cannot + "the comma would split it";
    else if (v.find_first_of("\r\n") != std::string::npos)
        why = value + " has a double quote and a line end" + cannot + "the line end would split it";
    else
        why = value + " has a double quote and blanks at an end" + cannot + "the blanks would be dropped";
    return "";
}

}  // namespace

std::string SaveConfig(const std::string& path, const ConfigLines& lines) {
    std::string text;
    int endMark = 0;
    for (int k = 1; k <= kConfigValues; ++k) {
        const std::string& v = lines[static_cast<std::size_t>(k)];
        if (endMark != 0 && !v.empty())
            return "value " + std::to_string(endMark) +
                   " begins with \"end\", so reading would stop there and lose the values after it";
        std::string why;
        std::string form = FileForm(v, k, why);
        if (!why.empty()) return why;
        text += form + "\r\n";
        if (endMark == 0 && IsEndMark(v)) endMark = k;
    }

    // Write through a link to the file it names, and keep the file's mode,
    // owner and group.
    std::string target = path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    mode_t mode = existed ? (old.st_mode & 07777) : 0;

    std::string temp = DirectoryPart(target) + ".portivo.cfg-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw Failure("cannot create the settings file beside " + target + ": " + std::strerror(errno));
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Failure(std::string("cannot ") + what + " " + target + ": " + std::strerror(err));
    };
    if (mode == 0) mode = 0666 & ~CurrentUmask();
    // Only root can give a file away; anyone else saves the file as their own.
    // The mode comes after, since a change of owner clears set-id bits.
    if (existed) (void)!::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, mode) != 0) fail("set the mode of");
    if (!WriteAll(fd, text)) fail("write");
    if (::fsync(fd) != 0) fail("write");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw Failure("cannot write " + target + ": " + std::strerror(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw Failure("cannot replace " + target + ": " + std::strerror(err));
    }
    return "";
}

}  // namespace portivo
