// libFuzzer target: any bytes, arriving in any bursts and gaps, decode
// without a crash; what comes out does not depend on how a burst was cut
// into reads; and once the timeout has passed nothing is held back.
//
// The input: a byte whose value % 4 is the number of the terminal's own
// sequences, each as a length byte (1 + value % 8), its bytes, a key byte
// and a modifier byte; then bursts, each a byte whose top three bits choose
// the gap before it and whose low five bits plus 1 are its length, and its
// bytes.
#include "terminal/input_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kNamedKeys = static_cast<int>(portivo::NamedKey::KeypadEnter) + 1;
// Gaps below, at and beyond the timeout, and none.
constexpr std::int64_t kGapMs[8] = {0, 0, 0, 1, 5, portivo::InputDecoder::kEscTimeoutMs - 1,
                                    portivo::InputDecoder::kEscTimeoutMs, 1000};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool Done() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string_view Bytes(std::size_t n) {
        n = std::min(n, size - std::min(at, size));
        std::string_view s(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace portivo;
    Reader in {data, size};
    InputDecoder whole, bytewise;
    for (int n = in.Byte() % 4; n > 0 && !in.Done(); --n) {
        std::string seq(in.Bytes(1 + in.Byte() % 8));
        const auto key = static_cast<NamedKey>(in.Byte() % kNamedKeys);
        const int mods = in.Byte() % 8;
        whole.AddSequence(seq, key, mods);
        bytewise.AddSequence(seq, key, mods);
    }
    std::vector<InputEvent> a, b;
    std::int64_t now = 0, lastByte = 0;
    while (!in.Done()) {
        const std::uint8_t head = in.Byte();
        now += kGapMs[head >> 5];
        const std::string_view burst = in.Bytes((head & 0x1F) + 1u);  // empty at the end of the input
        whole.Feed(burst, now, a);
        if (burst.empty()) bytewise.Feed(burst, now, b);
        for (char c : burst) bytewise.Feed(std::string_view(&c, 1), now, b);
        if (!burst.empty()) lastByte = now;
        if (a != b || whole.Holding() != bytewise.Holding()) std::abort();
        if (whole.Holding() && whole.Deadline() != lastByte + InputDecoder::kEscTimeoutMs) std::abort();
    }
    whole.Expire(now + InputDecoder::kEscTimeoutMs, a);
    bytewise.Expire(now + InputDecoder::kEscTimeoutMs, b);
    if (a != b || whole.Holding() || bytewise.Holding()) std::abort();
    return 0;
}
