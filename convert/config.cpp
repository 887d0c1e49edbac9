/*
 * Finds the settings file, splits its text into numbered values, checks them, decodes the
 * extractor table from them and writes them back. LoadConfig takes the path FindConfigFile gives
 * and hands the text to ParseConfigValues, which fills a ConfigLines and notes in a ConfigSource
 * the line each value began on. CheckSettingsValues and BuildExtractorTable work on that pair
 * afterwards, so their faults can name file and line. Parsing clears every value first and stops
 * at the end mark, which leaves the values behind it empty; EndMarkIndex relies on this.
 * SaveConfig must follow the same reading rule as the parser: it quotes what would otherwise be
 * read back differently and refuses what quotes cannot hold.
 */
#include "convert/config.h"

#include "convert/name_list.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/text/text.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/whole_file.h"
#include "platform/fs/directories.h"
#include "platform/io/write_all.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace portivo {

bool UpperCaseToggle(std::string& value, char on) {
    UpperCaseText(value);
    // The text is in upper case by now, so on must be a capital to match; an empty value gives
    // false.
    return !value.empty() && value[0] == on;
}

bool IsEndMark(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::size_t last = value.find_last_not_of(" \t");
    // A distance of 2 means exactly three characters between the outer blanks: in " End" first is
    // 1 and last is 3. Longer words such as "endgame" drop out here, before the three characters
    // are compared.
    if (last - first != 2) return false;
    std::string word = value.substr(first, 3);
    UpperCaseText(word);
    return word == "END";
}

int EndMarkIndex(const ConfigLines& lines) {
    // Searching downwards makes the first value that is not empty the last one in use, and it
    // alone decides. An "end" further up, which must have been quoted in the file, is therefore
    // passed over.
    for (int k = kConfigValues; k >= 1; --k) {
        const std::string& v = lines[static_cast<std::size_t>(k)];
        if (!v.empty()) return IsEndMark(v) ? k : 0;
    }
    return 0;
}

std::string ConfigSource::Where(int value) const {
    const int line = value >= 0 && value <= kConfigValues ? lineOf[static_cast<std::size_t>(value)] : 0;
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

// Line ends are not blanks here, so skipping blanks never carries the reader into the next line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One value as the reading rule gives it, and whether it can be the end
// mark: unquoted and the whole of its line.
struct ReadValue {
    std::string text;
    int line = 0;
    // Stays false for a quoted value and for one that has a comma before or after it, so neither
    // can end the settings.
    bool wholeLine = false;
};

// Hands out the values one after another and remembers its place between calls. It keeps only a
// view of the text and a reference to the file name, so both must outlive it.
class ValueReader {
public:
    ValueReader(std::string_view text, const std::string& file) : t_(text), file_(file) {}

    ReadValue Next() {
        // Kept before anything is consumed, because LineEnd sets atLineStart_ for the value that
        // comes next.
        const bool lineStart = atLineStart_;
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        ReadValue value;
        value.line = LineAt(p_);
        // Only a request for a further value fails here. An "end" that closes the file without a
        // line end is still read as a whole line, and its caller then asks for no more.
        if (p_ >= t_.size())
            throw SettingsFault(file_ + ":" + std::to_string(LastLine()) +
                                ": the file ends before its end mark, a line that holds only \"end\"");
        // A double quote counts only as the first character after the blanks; further inside a
        // value it is ordinary text.
        if (t_[p_] == '"') {
            value.text = Quoted(value.line);
            return value;
        }
        std::size_t start = p_;
        while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
        std::size_t end = p_;
        while (end > start && IsBlank(t_[end - 1])) --end;
        value.text = std::string(t_.substr(start, end - start));
        // The comma is consumed with the value before it. "a, b" gives "a" and "b", and a comma
        // right before a line end gives one more, empty value. Clearing atLineStart_ keeps the
        // "end" of "x,end" from being an end mark.
        if (p_ < t_.size() && t_[p_] == ',') {
            ++p_;
            atLineStart_ = false;
        } else {
            LineEnd();
            value.wholeLine = lineStart;
        }
        return value;
    }

private:
    std::string Quoted(int line) {
        // There is no escape for a quote inside quotes: the next one closes the value. Commas,
        // blanks and line ends up to there are kept, so a quoted value can span lines, and a
        // missing closing quote is reported at the line where the value began.
        std::size_t close = t_.find('"', p_ + 1);
        if (close == std::string_view::npos)
            throw SettingsFault(file_ + ":" + std::to_string(line) + ": the quote that begins here is never closed");
        std::string value(t_.substr(p_ + 1, close - p_ - 1));
        p_ = close + 1;
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        // Must come before LineEnd, which sets it true again when a line end follows. Otherwise
        // text behind the closing quote becomes the next value, and that one does not start its
        // line.
        atLineStart_ = false;
        if (p_ < t_.size() && t_[p_] == ',')
            ++p_;
        else
            LineEnd();
        return value;
    }

    // CR LF, a lone CR or a lone LF.
    void LineEnd() {
        if (p_ < t_.size() && t_[p_] == '\r') ++p_;
        else if (p_ < t_.size() && t_[p_] == '\n') { ++p_; atLineStart_ = true; return; }
        else return;
        // The LF after a CR belongs to the same line end; left in place it would be read as an
        // extra empty value and shift all that follow.
        if (p_ < t_.size() && t_[p_] == '\n') ++p_;
        atLineStart_ = true;
    }

    // The line of position at, counting CR LF, a lone CR and a lone LF as
    // one line end each; positions only grow.
    int LineAt(std::size_t at) {
        for (; counted_ < at && counted_ < t_.size(); ++counted_) {
            const char c = t_[counted_];
            if (c == '\n' || (c == '\r' && (counted_ + 1 >= t_.size() || t_[counted_ + 1] != '\n'))) ++line_;
        }
        return line_;
    }

    // The line that holds the last character: an editor shows no line after
    // the file's last line end.
    int LastLine() {
        const int line = LineAt(t_.size());
        // For "a\r\n" the count has reached 2 and the answer is 1. The test line > 1 comes first
        // and also keeps back() from being called on an empty text.
        return line > 1 && (t_.back() == '\n' || t_.back() == '\r') ? line - 1 : line;
    }

    std::string_view t_;
    const std::string& file_;
    std::size_t p_ = 0;
    bool atLineStart_ = true;
    // Characters before this position are already counted in line_.
    std::size_t counted_ = 0;
    int line_ = 1;
};

// The value with each NUL byte written as \0.
std::string ShowNul(const std::string& value) {
    std::string shown;
    // A raw NUL would end the message early wherever it is read as a C string.
    for (char c : value) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

}  // namespace

// On a fault the values read so far stay in lines, so a caller that catches it must not take them
// for a complete set.
void ParseConfigValues(const std::string& text, ConfigLines& lines, ConfigSource* source) {
    for (auto& l : lines) l.clear();
    // Stands in when the caller wants no line numbers, so that faults can still name a file and a
    // line.
    ConfigSource none;
    ConfigSource& where = source ? *source : none;
    where.lineOf = {};
    // Some editors begin a UTF-8 file with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const std::string_view body =
        std::string_view(text).starts_with(kByteOrderMark) ? std::string_view(text).substr(kByteOrderMark.size()) : text;
    ValueReader reader(body, where.file);
    // The end mark takes a number of its own and may be value 60 at the latest; the fault comes
    // when a 61st value would be needed.
    for (int i = 1;; ++i) {
        if (i > kConfigValues)
            throw SettingsFault(where.Where(kConfigValues) + ": no end mark within " + std::to_string(kConfigValues) +
                                " values; a line that holds only \"end\" ends the settings");
        ReadValue value = reader.Next();
        // The end mark is stored like any other value, which is how EndMarkIndex finds it later.
        lines[static_cast<std::size_t>(i)] = value.text;
        where.lineOf[static_cast<std::size_t>(i)] = value.line;
        // It would cut the value short wherever it becomes a command line.
        if (value.text.find('\0') != std::string::npos)
            throw SettingsFault(where.Where(i) + ": value " + std::to_string(i) + " holds a NUL byte: \"" +
                                ShowNul(value.text) + "\"");
        if (value.wholeLine && IsEndMark(value.text)) return;
    }
}

namespace {

// Why a table line's extension field is none: a dot one column off says
// that the label before it is one blank short or long.
std::string ExtensionFault(const std::string& v) {
    // Positions count from 0, so a dot in its proper place is at 4. For "ZIP.ZIP unzip" the dot is
    // at 3: the message says character 4 and one blank too few. The caller has already made sure
    // of nine characters, which the substr below relies on.
    const std::size_t dot = v.find('.');
    if (dot != std::string::npos && dot < 8 && dot != 4) {
        const std::size_t off = dot < 4 ? 4 - dot : dot - 4;
        return "the extension begins at character " + std::to_string(dot + 1) +
               ", not 5: characters 1-4 are the label, padded with blanks (this line has " + std::to_string(off) +
               (off == 1 ? " blank " : " blanks ") + (dot < 4 ? "too few" : "too many") + ")";
    }
    std::string field = v.substr(4, 4);
    while (!field.empty() && IsBlank(field.back())) field.pop_back();
    return "the extension \"" + field + "\" (characters 5-8) needs its dot: ." + field;
}

// Takes the warning mark off the front of command into statuses; "" or why
// it is not one.
std::string TakeWarningMark(std::string& command, std::vector<int>& statuses) {
    // "" is returned both when there is no mark and when a good one was removed; statuses tells
    // the two apart. The command changes only on success, but statuses may already hold some
    // numbers when a fault is returned.
    const std::size_t at = command.find_first_not_of(" \t");
    if (at == std::string::npos || command.compare(at, std::strlen(kWarningMark), kWarningMark) != 0) return "";
    std::size_t p = at + std::strlen(kWarningMark);
    if (p >= command.size() || !IsBlank(command[p])) return "";  // "(warnings)" is a command's own
    const std::size_t close = command.find(')', p);
    const std::string form = "a warning mark is \"(warn\", the statuses 1-255 that are warnings, and \")\", as in "
                             "\"(warn 1) unzip -q -o\"";
    if (close == std::string::npos) return form;
    while (p < close) {
        while (p < close && IsBlank(command[p])) ++p;
        if (p == close) break;
        // A status ends at the next blank or at the parenthesis, whichever is first; min also
        // covers the case where no blank follows at all.
        const std::size_t end = std::min(command.find_first_of(" \t", p), close);
        int status = 0;
        auto [last, ec] = std::from_chars(command.data() + p, command.data() + end, status);
        // The whole word must be digits: "1x" stops short of end, and a number too large for int
        // sets ec.
        if (ec != std::errc() || last != command.data() + end || status < 1 || status > 255)
            return "\"" + command.substr(p, end - p) + "\" is no exit status: " + form;
        statuses.push_back(status);
        p = end;
    }
    if (statuses.empty()) return form;
    // unique drops only neighbours that are equal, hence the sort: "2 1 2" becomes 1 and 2.
    std::sort(statuses.begin(), statuses.end());
    statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
    std::size_t rest = close + 1;
    while (rest < command.size() && IsBlank(command[rest])) ++rest;
    if (rest == command.size()) return "the warning mark is followed by no command";
    // Removes the mark together with the blanks before and after it, so the command begins with
    // its first word.
    command.erase(0, rest);
    return "";
}

// The end mark before value 16 leaves values without their lines.
void CheckEndMarkPlace(int mark, const ConfigSource& source) {
    // 0 means no end mark and passes. A mark at value 16 itself is allowed and gives an empty
    // table.
    if (mark > 0 && mark < kTableFirstValue)
        throw SettingsFault(source.Where(mark) + ": the end mark stands at value " + std::to_string(mark) +
                            ", before the table's first value 16: a value above it is missing");
}

}  // namespace

void BuildExtractorTable(const ConfigLines& lines, ExtractorTable& table, const ConfigSource& source) {
    table = {};
    const int mark = EndMarkIndex(lines);
    CheckEndMarkPlace(mark, source);
    // The end mark's own value is excluded: with the mark at 18, values 16 and 17 fill entries 0
    // and 1, and the other entries keep the defaults set above. Without a mark, every slot must
    // hold a table line.
    const int last = mark > 0 ? std::min(mark, kTableFirstValue + kTableEntries) : kTableFirstValue + kTableEntries;
    for (int i = kTableFirstValue; i < last; ++i) {
        const std::string& v = lines[static_cast<std::size_t>(i)];
        const std::string fault = source.Where(i) + ": \"" + v + "\" is no table line: ";
        // Nine characters make the fixed positions below valid: v[4], the four characters from 4,
        // and substr(9), which may be empty.
        if (v.size() < 9)
            throw SettingsFault(fault + "it needs a label in characters 1-4, the extension with its dot in 5-8, a "
                                        "blank and the command");
        ExtractorEntry& e = table[static_cast<std::size_t>(i - kTableFirstValue)];
        if (std::size_t length = LongExtensionAt(v)) {
            e.extension = v.substr(4, length);
            UpperCaseText(e.extension);
            // The command starts one character past the extension: with length 7 the extension
            // fills positions 4 to 10 and the command begins at 12. The size test avoids a substr
            // beyond the end, which would throw.
            e.command = v.size() > 5 + length ? v.substr(5 + length) : std::string();
        } else {
            if (v[4] != '.') throw SettingsFault(fault + ExtensionFault(v));
            // A short extension is padded to four characters, so ".Z" followed by two blanks is
            // cut back to ".Z".
            e.extension = v.substr(4, 4);
            while (!e.extension.empty() && IsBlank(e.extension.back())) e.extension.pop_back();
            UpperCaseText(e.extension);
            e.command = v.substr(9);
        }
        // Done after either form has set the command, so long and short extensions both accept a
        // warning mark.
        if (std::string why = TakeWarningMark(e.command, e.warningStatuses); !why.empty())
            throw SettingsFault(fault + why);
    }
}

namespace {

// The sixteen colours by their names, for a name written where a number
// belongs.
const char* const kColourNames[] = {
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A colour name in any case, with or without blanks, and "gray" for "grey":
// its number, or -1.
int ColourByName(const std::string& value) {
    // Both sides are compared without blanks: "Light-Gray" becomes "lightgray", then "lightgrey",
    // and equals "light grey" with its blank removed, number 7.
    std::string squeezed;
    for (char c : Lower(value))
        if (!IsBlank(c) && c != '-' && c != '_') squeezed += c;
    // Ends because each replacement removes one "gray" and cannot create another.
    for (std::size_t pos; (pos = squeezed.find("gray")) != std::string::npos;) squeezed.replace(pos, 4, "grey");
    for (int n = 0; n < 16; ++n) {
        std::string name;
        for (const char* c = kColourNames[n]; *c; ++c)
            if (*c != ' ') name += *c;
        if (squeezed == name) return n;
    }
    return -1;
}

// True when value is empty or a beginning of one of words, ignoring case.
bool BeginsOneOf(const std::string& value, std::initializer_list<std::string_view> words) {
    // An empty toggle is accepted. Otherwise the value must be no longer than the word: "Col"
    // begins "color", while "colorful" begins none.
    if (value.empty()) return true;
    const std::string v = Lower(value);
    for (std::string_view w : words)
        if (v.size() <= w.size() && w.substr(0, v.size()) == v) return true;
    return false;
}

}  // namespace

void CheckSettingsValues(const ConfigLines& lines, const ConfigSource& source) {
    CheckEndMarkPlace(EndMarkIndex(lines), source);
    // Always throws, so the code after a call to it runs only for a value that passed, and only
    // the first fault found is reported.
    auto fault = [&](int k, const std::string& what) { throw SettingsFault(source.Where(k) + ": " + what); };
    const std::string& input = lines[kInputPath];
    DirectoryKey key;
    if (!input.empty() && IdentifyDirectory(input, key)) {
        std::string base = input;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        fault(kInputPath, "the input path \"" + input + "\" is a directory; value 1 is a directory and a mask, " +
                              (base == "/" ? std::string("/*.*") : base + "/*.*") + " for every file in it");
    }
    if (!IsPlainName(lines[kWorkDirectory]))
        fault(kWorkDirectory, "the work directory \"" + lines[kWorkDirectory] +
                                  "\" must be one plain name below the current directory");
    // Read only to learn whether the line is valid; the result itself is not used here.
    ArchiverLine archiver;
    if (std::string why = ReadArchiverLine(lines[kArchiveCommand], archiver); !why.empty())
        fault(kArchiveCommand, "value 4 is \"" + lines[kArchiveCommand] + "\"; " + why);
    // The first letter decides; a word that is neither names a value out
    // of place, as a missing line shifts every value after it.
    const std::string& colour = lines[kColorToggle];
    const std::string& snow = lines[kSnowToggle];
    if (!BeginsOneOf(colour, {"color", "colour", "mono"})) {
        std::string hint;
        // A missing line moves the Fast or Slow word up into value 6; an extra one moves the Color
        // or Mono word down into value 7. The misplaced word shows which of the two happened.
        if (BeginsOneOf(colour, {"fast", "slow"}))
            hint = " (that is value 7: a line above is missing)";
        else if (!snow.empty() && BeginsOneOf(snow, {"color", "colour", "mono"}))
            hint = " (value 7 holds \"" + snow + "\": a line above is one too many, or a comma split one)";
        fault(kColorToggle, "value 6 is \"" + colour + "\"; it is Color or Mono" + hint);
    }
    if (!BeginsOneOf(snow, {"fast", "slow"})) fault(kSnowToggle, "value 7 is \"" + snow + "\"; it is Fast or Slow");
    if (!colour.empty() && (colour[0] == 'M' || colour[0] == 'm')) return;  // the colour numbers are not read
    static const char* const kColourValues[] = {"normal foreground",    "normal background", "highlight foreground",
                                                "highlight background", "panel foreground",  "panel background",
                                                "title foreground",     "title background"};
    for (int k = 8; k <= 15; ++k) {
        const std::string& v = lines[static_cast<std::size_t>(k)];
        // An empty value gives colour 0, as it always has.
        int n = v.empty() ? 0 : -1;
        // At most two characters, all digits, so stoi cannot throw. "07" gives 7, "16" is
        // converted but fails the range test, and "-1" or "red" leave n at -1.
        if (!v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos) n = std::stoi(v);
        if (n >= 0 && n <= 15) continue;
        const std::string what = "value " + std::to_string(k) + " (" + kColourValues[k - 8] + ") is \"" + v + "\"";
        if (int named = ColourByName(v); named >= 0)
            fault(k, what + ", a colour name; write its number, " + std::to_string(named));
        fault(k, what + "; it is a colour number from 0 to 15");
    }
}

std::string FindConfigFile(FileServices& files) {
    const std::string wanted = "portivo.cfg";
    std::string found;
    int status = 0;
    // The search matches ignoring case and finds regular files only.
    for (files.FindFirstEntry(wanted, 0, status); status == 0; files.FindNextEntry(status)) {
        const std::string& name = files.Entry().name;
        // The exact name wins at once, wherever it turns up. Among other spellings the smallest by
        // byte order is kept, so "PORTIVO.CFG" is taken before "Portivo.cfg" in whatever order
        // they are found.
        if (name == wanted) return name;
        if (found.empty() || name < found) found = name;  // the same choice on every run
    }
    return found;
}

void LoadConfig(const std::string& path, ConfigLines& lines, ConfigSource* source) {
    // An empty path is how FindConfigFile says that it found nothing.
    if (path.empty())
        throw SettingsFault("cannot open portivo.cfg in the current directory; run 'portivo --init' to make one");
    std::string text;
    if (int err = ReadWholeFile(path, text)) throw SettingsFault("cannot read " + path + ": " + std::strerror(err));
    ConfigSource none;
    ConfigSource& where = source ? *source : none;
    where.file = path;
    ParseConfigValues(text, lines, &where);
}

namespace {

bool NeedsQuotes(const std::string& v) {
    // Unquoted, a comma or line end would split the value, blanks at its ends would be dropped,
    // and a leading double quote would start a quoted value. A quote further in needs nothing.
    return v.find_first_of(",\r\n") != std::string::npos ||
           (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || v.front() == '"'));
}

// The value as the file holds it, or "" with why set when the reading rule
// cannot give it back.
std::string FileForm(const std::string& v, int k, std::string& why) {
    // An empty value is also returned as "", so the caller must look at why, not at the result, to
    // see a failure.
    const std::string value = "value " + std::to_string(k);
    if (v.find('\0') != std::string::npos) {
        why = value + " holds a NUL byte, which the file cannot keep";
        return "";
    }
    if (!NeedsQuotes(v)) return v;
    // For example a,b becomes "a,b". A value that needs quotes and also contains one has no form
    // the parser could read back, and the tests below only pick the reason to give.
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
    // The whole text is built before the file is touched, so a value that is refused leaves the
    // old file as it was.
    std::string text;
    const int endMark = EndMarkIndex(lines);
    for (int k = 1; k <= kConfigValues; ++k) {
        const std::string& v = lines[static_cast<std::size_t>(k)];
        std::string why;
        std::string form = FileForm(v, k, why);
        if (!why.empty()) return why;
        // Only the end mark may read as one.
        if (k != endMark && form == v && IsEndMark(v)) form = '"' + v + '"';
        // One value to a line, so the end mark stands unquoted and alone on its line, the only
        // form in which the parser accepts it.
        text += form + "\r\n";
    }

    // Write through a link to the file it names, keep the file's mode, owner
    // and group, and have it on the disk before it replaces the old one.
    ReplaceOptions how;
    how.throughLink = true;
    how.keepAttributes = true;
    how.durable = true;
    // errno is read directly after the failed write, before another call can change it, and goes
    // through ReplaceFile into the message.
    if (int err = ReplaceFile(path, [&](int fd) { return WriteAll(fd, text) ? 0 : errno; }, how))
        throw Failure("cannot write " + path + ": " + std::strerror(err));
    return "";
}

}  // namespace portivo
