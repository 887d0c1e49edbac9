#pragma once
// The reader that every in-process read of an archive starts from, and what
// its entries and its errors say; archive/ alone includes this.
#include "archive/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <locale.h>
#include <memory>
#include <string>

namespace portivo {

inline constexpr std::size_t kBlock = 256 * 1024;

// Without a leading "./" or a trailing "/".
std::string Normalise(std::string name);

// The reader turns names into this thread's multibyte form; a UTF-8 one
// keeps the names that archivers store as UTF-8 (7z, zip with the flag)
// as the bytes the file system holds, while unflagged bytes stay as they are.
class Utf8Names {
public:
    Utf8Names() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (locale_) previous_ = ::uselocale(locale_);
    }
    ~Utf8Names() {
        if (!locale_) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Only the decompression filters that run in this process; lha names read
// as Latin-1 with latin1LhaNames.
ArchivePtr NewReader(bool latin1LhaNames);
bool IsLha(archive* a);
std::string Reason(archive* a);
// A method, filter or encryption the reader does not decode, rather than damage.
bool Unsupported(archive* a, archive_entry* e);
EntryKind KindOf(archive_entry* e);
std::string PathOf(archive_entry* e);

}  // namespace portivo
