#include "app/application.h"
#include "app/file_lists.h"
#include "app/ui.h"

#include "screen/fit_text.h"

namespace portivo {

namespace {

struct WindowPlace {
    int top, left, bottom, right;
    int totalRow, totalCol;
};

void ShowFileWindow(Ui& ui, const std::string& mask, const std::string& titleText, const WindowPlace& at,
                    WindowMode mode) {
    FileServices& files = ui.app.Files();
    std::vector<std::string> list(static_cast<std::size_t>(CountMatches(files, mask)) + 1);
    std::int64_t total = 0;
    // The string window shows the lines in its inner width less a cell on
    // either side.
    FillFileList(files, mask, list, total, at.right - at.left - 1);
    const ColorPair& pair = mode == WindowMode::Display ? ui.scheme.screenColors.panel : ui.scheme.screenColors.normal;
    const int attr = PairAttr(pair);
    int frame = 1;
    // Between its brackets on the top border.
    std::string title = ClipText(DisplayName(titleText), at.right - at.left + 1 - 3);
    ui.strings.StringWindow(list, at.top, at.left, at.bottom, at.right, frame, attr, attr, pair.fg, title, 0,
                            ui.Fast(), mode == WindowMode::Display ? 1 : 0);
    ui.Put(TotalText(total), at.totalRow, at.totalCol, attr);
}

}  // namespace

void ShowInputWindow(Ui& ui, WindowMode mode) {
    const std::string& value = ui.app.settings.values[kInputPath];
    ShowFileWindow(ui, value, value, {6, 2, 23, 39, 24, 3}, mode);
}

void ShowOutputWindow(Ui& ui, WindowMode mode) {
    const std::string& value = ui.app.settings.values[kOutputPath];
    ShowFileWindow(ui, value + "/*.*", value, {6, 42, 23, 79, 24, 43}, mode);
}

}  // namespace portivo
