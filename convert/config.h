#pragma once
// The settings file: its values, the extraction table decoded from them, and
// writing them back.
#include <array>
#include <string>

#include "convert/extraction_table.h"

namespace portivo {

class FileServices;

inline constexpr int kConfigValues = 60;
inline constexpr int kTableFirstValue = 16;

// Index k holds value k of the file; index 0 stays empty.
using ConfigLines = std::array<std::string, kConfigValues + 1>;

// The settings as the program holds them: the file they came from, its
// values, and what start-up decodes from them.
struct Settings {
    std::string path;  // the settings file found at start, or "" when none was
    ConfigLines values;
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

// A value whose first three characters are "end" stops the reading.
bool IsEndMark(const std::string& value);

// Fills lines[1..] from the text of a settings file by the value rule, up to
// and including the end mark; a byte order mark at the start is skipped.
// Throws Failure for a file that ends before the end mark, holds no end mark
// within 60 values, or has a NUL byte in a value it reads.
void ParseConfigValues(const std::string& text, ConfigLines& lines);

// Entries from values 16 up to the end mark (at most 25). Throws Failure
// when a value among them is shorter than nine characters.
void BuildExtractorTable(const ConfigLines& lines, ExtractorTable& table);

// "portivo.cfg" in the current directory, else a name that matches it
// ignoring case; "" when there is none.
std::string FindConfigFile(FileServices& files);

// Reads the file at path into lines; throws Failure when it cannot.
void LoadConfig(const std::string& path, ConfigLines& lines);

// Writes values 1 to 60, each ended by CR LF, replacing path atomically and
// keeping its mode, owner and group. A value is written in double quotes
// where it needs them to read back the same. Returns "" when saved; when a
// value cannot be brought back by the reading rule, writes nothing and
// returns why. Throws Failure when the file cannot be written.
[[nodiscard]] std::string SaveConfig(const std::string& path, const ConfigLines& lines);

}  // namespace portivo
