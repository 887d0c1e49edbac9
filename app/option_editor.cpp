/*
 * Draws the full-screen program's setting editor, settings view, time report and question windows.
 * Each window routine saves the screen, draws over it, takes keys and restores the screen before
 * returning, so the save and restore calls must stay paired. An edit changes app.settings.values
 * in memory only. SaveSettings passes those values to SaveConfig and, on success, copies them to
 * ui.savedValues, which MayEnd compares to decide whether leaving needs a question.
 */
#include "app/application.h"
#include "app/file_lists.h"
#include "app/ui.h"

#include "platform/fs/directories.h"
#include "platform/fs/file_identity.h"
#include "screen/fit_text.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"
#include "terminal/pc_keys.h"

#include <algorithm>
#include <cstring>

namespace portivo {

namespace {
// Entry 0 is blank because SettingsView counts from 1 to 7, the same indexes it uses in
// settings.values.
const char* const kSettingLabels[8] = {"",
                                       "Input Path ",
                                       "Output Path ",
                                       "Work Directory ",
                                       "Archive Command ",
                                       "File Extension ",
                                       "Color Toggle ",
                                       "Screen Writes "};
constexpr int kFieldCells = 78;
// What a value can grow to; one that is longer already is never cut.
constexpr std::size_t kValueCapacity = 4096;
constexpr int kFieldClasses = 39;  // letters, digits, other printable characters and the blank
}  // namespace

void EditOption(Ui& ui, int k) {
    Application& app = ui.app;
    app.SaveScreen();
    // The titles are shifted by one against the values: editing value 3 shows optionTexts[4].
    ui.Window3(2, 2, 2, 79, ui.scheme.optionTexts[static_cast<std::size_t>(k + 1)]);
    ui.Window3(9, 10, 17, 69, "Instructions");
    for (int row = 9; row <= 17; ++row) ui.Put(ui.help.Next(), row, 11, ui.NormalAttr());

    // A reference, so the assignment after Enter changes the settings themselves.
    std::string& value = app.settings.values[static_cast<std::size_t>(k)];
    int length = 0;
    // In a UTF-8 locale the field takes every character, in columns.
    const bool utf8 = ui.terminal.Caps().glyphs.Utf8();
    ui.field.MeasureInColumns(utf8);
    // The capacity is the larger of 4096 and the present size: a value of 5000 bytes gets 5000, so
    // opening it for an edit cannot shorten it.
    std::string field = ui.field.ToField(value, std::max(kValueCapacity, value.size()), length);
    SetCursorPosition(app.video, 2, 2);
    int exitKey = 0;
    // The editor only borrows ui.field. The destructor takes it back on every way out of this
    // function, even by an exception, so a later edit does not inherit it.
    struct Characters {
        LineEditor& editor;
        ~Characters() { editor.SetCharacters(nullptr); }
    } characters {ui.editor};
    if (utf8) ui.editor.SetCharacters(&ui.field);
    ui.editor.EditLine(field, length, kFieldClasses, 0, ui.HighlightAttr(), exitKey, kFieldCells);
    // Only Enter stores the text; with another exit key the old value stays as it was.
    if (exitKey == kAsciiEnter) {
        // The field can be longer than the text in it, so it is cut to the edited length first and
        // then loses its trailing blanks. A field of blanks alone becomes an empty value.
        field.resize(static_cast<std::size_t>(length));
        while (!field.empty() && field.back() == ' ') field.pop_back();
        value = ui.field.FromField(field);
    }
    app.RestoreScreen();
}

void SettingsView(Ui& ui) {
    Application& app = ui.app;
    app.SaveScreen();
    ui.Window3(9, 20, 17, 60, "Default Settings");
    for (int i = 1; i <= 7; ++i) ui.Put(kSettingLabels[i], 8 + i, 22, ui.NormalAttr());
    // Each value in what is left of its row inside the window.
    constexpr int kValueCol = 42, kLastCol = 60;
    // Setting 1 stands on row 9 and setting 7 on row 15. A value gets 60 - 42 + 1 = 19 columns.
    for (int i = 1; i <= 7; ++i)
        ui.PutName(app.settings.values[static_cast<std::size_t>(i)], 8 + i, kValueCol, ui.NormalAttr(),
                   kLastCol - kValueCol + 1);
    ui.Put("Press any key to continue", 17, 28, ui.NormalAttr());
    ui.WaitAnyKey();
    app.RestoreScreen();
}

void TimeReport(Ui& ui, const RunTimes& times, const std::string& summary) {
    Application& app = ui.app;
    app.SaveScreen();
    // The summary, where there is one, stands between the times and the
    // prompt, broken at blanks; the window grows by its rows.
    constexpr std::size_t kWidth = 37;
    std::vector<std::string> lines;
    for (std::string rest = summary; !rest.empty();) {
        // The search starts at position 37, one past the last column, so a blank right after 37
        // characters still allows a full line. With no blank to break at, or only one at the very
        // front, the text is cut hard: a word of 50 characters becomes 37 and 13.
        std::size_t cut = rest.size() <= kWidth ? rest.size() : rest.rfind(' ', kWidth);
        if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), kWidth);
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
        // The blank at the break is dropped, or the next line would start with it.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    // One row more than the summary has lines, which leaves a blank row before the prompt. Three
    // lines give 4: they fill rows 14 to 16, the prompt moves from 14 to 18 and the window's
    // bottom from 16 to 20.
    const int extra = lines.empty() ? 0 : static_cast<int>(lines.size()) + 1;
    ui.Window3(9, 20, 16 + extra, 60, "");
    ui.Put("Beginning Time was " + times.start, 10, 27, ui.NormalAttr());
    ui.Put("Ending Time was    " + times.end, 12, 27, ui.NormalAttr());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ui.Put(DisplayName(lines[i]), 14 + static_cast<int>(i), 22, ui.NormalAttr());
    ui.Put("Press any key to continue", 14 + extra, 28, ui.NormalAttr());
    ui.WaitAnyKey();
    app.RestoreScreen();
}

namespace {

// A notice in the window of the design's "Not saved" report: text broken at
// blanks over its rows, a prompt on the last. Returns the key that closed
// it: any key, or with `answers` only one of them (either case) or Esc.
int Notice(Ui& ui, const std::string& title, const std::string& text, const std::string& prompt,
           const std::string& answers = {}) {
    Application& app = ui.app;
    app.SaveScreen();
    ui.Window3(9, 10, 17, 69, title);
    // The text goes into the window's width, broken at blanks.
    constexpr std::size_t kWidth = 56;
    std::string rest = text;
    // Six rows of text at most; what is left after row 15 is not shown, so the prompt on row 16
    // stays clear.
    for (int row = 10; row <= 15 && !rest.empty(); ++row) {
        std::size_t cut = rest.size() <= kWidth ? rest.size() : rest.rfind(' ', kWidth);
        if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), kWidth);
        ui.PutName(rest.substr(0, cut), row, 12, ui.NormalAttr(), static_cast<int>(kWidth));
        rest.erase(0, cut);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    // Centres the prompt in the 61 columns from 10 on. "Press any key to continue" has 25
    // characters, so it starts at 10 + 18 = 28.
    const int col = 10 + (61 - static_cast<int>(prompt.size())) / 2;
    ui.Put(prompt, 16, col, ui.NormalAttr());
    // Stays 0 when there are no answers to choose from, so such a call tells its caller nothing
    // about the key.
    int ascii = 0;
    if (answers.empty()) {
        ui.WaitAnyKey();
    } else {
        ui.keyboard.DiscardClicks();
        int scan = 0;
        for (;;) {
            ui.keyboard.WaitKey(ascii, scan);
            if (ascii == kAsciiEsc) break;
            // Clearing bit 0x20 turns 'y' (0x79) into 'Y' (0x59), so answers must list capitals.
            // The range test comes first, to keep keys without an ASCII code out of the search.
            if (ascii > 0 && ascii < 128 && answers.find(static_cast<char>(ascii & ~0x20)) != std::string::npos) {
                ascii &= ~0x20;
                break;
            }
        }
        ui.keyboard.DiscardClicks();
    }
    app.RestoreScreen();
    return ascii;
}

}  // namespace

void NotSavedReport(Ui& ui, const std::string& why) {
    Notice(ui, "Not saved", "The configuration file was not changed: " + why + ".", "Press any key to continue");
}

// True only after the user answered Y and the directory call returned 0. Every other path has
// shown its notice and returns false.
bool RunNotStarted(Ui& ui, const std::string& why) {
    const std::string text = "The conversion did not start: " + why + ".";
    const std::string& output = ui.app.settings.values[kOutputPath];
    // Only a directory that is not there at all is offered to be made.
    FileIdentity id;
    if (output.empty() || IdentifyFile(output, id) != 0 || id.kind != FileKind::Missing)
        return Notice(ui, "Not started", text, "Press any key to continue"), false;
    // Esc comes back as its own code, so it counts as a refusal just as N does.
    if (Notice(ui, "Not started", text, "Make the output directory? Y/N", "YN") != 'Y') return false;
    const int err = MakeDirectoryIfAbsent(output);
    if (err == 0) return true;
    Notice(ui, "Not started", "The output directory " + output + " could not be made: " + std::strerror(err) + ".",
           "Press any key to continue");
    return false;
}

bool SaveSettings(Ui& ui) {
    Settings& s = ui.app.settings;
    // SaveConfig returns an empty string for success and otherwise the reason, which goes into the
    // notice.
    const std::string why = SaveConfig(s.path.empty() ? "portivo.cfg" : s.path, s.values);
    if (!why.empty()) {
        NotSavedReport(ui, why);
        return false;
    }
    // Reached only after a successful save. After a failed one the values still differ from
    // savedValues, and MayEnd asks again.
    ui.savedValues = s.values;
    return true;
}

// N allows the end and leaves the file alone, Esc refuses it, and Y allows it only if the save
// succeeds, so a failed save keeps the program running.
bool MayEnd(Ui& ui) {
    Application& app = ui.app;
    if (app.settings.values == ui.savedValues) return true;
    app.SaveScreen();
    ui.Window3(11, 20, 13, 60, "");
    ui.Put("Save the changed settings? Y/N/Esc", 12, 24, ui.NormalAttr());
    ui.keyboard.DiscardClicks();
    int ascii = 0, scan = 0;
    for (;;) {
        ui.keyboard.WaitKey(ascii, scan);
        if (ascii == kAsciiEsc || ascii == 'y' || ascii == 'Y' || ascii == 'n' || ascii == 'N') break;
    }
    ui.keyboard.DiscardClicks();
    // The question goes away before SaveSettings runs, because a failed save opens its own window
    // and saves the screen again.
    app.RestoreScreen();
    if (ascii == 'n' || ascii == 'N') return true;
    return ascii != kAsciiEsc && SaveSettings(ui);
}

}  // namespace portivo
