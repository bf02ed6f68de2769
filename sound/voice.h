// The voice: a worker thread that streams one sound into the playback stream, once
// or looping, through the sound's equaliser; stops on request with the stream
// silenced; brings a lost stream back (a bounded number of attempts) and goes on
// from where it was.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "equalizer.h"
#include "sounddev.h"
#include "wave_source.h"

namespace snx {

// What a voice plays; shared by the sound that owns it and the voice.
struct SoundData {
  CWaveFile wave;  // read position = play position
  Equalizer5 eq;
};

class Voice {
 public:
  // Bounds of the recovery of a lost stream.
  static constexpr int kRecoverAttempts = 100;     // 10 ms apart
  static constexpr int kLostInARow = 8;            // losses without one frame between
  static constexpr uint32_t kStallMs = 2000;       // no frame taken for this long: failed

  explicit Voice(orv::SoundOutput* out);  // `out` outlives the voice
  ~Voice();                               // stops and joins the worker
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Starts `data` from its current position. Already playing it: only the loop
  // flag changes (a once-played sound that is still sounding starts looping).
  // False when the stream is broken and can't be brought back.
  bool Play(const std::shared_ptr<SoundData>& data, bool loop);
  // Silent on return; the position and the filter history go back to the start.
  void Stop();
  bool IsPlaying() const;
  // Stops and forgets `data` (its owner is about to go).
  void Release(const std::shared_ptr<SoundData>& data);

 private:
  enum class End { Finished, Stopped, Failed };
  void Run();
  End PlayOut(SoundData& s);
  End WriteAll(const uint8_t* p, uint32_t frames);
  bool StopLocked(std::unique_lock<std::mutex>& lk);

  orv::SoundOutput* out_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<SoundData> data_;
  bool start_ = false;   // a run is wanted
  bool active_ = false;  // a run is on (writing or waiting for the queue to play out)
  bool quit_ = false;
  bool broken_ = false;  // the last run ended with a failed stream
  std::atomic<bool> loop_{false};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace snx
