#include "app/help_texts.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

TEST(HelpTextsTest, ParagraphsAndTheChainedReadPosition) {
    EXPECT_EQ(HelpTexts::ParagraphOf(1), 7717);
    EXPECT_EQ(HelpTexts::ParagraphOf(7), 7771);
    for (int n = HelpTexts::kFirstLine; n <= HelpTexts::kLastLine; ++n) EXPECT_LE(HelpTexts::Line(n).size(), 59u) << n;

    HelpTexts help;
    help.SetPosition(HelpTexts::ParagraphOf(4));
    EXPECT_EQ(help.Next(), "This is the command used to RE-archive the selected files.");
    for (int i = 1; i < 9; ++i) help.Next();
    // Nine lines on, without a new position: the new file extension's paragraph.
    EXPECT_EQ(help.Position(), HelpTexts::ParagraphOf(5));
    EXPECT_EQ(help.Next(), "This is the file extension that is the DEFAULT of the");

    help.SetPosition(HelpTexts::ParagraphOf(7));
    int withText = 0;
    for (int i = 0; i < 9; ++i) withText += help.Next().empty() ? 0 : 1;
    EXPECT_EQ(withText, 5);
    EXPECT_EQ(help.Next(), "");  // past the last line
}

}  // namespace
}  // namespace portivo
