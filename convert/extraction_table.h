#pragma once
// The extraction table: which command extracts an archive, found by the
// extension that ends its name.
#include <cstddef>
#include <string>
#include <array>
#include <vector>

namespace portivo {

inline constexpr int kTableEntries = 25;

struct ExtractorEntry {
    std::string extension;  // with its dot, upper case, trailing blanks removed
    std::string command;    // what runs, without the warning mark
    // The exit statuses the line marks as warnings of this extractor rather
    // than failures, ascending: "ZIP .zip (warn 1) unzip -q -o". Empty for a
    // line without the mark, which is every line written before it existed.
    std::vector<int> warningStatuses;

    bool IsWarning(int status) const;
};
using ExtractorTable = std::array<ExtractorEntry, kTableEntries>;

// The entry for a file name: the first whose extension ends the name,
// ignoring case, searched up to the first entry with an empty command.
const ExtractorEntry* FindExtractor(const ExtractorTable& table, const std::string& name);

// Extensions longer than the table's four columns. A table line names one
// of them from column 5 on, followed by a blank and the command:
// "TGZ .tar.gz tar xzf".
inline constexpr const char* kLongExtensions[] = {".TAR.GZ", ".TAR.BZ2", ".TAR.XZ", ".TAR.ZST"};

// The length of the long extension a table line names, or 0.
std::size_t LongExtensionAt(const std::string& value);

}  // namespace portivo
