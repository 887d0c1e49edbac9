// An archive's outcome on its way back from the job's process.
#include "convert/outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace portivo {
namespace {

ArchiveOutcome Converted() {
    ArchiveOutcome o;
    o.converted = true;
    o.target = {FileKind::Regular, std::numeric_limits<std::uint64_t>::max(), 1234567890123ULL, 40960,
                -1'000'000'000'123LL, std::numeric_limits<std::int64_t>::max(), 0600};
    o.bytesIn = 51200;
    o.bytesOut = 40960;
    o.verified = true;
    o.microseconds = std::numeric_limits<std::uint64_t>::max();
    return o;
}

ArchiveOutcome Removed(bool removed, std::string notRemoved) {
    ArchiveOutcome o = Converted();
    o.originalRemoved = removed;
    o.notRemoved = std::move(notRemoved);
    return o;
}

ArchiveOutcome Refused(std::string reason) {
    ArchiveOutcome o;
    o.reason = std::move(reason);
    o.bytesIn = 7;
    o.logWriteError = 28;
    o.microseconds = 1500000;
    return o;
}

TEST(Outcome, RoundTripsWhateverItHolds) {
    const ArchiveOutcome cases[] = {
        ArchiveOutcome {},
        Converted(),
        Refused("the link a/b leads outside the work directory (to /etc/passwd)"),
        // Names may hold any byte, the separators of the encoding too.
        Refused(std::string("x\n12:\0y:\xff\x9b[2J", 13)),
        Refused(std::string(100000, ':')),
        Removed(true, ""),
        Removed(false, "cannot delete a/\xff:b: Permission denied\n3:x"),
    };
    for (const ArchiveOutcome& o : cases) {
        std::optional<ArchiveOutcome> back = DecodeOutcome(EncodeOutcome(o));
        ASSERT_TRUE(back.has_value()) << o.reason;
        EXPECT_EQ(*back, o) << o.reason;
    }
}

TEST(Outcome, RefusesBytesItDidNotMake) {
    const std::string good = EncodeOutcome(Converted());
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),  // cut
        good + "1:0",                     // trailing field
        "2:1x" + good.substr(3),          // a flag that is not 0 or 1
        good.substr(0, good.size() - 5) + "1:20:",  // a removal flag that is not 0 or 1
        "1:2" + good.substr(3),
        "99999999999999999999999:",      // a length past every size
        "1:0" "0:" "1:9" + good.substr(good.find("1:1", 3) + 3),  // no such kind
        good.substr(0, good.rfind("1:1")) + "1:2" + good.substr(good.rfind("1:1") + 3),  // verified neither 0 nor 1
    };
    for (const std::string& bytes : cases) EXPECT_FALSE(DecodeOutcome(bytes).has_value()) << bytes;
}

}  // namespace
}  // namespace portivo
