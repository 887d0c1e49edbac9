#include "convert/config.h"

#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/text/text.h"
#include "platform/fs/whole_file.h"
#include "platform/fs/directories.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace portivo {

bool UpperCaseToggle(std::string& value, char on) {
    UpperCaseText(value);
    return !value.empty() && value[0] == on;
}

bool IsEndMark(const std::string& value) { return value.compare(0, 3, "end") == 0; }

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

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

// The value with each NUL byte written as \0.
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
        // It would cut the value short wherever it becomes a command line.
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
        if (std::size_t length = LongExtensionAt(v)) {
            e.extension = v.substr(4, length);
            UpperCaseText(e.extension);
            e.command = v.size() > 5 + length ? v.substr(5 + length) : std::string();
            continue;
        }
        e.extension = v.substr(4, 4);
        while (!e.extension.empty() && IsBlank(e.extension.back())) e.extension.pop_back();
        UpperCaseText(e.extension);
        e.command = v.substr(9);
    }
}

std::string FindConfigFile(FileServices& files) {
    const std::string wanted = "portivo.cfg";
    std::string found;
    int status = 0;
    // The search matches ignoring case and finds regular files only.
    for (files.FindFirstEntry(wanted, 0, status); status == 0; files.FindNextEntry(status)) {
        const std::string& name = files.Entry().name;
        if (name == wanted) return name;
        if (found.empty() || name < found) found = name;  // the same choice on every run
    }
    return found;
}

void LoadConfig(const std::string& path, ConfigLines& lines) {
    if (path.empty()) throw Failure("cannot open portivo.cfg in the current directory; run 'portivo --init' to make one");
    std::string text;
    if (int err = ReadWholeFile(path, text)) throw Failure("cannot read " + path + ": " + std::strerror(err));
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

    // Write through a link to the file it names, keep the file's mode, owner
    // and group, and have it on the disk before it replaces the old one.
    ReplaceOptions how;
    how.throughLink = true;
    how.keepAttributes = true;
    how.durable = true;
    if (int err = ReplaceFile(path, [&](int fd) { return WriteAll(fd, text) ? 0 : errno; }, how))
        throw Failure("cannot write " + path + ": " + std::strerror(err));
    return "";
}

}  // namespace portivo
