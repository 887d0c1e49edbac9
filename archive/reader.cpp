#include "archive/reader.h"

#include <vector>

namespace portivo {

namespace {

using Support = int (*)(archive*);

// Decompression filters that run in this process: where the library was
// built without one, it would start an outside program on hostile input.
const std::vector<Support>& InProcessFilters() {
    static const std::vector<Support> filters = [] {
        std::vector<Support> ok;
        for (Support s : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                          archive_read_support_filter_xz, archive_read_support_filter_lzma,
                          archive_read_support_filter_lzip, archive_read_support_filter_zstd,
                          archive_read_support_filter_lz4, archive_read_support_filter_compress,
                          archive_read_support_filter_uu}) {
            archive* probe = archive_read_new();
            if (probe && s(probe) == ARCHIVE_OK) ok.push_back(s);
            archive_read_free(probe);
        }
        return ok;
    }();
    return filters;
}

// The lha reader takes names of unknown charset as Shift JIS and, where
// they are not, stops with no reason (jlha writes Latin-1 names). Read again
// as Latin-1, which every byte is, the names still differ only in encoding.
const char kLatin1LhaNames[] = "lha:hdrcharset=ISO-8859-1";

}  // namespace

std::string Normalise(std::string name) {
    while (name.size() >= 2 && name[0] == '.' && name[1] == '/') name.erase(0, 2);
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

bool IsLha(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA; }

ArchivePtr NewReader(bool latin1LhaNames) {
    ArchivePtr a(archive_read_new());
    if (!a) return a;
    // Every format but mtree, whose entries name files on this machine.
    for (Support s : {archive_read_support_format_7zip, archive_read_support_format_ar,
                      archive_read_support_format_cab, archive_read_support_format_cpio,
                      archive_read_support_format_empty, archive_read_support_format_iso9660,
                      archive_read_support_format_lha, archive_read_support_format_rar,
                      archive_read_support_format_rar5, archive_read_support_format_tar,
                      archive_read_support_format_warc, archive_read_support_format_xar,
                      archive_read_support_format_zip})
        s(a.get());
    for (Support s : InProcessFilters()) s(a.get());
    if (latin1LhaNames) archive_read_set_options(a.get(), kLatin1LhaNames);
    return a;
}

std::string Reason(archive* a) {
    const char* s = archive_error_string(a);
    return s && *s ? s : "unknown error";
}

// The reader has no code of its own for "cannot decode this": its messages
// tell methods, filters and encryption it lacks from damage.
bool Unsupported(archive* a, archive_entry* e) {
    if (e && archive_entry_is_encrypted(e)) return true;
    std::string why = Reason(a);
    for (char& c : why)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* sign : {"unsupported", "not supported", "unknown codec", "unexpected codec", "encrypt",
                             "passphrase", "decryption"})
        if (why.find(sign) != std::string::npos) return true;
    return false;
}

EntryKind KindOf(archive_entry* e) {
    switch (archive_entry_filetype(e)) {
        case 0:
        case AE_IFREG: return EntryKind::File;
        case AE_IFLNK: return EntryKind::Symlink;
        case AE_IFDIR: return EntryKind::Directory;
        default: return EntryKind::Other;
    }
}

std::string PathOf(archive_entry* e) {
    if (const char* p = archive_entry_pathname(e)) return p;
    if (const char* p = archive_entry_pathname_utf8(e)) return p;
    return {};
}

}  // namespace portivo
