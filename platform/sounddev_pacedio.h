// Streams of the file and null sound devices, kept at the pace of the sample rate;
// a device supplies only where the frames go (Sink) and where they come from (Source).
#pragma once
#include "sounddev.h"
#include "sounddev_paced.h"

namespace orv::sounddev_detail {

class PacedOutput : public SoundOutput {
 public:
  explicit PacedOutput(const SoundFormat& f);
  const SoundFormat& Format() const override { return format_; }
  SoundStatus Write(const void* frames, uint32_t count, uint32_t* written,
                    uint32_t timeoutMs) override;
  bool Recover() override { return !failed_; }
  uint32_t Queued() override;
  void Drop() override;
  uint32_t PeriodFrames() const override { return period_; }

 protected:
  // Takes `count` frames as they enter the queue; false when they can't be kept.
  virtual bool Sink(const void* frames, uint32_t count) = 0;

 private:
  SoundFormat format_;
  uint32_t period_;
  PlaybackClock clock_;
  bool failed_ = false;
};

class PacedInput : public SoundInput {
 public:
  explicit PacedInput(const SoundFormat& f);
  const SoundFormat& Format() const override { return format_; }
  bool Start() override;
  SoundStatus Read(void* frames, uint32_t count, uint32_t* got, uint32_t timeoutMs) override;
  SoundStatus Discard() override;
  bool Recover() override { return true; }

 protected:
  // The next `count` captured frames.
  virtual void Source(void* frames, uint32_t count) = 0;
  // Captured frames that nobody will read.
  virtual void Skip(uint64_t count) = 0;

 private:
  SoundFormat format_;
  CaptureClock clock_;
};

}  // namespace orv::sounddev_detail
