/*
 * Turns the files that match a mask into aligned text lines and a byte total. The caller counts
 * the matches, sizes the list to one more than that, then has it filled by a second search. The
 * Files object holds the current entry of a search, so an entry's name, size and date are read
 * before the search moves on. Names become one byte per cell before any width is measured;
 * characters that need more travel beside the cells as texts.
 */
#include "app/file_lists.h"

#include "platform/fs/files.h"
#include "platform/io/columns.h"
#include "screen/cp437.h"
#include "screen/fit_text.h"

#include <algorithm>

namespace portivo {

namespace {

// Eight characters of date behind four blanks.
constexpr std::size_t kDateField = 12;

// The leading blank keeps a number apart from what stands before it, even when it fills its
// column.
std::string Decimal(std::int64_t n) { return " " + std::to_string(n); }

std::string PadRight(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string PadLeft(const std::string& s, std::size_t width) {
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

}  // namespace

std::string DisplayName(const std::string& name) {
    std::string out;
    // The loop has no step of its own: it relies on NextUtf8 moving p on, also past bytes that are
    // no UTF-8.
    for (std::size_t p = 0; p < name.size();) {
        char32_t cp = 0;
        std::uint8_t mapped = 0;
        // Controls would move the cursor or draw pictures: not a name's glyphs.
        bool shown = NextUtf8(name, p, cp) && cp >= 32 && cp != 127 && UnicodeToCp437(cp, mapped);
        out += static_cast<char>(shown ? mapped : '?');
    }
    return out;
}

ShownText ShownName(const std::string& name) {
    ShownText out;
    for (std::size_t p = 0; p < name.size();) {
        const std::size_t start = p;
        char32_t cp = 0;
        std::uint8_t mapped = 0;
        const bool ok = NextUtf8(name, p, cp);
        // Controls would move the cursor or draw pictures: not a name's glyphs.
        if (!ok || cp < 32 || (cp >= 127 && cp < 160)) {
            out.cells += '?';
        } else if (UnicodeToCp437(cp, mapped)) {
            out.cells += static_cast<char>(mapped);
        } else {
            const std::string utf8 = name.substr(start, p - start);
            const std::size_t columns = TextColumns(utf8);
            if (columns == 0) {
                // A combining character joins the one before it; with none
                // before it, it has nothing to show on.
                if (out.cells.empty()) {
                    out.cells += '?';
                    continue;
                }
                const std::size_t cell = out.cells.size() - 1;
                // The last text is extended only if it covers the last cell, for a wide character
                // its second one. Otherwise that cell holds a plain code, which first gets a text
                // of its own: "e" and a combining acute give cell 'e' with a text of both.
                if (out.texts.empty() || out.texts.back().cell + (out.texts.back().wide ? 1 : 0) != cell)
                    out.texts.push_back({cell, std::string(Cp437ToUtf8(static_cast<std::uint8_t>(out.cells[cell]))), false});
                out.texts.back().utf8 += utf8;
                continue;
            }
            out.texts.push_back({out.cells.size(), utf8, columns == 2});
            out.cells.append(columns == 2 ? 2 : 1, '?');
        }
    }
    return out;
}

int CountMatches(FileServices& files, const std::string& mask) {
    int n = 0;
    int status = 0;
    for (files.FindFirstEntry(mask, 0, status); status == 0; files.FindNextEntry(status)) ++n;
    return n;
}

void FillFileList(FileServices& files, const std::string& mask, std::vector<std::string>& list,
                  std::int64_t& total, int lineCells, NameFit fit, std::vector<LineTexts>* texts) {
    struct Found {
        std::string name;
        LineTexts texts;
        std::uint64_t size;
        std::string date;
    };
    std::vector<Found> found;
    const std::size_t room = list.empty() ? 0 : list.size() - 1;
    if (texts != nullptr) texts->assign(list.size(), LineTexts {});
    total = 0;
    int status = 0;
    for (files.FindFirstEntry(mask, 0, status); status == 0; files.FindNextEntry(status)) {
        Found f;
        int length = 0;
        files.GetEntryName(f.name, length);
        files.GetEntrySize(f.size);
        int month = 0, day = 0, year = 0;
        files.GetEntryDate(month, day, year);
        f.date = std::string(8, ' ');
        FormatDate(month, day, year, f.date);
        found.push_back(std::move(f));
    }
    // By the names' bytes, as the run takes them, not the directory's order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    // Cut after sorting, so files that appeared since the count push out the last names; those
    // left out are missing from the total too.
    if (found.size() > room) found.resize(room);
    for (Found& f : found) {
        if (texts == nullptr) {
            f.name = DisplayName(f.name);
        } else {
            ShownText shown = ShownName(f.name);
            f.name = std::move(shown.cells);
            f.texts = std::move(shown.texts);
        }
        total += static_cast<std::int64_t>(f.size);
    }
    // A size of up to ten digits fits the 11 cells with its blank; eleven digits widen the column
    // to 12 for every line.
    std::size_t nameWidth = 12, sizeWidth = 11;
    for (const Found& f : found) {
        nameWidth = std::max(nameWidth, f.name.size());
        sizeWidth = std::max(sizeWidth, Decimal(static_cast<std::int64_t>(f.size)).size());
    }
    // Where the lines have a width, a name too long for what the size and
    // the date leave is shortened, so that they stay in view.
    if (lineCells > 0 && fit != NameFit::Whole) {
        // Signed, since a narrow window can make this negative; the name then keeps one cell. With
        // 36 cells and an 11-cell size column, 36 - 11 - 12 leaves 13 for names.
        const long left = static_cast<long>(lineCells) - static_cast<long>(sizeWidth) - static_cast<long>(kDateField);
        nameWidth = std::min(nameWidth, static_cast<std::size_t>(std::max(left, 1L)));
    }
    for (std::size_t k = 0; k < found.size(); ++k) {
        const Found& f = found[k];
        const int width = static_cast<int>(nameWidth);
        const Cut cut = fit == NameFit::KeepEnds ? MiddleCut(f.name.size(), width) : NameCut(f.name, width);
        ShownText name = CutText({f.name, f.texts}, cut);
        if (texts != nullptr) (*texts)[k + 1] = std::move(name.texts);
        list[k + 1] = PadRight(name.cells, nameWidth) +
                      PadLeft(Decimal(static_cast<std::int64_t>(f.size)), sizeWidth) + PadLeft(f.date, kDateField);
    }
}

std::string TotalText(std::int64_t total) { return "Total bytes " + Decimal(total); }

// Writes in place, so text must already hold eight characters. March 7, 2024 gives "03/07/24".
void FormatDate(int month, int day, int year, std::string& text) {
    const int fields[3] = {month, day, year % 100};
    for (int i = 0; i < 3; ++i) {
        text[static_cast<std::size_t>(i * 3)] = static_cast<char>('0' + fields[i] / 10 % 10);
        text[static_cast<std::size_t>(i * 3 + 1)] = static_cast<char>('0' + fields[i] % 10);
        if (i < 2) text[static_cast<std::size_t>(i * 3 + 2)] = '/';
    }
}

}  // namespace portivo
