#include "screen/video_services.h"

namespace portivo {

void SetBlink(VideoMemory& video, int on) {
    DisplayState& s = video.State();
    s.blink = (on & 0xFFFF) != 0;
    // What a CGA or monochrome card keeps in its data area byte: 80 x 25
    // text, video on, and bit 5 for blinking.
    s.modeControl = s.blink ? 0x29 : 0x09;
}

void GetVideoMode(const VideoMemory& video, int& mode, int& columns, int& page) {
    const DisplayState& s = video.State();
    mode = s.videoMode;
    columns = s.columns;
    page = s.activePage;
}

void GetScreenRows(const VideoMemory& video, int& rows) {
    const DisplayState& s = video.State();
    if (s.columns == 0) {  // no mode set up: the start-up mode
        rows = kScreenRows;
        return;
    }
    rows = static_cast<int>(s.pageLength / s.columns / 2);
    if (rows > 25) --rows;
}

void SetCursorPosition(VideoMemory& video, int row, int col) {
    video.State().cursorRow = row;
    video.State().cursorCol = col;
}

void SetCursorShape(VideoMemory& video, int start, int end) {
    video.State().cursorStart = start & 0xFF;
    video.State().cursorEnd = end & 0xFF;
}

void HideCursor(VideoMemory& video) { video.State().cursorStart |= kCursorHiddenBit; }

void Beep(VideoMemory& video) { ++video.State().bells; }

}  // namespace portivo
