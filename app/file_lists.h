#pragma once
// The lines of the two file windows: one line per normal file of a mask with
// its name, size and date, and the byte total under them.
#include <cstdint>
#include <string>
#include <vector>

#include "screen/fit_text.h"

namespace portivo {

class FileServices;

// A name from the system as code page 437 text: UTF-8 decoded, each
// character mapped, '?' for what the code page lacks or cannot show.
std::string DisplayName(const std::string& name);

// The same for a terminal in a UTF-8 locale, in its columns: a character the
// code page lacks shows as itself, over two cells where it is wide (its
// bytes there "??", its text in texts), a combining one in the cell of the
// character before it; '?' only for what is no UTF-8 or a control.
ShownText ShownName(const std::string& name);

// The number of normal files that match mask.
int CountMatches(FileServices& files, const std::string& mask);

// Searches mask again and fills list[1..] (list is sized 0..n beforehand; a
// file found beyond n is left out) with lines of name, size and date, and
// sets total to the sum of the sizes. The name column is 12 wide, or as wide
// as the longest name of the list, and the size column 11, or wider for
// larger numbers, so that the columns stay aligned. With lineCells above 0
// the lines are that wide at most: longer names are shortened to the room
// that the size and date leave.
//
// How a name too long for its column is shortened: to its start and its
// extension (the design's screen), or to its start and its end (a larger
// screen); or not at all, the lines then as wide as the longest name needs
// (a larger screen's window being scrolled, which shows the rest sideways).
//
// With texts, the names are measured as ShownName shows them, and texts
// (sized as list) gets each line's texts.
enum class NameFit { KeepExtension, KeepEnds, Whole };
void FillFileList(FileServices& files, const std::string& mask, std::vector<std::string>& list,
                  std::int64_t& total, int lineCells = 0, NameFit fit = NameFit::KeepExtension,
                  std::vector<LineTexts>* texts = nullptr);

// MM/DD/YY over the first eight characters of text: the date column.
void FormatDate(int month, int day, int year, std::string& text);

// "Total bytes " and the total with its leading blank.
std::string TotalText(std::int64_t total);

}  // namespace portivo
