#pragma once
// Empty framed windows: five frame styles, an optional bracketed title and
// shadow, drawn at once or growing from the centre, into a ScreenImage
// (DWINDOW) or onto the screen (WINDOW, and WINDOW3 from a parameter record).
//
// Rows and columns are those of the inner area; the frame lies one cell
// outside it. Every form hides the cursor, replaces an out-of-range frame
// style by 0 in the caller's variable, and on return leaves the caller's
// title empty and its explode and shadow at 0.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/video_memory.h"

namespace portivo {

inline constexpr int kExplode = -1;
inline constexpr int kShadowDarkGrey = -2;  // MakeTextAttr(8, 0)
inline constexpr int kShadowBlack = -1;     // attribute 0
inline constexpr int kTitleInFrameColours = -1;

// The framed windows' parameter record, elements 1 to 12 (0 is not used).
using WindowParams = std::array<int, 13>;
enum WindowParam : int {
    kWpTop = 1,
    kWpLeft = 2,
    kWpBottom = 3,
    kWpRight = 4,
    kWpFrame = 5,
    kWpFg = 6,
    kWpBg = 7,
    kWpExplode = 8,
    kWpShadow = 9,
    kWpTitleFg = 10,
    kWpPage = 11,
    kWpFast = 12,
};

struct WindowRect {
    int top, left, bottom, right;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The inner areas an exploding window is drawn with, in order: from one
// step beyond the centre out to the full area. A rectangle whose edges the
// growth can never reach (right < left - 1 or bottom < top - 1) gives the
// full area alone.
std::vector<WindowRect> ExplosionSteps(WindowRect final);

// The three forms, with the shadow attribute each keeps between calls
// (0 until a form first draws a dark grey or black shadow). One object per
// video memory, owned by the application.
class FramedWindows {
public:
    explicit FramedWindows(VideoMemory& video) : video_(video) {}
    const VideoMemory& Video() const { return video_; }

    void DWINDOW(std::span<std::uint8_t> image, int top, int left, int bottom, int right, int& frame, int fg, int bg,
                 int& explode, int& shadow, int titleFg, std::string& title);

    void WINDOW(int top, int left, int bottom, int right, int& frame, int fg, int bg, int& explode, int& shadow,
                int titleFg, std::string& title, int page, int fast);

    // The screen form taking its numbers from the record; the title is shown
    // in the title colour only where it stands between its brackets.
    void WINDOW3(WindowParams& params, std::string& title);

private:
    VideoMemory& video_;
    int dwindowShadowAttr_ = 0;
    int windowShadowAttr_ = 0;
    int window3ShadowAttr_ = 0;
};

}  // namespace portivo
