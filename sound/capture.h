// Capture for the sound library: one blocking recording, and a looping capture
// that hands over one buffer-full per call.
#pragma once
#include <cstdint>
#include <memory>

#include "sounddev.h"

namespace snx {

// Bounds of every capture wait.
constexpr uint32_t kCaptureStallMs = 2000;  // no frame for this long: the capture failed
constexpr int kCaptureRecoveries = 10;      // lost streams mended per call
constexpr int kRecoverAttempts = 100;       // 10 ms apart

// Reads exactly `bytes` bytes (any count; a trailing part frame is cut from one more
// frame) from a started input. `mendLost`: an overrun is recovered (a bounded number
// of times) and the capture goes on; otherwise it fails the read.
bool ReadCapture(orv::SoundInput& in, uint8_t* dst, uint64_t bytes, bool mendLost);

// One recording of `bytes` bytes from the device of $SNX_BACKEND.
bool CaptureOnce(const orv::SoundFormat& f, uint8_t* dst, uint64_t bytes);

// Looping capture: the device stays open from the first Run until Release.
class RealTimeCapture {
 public:
  // Copies the next `size` bytes captured from now on into `dst`.
  bool Run(const orv::SoundFormat& f, uint8_t* dst, uint32_t size);
  void Release();
  bool Open() const { return in_ != nullptr; }

 private:
  std::unique_ptr<orv::SoundDevice> device_;
  std::unique_ptr<orv::SoundInput> in_;
};

}  // namespace snx
