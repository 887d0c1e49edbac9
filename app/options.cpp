/*
 * Reads the command line by a table in which each option carries its spelling, its help text and
 * the function that applies it, so parsing and the --help text use the same entries. ParseOptions
 * walks the words, finds long options by name or unique beginning and short ones by letter, and
 * hands the value to the entry's function, which returns false to refuse it. Rules between options
 * are checked after the last word, since options may come in any order. WriteOutput prints a text
 * and turns a failed write into status 1.
 */
#include "app/options.h"

#include "platform/fs/file_identity.h"
#include "platform/io/error_line.h"
#include "platform/io/std_streams.h"
#include "platform/io/write_all.h"
#include "platform/proc/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

namespace portivo {

namespace {

// text in lines of fewer than 80 columns, broken at blanks.
std::string Wrapped(const std::string& text) {
    std::string lines, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The 1 is the blank between the words. A line of 75 and a word of 4 would make 80, so the
        // word starts a new line and 79 is the longest result. A single longer word stands alone,
        // unbroken.
        if (!line.empty() && line.size() + 1 + word.size() >= 80) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line comes without a newline; the caller adds it.
    return lines + line;
}

// A whole number of decimal digits only: no sign, blanks or overflow.
bool ParseCount(const std::string& text, int& out) {
    // from_chars alone would take a minus sign and would stop quietly at the first character that
    // is not a digit, so "4x" would pass as 4. Checking the characters first refuses both.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // A number too large for an int gives result_out_of_range here, and out keeps its former
    // value.
    return ec == std::errc() && end == text.data() + text.size();
}

bool SetJobs(Options& o, const std::string& v) { return ParseCount(v, o.jobs); }

// Works on a local Shard, so a refused value leaves o.shard untouched. "0/4" to "3/4" pass. "4/4"
// and "0/0" fail on s.k >= s.n, and "1/2/3" fails because its second part, "2/3", is not all
// digits.
bool SetShard(Options& o, const std::string& v) {
    std::size_t slash = v.find('/');
    if (slash == std::string::npos) return false;
    Shard s;
    if (!ParseCount(v.substr(0, slash), s.k) || !ParseCount(v.substr(slash + 1), s.n) || s.k >= s.n) return false;
    o.shard = s;
    return true;
}

// In the flag functions the assignment is also the result: it stores true and returns it, so a
// flag is never reported as malformed.
bool SetVerify(Options& o, const std::string&) { return o.verify = true; }
bool SetNoSandbox(Options& o, const std::string&) { return o.noSandbox = true; }
// ParseCount accepts 0, so the second test is what refuses it. The 0 has been stored by then, but
// ParseOptions fails for the whole command line.
bool SetLimitTime(Options& o, const std::string& v) { return ParseCount(v, o.limitTime) && o.limitTime > 0; }
bool SetLimitMemory(Options& o, const std::string& v) { return ParseCount(v, o.limitMemory) && o.limitMemory > 0; }
bool SetSkipExisting(Options& o, const std::string&) { return o.skipExisting = true; }
bool SetDryRun(Options& o, const std::string&) { return o.dryRun = true; }
bool SetReport(Options& o, const std::string& v) {
    o.report = v;
    return !v.empty();
}
bool SetRecursive(Options& o, const std::string&) { return o.recursive = true; }
bool SetKeepDate(Options& o, const std::string&) { return o.keepDate = true; }
bool SetRemoveOriginals(Options& o, const std::string&) { return o.removeOriginals = true; }
bool SetInit(Options& o, const std::string&) { return o.init = true; }
bool SetHelp(Options& o, const std::string&) { return o.help = true; }
bool SetVersion(Options& o, const std::string&) { return o.version = true; }
// Repeated directories add up in the order given, whereas for an option such as --jobs the last
// value replaces the earlier ones.
bool AddDirectory(Options& o, const std::string& v) {
    if (v.empty()) return false;
    o.directories.push_back(v);
    return true;
}

// A value refused for holding a number past what an int takes: the user
// meant a number, so "too large" says more than the value's form.
bool HoldsTooLargeNumber(const std::string& value) {
    // A value with other characters in it, such as "12x", is wrong in form whatever its numbers
    // are.
    if (value.find_first_not_of("0123456789/") != std::string::npos) return false;
    // Tests each run of digits by itself, so "0/99999999999" is found by its second number. "5/3"
    // has no number out of range and gets the message about the form instead.
    for (std::size_t at = value.find_first_of("0123456789"); at != std::string::npos;
         at = value.find_first_of("0123456789", at)) {
        std::size_t end = value.find_first_not_of("0123456789", at);
        if (end == std::string::npos) end = value.size();
        int n = 0;
        // Only the range error counts. The parsed number itself is not used.
        if (std::from_chars(value.data() + at, value.data() + end, n).ec == std::errc::result_out_of_range) return true;
        at = end;
    }
    return false;
}

// The long option that name stands for: the one of exactly that name, else
// the only one it begins, as getopt_long takes abbreviations. nullptr with
// error set when there is none or more than one.
const OptionSpec* FindLongOption(const std::vector<OptionSpec>& table, const std::string& name, std::string& error) {
    const OptionSpec* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const OptionSpec& s : table) {
        const std::string full = s.name;
        // An exact name wins at once, even if it is also the beginning of a longer option.
        if (name == full) return &s;
        // The size test keeps a bare "--", as left by a word like "--=x", from matching the whole
        // table.
        if (name.size() > 2 && full.starts_with(name)) {
            candidates += std::string(matches++ ? ", " : "") + full;
            found = &s;
        }
    }
    // "--rep" begins only --report and is taken. "--re" also begins --recursive and
    // --remove-originals, so it is refused with all three named in table order.
    if (matches == 1) return found;
    error = matches ? "option '" + name + "' is ambiguous (" + candidates + ")" : "unknown option '" + name + "'";
    return nullptr;
}

// ParseOptions adds this to the end of every usage error it reports.
const std::string kSeeHelp = "; see 'portivo --help'";

// A path as the shell reads it back whole: as it is, or in single quotes.
// (A command's file names get "./" in front as well, which a -C path that
// begins with "/" must not.)
std::string ShellWord(const std::string& path) {
    // A list of what may stand unquoted, so a character not thought of here gets quotes. "~" and
    // blanks are not in it.
    constexpr const char* kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/:@%,=";
    if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. An empty path becomes ''.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

// Built on the first call and kept for the whole run, so the pointers FindLongOption returns into
// it stay valid. The order of the entries is the order in the help text. An entry that takes a
// value needs a valueForm, because ParseOptions builds its refusal from it; a flag can leave it
// null, as its function does not fail.
const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"--jobs", 'j', "N", "N archives at once (0: one per core; default 1)",
         "a whole number, 0 or more", SetJobs},
        {"--shard", 0, "K/N", "convert only share K of N (0 <= K < N)",
         "K/N with 0 <= K < N", SetShard},
        {"--verify", 0, nullptr, "check each new archive against its original",
         nullptr, SetVerify},
        {"--no-sandbox", 0, nullptr, "run the archivers outside the box (see below)", nullptr, SetNoSandbox},
        {"--limit-time", 0, "SECONDS", "end an archiver that runs longer", "a whole number, 1 or more",
         SetLimitTime},
        {"--limit-memory", 0, "MIB", "give each archiver at most MIB MiB of memory", "a whole number, 1 or more",
         SetLimitMemory},
        {"--report", 0, "FILE", "a JSON line per archive, then the summary, to FILE",
         "a file name", SetReport},
        {"--skip-existing", 0, nullptr, "pass over an archive whose new archive is there",
         nullptr, SetSkipExisting},
        {"--direct", 0, nullptr, "convert inside portivo where libarchive can", nullptr,
         [](Options& o, const std::string&) { return o.direct = true; }},
        {"--listing-order", 0, nullptr, "start the jobs as listed, not the largest first", nullptr,
         [](Options& o, const std::string&) { return o.listingOrder = true; }},
        {"--dry-run", 'n', nullptr, "with GO: list what a run would do, and do nothing", nullptr, SetDryRun},
        {"--recursive", 'r', nullptr, "also the directories below, mirrored in the output",
         nullptr, SetRecursive},
        {"--keep-date", 0, nullptr, "new archives keep their originals' times", nullptr, SetKeepDate},
        {"--remove-originals", 0, nullptr, "delete each original once its new archive is proven",
         nullptr, SetRemoveOriginals},
        {"--init", 0, nullptr, "write portivo.cfg for the archivers on PATH (below)", nullptr,
         SetInit},
        {"--directory", 'C', "DIR", "run as if started in DIR",
         "a directory", AddDirectory},
        {"--help", 'h', nullptr, "this text", nullptr, SetHelp},
        {"--version", 0, nullptr, "the version", nullptr, SetVersion},
    };
    return table;
}

std::string HelpText() {
    std::string text =
        "Usage: portivo [OPTION]... [GO]\n"
        "Converts every archive of the input mask named in portivo.cfg (in the\n"
        "current directory) to the new format, through the archivers the file names.\n"
        "\n"
        "  portivo          the full-screen program\n"
        "  portivo GO       convert at once, log to standard output, and end\n"
        "  portivo --init   start here: a portivo.cfg that sets up the archivers on PATH\n"
        "\n"
        "Options, before or after GO:\n";
    // Two passes: the first builds the left column and finds its widest entry, the second pads the
    // others to that width, so a new option needs no change to the layout.
    std::vector<std::string> lefts;
    std::size_t width = 0;
    for (const OptionSpec& o : OptionTable()) {
        // Four blanks take the place of "-j, ", so the long names line up whether or not there is
        // a short one.
        std::string left = o.shortName ? std::string("-") + o.shortName + ", " : "    ";
        left += o.name;
        if (o.value) left += std::string(" ") + o.value;
        // The 2 is the gap between the widest entry and its help text.
        width = std::max(width, left.size() + 2);
        lefts.push_back(left);
    }
    for (std::size_t i = 0; i < lefts.size(); ++i)
        text += "  " + lefts[i] + std::string(width - lefts[i].size(), ' ') + OptionTable()[i].help + "\n";
    // Only the text from SandboxSummary needs wrapping, since it is not known until the program
    // runs; the literal lines are already broken by hand.
    text +=
        "\n"
        "Long options may be shortened to any beginning that names one option\n"
        "(--verif for --verify).\n"
        "\n"
        "--init sets up the archivers it finds on PATH for the archives of any\n"
        "directory: the best archiver (7zz or 7z, else zip, else tar with gzip)\n"
        "makes the new archives, and every format with an extractor on PATH gets\n"
        "a line of the table. It names the formats it could not set up and the\n"
        "Debian package that would; the file's notes explain every value.\n"
        "\n"
        "--verify reads each new archive back before it is copied out and compares\n"
        "it with the original as libarchive reads it (or, for a format libarchive\n"
        "cannot read, such as arj, with the files its extractor unpacked): every\n"
        "file with the same path, size and bytes, every link with the same target,\n"
        "nothing more. A difference leaves the archive not converted. It trusts\n"
        "libarchive's reading of the original, and compares no dates, permissions\n"
        "or owners.\n"
        "\n"
        "Each extraction and archive command gets no terminal (standard input is\n"
        "/dev/null, its output is shown with control characters made visible) and\n"
        "a private TMPDIR in its job's directory. Unless --no-sandbox is given it\n"
        "also runs in a box: the system read-only but for its job's directory, no\n"
        "socket, no signal or terminal input beyond its own processes, no device\n"
        "node, and every process it starts ended with it.\n" +
        Wrapped(SandboxSummary()) + "\n"
        "\n"
        "Passed over, and counted in the summary: files of the mask that have no\n"
        "extractor and, without -r, subdirectories that hold archives. With -r each\n"
        "directory below is searched with the mask's file part, in name order (by\n"
        "bytes); links to directories, names that begin with \".\", the output\n"
        "directory and the work directories are never entered. --remove-originals\n"
        "needs --verify: an original goes only after its new archive passed, the\n"
        "copy in the output directory was read back the same and flushed to disk.\n"
        "\n"
        "Exit status: 0 done; 2 with GO when an archive was not converted, a\n"
        "directory could not be searched or an original could not go; 3 when\n"
        "the log could not be written; 1 after the failure notice, or when --init\n"
        "finds a settings file already there; 64 for a command line it cannot use;\n"
        "128 + the signal when an interrupt stopped the run. More in 'man portivo'.\n";
    return text;
}

int WriteErrorExit(int err) {
    WriteErrorLine(std::string("write error: ") + std::strerror(err));
    return 1;
}

// errno is read directly after the failed write, before another call can change it.
int WriteOutput(const std::string& text) { return WriteAll(kStdoutFd, text) ? 0 : WriteErrorExit(errno); }

bool IsGoWord(const std::string& word) {
    std::size_t start = word.find_first_not_of(' ');
    // Only blanks in front are skipped. What remains must be exactly two characters, so "  go"
    // passes and "go " does not.
    if (start == std::string::npos || word.size() - start != 2) return false;
    // Setting bit 0x20 folds the case: 'G' (0x47) becomes 'g' (0x67).
    return (word[start] | 0x20) == 'g' && (word[start + 1] | 0x20) == 'o';
}

// Options are applied as they are read, so when this returns false the struct may already hold the
// ones before the fault.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    const std::vector<OptionSpec>& table = OptionTable();
    // Returns false so that a caller can set the error and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = "portivo: " + what + kSeeHelp;
        return false;
    };
    // Applies one option; value is taken from the rest of the word or from
    // the next argument when the option needs one.
    auto apply = [&](const OptionSpec& option, const std::string& shown, const std::string* attached, int& i) {
        std::string value;
        if (option.value) {
            // A null pointer means that nothing was attached, which differs from an attached empty
            // text: "--report=" passes an empty value, which is refused, and does not take the
            // next word.
            if (attached) {
                value = *attached;
            } else if (i + 1 < argc) {
                // i is the index of the main loop, so advancing it here keeps the value from being
                // read again as a word. The next argument is taken even if it begins with "-".
                value = argv[++i];
            } else {
                return fail(shown + " needs a value " + option.value);
            }
        } else if (attached) {
            // For instance "--verify=1".
            return fail(shown + " takes no value");
        }
        // The message shows the value and what it should have been: "--jobs x" gives "--jobs: 'x'
        // is not a whole number, 0 or more".
        if (!option.apply(options, value))
            return fail(shown + ": '" + value + "' is " +
                        (HoldsTooLargeNumber(value) ? std::string("too large") : "not " + std::string(option.valueForm)));
        return true;
    };

    bool words = false;  // after "--" everything is a word
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" has fewer than two characters and so counts as a word, not as an option.
        if (words || arg.size() < 2 || arg[0] != '-') {
            // "portivo GO ~/old": a directory the shell expanded, meant for -C.
            DirectoryKey directory;
            // The first GO is accepted without a look at the disk, even where a directory has that
            // name. A second one, like any other word, is refused, and this test only picks the
            // more helpful message.
            if ((!IsGoWord(arg) || options.go) && IdentifyDirectory(arg, directory))
                return fail("unexpected word '" + arg + "', a directory: to run there, use -C " + ShellWord(arg));
            if (!IsGoWord(arg) || options.go) return fail("unexpected word '" + arg + "'");
            options.go = true;
        } else if (arg == "--") {
            words = true;
        } else if (arg[1] == '-') {
            // Splits at the first "=", so "--report=a=b" has the value "a=b". Without one, substr
            // takes the whole word as the name.
            std::size_t eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            std::string unknown;
            const OptionSpec* option = FindLongOption(table, name, unknown);
            if (!option) return fail(unknown);
            std::string attached = eq == std::string::npos ? "" : arg.substr(eq + 1);
            if (!apply(*option, name, eq == std::string::npos ? nullptr : &attached, i)) return false;
        } else {
            // Short options may be grouped, and one that needs a value takes
            // the rest of the word: -hj4.
            for (std::size_t c = 1; c < arg.size(); ++c) {
                const OptionSpec* option = nullptr;
                // Options with only a long name have shortName 0 and are passed over.
                for (const OptionSpec& s : table)
                    if (s.shortName && s.shortName == arg[c]) option = &s;
                const std::string shown = std::string("-") + arg[c];
                if (!option) return fail("unknown option '" + shown + "'");
                // In "-hj4", h is applied alone, then j finds "4" as the rest. In "-nj 4" the rest
                // is empty, and apply takes the next argument.
                std::string rest = arg.substr(c + 1);
                if (option->value) {
                    if (!apply(*option, shown, rest.empty() ? nullptr : &rest, i)) return false;
                    // The rest of the word was the value, so its characters must not be read as
                    // options.
                    break;
                }
                if (!apply(*option, shown, nullptr, i)) return false;
            }
        }
    }
    // These checks wait for the end of the loop, so "--remove-originals --verify" is as good as
    // the reverse order.
    if (options.init && options.go) return fail("--init and GO cannot be combined");
    // Proof is what lets an original go.
    if (options.removeOriginals && !options.verify) return fail("--remove-originals needs --verify");
    // The full-screen Go would show the list and take it away at once.
    if (options.dryRun && !options.go) return fail("--dry-run goes with GO");
    return true;
}

}  // namespace portivo
