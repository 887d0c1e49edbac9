/*
 * Flattens an ArchiveOutcome into one string and rebuilds it. EncodeOutcome appends the members
 * through PutField and PutNumber; DecodeOutcome takes them off the front through a FieldReader,
 * which shrinks its view as it goes. No field carries a name or tag, so both functions must list
 * the same members in the same order. The first field that does not read back ends the decoding
 * with nothing, not a half-filled outcome.
 */
#include "convert/outcome.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <vector>

namespace portivo {

namespace {

// Fields in a fixed order, each as its length, ":" and its bytes, so that
// names may hold any byte.
void PutField(std::string& out, std::string_view bytes) {
    // "abc" becomes "3:abc" and an empty text "0:", so an empty reason still holds its place.
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
}

template <typename Number>
void PutNumber(std::string& out, Number n) {
    PutField(out, std::to_string(n));
}

class FieldReader {
public:
    // Keeps only a view: the bytes must outlive the reader and the fields it hands out.
    explicit FieldReader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::string_view> Field() {
        std::size_t length = 0;
        auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), length);
        if (ec != std::errc() || end == rest_.data()) return std::nullopt;
        std::size_t digits = static_cast<std::size_t>(end - rest_.data());
        // The order matters: the first test keeps the index in range and the subtraction from
        // wrapping. Comparing what is left with length, instead of adding to length, cannot
        // overflow on a huge one. With "3:abc1:7", digits is 1 and 6 bytes are left for 3, so
        // "abc" is returned and "1:7" stays.
        if (digits >= rest_.size() || rest_[digits] != ':' || rest_.size() - digits - 1 < length) return std::nullopt;
        std::string_view field = rest_.substr(digits + 1, length);
        rest_.remove_prefix(digits + 1 + length);
        return field;
    }

    template <typename T>
    bool Read(T& n) {
        auto field = Field();
        if (!field || field->empty()) return false;
        auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), n);
        // The number must fill its field and fit T: "2:7x" fails, as does a minus sign for an
        // unsigned T. The field is used up even then, so a failed read cannot be tried again as
        // another type.
        return ec == std::errc() && end == field->data() + field->size();
    }

    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// A kind added to FileKind must be added here too: the switch says so.
bool IsFileKind(int value) {
    switch (static_cast<FileKind>(value)) {
        case FileKind::Missing:
        case FileKind::Regular:
        case FileKind::Directory:
        case FileKind::Link:
        case FileKind::Other:
            return true;
    }
    return false;
}

}  // namespace

std::string EncodeOutcome(const ArchiveOutcome& o) {
    std::string out;
    PutNumber(out, o.converted ? 1 : 0);
    PutField(out, o.reason);
    PutNumber(out, static_cast<int>(o.target.kind));
    PutNumber(out, o.target.device);
    PutNumber(out, o.target.inode);
    PutNumber(out, o.target.size);
    PutNumber(out, o.target.mtimeNs);
    PutNumber(out, o.target.ctimeNs);
    PutNumber(out, o.target.mode);
    PutNumber(out, o.bytesIn);
    PutNumber(out, o.bytesOut);
    PutNumber(out, o.logWriteError);
    PutNumber(out, o.verified ? 1 : 0);
    PutNumber(out, o.microseconds);
    PutNumber(out, o.originalRemoved ? 1 : 0);
    PutField(out, o.notRemoved);
    PutNumber(out, o.reported ? 1 : 0);
    return out;
}

std::optional<ArchiveOutcome> DecodeOutcome(const std::string& bytes) {
    FieldReader in(bytes);
    ArchiveOutcome o;
    int converted = 0;
    int kind = 0;
    if (!in.Read(converted) || (converted != 0 && converted != 1)) return std::nullopt;
    o.converted = converted == 1;
    auto reason = in.Field();
    if (!reason) return std::nullopt;
    o.reason = std::string(*reason);
    // Checked as an int first, so that no value outside the enumerators reaches target.kind.
    if (!in.Read(kind) || !IsFileKind(kind)) return std::nullopt;
    o.target.kind = static_cast<FileKind>(kind);
    if (!in.Read(o.target.device) || !in.Read(o.target.inode) || !in.Read(o.target.size) ||
        !in.Read(o.target.mtimeNs) || !in.Read(o.target.ctimeNs) || !in.Read(o.target.mode) ||
        !in.Read(o.bytesIn) || !in.Read(o.bytesOut) || !in.Read(o.logWriteError))
        return std::nullopt;
    int verified = 0;
    if (!in.Read(verified) || (verified != 0 && verified != 1)) return std::nullopt;
    o.verified = verified == 1;
    if (!in.Read(o.microseconds)) return std::nullopt;
    int removed = 0;
    if (!in.Read(removed) || (removed != 0 && removed != 1)) return std::nullopt;
    o.originalRemoved = removed == 1;
    auto notRemoved = in.Field();
    if (!notRemoved) return std::nullopt;
    o.notRemoved = std::string(*notRemoved);
    int reported = 0;
    // Bytes left over after the last field refuse the whole record.
    if (!in.Read(reported) || (reported != 0 && reported != 1) || !in.AtEnd()) return std::nullopt;
    o.reported = reported == 1;
    return o;
}

}  // namespace portivo
