#include "app/application.h"
#include "convert/conversion.h"
#include "app/ui.h"

#include "platform/proc/commands.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

#include <csignal>

namespace portivo {

namespace {

enum BarChoice { kInputDir = 1, kOutputDir, kGo, kDefaults, kShell, kViewDefaults };

void Recolour(Ui& ui, int top, int left, int bottom, int right) {
    ScreenFillAttrRect(ui.app.video, top, left, bottom, right, ui.PanelAttr(), 0, ui.Fast());
}

// The title box and the help row, before a pop-up opens over them. The help
// row's last cell is no part of the help text and keeps its colour: the bar
// menu never draws it again, so the panel's blue would stay there.
void RecolourTop(Ui& ui) {
    const std::uint8_t corner = ui.app.video.Cell(4, 80).attr;
    Recolour(ui, 1, 1, 4, 80);
    ScreenFillAttrRect(ui.app.video, 4, 80, 4, 80, corner, 0, ui.Fast());
}

// A file window browsed in the normal colours; its half of the screen goes
// back to the panel colours afterwards.
void Browse(Ui& ui, void (*show)(Ui&, WindowMode), int leftColumn) {
    RecolourTop(ui);
    show(ui, WindowMode::Browse);
    TitleBox(ui.scheme, ui.windows);
    Recolour(ui, 5, leftColumn, 24, leftColumn + 39);
}

void Edit(Ui& ui, int k) {
    ui.help.SetPosition(HelpTexts::ParagraphOf(k));
    EditOption(ui, k);
}

void OptionAction(Ui& ui, int k) {
    Settings& s = ui.app.settings;
    switch (k) {
        case kInputPath:
            Edit(ui, k);
            ShowInputWindow(ui, WindowMode::Display);
            break;
        case kOutputPath:
            Edit(ui, k);
            ShowOutputWindow(ui, WindowMode::Display);
            break;
        case kWorkDirectory:
        case kNewExtension:
            Edit(ui, k);
            break;
        case kArchiveCommand:
            Edit(ui, k);
            EditOption(ui, kNewExtension);  // goes on with the next paragraph of help
            break;
        case kColorToggle:
            Edit(ui, k);
            s.monoMode = UpperCaseToggle(s.values[kColorToggle], 'M');
            ApplyColorScheme(ui.scheme, s.monoMode, s.fastWrites, s.values, ui.scheme.mouseButtons);
            break;
        case kSnowToggle:
            Edit(ui, k);
            s.fastWrites = UpperCaseToggle(s.values[kSnowToggle], 'F');
            break;
        case kSaveConfiguration:
            SaveSettings(ui);
            break;
        default:
            break;
    }
}

void Shell(Ui& ui) {
    Application& app = ui.app;
    app.SaveScreen();
    app.EnterPlain();
    app.Log().ClearScreen();
    // The shell is a child and cannot move this process: the way back below
    // is the design's step, and neither its status nor the shell's counts.
    std::string savedDirectory;
    int length = 0;
    app.Files().GetCurrentDir(savedDirectory, length);
    RunCommandLine("");
    app.RestoreScreen();
    app.EnterFullScreen();
    ui.keyboard.DiscardClicks();  // made before the shell, on a screen now gone
    ShowOutputWindow(ui, WindowMode::Display);
    ShowInputWindow(ui, WindowMode::Display);
    int status = 0;
    app.Files().ChangeDir(savedDirectory, status);
}

}  // namespace

int InteractiveStart(Ui& ui) {
    Application& app = ui.app;
    ui.terminal.EnterFullScreen();
    ui.savedValues = app.settings.values;
    ui.editor.EditorSettings("\xB0", 0, 1, 1, ui.Fast());
    int buttons = 0;
    ui.keyboard.MouseReset(buttons);
    ApplyColorScheme(ui.scheme, app.settings.monoMode, app.settings.fastWrites, app.settings.values, buttons);
    ShowInputWindow(ui, WindowMode::Display);
    ShowOutputWindow(ui, WindowMode::Display);
    TitleBox(ui.scheme, ui.windows);
    return MainLoop(ui);
}

int MainLoop(Ui& ui) {
    Application& app = ui.app;
    for (;;) {
        int choice = 2;  // the bar's row in, the choice out
        int column = 2;
        int rightEdge = -1;
        ui.bar.BarMenu(ui.scheme.barMenuTexts, choice, column, rightEdge, ui.scheme.barNormalAttr,
                       ui.scheme.barHighlightAttr, ui.scheme.mouseButtons, false);
        switch (choice) {
            case kInputDir:
                Browse(ui, ShowInputWindow, 1);
                break;
            case kOutputDir:
                Browse(ui, ShowOutputWindow, 41);
                break;
            case kGo: {
                const RunResult run = app.Convert();
                // A hang-up or SIGTERM stopped the run between its steps:
                // now it has cleaned up, the program ends as the signal asked.
                if (int sig = run.interrupted; sig == SIGHUP || sig == SIGTERM) {
                    ui.terminal.EnterPlain();
                    return 128 + sig;
                }
                ShowOutputWindow(ui, WindowMode::Display);
                TimeReport(ui, run.times);
                break;
            }
            case kDefaults: {
                RecolourTop(ui);
                int option = 1;
                ui.options.VerticalMenu(ui.scheme.optionTexts, ui.scheme.menuColors, ui.scheme.menuParams, option);
                OptionAction(ui, option);
                TitleBox(ui.scheme, ui.windows);
                break;
            }
            case kShell:
                Shell(ui);
                break;
            case kViewDefaults:
                SettingsView(ui);
                break;
            default:
                if (!MayEnd(ui)) break;
                // The screen stays as it is, the cursor below the windows.
                ui.terminal.EnterPlainAtEnd();
                return 0;
        }
    }
}

}  // namespace portivo
