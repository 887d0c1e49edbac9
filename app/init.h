#pragma once
// portivo --init: a first settings file for the current directory, made from
// the archivers found on PATH.
#include <string>
#include <vector>

namespace portivo {

struct Extractor {
    std::string command;
    std::string package;        // Debian's, or "" outside its main archive
    std::string alsoNeeded {};  // a program the command calls in turn, or ""
    // Switches added where the commands run confined: what they let the
    // extractor make is harmless only there.
    std::string whenConfined {};
    std::string warnings {};  // the exit statuses the line marks as warnings: "1"
};

struct KnownFormat {
    const char* label;      // characters 1-4 of the table line
    const char* extension;  // characters 5-8, or a long extension from 5 on
    std::vector<Extractor> extractors;  // best first
};

// The extractor that the notes suggest for a format that has none on PATH.
const Extractor& SuggestedExtractor(const KnownFormat& format);

// The command of a table line for extractor: its warning mark, the command
// and, where confined, the switches for that.
std::string TableCommand(const Extractor& extractor, bool confined);

const std::vector<KnownFormat>& KnownFormats();

// Writes portivo.cfg in the current directory, makes the output directory and
// prints what was set up. Returns the exit status: 1, with a message on
// stderr, when a settings file is already there or nothing can be made.
int InitSettings(const std::string& searchPath);

}  // namespace portivo
