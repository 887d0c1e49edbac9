// cmake --install into a temporary prefix: the program, its manual page and
// the example settings.
#include "test_support.h"

#include <gtest/gtest.h>
#include <cctype>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;

TEST(Install, IntoATemporaryPrefix) {
    TempDir prefix;
    RunResult install = RunIn(prefix.path(), Sh(PORTIVO_CMAKE) + " --install " + Sh(PORTIVO_BUILD_DIR) +
                                                 " --prefix " + Sh(prefix.path().string()));
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    RunResult version = RunIn(prefix.path(), Sh((prefix / "bin" / "portivo").string()) + " --version");
    EXPECT_EQ(version.status, 0);
    // The installed binary says the version of CMake's project(), and its licence.
    EXPECT_EQ(version.out, "portivo " PORTIVO_VERSION "\nCopyright the Portivo authors; released under the MIT licence.\n");
    EXPECT_EQ(ReadFile(prefix / "share" / "doc" / "portivo" / "examples" / "portivo.cfg"),
              ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "examples" / "portivo.cfg"));

    EXPECT_EQ(ReadFile(prefix / "share" / "bash-completion" / "completions" / "portivo"),
              ReadFile(fs::path(PORTIVO_SOURCE_DIR) / "completions" / "portivo"));

    const fs::path page = prefix / "share" / "man" / "man1" / "portivo.1";
    ASSERT_TRUE(fs::is_regular_file(page));
    // The page carries the same version, and a date mandoc can read.
    const std::string source = ReadFile(page);
    EXPECT_TRUE(source.starts_with(".TH PORTIVO 1 ")) << source.substr(0, 80);
    EXPECT_NE(source.substr(0, source.find('\n')).find(" \"portivo " PORTIVO_VERSION "\" "), std::string::npos)
        << source.substr(0, 80);
    RunResult mandoc = RunIn(prefix.path(), "mandoc -Tlint " + Sh(page.string()));
    EXPECT_EQ(mandoc.status, 0) << mandoc.out << mandoc.err;
    EXPECT_EQ(mandoc.out + mandoc.err, "");
    RunResult lint = RunIn(prefix.path(), "groff -man -ww -z " + Sh(page.string()));
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.err, "");
    // Rendered as a reader sees it, without the terminal's bold and underline,
    // and with the blanks of justified lines taken as one.
    RunResult rendered = RunIn(prefix.path(), "groff -man -Tascii -P-cbou " + Sh(page.string()));
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    std::string text;
    for (char c : rendered.out)
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    // An item of a list: a line that begins with start as whole words.
    auto hasItem = [&](const std::string& start) {
        for (std::size_t at = text.find("\n " + start); at != std::string::npos;
             at = text.find("\n " + start, at + 1)) {
            std::size_t after = at + 2 + start.size();
            if (after < text.size() && !std::isalnum(static_cast<unsigned char>(text[after]))) return true;
        }
        return false;
    };
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE SETTINGS FILE", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_NE(text.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    for (const char* value : {"1 Input path", "2 Output path", "3 Work directory", "4 Archive command",
                              "5 New file extension", "6 Color or Mono", "7 Fast or Slow", "8-15 Colour numbers",
                              "16 on The extraction table", "end The end mark"})
        EXPECT_TRUE(hasItem(value)) << value;
    for (const char* name : {"COMSPEC", "SHELL", "NO_COLOR", "TERM"}) EXPECT_TRUE(hasItem(name)) << name;
    for (const char* status : {"0 Done", "1 The failure notice", "2 With GO", "3 With GO", "64 A command line", "128 + n"})
        EXPECT_TRUE(hasItem(status)) << status;
}

}  // namespace
}  // namespace portivo
