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

// The two windows share the width half and half and reach down to the row
// above the last: at 80 x 25 the design's places.
WindowPlace PlaceOf(const VideoMemory& video, bool output) {
    const int half = video.Cols() / 2;
    const int bottom = video.Rows() - 2;
    if (!output) return {6, 2, bottom, half - 1, bottom + 1, 3};
    return {6, half + 2, bottom, video.Cols() - 1, bottom + 1, half + 3};
}

// The design's screen keeps its names' extensions in view; a larger one
// keeps both ends, and shows whole names in the window being scrolled.
NameFit FitFor(const VideoMemory& video, WindowMode mode) {
    if (video.Cols() == kScreenCols && video.Rows() == kScreenRows) return NameFit::KeepExtension;
    return mode == WindowMode::Browse ? NameFit::Whole : NameFit::KeepEnds;
}

void ShowFileWindow(Ui& ui, const std::string& mask, const std::string& titleText, bool output, WindowMode mode) {
    const WindowPlace at = PlaceOf(ui.app.video, output);
    FileServices& files = ui.app.Files();
    std::vector<std::string> list(static_cast<std::size_t>(CountMatches(files, mask)) + 1);
    std::int64_t total = 0;
    // In a UTF-8 locale names show as themselves.
    std::vector<LineTexts> texts;
    std::vector<LineTexts>* namesTexts = ui.terminal.Caps().glyphs.Utf8() ? &texts : nullptr;
    // The string window shows the lines in its inner width less a cell on
    // either side.
    FillFileList(files, mask, list, total, at.right - at.left - 1, FitFor(ui.app.video, mode), namesTexts);
    struct Texts {
        StringWindows& strings;
        ~Texts() {
            strings.SetLineTexts({});
            strings.SetTitleTexts({});
        }
    } reset {ui.strings};
    ui.strings.SetLineTexts(texts);
    const ColorPair& pair = mode == WindowMode::Display ? ui.scheme.screenColors.panel : ui.scheme.screenColors.normal;
    const int attr = PairAttr(pair);
    int frame = 1;
    // Between its brackets on the top border.
    const int titleCells = at.right - at.left + 1 - 3;
    std::string title;
    LineTexts titleTexts;
    if (namesTexts != nullptr) {
        const ShownText name = ShownName(titleText);
        ShownText cut = CutText(name, ClipCut(name.cells.size(), titleCells));
        title = std::move(cut.cells);
        titleTexts = std::move(cut.texts);
        ui.strings.SetTitleTexts(titleTexts);
    } else {
        title = ClipText(DisplayName(titleText), titleCells);
    }
    if (mode == WindowMode::Display) {
        ui.strings.StringWindow(list, at.top, at.left, at.bottom, at.right, frame, attr, attr, pair.fg, title, 0,
                                ui.Fast(), 1);
        ui.Put(TotalText(total), at.totalRow, at.totalCol, attr);
        return;
    }
    // A resize while the window scrolls lays it out again in its new place,
    // the lines fitted to its new width.
    ui.relayoutBrowse = [&ui, &list, &texts, &titleTexts, namesTexts, &files, &mask, output] {
        const WindowPlace now = PlaceOf(ui.app.video, output);
        std::int64_t sum = 0;
        list.assign(static_cast<std::size_t>(CountMatches(files, mask)) + 1, std::string());
        FillFileList(files, mask, list, sum, now.right - now.left - 1, FitFor(ui.app.video, WindowMode::Browse),
                     namesTexts);
        ui.strings.SetLineTexts(texts);
        ui.strings.SetTitleTexts(titleTexts);
        ui.strings.Relayout(list, now.top, now.left, now.bottom, now.right);
    };
    struct Done {
        Ui& ui;
        ~Done() { ui.relayoutBrowse = nullptr; }
    } done {ui};
    ui.strings.StringWindow(list, at.top, at.left, at.bottom, at.right, frame, attr, attr, pair.fg, title, 0,
                            ui.Fast(), 0);
    const WindowPlace now = PlaceOf(ui.app.video, output);
    ui.Put(TotalText(total), now.totalRow, now.totalCol, attr);
}

}  // namespace

void ShowInputWindow(Ui& ui, WindowMode mode) {
    const std::string& value = ui.app.settings.values[kInputPath];
    ShowFileWindow(ui, value, value, false, mode);
}

void ShowOutputWindow(Ui& ui, WindowMode mode) {
    const std::string& value = ui.app.settings.values[kOutputPath];
    ShowFileWindow(ui, value + "/*.*", value, true, mode);
}

}  // namespace portivo
