#include "app/application.h"
#include "app/file_lists.h"
#include "app/ui.h"

#include "screen/fit_text.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"
#include "terminal/pc_keys.h"

#include <algorithm>

namespace portivo {

namespace {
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
    ui.Window3(2, 2, 2, 79, ui.scheme.optionTexts[static_cast<std::size_t>(k + 1)]);
    ui.Window3(9, 10, 17, 69, "Instructions");
    for (int row = 9; row <= 17; ++row) ui.Put(ui.help.Next(), row, 11, ui.NormalAttr());

    std::string& value = app.settings.values[static_cast<std::size_t>(k)];
    int length = 0;
    std::string field = ui.field.ToField(value, std::max(kValueCapacity, value.size()), length);
    SetCursorPosition(app.video, 2, 2);
    int exitKey = 0;
    ui.editor.EditLine(field, length, kFieldClasses, 0, ui.HighlightAttr(), exitKey, kFieldCells);
    if (exitKey == kAsciiEnter) {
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
    for (int i = 1; i <= 7; ++i)
        ui.Put(ClipText(DisplayName(app.settings.values[static_cast<std::size_t>(i)]), kLastCol - kValueCol + 1), 8 + i,
               kValueCol, ui.NormalAttr());
    ui.Put("Press any key to continue", 17, 28, ui.NormalAttr());
    ui.WaitAnyKey();
    app.RestoreScreen();
}

void TimeReport(Ui& ui, const RunTimes& times) {
    Application& app = ui.app;
    app.SaveScreen();
    ui.Window3(9, 20, 16, 60, "");
    ui.Put("Beginning Time was " + times.start, 10, 27, ui.NormalAttr());
    ui.Put("Ending Time was    " + times.end, 12, 27, ui.NormalAttr());
    ui.Put("Press any key to continue", 14, 28, ui.NormalAttr());
    ui.WaitAnyKey();
    app.RestoreScreen();
}

void NotSavedReport(Ui& ui, const std::string& why) {
    Application& app = ui.app;
    app.SaveScreen();
    ui.Window3(9, 10, 17, 69, "Not saved");
    // The text goes into the window's width, broken at blanks.
    constexpr std::size_t kWidth = 56;
    std::string rest = "The configuration file was not changed: " + why + ".";
    for (int row = 10; row <= 15 && !rest.empty(); ++row) {
        std::size_t cut = rest.size() <= kWidth ? rest.size() : rest.rfind(' ', kWidth);
        if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), kWidth);
        ui.Put(DisplayName(rest.substr(0, cut)), row, 12, ui.NormalAttr());
        rest.erase(0, cut);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    ui.Put("Press any key to continue", 16, 28, ui.NormalAttr());
    ui.WaitAnyKey();
    app.RestoreScreen();
}

bool SaveSettings(Ui& ui) {
    Settings& s = ui.app.settings;
    const std::string why = SaveConfig(s.path.empty() ? "portivo.cfg" : s.path, s.values);
    if (!why.empty()) {
        NotSavedReport(ui, why);
        return false;
    }
    ui.savedValues = s.values;
    return true;
}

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
    app.RestoreScreen();
    if (ascii == 'n' || ascii == 'N') return true;
    return ascii != kAsciiEsc && SaveSettings(ui);
}

}  // namespace portivo
