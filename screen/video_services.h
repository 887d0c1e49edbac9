#pragma once
// The display-service side of the screen: blink or bright backgrounds, the
// video mode and row count, the cursor and the beep, all on the display
// state of the video memory. The presenter shows what they set.
#include "screen/video_memory.h"

namespace portivo {

// Non-zero: attribute bit 7 blinks; zero: it selects a bright background.
void SetBlink(VideoMemory& video, int on);

// Video mode (7 on the monochrome adapter), text columns, active page.
void GetVideoMode(const VideoMemory& video, int& mode, int& columns, int& page);

// Text rows of the current mode from the page length and the column count.
void GetScreenRows(const VideoMemory& video, int& rows);

// The cursor of the active page, rows and columns from 1.
void SetCursorPosition(VideoMemory& video, int row, int col);
// The cursor shape by its start and end scan lines; bit 5 of the start
// line hides the cursor.
void SetCursorShape(VideoMemory& video, int start, int end);
void HideCursor(VideoMemory& video);

// The teletype beep: one BEL at the next flush.
void Beep(VideoMemory& video);

}  // namespace portivo
