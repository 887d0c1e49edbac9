#include "windows/framed_windows.h"

#include <algorithm>

#include "screen/fit_text.h"
#include "screen/screen_ops.h"
#include "screen/video_services.h"

namespace portivo {

namespace {

// Where one form draws: lines of text and colour-only rectangles.
class Surface {
public:
    virtual void PutText(const std::string& text, int row, int col, int attr) = 0;
    virtual void FillAttr(int top, int left, int bottom, int right, int attr) = 0;

protected:
    ~Surface() = default;
};

class ImageSurface final : public Surface {
public:
    explicit ImageSurface(std::span<std::uint8_t> image) : image_(image) {}
    void PutText(const std::string& text, int row, int col, int attr) override {
        ImagePutText(image_, text, row, col, attr);
    }
    void FillAttr(int top, int left, int bottom, int right, int attr) override {
        ImageFillAttrRect(image_, top, left, bottom, right, attr);
    }

private:
    std::span<std::uint8_t> image_;
};

class ScreenSurface final : public Surface {
public:
    ScreenSurface(VideoMemory& video, int page, int fast) : video_(video), page_(page), fast_(fast) {}
    void PutText(const std::string& text, int row, int col, int attr) override {
        ScreenPutText(video_, text, row, col, attr, page_, fast_);
    }
    void FillAttr(int top, int left, int bottom, int right, int attr) override {
        ScreenFillAttrRect(video_, top, left, bottom, right, attr, page_, fast_);
    }

private:
    VideoMemory& video_;
    int page_;
    int fast_;
};

struct FrameChars {
    char topLeft, line, topRight, side, bottomLeft, bottomRight;
};

constexpr char C(unsigned code) { return static_cast<char>(code); }

constexpr FrameChars kFrameStyles[] = {
    {' ', ' ', ' ', ' ', ' ', ' '},
    {C(0xDA), C(0xC4), C(0xBF), C(0xB3), C(0xC0), C(0xD9)},
    {C(0xC9), C(0xCD), C(0xBB), C(0xBA), C(0xC8), C(0xBC)},
    {C(0xD6), C(0xC4), C(0xB7), C(0xBA), C(0xD3), C(0xBD)},
    {C(0xD5), C(0xCD), C(0xB8), C(0xB3), C(0xD4), C(0xBE)},
};
constexpr int kLastFrameStyle = 4;

enum class TitleRule {
    // The title goes over the top border in the title colour whenever one
    // is given, bracketed or not.
    WheneverColoured,
    // Only a title standing between its brackets is written again.
    OnlyWhenBracketed,
};

struct Arguments {
    WindowRect area;
    int& frame;
    int fg;
    int bg;
    int& explode;
    int& shadow;
    int titleFg;
    std::string& title;
};

class WindowProcedure {
public:
    WindowProcedure(Surface& out, int& shadowAttr, TitleRule rule) : out_(out), shadowAttr_(shadowAttr), rule_(rule) {}

    void Run(VideoMemory& video, Arguments& a) {
        HideCursor(video);
        if (a.frame < 0 || a.frame > kLastFrameStyle) a.frame = 0;
        titleFlag_ = false;
        if (a.explode != kExplode) {
            Draw(a, a.area);
        } else {
            for (const WindowRect& r : ExplosionSteps(a.area)) Draw(a, r);
        }
        a.title.clear();
        a.shadow = 0;
        a.explode = 0;
    }

private:
    void Draw(const Arguments& a, const WindowRect& cur) {
        const FrameChars& f = kFrameStyles[a.frame];
        const int w = cur.right - cur.left + 1;
        const std::size_t inner = static_cast<std::size_t>(std::max(w, 0));
        int attr = 0;
        MakeTextAttr(a.fg, a.bg, attr);

        std::string topLine = f.topLeft + std::string(inner, f.line) + f.topRight;
        const std::string middle = f.side + std::string(inner, ' ') + f.side;
        const std::string bottomLine = f.bottomLeft + std::string(inner, f.line) + f.bottomRight;

        if (rule_ == TitleRule::WheneverColoured) titleFlag_ = a.titleFg != kTitleInFrameColours;
        const bool fits = !a.title.empty() && static_cast<long>(a.title.size()) <= static_cast<long>(w) - 3;
        if (fits) {
            topLine.replace(1, a.title.size() + 2, "[" + a.title + "]");
            if (rule_ == TitleRule::OnlyWhenBracketed && a.titleFg != kTitleInFrameColours) titleFlag_ = true;
        }

        out_.PutText(topLine, cur.top - 1, cur.left - 1, attr);
        if (titleFlag_) {
            int titleAttr = 0;
            MakeTextAttr(a.titleFg, a.bg, titleAttr);
            // A title too long for its brackets stays on the top border.
            out_.PutText(fits ? a.title : ClipText(a.title, w - 1), cur.top - 1, cur.left + 1, titleAttr);
        }
        for (int row = cur.top; row <= cur.bottom; ++row) out_.PutText(middle, row, cur.left - 1, attr);
        out_.PutText(bottomLine, cur.bottom + 1, cur.left - 1, attr);

        if (a.shadow != 0) DrawShadow(a.shadow, cur);
    }

    // The outline moved one row down and two columns left, where it sticks
    // out beside and below the window; only colours change.
    void DrawShadow(int shadow, const WindowRect& cur) {
        if (shadow == kShadowDarkGrey) MakeTextAttr(8, 0, shadowAttr_);
        else if (shadow == kShadowBlack) shadowAttr_ = 0;
        out_.FillAttr(cur.top, cur.left - 3, cur.bottom + 1, cur.left - 3, shadowAttr_);
        out_.FillAttr(cur.top, cur.left - 2, cur.bottom + 1, cur.left - 2, shadowAttr_);
        out_.FillAttr(cur.bottom + 2, cur.left - 3, cur.bottom + 2, cur.right - 1, shadowAttr_);
    }

    Surface& out_;
    int& shadowAttr_;
    TitleRule rule_;
    bool titleFlag_ = false;
};

}  // namespace

std::vector<WindowRect> ExplosionSteps(WindowRect final) {
    if (final.right < final.left - 1 || final.bottom < final.top - 1) return {final};
    const int halfWidth = (final.right - final.left + 1) / 2;
    const int halfHeight = (final.bottom - final.top + 1) / 2;
    WindowRect cur {final.top + halfHeight, final.left + halfWidth, final.bottom - halfHeight,
                    final.right - halfWidth};
    std::vector<WindowRect> steps;
    do {
        if (final.left < cur.left) cur.left = std::max(cur.left - 3, final.left);
        if (final.right > cur.right) cur.right = std::min(cur.right + 3, final.right);
        if (final.top < cur.top) --cur.top;
        if (final.bottom > cur.bottom) ++cur.bottom;
        steps.push_back(cur);
    } while (cur != final);
    return steps;
}

void FramedWindows::DWINDOW(std::span<std::uint8_t> image, int top, int left, int bottom, int right, int& frame,
                            int fg, int bg, int& explode, int& shadow, int titleFg, std::string& title) {
    ImageSurface out(image);
    Arguments a {{top, left, bottom, right}, frame, fg, bg, explode, shadow, titleFg, title};
    WindowProcedure(out, dwindowShadowAttr_, TitleRule::WheneverColoured).Run(video_, a);
}

void FramedWindows::WINDOW(int top, int left, int bottom, int right, int& frame, int fg, int bg, int& explode,
                           int& shadow, int titleFg, std::string& title, int page, int fast) {
    ScreenSurface out(video_, page, fast);
    Arguments a {{top, left, bottom, right}, frame, fg, bg, explode, shadow, titleFg, title};
    WindowProcedure(out, windowShadowAttr_, TitleRule::WheneverColoured).Run(video_, a);
}

void FramedWindows::WINDOW3(WindowParams& p, std::string& title) {
    ScreenSurface out(video_, p[kWpPage], p[kWpFast]);
    Arguments a {{p[kWpTop], p[kWpLeft], p[kWpBottom], p[kWpRight]},
                 p[kWpFrame],
                 p[kWpFg],
                 p[kWpBg],
                 p[kWpExplode],
                 p[kWpShadow],
                 p[kWpTitleFg],
                 title};
    WindowProcedure(out, window3ShadowAttr_, TitleRule::OnlyWhenBracketed).Run(video_, a);
}

}  // namespace portivo
