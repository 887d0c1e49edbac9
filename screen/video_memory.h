#pragma once
// The emulated text-mode video memory and the display state the BIOS data
// area would hold. All screen code draws here; a presenter shows page 0.
#include <array>
#include <cstddef>
#include <cstdint>

namespace portivo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr std::size_t kScreenCells = kScreenRows * kScreenCols;
inline constexpr std::uint8_t kDefaultAttr = 0x07;  // light grey on black

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = kDefaultAttr;
};

struct DisplayState {
    std::uint16_t basePort = 0x3D4;  // 0x3B4 on a monochrome adapter
    std::uint8_t columns = kScreenCols;
    std::uint16_t pageLength = 4096;
    std::uint8_t videoMode = 3;  // 7 on a monochrome adapter
    int cursorRow = 1;
    int cursorCol = 1;
    bool blink = true;

    bool Monochrome() const { return (basePort & 0xFF) == 0xB4; }
};

class VideoMemory {
public:
    static constexpr std::size_t kBytes = 0x8000;  // 32 KiB, eight 4 KiB pages

    VideoMemory();

    DisplayState& State() { return state_; }
    const DisplayState& State() const { return state_; }

    std::uint8_t* Page(int page);
    const std::uint8_t* Page(int page) const;
    ScreenCell Cell(int row, int col) const;  // page 0, rows and columns from 1
    void SetCell(int row, int col, ScreenCell cell);

    // The retrace wait of snow-safe access: no hardware here, but counted so
    // that tests can see which path a call took.
    void WaitRetrace() { ++retraceWaits_; }
    std::uint64_t RetraceWaits() const { return retraceWaits_; }

    // Rows first..last of page 0 become blanks in attr.
    void BlankRows(int first, int last, std::uint8_t attr);

private:
    std::array<std::uint8_t, kBytes> bytes_ {};
    DisplayState state_;
    std::uint64_t retraceWaits_ = 0;
};

}  // namespace portivo
