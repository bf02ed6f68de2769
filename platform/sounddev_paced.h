// The clock of the file and null sound devices: a stream that moves frames at the
// sample rate, as a card would, with a short queue in front of the "speaker" (and a
// bounded backlog behind the "microphone").
#pragma once
#include <chrono>
#include <cstdint>

#include "sounddev.h"

namespace orv::sounddev_detail {

using Clock = std::chrono::steady_clock;

// Frames of one device period (10 ms, at least one frame).
inline uint32_t PeriodOf(const SoundFormat& f) { return f.rate >= 100 ? f.rate / 100 : 1; }

// Playback side: how many queued frames the "speaker" has not played yet.
class PlaybackClock {
 public:
  explicit PlaybackClock(uint32_t rate, uint32_t capacity) : rate_(rate), capacity_(capacity) {}
  uint32_t Capacity() const { return capacity_; }
  uint32_t Queued(Clock::time_point now) {
    if (queued_ == 0) return 0;
    const uint64_t played = FramesSince(now);
    if (played >= queued_) {  // ran dry: the next frame starts a new run
      queued_ = 0;
      return 0;
    }
    return uint32_t(queued_ - played);
  }
  void Add(uint32_t frames, Clock::time_point now) {
    const uint32_t q = Queued(now);
    if (q == 0) {
      base_ = now;
      queued_ = 0;
    }
    queued_ += frames;
  }
  void Clear() { queued_ = 0; }
  // When at least `frames` of room will be free (now when there is).
  Clock::time_point RoomAt(uint32_t frames, Clock::time_point now) {
    const uint32_t q = Queued(now);
    if (q + uint64_t(frames) <= capacity_) return now;
    const uint64_t mustPlay = q + uint64_t(frames) - capacity_;
    return now + std::chrono::microseconds((mustPlay * 1000000 + rate_ - 1) / rate_);
  }

 private:
  uint64_t FramesSince(Clock::time_point now) const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - base_).count();
    return us <= 0 ? 0 : uint64_t(us) * rate_ / 1000000;
  }
  uint32_t rate_;
  uint32_t capacity_;
  Clock::time_point base_{};
  uint64_t queued_ = 0;  // frames added since base_
};

// Capture side: frames captured since Start() and not yet taken.
class CaptureClock {
 public:
  CaptureClock(uint32_t rate, uint32_t backlog) : rate_(rate), backlog_(backlog) {}
  void Start(Clock::time_point now) {
    start_ = now;
    taken_ = 0;
    started_ = true;
  }
  bool Started() const { return started_; }
  // Captured and not yet taken; frames older than the backlog are skipped over
  // (`*skipped` gets how many, so a file source can move past them).
  uint32_t Available(Clock::time_point now, uint64_t* skipped) {
    *skipped = 0;
    if (!started_) return 0;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    const uint64_t captured = us <= 0 ? 0 : uint64_t(us) * rate_ / 1000000;
    if (captured <= taken_) return 0;
    uint64_t avail = captured - taken_;
    if (avail > backlog_) {
      *skipped = avail - backlog_;
      taken_ += *skipped;
      avail = backlog_;
    }
    return uint32_t(avail);
  }
  void Take(uint32_t frames) { taken_ += frames; }
  Clock::time_point When(uint64_t framesAhead) const {
    return start_ + std::chrono::microseconds(((taken_ + framesAhead) * 1000000 + rate_ - 1) / rate_);
  }

 private:
  uint32_t rate_;
  uint32_t backlog_;
  Clock::time_point start_{};
  uint64_t taken_ = 0;
  bool started_ = false;
};

// Fills `frames` frames with silence of the format (0x80 for 8-bit samples).
void FillSilence(void* dst, uint32_t frames, const SoundFormat& f);

}  // namespace orv::sounddev_detail
