#pragma once
// The help lines of the option editor, numbered as the program has always
// numbered them, with the read position that chains one paragraph to the
// next.
#include <string>

namespace portivo {

class HelpTexts {
public:
    static constexpr int kFirstLine = 7717;
    static constexpr int kLastLine = 7779;
    static constexpr int kParagraph = 9;

    // The first line of the paragraph of value k (1 to 7).
    static constexpr int ParagraphOf(int k) { return kFirstLine + kParagraph * (k - 1); }

    void SetPosition(int line) { position_ = line; }
    int Position() const { return position_; }
    // The line at the read position, which moves on by one; past the last
    // line it gives empty lines.
    const std::string& Next();

    static const std::string& Line(int number);

private:
    int position_ = kFirstLine;
};

}  // namespace portivo
