#include "convert/extraction_table.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cstring>

namespace portivo {

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& ext) {
    if (ext.empty() || name.size() <= ext.size()) return false;
    std::string tail = name.substr(name.size() - ext.size());
    std::string want = ext;
    UpperCaseText(tail);
    UpperCaseText(want);
    return tail == want;
}

}  // namespace

bool ExtractorEntry::IsWarning(int status) const {
    return std::find(warningStatuses.begin(), warningStatuses.end(), status) != warningStatuses.end();
}

const ExtractorEntry* FindExtractor(const ExtractorTable& table, const std::string& name) {
    for (const ExtractorEntry& e : table) {
        if (e.command.empty()) break;
        if (EndsWithIgnoringCase(name, e.extension)) return &e;
    }
    return nullptr;
}

std::size_t LongExtensionAt(const std::string& value) {
    // Read the old way, such a line has a command that begins with the
    // compressor's letters ("gz tar xzf"): no table that worked reads so.
    for (const char* ext : kLongExtensions) {
        const std::size_t n = std::strlen(ext);
        if (value.size() < 4 + n + 1 || (value[4 + n] != ' ' && value[4 + n] != '\t')) continue;
        std::string field = value.substr(4, n);
        UpperCaseText(field);
        if (field == ext) return n;
    }
    return 0;
}

}  // namespace portivo
