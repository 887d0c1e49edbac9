#include "screen/fit_text.h"

namespace portivo {

namespace {

std::string CutCells(const std::string& text, Cut cut) {
    std::string out = text.substr(0, cut.head);
    if (cut.mark) out += static_cast<char>(kCutMark);
    return out + text.substr(text.size() - cut.tail);
}

}  // namespace

Cut ClipCut(std::size_t cells, int width) {
    if (width < 1) return {};
    const auto room = static_cast<std::size_t>(width);
    if (cells <= room) return {cells, 0, false};
    return {room - 1, 0, true};
}

Cut NameCut(const std::string& name, int width) {
    if (width < 1) return {};
    const auto cells = static_cast<std::size_t>(width);
    if (name.size() <= cells) return {name.size(), 0, false};
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension; at least one
    // character of the start stays in front of the mark.
    if (dot == std::string::npos || dot == 0 || name.size() - dot + 2 > cells) return ClipCut(name.size(), width);
    const std::size_t extension = name.size() - dot;
    return {cells - 1 - extension, extension, true};
}

Cut MiddleCut(std::size_t size, int width) {
    if (width < 1) return {};
    const auto cells = static_cast<std::size_t>(width);
    if (size <= cells) return {size, 0, false};
    if (cells < 3) return ClipCut(size, width);
    const std::size_t end = (cells - 1) / 2;
    return {cells - 1 - end, end, true};
}

std::string ClipText(const std::string& text, int width) { return CutCells(text, ClipCut(text.size(), width)); }

std::string ShortenName(const std::string& name, int width) { return CutCells(name, NameCut(name, width)); }

std::string ShortenMiddle(const std::string& name, int width) {
    return CutCells(name, MiddleCut(name.size(), width));
}

ShownText CutText(const ShownText& text, Cut cut) {
    ShownText out {CutCells(text.cells, cut), {}};
    const std::size_t end = text.cells.size() - cut.tail;  // where the kept end starts
    const std::size_t moved = cut.head + (cut.mark ? 1 : 0);
    for (const LineText& t : text.texts) {
        const std::size_t last = t.cell + (t.wide ? 1 : 0);
        if (last < cut.head) {
            out.texts.push_back(t);
        } else if (t.cell >= end && cut.tail > 0) {
            LineText kept = t;
            kept.cell = t.cell - end + moved;
            out.texts.push_back(kept);
        } else {
            // A wide character the cut went through: what is left of it is blank.
            if (t.cell < cut.head) out.cells[t.cell] = ' ';
            if (t.wide && last >= end && cut.tail > 0) out.cells[moved] = ' ';
        }
    }
    return out;
}

}  // namespace portivo
