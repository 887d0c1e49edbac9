#include "convert/name_list.h"

#include "platform/text/text.h"

#include <cstring>

namespace portivo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What may stand between the parentheses of a mark: the forms' own
// characters. Anything else (quotes, "$", ";", "(") makes the value shell
// text that may work as it stands, which the mark must not take over.
bool IsMarkByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || IsBlank(c) ||
           std::strchr("-@!_.=+,:/", c) != nullptr;
}

struct Form {
    ListForm form;
    const char* text;
};
const Form kForms[] = {
    {ListForm::Input, "-@"},
    {ListForm::At, "@"},
    {ListForm::NullSeparated, "--null -T"},
};

const char kHowTo[] =
    "a list mark is \"(list\", how the archiver reads its names from a file (-@ for zip, @ for 7zz, --null -T "
    "for tar), and \")\", as in \"(list @) 7zz a -bd -y -snl\"";

// The words of text, one blank between each.
std::string Words(const std::string& text) {
    std::string words;
    for (std::size_t p = 0; p < text.size();) {
        while (p < text.size() && IsBlank(text[p])) ++p;
        const std::size_t start = p;
        while (p < text.size() && !IsBlank(text[p])) ++p;
        if (p > start) words += (words.empty() ? "" : " ") + text.substr(start, p - start);
    }
    return words;
}

}  // namespace

std::string ReadArchiverLine(const std::string& value, ArchiverLine& line) {
    line = ArchiverLine {value, ListForm::None};
    const std::size_t at = value.find_first_not_of(" \t");
    const std::size_t markLength = std::strlen(kListMark);
    if (at == std::string::npos || value.compare(at, markLength, kListMark) != 0) return "";
    const std::size_t inside = at + markLength;
    if (inside >= value.size() || !IsBlank(value[inside])) return "";  // "(listing ...)" is the shell's
    const std::size_t close = value.find(')', inside);
    const std::size_t innerEnd = close == std::string::npos ? value.size() : close;
    for (std::size_t p = inside; p < innerEnd; ++p)
        if (!IsMarkByte(value[p])) return "";
    if (close == std::string::npos) return kHowTo;  // an unclosed "(" never ran
    std::size_t rest = close + 1;
    while (rest < value.size() && IsBlank(value[rest])) ++rest;
    // A subshell and then a separator, a pipe or a comment works as shell
    // text: it stays one.
    if (rest < value.size() && std::strchr(";&|#\r\n", value[rest])) return "";
    const std::string form = Words(value.substr(inside, close - inside));
    ListForm found = ListForm::None;
    for (const Form& f : kForms)
        if (form == f.text) found = f.form;
    if (found == ListForm::None) {
        if (form == "-T")
            return "\"-T\" is no list form: tar reads such a list with its escapes undone and names that begin "
                   "with \"-\" as options; write \"--null -T\", which reads every name as it is";
        if (form == "!")
            return "\"!\" is no list form: arj packs nothing of a directory that such a list names, and ends "
                   "with status 0; its names must fit the command line";
        return "\"" + form + "\" is no list form: " + kHowTo;
    }
    if (rest == value.size()) return "the list mark is followed by no command";
    line.command = value.substr(rest);
    line.list = found;
    return "";
}

const char* ListFormText(ListForm form) {
    for (const Form& f : kForms)
        if (f.form == form) return f.text;
    return "";
}

std::string ListArguments(ListForm form, const std::string& path) {
    switch (form) {
        case ListForm::Input:
            return "-@ < " + path;
        case ListForm::At:
            return "@" + path;
        case ListForm::NullSeparated:
            return "--null -T " + path;
        case ListForm::None:
            break;
    }
    return "";
}

std::string WhyNotInList(ListForm form, const std::string& name) {
    if (form == ListForm::NullSeparated || form == ListForm::None || name.empty()) return "";
    // What each archiver was seen to do with a list of one name a line:
    // zip drops a carriage return at a line's end; 7zz takes blanks off
    // both ends, quotes and a byte order mark off a name, and refuses bytes
    // that are not UTF-8. A name that began with a blank has "./" in front.
    if (name.find('\n') != std::string::npos) return "it holds a line feed, and the list holds one name a line";
    const bool endBlank = IsBlank(name.front()) || IsBlank(name.back());
    switch (form) {
        case ListForm::Input:
            if (name.find('\r') != std::string::npos) return "it holds a carriage return, which -@ drops";
            break;
        case ListForm::At:
            if (name.find('\r') != std::string::npos) return "it holds a carriage return, which an @ list drops";
            if (endBlank) return "it begins or ends with a blank, which an @ list takes off";
            if (name.front() == '"' || name.back() == '"')
                return "it begins or ends with a double quote, which an @ list takes off";
            if (name.starts_with("\xEF\xBB\xBF")) return "it begins with a byte order mark, which an @ list takes off";
            if (!IsUtf8(name)) return "it is not UTF-8, and an @ list is read as UTF-8";
            break;
        case ListForm::NullSeparated:
        case ListForm::None:
            break;
    }
    return "";
}

std::string ListText(ListForm form, const std::vector<std::string>& names) {
    const char end = form == ListForm::NullSeparated ? '\0' : '\n';
    std::string text;
    for (const std::string& n : names) {
        text += n;
        text += end;
    }
    return text;
}

}  // namespace portivo
