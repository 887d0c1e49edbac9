#include "terminal/terminfo.h"

#include <array>
#include <cstdlib>

// After our own headers: term.h defines macros with common names.
#include <curses.h>
#include <term.h>

namespace portivo {

namespace {

struct Capability {
    const char* name;
    NamedKey key;
    int mods;
};

// Function keys beyond F12 are left out: terminals disagree on which key
// F13 and up are, and the xterm forms with modifiers are built in.
constexpr std::array<Capability, 37> kCapabilities = {{
    {"kcuu1", NamedKey::Up, 0}, {"kcud1", NamedKey::Down, 0}, {"kcub1", NamedKey::Left, 0},
    {"kcuf1", NamedKey::Right, 0}, {"khome", NamedKey::Home, 0}, {"kend", NamedKey::End, 0},
    {"kpp", NamedKey::PgUp, 0}, {"knp", NamedKey::PgDn, 0}, {"kich1", NamedKey::Ins, 0},
    {"kdch1", NamedKey::Del, 0}, {"kb2", NamedKey::Center, 0}, {"kcbt", NamedKey::ShiftTab, 0},
    {"kbs", NamedKey::Backspace, 0}, {"kent", NamedKey::KeypadEnter, 0},
    {"kf1", NamedKey::F1, 0}, {"kf2", NamedKey::F2, 0}, {"kf3", NamedKey::F3, 0}, {"kf4", NamedKey::F4, 0},
    {"kf5", NamedKey::F5, 0}, {"kf6", NamedKey::F6, 0}, {"kf7", NamedKey::F7, 0}, {"kf8", NamedKey::F8, 0},
    {"kf9", NamedKey::F9, 0}, {"kf10", NamedKey::F10, 0}, {"kf11", NamedKey::F11, 0},
    {"kf12", NamedKey::F12, 0},
    {"kLFT", NamedKey::Left, kModShift}, {"kRIT", NamedKey::Right, kModShift},
    {"kri", NamedKey::Up, kModShift}, {"kind", NamedKey::Down, kModShift},
    {"kHOM", NamedKey::Home, kModShift}, {"kEND", NamedKey::End, kModShift},
    {"kPRV", NamedKey::PgUp, kModShift}, {"kNXT", NamedKey::PgDn, kModShift},
    {"kIC", NamedKey::Ins, kModShift}, {"kDC", NamedKey::Del, kModShift},
    {"kbeg", NamedKey::Center, 0},
}};

// Only sequences that start with Esc, or a single control byte, can be told
// from typed text.
bool Usable(const std::string& bytes) {
    if (bytes.empty()) return false;
    if (bytes[0] == '\x1b') return bytes.size() >= 2;
    auto byte = static_cast<unsigned char>(bytes[0]);
    return bytes.size() == 1 && (byte < 0x20 || byte == 0x7F);
}

// The string capability; null where the entry has none.
const char* String(const char* name) {
    const char* s = tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

bool HasString(const char* name) { return String(name) != nullptr; }

TerminalCaps ReadCaps() {
    TerminalCaps caps;
    const int colours = tigetnum("colors");
    caps.colours = colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
    caps.eraseChars = HasString("ech");
    caps.backColourErase = tigetflag("bce") > 0;
    caps.bold = HasString("bold");
    caps.blink = HasString("blink");
    caps.underline = HasString("smul");
    caps.reverse = HasString("rev");
    caps.cursorVisibility = HasString("civis") && HasString("cnorm");
    caps.cursorShape = HasString("Ss");
    if (!LocaleIsUtf8()) {
        auto plain = [](const char* name) {
            const char* value = String(name);
            return value ? WithoutPadding(value) : std::string();
        };
        caps.glyphs = GlyphSet(plain("acsc"), plain("smacs"), plain("rmacs"), plain("enacs"));
    }
    return caps;
}

}  // namespace

std::string WithoutPadding(const std::string& sequence) {
    std::string out;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i] == '$' && i + 1 < sequence.size() && sequence[i + 1] == '<') {
            const std::size_t close = sequence.find('>', i + 2);
            // Only a delay is padding: digits, a point, '*' and '/'.
            if (close != std::string::npos &&
                sequence.find_first_not_of("0123456789.*/", i + 2) == close && close > i + 2) {
                i = close;
                continue;
            }
        }
        out += sequence[i];
    }
    return out;
}

std::string RefusedTerminal(const std::string& term) {
    const TerminfoEntry entry = ReadTerminfo(term, 1);
    if (!entry.found || entry.addressable) return {};
    return "the full-screen program cannot draw on this terminal (TERM=" + term +
           " cannot move the cursor); use a terminal such as xterm, or 'portivo GO'";
}

std::string TermName() {
    const char* term = std::getenv("TERM");
    return term ? term : "";
}

TerminfoEntry ReadTerminfo(const std::string& term, int fd) {
    TerminfoEntry entry;
    if (!LocaleIsUtf8()) entry.caps.glyphs = GlyphSet("", "", "");
    if (term.empty()) return entry;
    // Whoever else uses terminfo keeps its own entry current.
    TERMINAL* saved = cur_term;
    int error = 0;
    if (setupterm(term.c_str(), fd, &error) != OK) {
        set_curterm(saved);
        return entry;
    }
    entry.found = true;
    entry.caps = ReadCaps();
    // Padding is a delay for the terminfo library to make; sent as it
    // stands it shows as text.
    if (const char* clear = String("clear")) entry.clear = WithoutPadding(clear);
    entry.addressable = HasString("cup") && tigetflag("hc") <= 0;
    for (const Capability& cap : kCapabilities) {
        const char* value = String(cap.name);
        if (value == nullptr) continue;
        std::string bytes(value);
        if (Usable(bytes)) entry.keys.push_back({bytes, cap.key, cap.mods});
    }
    const char* mouse = String("kmous");
    entry.reportsMouse = mouse != nullptr && mouse[0] != '\0';
    TERMINAL* mine = set_curterm(saved);
    if (mine != saved) del_curterm(mine);
    return entry;
}

void AddTerminfoKeys(const TerminfoEntry& entry, InputDecoder& decoder) {
    for (const TerminfoKey& k : entry.keys) decoder.AddSequence(k.bytes, k.key, k.mods);
}

}  // namespace portivo
