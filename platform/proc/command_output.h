#pragma once
// What a detached command prints, taken from its pipe and handed on line
// by line with control characters shown (platform/visible_text.h), so that
// an archiver that echoes a raw name cannot move the user's cursor, retitle
// the terminal or clear it. Tabs stay tabs.
#include <cstddef>
#include <string>

namespace portivo {

class OutputRelay {
public:
    explicit OutputRelay(int fd) : fd_(fd) {}
    // Writes every whole line that bytes complete.
    void Take(const char* bytes, std::size_t n);
    // Writes what is left, as a line of its own.
    void Finish();

private:
    void Write(const std::string& line);
    int fd_;
    std::string partial_;
};

}  // namespace portivo
