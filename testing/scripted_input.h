#pragma once
// Terminal input from a script: bytes that arrive at given times on a clock
// that only moves when the program waits. Drives the keyboard layer, and
// whatever reads keys through it, in tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/keyboard.h"

namespace portivo {

class ScriptedInput : public InputSource, public Clock {
public:
    // Long enough that Esc alone is never taken for the start of a sequence.
    static constexpr std::int64_t kKeyGapMs = 100;

    // bytes arrive gapMs after the previous scripted bytes.
    void Send(std::string bytes, std::int64_t gapMs = kKeyGapMs);
    // Each string arrives as one key press of its own.
    void Keys(const std::vector<std::string>& keys);

    // Called each time the keyboard is about to wait, where a session
    // would flush the screen.
    void OnWait(std::function<void()> hook) { onWait_ = std::move(hook); }

    // After the last scripted bytes the terminal goes away.
    void HangUp() { hangUp_ = true; }
    // While on, the screen cannot be seen (a terminal too small for it).
    void Hide(bool hidden) { hidden_ = hidden; }

    bool WaitForInput(int timeoutMs) override;
    std::string ReadAvailable() override;
    // Every scripted byte has been read.
    bool AllRead() const { return next_ == chunks_.size(); }
    // Hung up; or, so that a program waiting for more fails instead of
    // hanging, a minute of its clock after the last bytes.
    bool Closed() const override {
        return AllRead() && (hangUp_ || now_ > LastAt() + kGiveUpMs);
    }
    bool ScreenHidden() const override { return hidden_; }
    void BeforeWait() override {
        if (onWait_) onWait_();
    }

    // The timeouts of the waits so far (below 0: none).
    const std::vector<int>& Waits() const { return waits_; }
    // How long a wait with no timeout and nothing scripted lasts.
    static constexpr std::int64_t kSignalAfterMs = 10;

    std::int64_t NowMs() const override { return now_; }
    void SleepMs(int ms) override { now_ += ms; }

private:
    static constexpr std::int64_t kGiveUpMs = 60000;

    std::int64_t LastAt() const { return chunks_.empty() ? 0 : chunks_.back().at; }

    struct Chunk {
        std::int64_t at;
        std::string bytes;
    };
    bool Due() const { return next_ < chunks_.size() && chunks_[next_].at <= now_; }

    std::function<void()> onWait_;
    std::vector<Chunk> chunks_;
    std::size_t next_ = 0;
    std::int64_t now_ = 0;
    bool hangUp_ = false;
    bool hidden_ = false;
    std::vector<int> waits_;
};

}  // namespace portivo
