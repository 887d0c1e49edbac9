#pragma once
// What the full-screen program needs besides the application's own state:
// the terminal's keyboard and mouse, the framed windows, the colour
// scheme and menu data, the help lines and the line editor. Created only
// when the program runs interactively.
#include "app/color_scheme.h"
#include "app/field_text.h"
#include "app/help_texts.h"
#include "menus/bar_menu.h"
#include "menus/string_window.h"
#include "menus/vertical_menu.h"
#include "menus/line_editor.h"
#include "terminal/session.h"
#include "windows/framed_windows.h"

#include <functional>

namespace portivo {

class Application;
struct RunTimes;

// The line editor's cursor and beep, on the display state that the
// presenter shows.
class VideoCursor : public EditorDisplay {
public:
    explicit VideoCursor(VideoMemory& video) : video_(video) {}
    void GetCursorPosition(int& row, int& col) override;
    void SetCursorPosition(int row, int col) override;
    CursorShape GetCursorShape() override;
    void SetCursorShape(CursorShape shape) override;
    void Beep() override;

private:
    VideoMemory& video_;
};

struct Ui {
    // On the application's terminal, opened for this program.
    Ui(Application& app, TerminalSession& session);
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    Application& app;
    Terminal& terminal;
    KeyboardMouse& keyboard;
    VideoCursor cursor;
    LineEditor editor;
    FramedWindows windows;
    ColorScheme scheme;
    HelpTexts help;
    FieldText field;
    BarMenus bar;
    VerticalMenus options;
    StringWindows strings;
    // The values as the settings file holds them (read at start, or saved
    // since), to tell at the end whether edits would be lost.
    ConfigLines savedValues;
    // What the screen shows beyond the main screen, for a resize to draw it
    // again in the new layout: the title box and help row in the panel's
    // colours (a pop-up is open over them), the file window being scrolled.
    bool topRecoloured = false;
    std::function<void()> relayoutBrowse;
    // Counts the layouts: a pop-up that closes under another one than it
    // opened on leaves the main screen to be drawn again.
    int layoutGeneration = 0;

    // The colour byte of a pair of the scheme.
    int NormalAttr() const { return PairAttr(scheme.screenColors.normal); }
    int HighlightAttr() const { return PairAttr(scheme.screenColors.highlight); }
    int PanelAttr() const { return PairAttr(scheme.screenColors.panel); }
    // The application's own writes follow the snow toggle of the moment.
    int Fast() const;
    void Put(const std::string& text, int row, int col, int attr);
    // A name or a text that holds names (UTF-8 from the system) in width
    // cells at most: in a UTF-8 locale as itself (see ShownName), else in
    // code page 437 (see DisplayName); cut with the mark where too long.
    void PutName(const std::string& text, int row, int col, int attr, int width);
    // One key, waited for; it is discarded.
    void WaitAnyKey();
    // The framed window of the record with the inner area and title given.
    void Window3(int top, int left, int bottom, int right, const std::string& title);
};

enum class WindowMode { Display, Browse };

// The file windows: the archives of the input mask on the left, the files of
// the output directory on the right, each with its byte total.
void ShowInputWindow(Ui& ui, WindowMode mode);
void ShowOutputWindow(Ui& ui, WindowMode mode);

// Sets up the full-screen program, draws the main screen and runs the main
// loop until the user ends it; returns the exit status.
int InteractiveStart(Ui& ui);
int MainLoop(Ui& ui);
// The main screen again in a text mode of the given size, with what the
// pop-ups open over it show kept in their places.
void Relayout(Ui& ui, TextSize size);

// The option editor of value k (1 to 7); the help read position must stand
// at the paragraph to show.
void EditOption(Ui& ui, int k);
// All seven settings until a key is pressed.
void SettingsView(Ui& ui);
// The start and end times of the last conversion run, and its summary line
// where it was not shown yet, until a key is pressed.
void TimeReport(Ui& ui, const RunTimes& times, const std::string& summary = {});
// Says why the configuration was not saved, until a key is pressed.
void NotSavedReport(Ui& ui, const std::string& why);
// Says why a run did not start, until a key is pressed; where the output
// directory is missing, offers to make it (Y/N). True when it was made, so
// that the run may start again.
bool RunNotStarted(Ui& ui, const std::string& why);
// Writes the settings file; on a failure says why. True when it was written.
bool SaveSettings(Ui& ui);
// At the end, with values that differ from the file: asks whether to save
// them first. False when the program is to go on (Esc, or a save that
// failed).
bool MayEnd(Ui& ui);

}  // namespace portivo
