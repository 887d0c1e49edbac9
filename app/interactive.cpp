#include "app/application.h"
#include "convert/conversion.h"
#include "convert/run_report.h"
#include "app/ui.h"

#include "platform/proc/commands.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

#include <algorithm>
#include <csignal>
#include <vector>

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
    const int right = ui.app.video.Cols();
    const std::uint8_t corner = ui.app.video.Cell(4, right).attr;
    Recolour(ui, 1, 1, 4, right);
    ScreenFillAttrRect(ui.app.video, 4, right, 4, right, corner, 0, ui.Fast());
    ui.topRecoloured = true;
}

void DrawTitle(Ui& ui) {
    TitleBox(ui.scheme, ui.windows);
    ui.topRecoloured = false;
}

// The main screen under whatever is open: the windows, the title box, and
// the state the open menus left them in.
void DrawBase(Ui& ui) {
    ShowInputWindow(ui, WindowMode::Display);
    ShowOutputWindow(ui, WindowMode::Display);
    const bool recoloured = ui.topRecoloured;
    DrawTitle(ui);
    if (recoloured) RecolourTop(ui);
    if (ui.relayoutBrowse) ui.relayoutBrowse();
}

// A file window browsed in the normal colours; its half of the screen goes
// back to the panel colours afterwards.
void Browse(Ui& ui, void (*show)(Ui&, WindowMode), bool right) {
    RecolourTop(ui);
    show(ui, WindowMode::Browse);
    DrawTitle(ui);
    const int half = ui.app.video.Cols() / 2;
    const int left = right ? half + 1 : 1;
    Recolour(ui, 5, left, ui.app.video.Rows() - 1, right ? ui.app.video.Cols() : half);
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

// A run refused with nothing touched: the program and its edits stay, the
// cause in a window. True when the user had the output directory made.
bool NotStarted(Ui& ui, const std::string& why) {
    ui.app.RestoreScreen();
    ui.app.EnterFullScreen();
    const bool made = RunNotStarted(ui, why);
    if (made) ShowOutputWindow(ui, WindowMode::Display);
    return made;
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
    // From here on the screen follows the terminal's size.
    struct Layouts {
        Terminal& terminal;
        ~Layouts() { terminal.SetRelayout(nullptr); }
    } layouts {ui.terminal};
    ui.terminal.SetRelayout([&ui](TextSize size) { Relayout(ui, size); });
    ShowInputWindow(ui, WindowMode::Display);
    ShowOutputWindow(ui, WindowMode::Display);
    DrawTitle(ui);
    return MainLoop(ui);
}

void Relayout(Ui& ui, TextSize size) {
    VideoMemory& video = ui.app.video;
    const DisplayState kept = video.State();
    auto page = [&video] {
        std::vector<ScreenCell> cells;
        for (int r = 1; r <= video.Rows(); ++r)
            for (int c = 1; c <= video.Cols(); ++c) cells.push_back(video.Cell(r, c));
        return cells;
    };
    // What the open pop-ups show: where the screen differs from its main
    // screen drawn again in the old layout. They keep their places from the
    // top left, so those cells go back where they were.
    const int oldCols = video.Cols(), oldRows = video.Rows();
    const std::vector<ScreenCell> shown = page();
    DrawBase(ui);
    const std::vector<ScreenCell> base = page();
    video.SetTextSize(size.cols, size.rows);
    DrawBase(ui);
    for (int r = 1; r <= std::min(oldRows, video.Rows()); ++r)
        for (int c = 1; c <= std::min(oldCols, video.Cols()); ++c) {
            const std::size_t i = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(oldCols) +
                                  static_cast<std::size_t>(c - 1);
            if (shown[i] != base[i]) video.SetCell(r, c, shown[i]);
        }
    DisplayState& now = video.State();
    now.cursorRow = kept.cursorRow;
    now.cursorCol = kept.cursorCol;
    now.cursorStart = kept.cursorStart;
    now.cursorEnd = kept.cursorEnd;
    now.blink = kept.blink;
    now.modeControl = kept.modeControl;
    ++ui.layoutGeneration;
}

int MainLoop(Ui& ui) {
    Application& app = ui.app;
    int drawnIn = ui.layoutGeneration;
    for (;;) {
        int choice = 2;  // the bar's row in, the choice out
        int column = 2;
        int rightEdge = -1;
        // A pop-up closed after a resize put back what it covered in the
        // old layout.
        if (ui.layoutGeneration != drawnIn) DrawBase(ui);
        drawnIn = ui.layoutGeneration;
        ui.bar.BarMenu(ui.scheme.barMenuTexts, choice, column, rightEdge, ui.scheme.barNormalAttr,
                       ui.scheme.barHighlightAttr, ui.scheme.mouseButtons, false);
        switch (choice) {
            case kInputDir:
                Browse(ui, ShowInputWindow, false);
                break;
            case kOutputDir:
                Browse(ui, ShowOutputWindow, true);
                break;
            case kGo: {
                RunResult run;
                bool started = false;
                for (bool again = true; again;) {
                    again = false;
                    try {
                        run = app.Convert();
                        started = true;
                    } catch (const RunRefused& e) {
                        again = NotStarted(ui, e.what());
                    } catch (const StartRefused& e) {
                        again = NotStarted(ui, e.what());
                    }
                }
                if (!started) break;
                // A hang-up or SIGTERM stopped the run between its steps:
                // now it has cleaned up, the program ends as the signal asked.
                if (int sig = run.interrupted; sig == SIGHUP || sig == SIGTERM) {
                    ui.terminal.EnterPlain();
                    return 128 + sig;
                }
                ShowOutputWindow(ui, WindowMode::Display);
                // A run that ended with "Press Enter" showed its summary
                // above it; one without would leave it to the scrollback.
                TimeReport(ui, run.times, app.AskedForEnter() ? std::string() : SummaryLine(run.totals));
                break;
            }
            case kDefaults: {
                RecolourTop(ui);
                int option = 1;
                ui.options.VerticalMenu(ui.scheme.optionTexts, ui.scheme.menuColors, ui.scheme.menuParams, option);
                OptionAction(ui, option);
                DrawTitle(ui);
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
