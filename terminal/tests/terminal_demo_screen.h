#pragma once
// The picture the terminal test program shows, drawn with the screen
// services, so that the test can compare the real terminal with it.
#include <string>

#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace portivo::demo {

inline void DrawDemoScreen(VideoMemory& video) {
    video.BlankRows(1, 25, 0x07);
    ScreenPutText(video, std::string(80, ' '), 1, 1, 0x1E, 0, 1);
    ScreenPutText(video, "Portivo terminal test", 1, 30, 0x1E, 0, 1);
    // A double frame with a title, as the framed windows draw it.
    ScreenPutText(video, "\xC9" + std::string(34, '\xCD') + "\xBB", 3, 5, 0x1F, 0, 1);
    for (int r = 4; r <= 9; ++r) ScreenPutText(video, "\xBA" + std::string(34, ' ') + "\xBA", r, 5, 0x1F, 0, 1);
    ScreenPutText(video, "\xC8" + std::string(34, '\xCD') + "\xBC", 10, 5, 0x1F, 0, 1);
    ScreenPutText(video, "[ Colours ]", 3, 17, 0x1E, 0, 1);
    for (int i = 0; i < 16; ++i) {
        ScreenPutText(video, "#", 5, 7 + 2 * i, i, 0, 1);
        ScreenPutText(video, " ", 7, 7 + 2 * i, i * 16 % 128 + 15, 0, 1);
    }
    ScreenPutText(video, "blinking", 8, 7, 0x8E, 0, 1);
    ScreenPutText(video, "\x18\x19\x1A\x1B \xB0\xB1\xB2\xDB \x81" "ber \xE1", 12, 5, 0x0A, 0, 1);
    ScreenPutText(video, "Highlight", 14, 5, 0x70, 0, 0);
    ScreenFillAttrRect(video, 16, 50, 20, 70, 0x4F, 0, 0);
    ScreenPutText(video, "bottom right", 25, 69, 0x3F, 0, 1);
    SetCursorPosition(video, 20, 10);
}

}  // namespace portivo::demo
