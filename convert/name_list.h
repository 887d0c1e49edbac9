#pragma once
// The archive command's list mark: how its archiver reads the names to pack
// from a file, for an archive whose top-level names do not fit the system's
// argument space. Value 4 "(list @) 7zz a -bd -y -snl" packs
// "7zz a -bd -y -snl new.7z @LIST", where LIST holds the names.
#include <string>
#include <vector>

namespace portivo {

enum class ListForm {
    None,           // the names go on the command line only
    Input,          // "-@": one a line on standard input (zip)
    At,             // "@LIST": one a line, UTF-8 (7zz, 7z)
    NullSeparated,  // "--null -T LIST": each name ended by a NUL byte (tar, bsdtar)
};

inline constexpr const char* kListMark = "(list";

// Value 4 as the archive step reads it: the command, and how its archiver
// reads a list of names.
struct ArchiverLine {
    std::string command;
    ListForm list = ListForm::None;
};

// Splits value 4. A value that begins with "(list FORM)" and a command has
// the mark: read the old way it is a shell syntax error (a subshell
// followed by a word), so no working value held it. One whose ")" is
// followed by ";", "&", "|", "#" or a line end is a working shell line and
// stays a plain command, as does one with quotes or other shell text inside
// the parentheses. Returns "" or why a mark is not one.
[[nodiscard]] std::string ReadArchiverLine(const std::string& value, ArchiverLine& line);

// How the mark is written: "-@", "@", "--null -T".
const char* ListFormText(ListForm form);

// What follows the new archive's name on the command line instead of the
// names, for the list file at path (a plain path no shell reads otherwise).
std::string ListArguments(ListForm form, const std::string& path);

// Why the list cannot carry this name (as it goes on the command line,
// "./" and all) so that the archiver reads it back the same, or "".
std::string WhyNotInList(ListForm form, const std::string& name);

// The list file's bytes for these names.
std::string ListText(ListForm form, const std::vector<std::string>& names);

}  // namespace portivo
