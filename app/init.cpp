/*
 * Builds a first settings file from the programs that a search path offers, and reports what it
 * chose. InitSettings picks one archiver, then one extractor for each known format, and gathers
 * the settings text, the explanatory notes and the report side by side in strings. The disk is
 * changed only after the whole text is ready: first the output directory is made, then the file is
 * written. The format and archiver tables drive the choices by their order, and whether commands
 * can be confined decides which switches are added.
 */
#include "app/init.h"

#include "app/options.h"
#include "convert/config.h"
#include "platform/proc/commands.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/proc/sandbox.h"
#include "platform/text/text.h"
#include "platform/fs/whole_file.h"
#include "platform/fs/directories.h"
#include "platform/io/std_streams.h"
#include "platform/io/write_all.h"

#include <cstring>

namespace portivo {

namespace {

// This one constant feeds value 2 of the settings, the notes, the directory that is made and the
// report, so they cannot disagree. It has no slash at its end, as the notes ask for value 2.
const char kOutputDir[] = "converted";

// The colours of the example settings file, values 8 to 15.
const char* const kColours[] = {"15", "1", "0", "3", "14", "1", "15", "4"};

// One way to make archives. The first word of command is the program looked up on PATH, and
// alsoNeeded names a second one that must be there too. The list mark appears only in the notes,
// as a suggestion; the value written for the archive command does not contain it.
struct Archiver {
    const char* command;
    const char* extension;
    const char* alsoNeeded;
    const char* note;  // for the notes of the file: what its switches do
    const char* list;  // its list mark, for names past the argument space
};

// Best first: 7z packs tightest and its extractor reads most formats. Each
// stores a symbolic link as a link: 7zz follows one without -snl, and what
// it points to may lie outside the work directory.
const Archiver kArchivers[] = {
    {"7zz a -bd -y -snl", ".7z", "",
     "-bd shows no progress, -y answers yes,\n    -snl stores symbolic links as links. A large file is packed by one\n    thread; to let its threads share it, for 8% larger archives, change\n    the line to: 7zz a -bd -y -snl -m0=LZMA2:c=16m (one run: 80 s became 36 s)", "@"},
    {"7z a -bd -y", ".7z", "", "-bd shows no progress, -y answers yes", "@"},
    {"zip -q -r -y", ".zip", "",
     "-q is quiet, -r takes directories\n    whole, -y stores symbolic links as links", "-@"},
    {"tar czf", ".tgz", "gzip", "c makes, z compresses with gzip, f names\n    the archive", "--null -T"},
};

// Gives the program's name: "zip -q -r -y" becomes "zip". Without a blank, find returns npos and
// substr then keeps the whole string.
std::string FirstWord(const std::string& command) { return command.substr(0, command.find(' ')); }

// Fills up with blanks on the right but never cuts: ".7z" at width 4 gains one blank, while
// ".tar.gz" stays seven characters long. The long extensions in the table depend on that.
std::string Pad(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// Only looks the programs up; nothing is started, so switches are not tried out. For "tar czf"
// with "gzip", both must be found, as tar calls gzip to compress.
bool Runnable(const std::string& command, const std::string& alsoNeeded, const std::string& searchPath) {
    return !FindOnPath(FirstWord(command), searchPath).empty() &&
           (alsoNeeded.empty() || !FindOnPath(alsoNeeded, searchPath).empty());
}

// What the file's values are, after its end mark: the notes of the example
// settings, told for the values written here.
std::string Notes(const Archiver& archiver, const std::string& tableNotes, const std::string& switchNotes) {
    // The first piece is made a std::string because two C strings cannot be joined with +; from
    // there on each + works on a string. Neighbouring literals are merged by the compiler before
    // that. The archiver's note brings its own line breaks and indentation, so it must fit the
    // four-blank margin used here.
    return std::string(
               "Written by portivo --init for the archivers found on PATH. Everything from\n"
               "the \"end\" line on is never read, so these notes are safe here. Saving the\n"
               "configuration from the options menu writes the 60 values back and drops\n"
               "these notes. One value per line; a value that holds a comma or leading or\n"
               "trailing blanks must be written in double quotes.\n"
               "\n"
               " 1  Input path: *.*, every file here (a directory and a mask of \"*\" and\n"
               "    \"?\", ignoring case). Only names that end with an extension of the\n"
               "    table are converted. A relative path is taken from the directory where\n"
               "    portivo starts.\n"
               " 2  Output path: ") + kOutputDir + ", the directory that receives the new archives\n"
               "    (no \"/\" at the end). Relative paths as for value 1.\n"
               " 3  Work directory: $work$, one plain name, made below the current\n"
               "    directory for the run and removed after it. It must be absent or empty\n"
               "    when a run starts.\n"
               " 4  Archive command: " + archiver.command + ", the best archiver found on PATH\n"
               "    (7zz or 7z, else zip, else tar with gzip): " + archiver.note + ".\n"
               "    The run adds the new archive's name and every entry of the work\n"
               "    directory, each quoted, and runs the line in the work directory.\n"
               "    Names that take more than the system's argument space (a quarter of\n"
               "    the stack limit, 6 MiB at most) refuse their archive, unless the value\n"
               "    begins with a list mark that says how the archiver reads names from a\n"
               "    file: (list @) for 7zz and 7z, (list -@) for zip, (list --null -T)\n"
               "    for tar and bsdtar; arj and jlha have none that keeps directories\n"
               "    whole. For this archiver the value would be\n"
               "    (list " + archiver.list + ") " + archiver.command + "\n"
               "    Only names that do not fit go into the list, a file in the job's\n"
               "    directory; a name the list would change (a line feed in it, or for\n"
               "    7zz a blank at its end) refuses its archive.\n"
               " 5  New file extension: " + archiver.extension + ", what the archive command makes.\n"
               " 6  Color or Mono.\n"
               " 7  Fast or Slow screen writes (Slow waits for the display as old colour\n"
               "    adapters needed; harmless on a terminal).\n"
               " 8-15  Colour numbers 0-15: normal foreground and background, highlight\n"
               "    foreground and background, panel foreground and background, title\n"
               "    foreground and background.\n"
               "16 up to the end mark: the extraction table, one archive format a line, up to\n"
               "    25 lines. Characters 1-4 are a free label, characters 5-8 the extension\n"
               "    with its dot (shorter ones padded with blanks, any case), character 9 a\n"
               "    blank, and from character 10 on the command that extracts an archive into\n"
               "    the current directory; the run adds the archive's name. Each format has\n"
               "    the first of its extractors found on PATH:\n" +
           (tableNotes.empty() ? std::string("      none was found\n") : tableNotes) + switchNotes;
}

// What the switches of the table's lines are for, and what the line would
// hold on a machine that confines the commands when this one cannot.
std::string SwitchNotes(bool warnings, bool snld, bool sevenZipUnconfined, const std::string& whyUnconfined) {
    // Each flag adds its own paragraph, so the notes explain just the switches and marks this
    // table contains. InitSettings sets snld only where commands are confined and
    // sevenZipUnconfined only where they are not, so those two paragraphs never appear together.
    std::string notes;
    if (warnings)
        notes += "    A command may begin with (warn N ...): the exit statuses of the extractor\n"
                 "    that are warnings, not failures. unzip ends with 1 when it extracted\n"
                 "    everything but warned (bytes before the zip, such as a self-extractor's,\n"
                 "    or \"\\\" as separators); the archive converts only when what came out\n"
                 "    matches the archive's own listing. unzip's -o replaces without asking,\n"
                 "    as a zip may hold the same path twice.\n";
    if (snld)
        notes += "    7zz's -snld keeps links whose targets climb with \"..\" (7zz drops them\n"
                 "    otherwise and ends with 2). The commands run confined, so a link can\n"
                 "    reach nothing outside the job, and every link is checked after the\n"
                 "    extraction. With --no-sandbox, take -snld off.\n";
    if (sevenZipUnconfined)
        notes += "    This machine cannot confine the commands: " + whyUnconfined + ".\n"
                 "    So 7zz keeps its default and drops every link with \"..\" in it, ending\n"
                 "    with status 2. Where the commands run confined, --init adds -snld.\n";
    // With no flag set this is empty, and Notes then ends right after the table's list.
    return notes;
}

}  // namespace

// The order of the formats is the order of the table lines in the settings file. Within a format,
// the order of the extractors is the order of preference, as the search stops at the first one
// that can run.
const std::vector<KnownFormat>& KnownFormats() {
    // Built on the first call and kept until the program ends, so pointers and references to its
    // elements stay valid. The values in an extractor's braces are command, package, alsoNeeded,
    // whenConfined and warnings, in that order; a later one needs "" for those skipped before it.
    // The switch " -snld" starts with a blank because TableCommand appends it directly to the
    // command.
    static const std::vector<KnownFormat> formats = {
        // unzip ends with 1 after extracting everything from a zip with
        // bytes in front (a self-extractor's stub) or "\" as separators; -o
        // replaces without asking, as a zip may hold a path twice.
        {"ZIP", ".zip",
         {{"unzip -q -o", "unzip", "", "", "1"}, {"7zz x -bd -y", "7zip", "", " -snld"},
          {"bsdtar xf", "libarchive-tools"}}},
        // Without -snld, 7zz drops every link with ".." in it and ends
        // with 2, although the run checks each link it keeps.
        {"7Z", ".7z",
         {{"7zz x -bd -y", "7zip", "", " -snld"}, {"7z x -bd -y", "7zip"}, {"bsdtar xf", "libarchive-tools"}}},
        {"RAR", ".rar", {{"unrar x -y", ""}, {"bsdtar xf", "libarchive-tools"}}},
        {"ARJ", ".arj", {{"arj x -y", "arj"}}},
        {"LZH", ".lzh", {{"lha xq", "lhasa"}, {"bsdtar xf", "libarchive-tools"}}},
        {"LHA", ".lha", {{"lha xq", "lhasa"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TAR", ".tar", {{"tar xf", "tar"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TGZ", ".tgz", {{"tar xzf", "tar", "gzip"}, {"bsdtar xf", "libarchive-tools"}}},
        // The long extensions run past column 8; the base name loses all of
        // it. tar is always there: the notes name the compressor's package.
        {"TGZ", ".tar.gz", {{"tar xzf", "gzip", "gzip"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TBZ", ".tar.bz2", {{"tar xjf", "bzip2", "bzip2"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TXZ", ".tar.xz", {{"tar xJf", "xz-utils", "xz"}, {"bsdtar xf", "libarchive-tools"}}},
        {"TZST", ".tar.zst", {{"tar --zstd -xf", "zstd", "zstd"}, {"bsdtar xf", "libarchive-tools"}}},
    };
    return formats;
}

std::string TableCommand(const Extractor& extractor, bool confined) {
    // The warning mark must stand before the command. For unzip this gives kWarningMark, a blank,
    // "1" and ") ", then "unzip -q -o"; an extractor without warning statuses gets no prefix at
    // all.
    std::string command = extractor.warnings.empty() ? "" : std::string(kWarningMark) + " " + extractor.warnings + ") ";
    // With confined true, "7zz x -bd -y" becomes "7zz x -bd -y -snld"; otherwise it stays as it
    // is.
    return command + extractor.command + (confined ? extractor.whenConfined : "");
}

// An empty package means there is none to name, so such an extractor is passed over even if it is
// the preferred one. For RAR this skips unrar and suggests bsdtar from libarchive-tools.
const Extractor& SuggestedExtractor(const KnownFormat& format) {
    for (const Extractor& e : format.extractors)
        if (!e.package.empty()) return e;
    // Reached when no extractor has a package. It needs a list with at least one element, since
    // front() on an empty vector is undefined; a new format must therefore bring an extractor.
    return format.extractors.front();
}


// The refusals come first, so a settings file already present or a missing archiver ends the call
// with 1 before anything is created. A Failure thrown on the way is not caught here; main turns it
// into a message and the same status.
int InitSettings(const std::string& searchPath) {
    FileServices files;
    const std::string existing = FindConfigFile(files);
    if (!existing.empty()) {
        WriteErrorLine(existing + " is already here; --init never replaces a settings file");
        return 1;
    }
    // Points into the constant table, so it stays valid after the loop. The first match wins: with
    // zip and tar on PATH but neither 7zz nor 7z, the choice is zip and the new extension is
    // ".zip".
    const Archiver* archiver = nullptr;
    for (const Archiver& a : kArchivers) {
        if (Runnable(a.command, a.alsoNeeded, searchPath)) {
            archiver = &a;
            break;
        }
    }
    if (!archiver) {
        WriteErrorLine("no archiver on PATH to make the new archives; install Debian's 7zip, zip or tar");
        return 1;
    }

    // The settings are read by position, so the order of these lines matters. These are values 1
    // to 7, and the eight colours that follow are 8 to 15, which puts the first table line at 16,
    // where the notes say it is.
    std::string text = std::string("*.*\n") + kOutputDir + "\n$work$\n" + archiver->command + "\n" +
                       archiver->extension + "\nColor\nFast\n";
    for (const char* c : kColours) text += std::string(c) + "\n";
    // Where the commands can be confined, an extractor may keep what only
    // confinement makes harmless.
    const SandboxSupport box = ProbeSandbox();
    // Asked once and used for all formats, so that the table, its notes and the flags below agree
    // on whether the extra switches are present.
    const bool confined = box.abi > 0;
    // These collect over all formats what SwitchNotes has to explain. They are set only for
    // extractors that go into the table, and once true they stay true.
    bool warnings = false, snld = false, sevenZipUnconfined = false;
    std::string setUp, missing, notes, tableNotes;
    // Counts the table lines written, which must not exceed kTableEntries.
    int entries = 0;
    for (const KnownFormat& f : KnownFormats()) {
        const Extractor* found = nullptr;
        for (const Extractor& e : f.extractors) {
            if (Runnable(e.command, e.alsoNeeded, searchPath)) {
                found = &e;
                break;
            }
        }
        // Label and extension fill four columns each and a blank follows, so a short extension
        // puts the command in column 10: "7Z  .7z  " is nine characters. A long one moves it to
        // the right: "TGZ .tar.gz " is twelve, and the command starts in column 13.
        const std::string line = Pad(f.label, 4) + Pad(f.extension, 4) + " ";
        // Two lines share the label TGZ: a long extension is named by itself.
        std::string shown = f.label;
        // The length includes the dot, so ".zip" with 4 keeps its label, while ".tar.gz" with 7 is
        // shown as "TAR.GZ". This name is for the report and the notes only; the table line keeps
        // the label TGZ.
        if (std::strlen(f.extension) > 4) {
            shown = f.extension + 1;
            UpperCaseText(shown);
        }
        if (found && entries < kTableEntries) {
            // The settings line and the notes use this same string, so the notes show exactly the
            // command that is in effect.
            const std::string command = TableCommand(*found, confined);
            text += line + command + "\n";
            ++entries;
            warnings = warnings || !found->warnings.empty();
            snld = snld || (confined && !found->whenConfined.empty());
            sevenZipUnconfined = sevenZipUnconfined || (!confined && !found->whenConfined.empty());
            const std::string& w = found->warnings;
            // Cuts off the warning mark, which would be hard to read in the report, and tells the
            // status in words: "ZIP (unzip -q -o, status 1 a warning)". The search always
            // succeeds, because TableCommand puts the extractor's command in unchanged. Switches
            // added for confinement stay visible.
            setUp += std::string(setUp.empty() ? "" : ", ") + shown + " (" + command.substr(command.find(found->command)) +
                     (w.empty() ? "" : ", status " + w + " a warning") + ")";
            tableNotes += "      " + Pad(shown, 7) + " " + command + "\n";
        } else {
            // The suggestion goes two ways: a short form into the report, and a line with the same
            // columns as the table into the notes, so that its fields are already in place for the
            // user.
            const Extractor& suggested = SuggestedExtractor(f);
            missing += std::string(missing.empty() ? "" : ", ") + shown + " (install " + suggested.package + ")";
            notes += "  " + line + TableCommand(suggested, confined) + "    (Debian's package " + suggested.package +
                     ")\n";
        }
    }
    // The end mark must come after the last table line and before the notes, since reading stops
    // there. Placed any later, the notes would be taken for table lines.
    text += "end\n\n" + Notes(*archiver, tableNotes, SwitchNotes(warnings, snld, sevenZipUnconfined, box.reason));
    if (!notes.empty())
        text += "\nNo extractor was found for these formats. Install the package, then add\n"
                "its line above the end mark:\n\n" + notes;

    // A nonzero result is an error number for strerror. Making the directory before the file means
    // that a failure here leaves no settings file behind, which would make the next --init refuse.
    if (int err = MakeDirectoryIfAbsent(kOutputDir)) {
        WriteErrorLine(std::string("cannot make the output directory ") + kOutputDir + ": " + std::strerror(err));
        return 1;
    }
    // A file that appeared meanwhile, or a link by that name, is never
    // written through.
    if (int err = WriteNewFile("portivo.cfg", text)) {
        WriteErrorLine(std::string("cannot write portivo.cfg: ") + std::strerror(err));
        return 1;
    }
    // Printed only once the file is written, so it never announces a setup that failed. The result
    // of WriteOutput becomes the exit status.
    std::string report = std::string("Wrote portivo.cfg: the archives here (*.*) become ") + archiver->extension +
                         " archives in " + kOutputDir + "/, made by \"" + archiver->command + "\".\n" +
                         "Set up:     " + (setUp.empty() ? "none" : setUp) + "\n";
    if (!missing.empty()) report += "Not set up: " + missing + "\n";
    report += "Convert them with: portivo GO\n";
    // The file stays: it is whole, and a second --init would not replace it.
    return WriteOutput(report);
}

}  // namespace portivo
