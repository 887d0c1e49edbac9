#include "screen/fit_text.h"

namespace portivo {

std::string ClipText(const std::string& text, int width) {
    if (width < 1) return {};
    const auto cells = static_cast<std::size_t>(width);
    if (text.size() <= cells) return text;
    return text.substr(0, cells - 1) + static_cast<char>(kCutMark);
}

std::string ShortenName(const std::string& name, int width) {
    if (width < 1) return {};
    const auto cells = static_cast<std::size_t>(width);
    if (name.size() <= cells) return name;
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension; at least one
    // character of the start stays in front of the mark.
    if (dot == std::string::npos || dot == 0 || name.size() - dot + 2 > cells) return ClipText(name, width);
    const std::string extension = name.substr(dot);
    return name.substr(0, cells - 1 - extension.size()) + static_cast<char>(kCutMark) + extension;
}

std::string ShortenMiddle(const std::string& name, int width) {
    if (width < 1) return {};
    const auto cells = static_cast<std::size_t>(width);
    if (name.size() <= cells) return name;
    if (cells < 3) return ClipText(name, width);
    const std::size_t end = (cells - 1) / 2;
    const std::size_t start = cells - 1 - end;
    return name.substr(0, start) + static_cast<char>(kCutMark) + name.substr(name.size() - end);
}

}  // namespace portivo
