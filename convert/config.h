#pragma once
// The settings file: its values, the extraction table decoded from them, and
// writing them back.
#include <array>
#include <string>

#include "convert/extraction_table.h"
#include "platform/fs/failure.h"

namespace portivo {

class FileServices;

inline constexpr int kConfigValues = 60;
inline constexpr int kTableFirstValue = 16;

// Index k holds value k of the file; index 0 stays empty.
using ConfigLines = std::array<std::string, kConfigValues + 1>;

// Where each value of a settings file began: its line, from 1; 0 for a value
// that was not read from a file.
using ConfigLineNumbers = std::array<int, kConfigValues + 1>;

// The settings file that values came from, to name it and the line at fault.
struct ConfigSource {
    std::string file = "portivo.cfg";
    ConfigLineNumbers lineOf {};

    // "portivo.cfg:16", or "portivo.cfg" for a value not read from the file.
    std::string Where(int value) const;
};

// A fault of the settings file itself, which only mending the file cures:
// what() is "portivo.cfg:16: " and the cause.
class SettingsFault : public Failure {
public:
    using Failure::Failure;
};

// The settings as the program holds them: the file they came from, its
// values, and what start-up decodes from them.
struct Settings {
    std::string path;  // the settings file found at start, or "" when none was
    ConfigLines values;
    ConfigSource source;  // the lines the values came from
    ExtractorTable table;
    bool fastWrites = false;  // value 7 begins with "F"
    bool monoMode = false;    // value 6 begins with "M"
};

// Value numbers of the settings.
enum ConfigValue : int {
    kInputPath = 1,
    kOutputPath = 2,
    kWorkDirectory = 3,
    kArchiveCommand = 4,
    kNewExtension = 5,
    kColorToggle = 6,
    kSnowToggle = 7,
};

// Upper-cases a toggle value in place; true when it then begins with `on`
// ("M" for Mono, "F" for Fast).
bool UpperCaseToggle(std::string& value, char on);

// Value 3, the work directory, must be one plain name.
bool IsPlainName(const std::string& name);

// The text of the end mark: "end" in any case, blanks around it ignored.
// Only a line that holds nothing else, unquoted, ends the file: a value such
// as "endgame", or "end" in quotes, is an ordinary value.
bool IsEndMark(const std::string& value);

// The index of the end mark in values that were read from a file: the last
// value that is not empty, when it is an end mark; else 0.
int EndMarkIndex(const ConfigLines& lines);

// Fills lines[1..] from the text of a settings file by the value rule, up to
// and including the end mark; a byte order mark at the start is skipped.
// Records in source (when given) the line each value began on. Throws
// SettingsFault for a file that ends before the end mark, holds no end mark
// within 60 values, or has a NUL byte in a value it reads.
void ParseConfigValues(const std::string& text, ConfigLines& lines, ConfigSource* source = nullptr);

// The warning mark at the start of a table line's command: "(warn", one or
// more statuses 1-255 each after a blank, ")" and the blanks after it.
inline constexpr const char* kWarningMark = "(warn";

// Entries from values 16 up to the end mark (at most 25). Throws
// SettingsFault, naming the line, when the end mark stands before value 16
// or a value among them is no table line: shorter than nine characters, an
// extension that does not begin with its dot in column 5, or a warning mark
// that is not one.
void BuildExtractorTable(const ConfigLines& lines, ExtractorTable& table, const ConfigSource& source = {});

// Checks the values that start-up decodes, naming the line and what it
// should have held: an input path that names a directory (value 1), a work
// directory that is not one plain name (3), an archive command whose list
// mark is none (4, convert/name_list.h), the toggles (6 and 7) and,
// unless monochrome, the colour numbers (8 to 15).
// Throws SettingsFault.
void CheckSettingsValues(const ConfigLines& lines, const ConfigSource& source);

// "portivo.cfg" in the current directory, else a name that matches it
// ignoring case; "" when there is none.
std::string FindConfigFile(FileServices& files);

// Reads the file at path into lines; throws SettingsFault when it cannot.
void LoadConfig(const std::string& path, ConfigLines& lines, ConfigSource* source = nullptr);

// Writes values 1 to 60, each ended by CR LF, replacing path atomically and
// keeping its mode, owner and group. A value is written in double quotes
// where it needs them to read back the same. Returns "" when saved; when a
// value cannot be brought back by the reading rule, writes nothing and
// returns why. Throws Failure when the file cannot be written.
[[nodiscard]] std::string SaveConfig(const std::string& path, const ConfigLines& lines);

}  // namespace portivo
