#include "terminal/input_decoder.h"

#include <iconv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "terminal/terminfo.h"

namespace portivo {
namespace {

std::string Describe(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key) return std::to_string(e.key.ascii) + "/" + std::to_string(e.key.scan);
    static const char* const kActions[] = {"press", "release", "move", "wheel up", "wheel down"};
    static const char* const kButtons[] = {"left", "middle", "right", "none"};
    return std::string(kActions[static_cast<int>(e.mouse.action)]) + " " + kButtons[static_cast<int>(e.mouse.button)] +
           " " + std::to_string(e.mouse.row) + "," + std::to_string(e.mouse.col);
}

// Chunks of bytes with the time each arrived; then the decoder is asked
// again once the Esc timeout has passed after the last one.
using Chunks = std::vector<std::pair<std::int64_t, std::string>>;

std::vector<std::string> Decode(InputDecoder& decoder, const Chunks& chunks) {
    std::vector<InputEvent> events;
    for (const auto& [at, bytes] : chunks) decoder.Feed(bytes, at, events);
    decoder.Expire(chunks.back().first + InputDecoder::kEscTimeoutMs, events);
    std::vector<std::string> out;
    for (const InputEvent& e : events) out.push_back(Describe(e));
    return out;
}

std::vector<std::string> Decode(const Chunks& chunks) {
    InputDecoder decoder;
    return Decode(decoder, chunks);
}

struct Case {
    const char* what;
    Chunks chunks;
    std::vector<std::string> codes;
};

void RunTable(const std::vector<Case>& table) {
    for (const Case& c : table) EXPECT_EQ(Decode(c.chunks), c.codes) << c.what;
}

TEST(InputDecoder, KeysTheProgramActsOn) {
    RunTable({
        {"Esc alone, after the timeout", {{0, "\x1b"}}, {"27/1"}},
        {"Enter", {{0, "\r"}}, {"13/28"}},
        {"Space", {{0, " "}}, {"32/57"}},
        {"Backspace sends DEL", {{0, "\x7f"}}, {"8/14"}},
        {"Ctrl+Backspace sends BS", {{0, "\x08"}}, {"127/14"}},
        {"Up", {{0, "\x1b[A"}}, {"0/72"}},
        {"Down", {{0, "\x1b[B"}}, {"0/80"}},
        {"Left", {{0, "\x1b[D"}}, {"0/75"}},
        {"Right", {{0, "\x1b[C"}}, {"0/77"}},
        {"Up, cursor keys in application mode", {{0, "\x1bOA"}}, {"0/72"}},
        {"PgUp", {{0, "\x1b[5~"}}, {"0/73"}},
        {"PgDn", {{0, "\x1b[6~"}}, {"0/81"}},
        {"Home, xterm", {{0, "\x1b[H"}}, {"0/71"}},
        {"Home, application mode", {{0, "\x1bOH"}}, {"0/71"}},
        {"Home, tmux and the Linux console", {{0, "\x1b[1~"}}, {"0/71"}},
        {"End, xterm", {{0, "\x1b[F"}}, {"0/79"}},
        {"End, tmux and the Linux console", {{0, "\x1b[4~"}}, {"0/79"}},
        {"Ins", {{0, "\x1b[2~"}}, {"0/82"}},
        {"Del", {{0, "\x1b[3~"}}, {"0/83"}},
        {"Ctrl+Left", {{0, "\x1b[1;5D"}}, {"0/115"}},
        {"Ctrl+Right", {{0, "\x1b[1;5C"}}, {"0/116"}},
        {"Ctrl+End", {{0, "\x1b[1;5F"}}, {"0/117"}},
        {"Ctrl+Home", {{0, "\x1b[1;5H"}}, {"0/119"}},
        {"Ctrl+Left, rxvt", {{0, "\x1bOd"}}, {"0/115"}},
        {"Ctrl+End, tmux form", {{0, "\x1b[4;5~"}}, {"0/117"}},
        {"Ctrl+A C D E F G", {{0, "\x01\x03\x04\x05\x06\x07"}}, {"1/30", "3/46", "4/32", "5/18", "6/33", "7/34"}},
        {"Ctrl+Q R S V X Y", {{0, "\x11\x12\x13\x16\x18\x19"}}, {"17/16", "18/19", "19/31", "22/47", "24/45", "25/21"}},
        {"letters with their scan codes", {{0, "aAzZ"}}, {"97/30", "65/30", "122/44", "90/44"}},
        {"digits and their shifted signs share keys", {{0, "1!0)-_"}}, {"49/2", "33/2", "48/11", "41/11", "45/12", "95/12"}},
        {"punctuation", {{0, "/?;'`~\\"}}, {"47/53", "63/53", "59/39", "39/40", "96/41", "126/41", "92/43"}},
        {"Tab and Shift+Tab", {{0, "\t\x1b[Z"}}, {"9/15", "0/15"}},
    });
}

TEST(InputDecoder, ModifiersAndFunctionKeys) {
    RunTable({
        {"Alt+letter", {{0, "\x1bx"}}, {"0/45"}},
        {"Alt+Shift+letter", {{0, "\x1bX"}}, {"0/45"}},
        {"Alt+digits", {{0, "\x1b"
                               "1\x1b"
                               "0\x1b="}},
         {"0/120", "0/129", "0/131"}},
        {"Alt+Enter, Alt+Backspace", {{0, "\x1b\r\x1b\x7f"}}, {"0/28", "0/14"}},
        {"Alt+Up as a parameter", {{0, "\x1b[1;3A"}}, {"0/152"}},
        {"Alt+Up as Esc and the sequence", {{0, "\x1b\x1b[A"}}, {"0/152"}},
        {"Shift+Right is Right", {{0, "\x1b[1;2C"}}, {"0/77"}},
        {"Ctrl+Up, Ctrl+PgUp, Ctrl+PgDn", {{0, "\x1b[1;5A\x1b[5;5~\x1b[6;5~"}}, {"0/141", "0/132", "0/118"}},
        {"F1 to F4", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {"0/59", "0/60", "0/61", "0/62"}},
        {"F5 to F12", {{0, "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
         {"0/63", "0/64", "0/65", "0/66", "0/67", "0/68", "0/133", "0/134"}},
        {"Shift+F1, Ctrl+F5, Alt+F10", {{0, "\x1b[1;2P\x1b[15;5~\x1b[21;3~"}}, {"0/84", "0/98", "0/113"}},
        {"old xterm F1", {{0, "\x1b[11~"}}, {"0/59"}},
        {"Linux console F1 to F5", {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}}, {"0/59", "0/60", "0/61", "0/62", "0/63"}},
        {"Linux console Shift+F3 and Shift+F10", {{0, "\x1b[25~\x1b[34~"}}, {"0/86", "0/93"}},
        {"Linux console keypad centre", {{0, "\x1b[G"}}, {"0/76"}},
        {"keypad in application mode", {{0, "\x1bOM\x1bOp\x1bOj"}}, {"13/28", "48/82", "42/55"}},
    });
}

TEST(InputDecoder, EscapeTimingAndSplitReads) {
    RunTable({
        {"Esc, then a sequence after the timeout", {{0, "\x1b"}, {100, "\x1b[A"}}, {"27/1", "0/72"}},
        {"Esc, then a letter after the timeout", {{0, "\x1b"}, {150, "x"}}, {"27/1", "120/45"}},
        {"Esc and a letter within the timeout are Alt", {{0, "\x1b"}, {10, "x"}}, {"0/45"}},
        {"a sequence split over three reads", {{0, "\x1b["}, {3, "1;5"}, {6, "D"}}, {"0/115"}},
        {"Esc in one read, the rest of F1 in the next", {{0, "\x1b"}, {2, "OP"}}, {"0/59"}},
        {"Esc [ alone is Alt+[", {{0, "\x1b["}}, {"0/26"}},
        {"Esc O alone is Alt+O", {{0, "\x1bO"}}, {"0/24"}},
        {"a broken sequence is dropped, never typed", {{0, "\x1b[1;"}}, {}},
        {"a broken sequence, then a key after the timeout", {{0, "\x1b[1;"}, {140, "q"}}, {"113/16"}},
        {"an unknown sequence is dropped", {{0, "\x1b[200~x"}}, {"120/45"}},
        {"several keys in one read", {{0, "ab\x1b[A\r"}}, {"97/30", "98/48", "0/72", "13/28"}},
        {"Esc Esc alone is Alt+Esc", {{0, "\x1b\x1b"}}, {"0/1"}},
    });
}

// The same bytes give the same events whether they come in one read or
// split anywhere into two, or one byte a read, as long as each read follows
// the last within the Esc timeout.
TEST(InputDecoder, HowTheBytesAreSplitDoesNotMatter) {
    const std::string overlong = "\x1b[" + std::string(64, '1');
    const std::vector<std::pair<const char*, std::string>> table = {
        {"keys and text", "ab\x1b[A\r\x1b[1;5D\x1bOP\x1b[24~q"},
        {"Alt combinations", "\x1bx\x1b\x1b[A\x1b\x1b\x1b[Z"},
        {"mouse reports", "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<35;200;60M\x1b[M !!"},
        {"UTF-8", "\xc3\xa9\xe2\x96\x91\x1b\xc3\xa9x"},
        {"broken and unknown sequences", "\x1b[200~x\x1b[1;\x1b[Bz"},
        {"a sequence that overflows, then a key", overlong + "1111Az"},
        {"one that overflows in its intermediates", "\x1b[1" + std::string(70, ' ') + "~z"},
        {"one that overflows, then a parameter byte after its intermediates",
         overlong + "111$1Az"},
        {"one that overflows in its intermediates, then a parameter byte", "\x1b[1" + std::string(70, ' ') + "1Az"},
        {"an SS3 that overflows", "\x1bO" + std::string(70, '5') + "Pz"},
        {"a sequence of the longest length", "\x1b[" + std::string(60, '0') + "1Az"},
    };
    for (const auto& [what, bytes] : table) {
        const std::vector<std::string> whole = Decode({{0, bytes}});
        for (std::size_t at = 1; at < bytes.size(); ++at)
            EXPECT_EQ(Decode({{0, bytes.substr(0, at)}, {1, bytes.substr(at)}}), whole) << what << ", split at " << at;
        Chunks single;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            single.push_back({static_cast<std::int64_t>(i), bytes.substr(i, 1)});
        EXPECT_EQ(Decode(single), whole) << what << ", a byte a read";
    }
    // What the sequences above decode to, where the splits must agree.
    EXPECT_EQ(Decode({{0, overlong + "1111Az"}}), std::vector<std::string> {"122/44"});
    EXPECT_EQ(Decode({{0, "\x1b[" + std::string(60, '0') + "1Az"}}), (std::vector<std::string> {"0/72", "122/44"}));
    EXPECT_EQ(Decode({{0, "\x1bO" + std::string(70, '5') + "Pz"}}), std::vector<std::string> {"122/44"});
    // A parameter byte after an intermediate is no part of a sequence, long or
    // short: the sequence is dropped and the byte is typed.
    const std::vector<std::string> typed = {"49/2", "65/30", "122/44"};
    EXPECT_EQ(Decode({{0, overlong + "111$1Az"}}), typed);
    EXPECT_EQ(Decode({{0, "\x1b[1" + std::string(70, ' ') + "1Az"}}), typed);
    EXPECT_EQ(Decode({{0, "\x1b[1$1Az"}}), typed);
}

TEST(InputDecoder, AnOverflowEndsWhenItsBytesStopComing) {
    // Typed a while later, the letter is a key of its own.
    EXPECT_EQ(Decode({{0, "\x1b[" + std::string(64, '1')}, {100, "A"}}), std::vector<std::string> {"65/30"});
}

TEST(InputDecoder, HoldsEscUntilTheTimeoutHasPassed) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed("\x1b", 1000, events);
    decoder.Expire(1000 + InputDecoder::kEscTimeoutMs - 1, events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(decoder.Holding());
    EXPECT_EQ(decoder.Deadline(), 1000 + InputDecoder::kEscTimeoutMs);
    decoder.Expire(1000 + InputDecoder::kEscTimeoutMs, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Describe(events[0]), "27/1");
    EXPECT_FALSE(decoder.Holding());
}

// ESCDELAY, as ncurses programs read it, sets how long an Esc waits for
// the rest of a sequence: an arrow whose bytes come 60 ms apart is still an
// arrow by default, and a lone Esc still an Esc once the wait is over.
TEST(InputDecoder, TheEscWaitComesFromEscdelay) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {nullptr, 100}, {"", 100}, {"0", 0}, {"10", 10}, {"250", 250}, {"x", 100}, {"-5", 100}, {"99999999999", 60000}};
    for (const auto& [value, ms] : cases) EXPECT_EQ(InputDecoder::EscTimeoutFrom(value), ms) << (value ? value : "unset");

    EXPECT_EQ(Decode({{0, "\x1b"}, {60, "[A"}}), std::vector<std::string> {"0/72"});
    EXPECT_EQ(Decode({{0, "\x1b"}, {40, "O"}, {80, "B"}}), std::vector<std::string> {"0/80"});
    InputDecoder quick;
    quick.SetEscTimeout(10);
    EXPECT_EQ(Decode(quick, {{0, "\x1b"}, {60, "[A"}}), (std::vector<std::string> {"27/1", "91/26", "65/30"}));

    InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed("\x1b", 0, events);
    decoder.Expire(99, events);
    EXPECT_TRUE(events.empty());
    decoder.Expire(100, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Describe(events[0]), "27/1");
}

TEST(InputDecoder, Utf8BecomesCodePage437) {
    RunTable({
        {"e acute", {{0, "\xc3\xa9"}}, {"130/0"}},
        {"light shade", {{0, "\xe2\x96\x91"}}, {"176/0"}},
        {"split over reads", {{0, "\xc3"}, {2, "\xa9"}}, {"130/0"}},
        {"no such character in 437", {{0, "\xe2\x82\xac"}}, {}},
        {"a stray byte is dropped", {{0, "\xff"
                                         "a"}},
         {"97/30"}},
        {"an unfinished character is dropped", {{0, "\xc3"}, {60, "a"}}, {"97/30"}},
        {"an overlong form is refused", {{0, "\xe0\x83\xa9"}}, {}},
        {"Alt with a character beyond ASCII gives the character", {{0, "\x1b\xc3\xa9"}}, {"130/0"}},
    });
}

// For a text field: every character comes with its code point, and those
// the code page lacks come as keys of their own.
TEST(InputDecoder, KeptCharactersComeWithTheirCodePoints) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> events;  // code, then the code point
    } cases[] = {
        {"e acute: its byte of 437 too", "\xc3\xa9", {"130/0 U+e9"}},
        {"the euro sign", "\xe2\x82\xac", {"0/0 U+20ac"}},
        {"CJK and an emoji", "\xe6\x97\xa5\xf0\x9f\x98\x80", {"0/0 U+65e5", "0/0 U+1f600"}},
        {"a combining accent", "e\xcc\x81", {"101/18", "0/0 U+301"}},
        {"a C1 control is no text", "\xc2\x85x", {"120/45"}},
        {"ASCII as ever", "a", {"97/30"}},
        {"a broken character is still dropped", "\xe6\x97x", {"120/45"}},
    };
    for (const auto& c : cases) {
        InputDecoder decoder;
        decoder.KeepCharacters(true);
        std::vector<InputEvent> events;
        decoder.Feed(c.bytes, 0, events);
        decoder.Expire(InputDecoder::kEscTimeoutMs, events);
        std::vector<std::string> got;
        for (const InputEvent& e : events) {
            char cp[16] = "";
            if (e.character != 0) std::snprintf(cp, sizeof cp, " U+%x", static_cast<unsigned>(e.character));
            got.push_back(Describe(e) + cp);
        }
        EXPECT_EQ(got, c.events) << c.what;
    }
}

// Every upper character of 437, written in UTF-8 by the system's own
// converter, comes back as itself.
TEST(InputDecoder, Utf8OfEveryUpperCharacterOf437) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int c = 128; c < 256; ++c) {
        char in[1] = {static_cast<char>(c)};
        char out[8] = {};
        char* inp = in;
        char* outp = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << c;
        std::string utf8(out, static_cast<std::size_t>(outp - out));
        EXPECT_EQ(Decode({{0, utf8}}), std::vector<std::string> {std::to_string(c) + "/0"}) << c;
    }
    iconv_close(cd);
}

// A bracketed paste: the terminal's marks say nothing themselves, and what
// stands between them comes out marked as pasted, however the bytes are
// split; after the end mark, keys are keys again.
TEST(InputDecoder, BracketedPasteMarksWhatWasPasted) {
    const struct {
        const char* what;
        Chunks chunks;
        std::vector<std::string> events;  // code, "p" when pasted
    } cases[] = {
        {"text with a line end", {{0, "\x1b[200~ab\rg\x1b[201~x"}}, {"97/30 p", "98/48 p", "13/28 p", "103/34 p", "120/45"}},
        {"marks split over reads",
         {{0, "\x1b[20"}, {1, "0~a"}, {2, "\n\x1b[2"}, {3, "01~"}, {4, "\r"}},
         {"97/30 p", "10/36 p", "13/28"}},
        {"an escape sequence inside", {{0, "\x1b[200~\x1b[A\x1b[201~\x1b[A"}}, {"0/72 p", "0/72"}},
        {"UTF-8 inside", {{0, "\x1b[200~\xc3\xa9\x1b[201~"}}, {"130/0 p"}},
        {"an empty paste", {{0, "\x1b[200~\x1b[201~q"}}, {"113/16"}},
        {"other tilde keys are no marks", {{0, "\x1b[2~\x1b[20~"}}, {"0/82", "0/67"}},
    };
    for (const auto& c : cases) {
        InputDecoder decoder;
        std::vector<InputEvent> events;
        for (const auto& [at, bytes] : c.chunks) decoder.Feed(bytes, at, events);
        decoder.Expire(c.chunks.back().first + InputDecoder::kEscTimeoutMs, events);
        std::vector<std::string> got;
        for (const InputEvent& e : events) got.push_back(Describe(e) + (e.pasted ? " p" : ""));
        EXPECT_EQ(got, c.events) << c.what;
        EXPECT_FALSE(decoder.Pasting()) << c.what;
    }
    InputDecoder open;
    std::vector<InputEvent> events;
    open.Feed("\x1b[200~abc", 0, events);
    EXPECT_TRUE(open.Pasting());
}

TEST(InputDecoder, MouseReports) {
    RunTable({
        {"left press and release", {{0, "\x1b[<0;10;5M\x1b[<0;10;5m"}}, {"press left 5,10", "release left 5,10"}},
        {"right press", {{0, "\x1b[<2;3;4M"}}, {"press right 4,3"}},
        {"middle press", {{0, "\x1b[<1;3;4M"}}, {"press middle 4,3"}},
        {"motion with no button", {{0, "\x1b[<35;20;7M"}}, {"move none 7,20"}},
        {"motion with the left button down", {{0, "\x1b[<32;21;7M"}}, {"move left 7,21"}},
        {"Ctrl held while pressing", {{0, "\x1b[<16;2;2M"}}, {"press left 2,2"}},
        {"wheel up and down", {{0, "\x1b[<64;1;1M\x1b[<65;3;2M"}}, {"wheel up none 1,1", "wheel down none 2,3"}},
        {"the wheel with Ctrl held", {{0, "\x1b[<81;1;1M"}}, {"wheel down none 1,1"}},
        {"the wheel tilted is no key", {{0, "\x1b[<66;1;1M\x1b[<67;1;1M"}}, {}},
        {"large coordinates", {{0, "\x1b[<0;200;60M"}}, {"press left 60,200"}},
        {"split over reads", {{0, "\x1b[<0;1"}, {2, "0;5M"}}, {"press left 5,10"}},
        {"the old form", {{0, "\x1b[M !!\x1b[M#!!"}}, {"press left 1,1", "release none 1,1"}},
        {"a key in the same read", {{0, "\x1b[<0;10;5Mq"}}, {"press left 5,10", "113/16"}},
    });
}

TEST(InputDecoder, TerminfoSequencesTakePrecedence) {
    TerminfoEntry linux = ReadTerminfo("linux", STDOUT_FILENO);
    ASSERT_TRUE(linux.found);
    InputDecoder withTerminfo;
    AddTerminfoKeys(linux, withTerminfo);
    // The Linux console sends Shift+Tab as Esc Tab; elsewhere that is Alt+Tab.
    EXPECT_EQ(Decode(withTerminfo, {{0, "\x1b\t"}}), std::vector<std::string> {"0/15"});
    EXPECT_EQ(Decode({{0, "\x1b\t"}}), std::vector<std::string> {"0/165"});
    // Its function keys decode the same either way.
    EXPECT_EQ(Decode(withTerminfo, {{0, "\x1b[[A\x1b[[E\x1b[17~\x1b[1~\x1b[4~"}}),
              (std::vector<std::string> {"0/59", "0/63", "0/64", "0/71", "0/79"}));
    // A sequence split over reads still waits for its end.
    EXPECT_EQ(Decode(withTerminfo, {{0, "\x1b["}, {2, "["}, {4, "B"}}), std::vector<std::string> {"0/60"});
}

TEST(InputDecoder, TerminfoTellsWhetherTheMouseIsReported) {
    EXPECT_TRUE(ReadTerminfo("xterm-256color", STDOUT_FILENO).reportsMouse);
    EXPECT_TRUE(ReadTerminfo("tmux-256color", STDOUT_FILENO).reportsMouse);
    TerminfoEntry dumb = ReadTerminfo("dumb", STDOUT_FILENO);
    EXPECT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.reportsMouse);
    // The same read gives what the output side needs.
    EXPECT_EQ(dumb.caps.colours, 0);
    EXPECT_EQ(dumb.clear, "");
    EXPECT_EQ(ReadTerminfo("xterm-256color", STDOUT_FILENO).clear, "\x1b[H\x1b[2J");
    EXPECT_FALSE(ReadTerminfo("no-such-terminal-here", STDOUT_FILENO).found);
    EXPECT_FALSE(ReadTerminfo("", STDOUT_FILENO).found);
}

TEST(Terminfo, PaddingIsNeverPartOfASequence) {
    const std::pair<const char*, const char*> cases[] = {
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
        {"\x1b[H$<2*/>\x1b[2J", "\x1b[H\x1b[2J"},
        {"$<5.5>\x1b[K", "\x1b[K"},
        {"\x1b[2J", "\x1b[2J"},
        {"costs $<lots>", "costs $<lots>"},  // no delay: text
        {"$<>", "$<>"},
        {"$<5", "$<5"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(WithoutPadding(in), out) << in;
    // The clear of the terminals that pad it.
    for (const char* term : {"vt100", "vt102", "vt220", "xterm"}) {
        const TerminfoEntry entry = ReadTerminfo(term, 1);
        ASSERT_TRUE(entry.found) << term;
        EXPECT_FALSE(entry.clear.empty()) << term;
        EXPECT_EQ(entry.clear.find("$<"), std::string::npos) << term << ": " << entry.clear;
    }
}

TEST(Terminfo, ATerminalThatCannotMoveTheCursorIsRefused) {
    const struct {
        const char* term;
        bool refused;
    } cases[] = {
        {"dumb", true}, {"xterm", false}, {"vt100", false}, {"linux", false}, {"tmux-256color", false},
        {"no-such-terminal-anywhere", false},  // taken for an xterm
    };
    for (const auto& c : cases) {
        const std::string why = RefusedTerminal(c.term);
        EXPECT_EQ(!why.empty(), c.refused) << c.term << ": " << why;
        if (c.refused) {
            EXPECT_NE(why.find(std::string("TERM=") + c.term), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(InputDecoder, PcPairsOfNamedKeys) {
    EXPECT_EQ(PcNamedKey(NamedKey::Left, kModCtrl), (KeyCode {0, 115}));
    EXPECT_EQ(PcNamedKey(NamedKey::F10, kModShift), (KeyCode {0, 93}));
    EXPECT_EQ(PcNamedKey(NamedKey::F12, kModAlt), (KeyCode {0, 140}));
    EXPECT_EQ(PcNamedKey(NamedKey::Backspace, 0), (KeyCode {8, 14}));
    EXPECT_EQ(PcNamedKey(NamedKey::Backspace, kModCtrl), (KeyCode {127, 14}));
}

}  // namespace
}  // namespace portivo
