#include "scripted_input.h"

#include <algorithm>

namespace portivo {

void ScriptedInput::Send(std::string bytes, std::int64_t gapMs) {
    std::int64_t last = chunks_.empty() ? now_ : std::max(now_, chunks_.back().at);
    chunks_.push_back({last + gapMs, std::move(bytes)});
}

void ScriptedInput::Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) Send(key);
}

bool ScriptedInput::WaitForInput(int timeoutMs) {
    waits_.push_back(timeoutMs);
    if (Due() || timeoutMs == 0) return Due();
    // With no timeout the wait lasts until the next bytes; with none left,
    // it stands for a wait that a signal cuts short.
    std::int64_t until = now_ + (timeoutMs < 0 ? kSignalAfterMs : timeoutMs);
    if (timeoutMs < 0 && next_ < chunks_.size()) until = chunks_[next_].at;
    if (next_ < chunks_.size()) until = std::min(until, chunks_[next_].at);
    now_ = until;
    return Due();
}

std::string ScriptedInput::ReadAvailable() {
    std::string bytes;
    while (Due()) bytes += chunks_[next_++].bytes;
    return bytes;
}

}  // namespace portivo
