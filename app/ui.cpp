/*
 * Connects the interactive parts to the application's video memory: the editor's cursor calls go
 * to the display state, and text and windows are drawn through a few short helpers. The Ui owns
 * its menus, windows and editor but only refers to the application and the session's terminal and
 * keyboard, so those must outlive it.
 */
#include "app/ui.h"

#include "app/application.h"
#include "app/file_lists.h"
#include "screen/fit_text.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace portivo {

void VideoCursor::GetCursorPosition(int& row, int& col) {
    row = video_.State().cursorRow;
    col = video_.State().cursorCol;
}

void VideoCursor::SetCursorPosition(int row, int col) { portivo::SetCursorPosition(video_, row, col); }

CursorShape VideoCursor::GetCursorShape() { return {video_.State().cursorStart, video_.State().cursorEnd}; }

void VideoCursor::SetCursorShape(CursorShape shape) { portivo::SetCursorShape(video_, shape.start, shape.end); }

void VideoCursor::Beep() { portivo::Beep(video_); }

// Members are initialised in the order the struct declares them: cursor has to precede editor, and
// windows has to precede options and strings, which are handed references to them.
Ui::Ui(Application& a, TerminalSession& session)
    : app(a),
      terminal(session.Term()),
      keyboard(session.Keyboard()),
      cursor(a.video),
      editor(a.video, cursor, keyboard),
      windows(a.video),
      bar(a.video, keyboard),
      options(a.video, windows, keyboard),
      strings(a.video, windows, keyboard) {}

int Ui::Fast() const { return app.settings.fastWrites ? 1 : 0; }

void Ui::Put(const std::string& text, int row, int col, int attr) {
    ScreenPutText(app.video, text, row, col, attr, 0, Fast());
}

void Ui::PutName(const std::string& text, int row, int col, int attr, int width) {
    if (!terminal.Caps().glyphs.Utf8()) return Put(ClipText(DisplayName(text), width), row, col, attr);
    const ShownText name = ShownName(text);
    const ShownText cut = CutText(name, ClipCut(name.cells.size(), width));
    Put(cut.cells, row, col, attr);
    // This follows Put, laying the UTF-8 text over cells already written. t.cell counts from 0:
    // with col 10, cell 3 lands in column 13.
    for (const LineText& t : cut.texts) app.video.SetCellText(row, col + static_cast<int>(t.cell), t.utf8, t.wide);
}

void Ui::WaitAnyKey() {
    // Only a key goes on: a click here must not reach the next menu.
    keyboard.DiscardClicks();
    int ascii = 0, scan = 0;
    keyboard.WaitKey(ascii, scan);
    keyboard.DiscardClicks();
}

void Ui::Window3(int top, int left, int bottom, int right, const std::string& title) {
    WindowParams& p = scheme.windowParams;
    p[kWpTop] = top;
    p[kWpLeft] = left;
    p[kWpBottom] = bottom;
    p[kWpRight] = right;
    std::string t = title;  // the window empties its title
    windows.WINDOW3(p, t);
}

}  // namespace portivo
