// The ALSA sound device (the real card).
#include "sounddev.h"

#ifdef ORVANT_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <mutex>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// ALSA prints its own diagnostics to stderr (e.g. when there is no card at all);
// every failure here is reported to our caller instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void SilenceAlsaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

snd_pcm_format_t AlsaFormat(uint16_t bits) {
  switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

int RemainingMs(Clock::time_point deadline) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms <= 0 ? 0 : int(std::min<long long>(ms, 1000));
}

// Opens `name` in non-blocking mode with the exact format; the buffer and period
// sizes are the nearest the card offers.
snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream, const SoundFormat& f,
                   unsigned bufferUs, unsigned periodUs, snd_pcm_uframes_t* period) {
  if (!SoundFormatValid(f)) return nullptr;
  SilenceAlsaOnce();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_sw_params_alloca(&sw);
  unsigned rate = f.rate;
  bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
            snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
            snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f.bits)) >= 0 &&
            snd_pcm_hw_params_set_channels(pcm, hw, f.channels) >= 0 &&
            snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) >= 0 &&
            snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr) >= 0 &&
            snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr) >= 0 &&
            snd_pcm_hw_params(pcm, hw) >= 0 &&
            snd_pcm_hw_params_get_period_size(hw, period, nullptr) >= 0 && *period > 0;
  if (ok) {
    // Playback starts as soon as one period is queued: a tone sounds at once.
    ok = snd_pcm_sw_params_current(pcm, sw) >= 0 &&
         (stream != SND_PCM_STREAM_PLAYBACK ||
          snd_pcm_sw_params_set_start_threshold(pcm, sw, *period) >= 0) &&
         snd_pcm_sw_params_set_avail_min(pcm, sw, *period) >= 0 &&
         snd_pcm_sw_params(pcm, sw) >= 0 && snd_pcm_prepare(pcm) >= 0;
  }
  if (!ok) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Brings a stream back after an underrun/overrun (-EPIPE) or a suspend (-ESTRPIPE).
// One attempt; false while the card is still suspended or the attempt failed.
bool RecoverPcm(snd_pcm_t* pcm, int err) {
  if (err == -ESTRPIPE) {
    const int r = snd_pcm_resume(pcm);
    if (r == -EAGAIN) return false;  // still suspended: the caller tries again later
    if (r == 0) return true;
    return snd_pcm_prepare(pcm) >= 0;
  }
  return snd_pcm_recover(pcm, err, 1) >= 0;
}

// What a failed call on a stream means to its user: an underrun/overrun or a suspend
// is a lost stream that Recover can bring back, anything else a failure. The error is
// kept for that recovery.
SoundStatus BrokenStream(int err, int& lastError) {
  lastError = err;
  return err == -EPIPE || err == -ESTRPIPE ? SoundStatus::Lost : SoundStatus::Failed;
}

class AlsaOutput : public SoundOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, const SoundFormat& f, uint32_t period)
      : pcm_(pcm), format_(f), period_(period) {}
  ~AlsaOutput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  const SoundFormat& Format() const override { return format_; }
  uint32_t PeriodFrames() const override { return period_; }

  SoundStatus Write(const void* frames, uint32_t count, uint32_t* written,
                    uint32_t timeoutMs) override {
    *written = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(frames);
    const uint32_t ba = format_.BlockAlign();
    while (*written < count) {
      const snd_pcm_sframes_t r = snd_pcm_writei(pcm_, p + size_t(*written) * ba, count - *written);
      if (r >= 0) {
        *written += uint32_t(r);
        continue;
      }
      if (r == -EINTR) continue;
      if (r == -EAGAIN) {
        const int ms = RemainingMs(deadline);
        if (ms == 0) break;
        const int w = snd_pcm_wait(pcm_, ms);
        if (w < 0) return Broken(w);
        continue;
      }
      return Broken(int(r));
    }
    return *written > 0 || count == 0 ? SoundStatus::Ok : SoundStatus::TimedOut;
  }

  bool Recover() override { return RecoverPcm(pcm_, lastError_); }

  uint32_t Queued() override {
    const snd_pcm_state_t st = snd_pcm_state(pcm_);
    if (st != SND_PCM_STATE_RUNNING && st != SND_PCM_STATE_PREPARED) return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return 0;
    // Fewer frames than the start threshold never start on their own; whoever
    // waits for them to play out wants them heard.
    if (st == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    return uint32_t(delay);
  }

  void Drop() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

 private:
  SoundStatus Broken(int err) { return BrokenStream(err, lastError_); }
  snd_pcm_t* pcm_;
  SoundFormat format_;
  uint32_t period_;
  int lastError_ = -EPIPE;
};

class AlsaInput : public SoundInput {
 public:
  AlsaInput(snd_pcm_t* pcm, const SoundFormat& f) : pcm_(pcm), format_(f) {}
  ~AlsaInput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  const SoundFormat& Format() const override { return format_; }
  bool Start() override { return snd_pcm_start(pcm_) >= 0; }

  SoundStatus Read(void* frames, uint32_t count, uint32_t* got, uint32_t timeoutMs) override {
    *got = 0;
    if (count == 0) return SoundStatus::Ok;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const snd_pcm_sframes_t r = snd_pcm_readi(pcm_, frames, count);
      if (r > 0) {
        *got = uint32_t(r);
        return SoundStatus::Ok;
      }
      if (r == -EINTR) continue;
      if (r == 0 || r == -EAGAIN) {
        const int ms = RemainingMs(deadline);
        if (ms == 0) return SoundStatus::TimedOut;
        const int w = snd_pcm_wait(pcm_, ms);
        if (w < 0) return Broken(w);
        continue;
      }
      return Broken(int(r));
    }
  }

  SoundStatus Discard() override {
    // Restarting the stream empties its buffer.
    if (snd_pcm_drop(pcm_) < 0 || snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0)
      return SoundStatus::Failed;
    return SoundStatus::Ok;
  }

  bool Recover() override {
    if (!RecoverPcm(pcm_, lastError_)) return false;
    return snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING || snd_pcm_start(pcm_) >= 0;
  }

 private:
  SoundStatus Broken(int err) { return BrokenStream(err, lastError_); }
  snd_pcm_t* pcm_;
  SoundFormat format_;
  int lastError_ = -EPIPE;
};

class AlsaDevice : public SoundDevice {
 public:
  explicit AlsaDevice(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return "alsa:" + name_; }
  std::unique_ptr<SoundOutput> OpenOutput(const SoundFormat& f) override {
    snd_pcm_uframes_t period = 0;
    // 40 ms of queue in periods of 10 ms: low start-up latency, room for a late wake-up.
    snd_pcm_t* pcm = OpenPcm(name_, SND_PCM_STREAM_PLAYBACK, f, 40000, 10000, &period);
    if (!pcm) return nullptr;
    return std::make_unique<AlsaOutput>(pcm, f, uint32_t(period));
  }
  std::unique_ptr<SoundInput> OpenInput(const SoundFormat& f) override {
    snd_pcm_uframes_t period = 0;
    snd_pcm_t* pcm = OpenPcm(name_, SND_PCM_STREAM_CAPTURE, f, 500000, 10000, &period);
    if (!pcm) return nullptr;
    return std::make_unique<AlsaInput>(pcm, f);
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<SoundDevice> MakeAlsaSoundDevice(const std::string& pcmName) {
  SilenceAlsaOnce();
  snd_pcm_t* probe = nullptr;
  if (snd_pcm_open(&probe, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  snd_pcm_close(probe);
  return std::make_unique<AlsaDevice>(pcmName);
}

}  // namespace orv

#else  // no ALSA in this build

namespace orv {
std::unique_ptr<SoundDevice> MakeAlsaSoundDevice(const std::string&) { return nullptr; }
}  // namespace orv

#endif
