#pragma once
// A real terminal emulator (libvterm) to feed the presenter's bytes into and
// read the cells, cursor, modes and bells back from.
#include <vterm.h>

#include <string>

namespace portivo::testing {

class VtermHarness {
public:
    explicit VtermHarness(int rows = 25, int cols = 80) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermHarness::SetTermProp;
        callbacks_.bell = &VtermHarness::Bell;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermHarness() { vterm_free(vt_); }
    VtermHarness(const VtermHarness&) = delete;
    VtermHarness& operator=(const VtermHarness&) = delete;

    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // What `tmux capture-pane -p -e` printed: one line per pane row, fed as
    // a terminal would have received the rows, with no scroll after the last.
    void FeedCapture(const std::string& capture) {
        std::string bytes;
        for (char c : capture) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (bytes.ends_with("\r\n")) bytes.resize(bytes.size() - 2);
        Feed(bytes);
    }

    // Rows and columns from 1.
    VTermScreenCell Cell(int row, int col) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos {row - 1, col - 1}, &cell);
        return cell;
    }
    void Cursor(int& row, int& col) const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        row = pos.row + 1;
        col = pos.col + 1;
    }

    bool cursorVisible = true;
    int cursorShape = 0;  // VTERM_PROP_CURSORSHAPE_*
    bool cursorBlink = false;
    int bells = 0;

private:
    static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<VtermHarness*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = val->boolean;
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<VtermHarness*>(user)->bells;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_ {};
};

}  // namespace portivo::testing
