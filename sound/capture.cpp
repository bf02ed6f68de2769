/*
 * Fills a caller's buffer with an exact number of recorded bytes, blocking until it is full or the
 * input fails. ReadCapture splits the byte count into whole frames and a cut last one, and
 * ReadFrames gathers both from reads that may come up short. CaptureOnce opens a device for a
 * single call, while RealTimeCapture keeps one between calls and drops the backlog before it
 * reads.
 */
#include "capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace snx {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps after each failed try, so a stream that stays lost blocks for at least a second before
// this gives up.
bool RecoverInput(orv::SoundInput& in) {
  for (int a = 0; a < kRecoverAttempts; ++a) {
    if (in.Recover()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Reads `frames` whole frames.
bool ReadFrames(orv::SoundInput& in, uint8_t* dst, uint64_t frames, bool mendLost,
                int* recoveries) {
  const uint32_t ba = in.Format().BlockAlign();
  uint64_t done = 0;
  auto lastProgress = Clock::now();
  while (done < frames) {
    const uint32_t want = uint32_t(std::min<uint64_t>(frames - done, 1u << 16));
    uint32_t got = 0;
    const orv::SoundStatus st = in.Read(dst + done * ba, want, &got, 100);
    // Counted before the status is looked at, so frames that arrive along with a timeout or a loss
    // are kept.
    done += got;
    if (got > 0) lastProgress = Clock::now();
    switch (st) {
      case orv::SoundStatus::Ok:
        break;
      case orv::SoundStatus::TimedOut:
        // Only the time since the last frame counts, so a slow input that still delivers never
        // fails here.
        if (Clock::now() - lastProgress > std::chrono::milliseconds(kCaptureStallMs)) return false;
        break;
      case orv::SoundStatus::Lost:
        // The count is shared by both reads of one ReadCapture call: ten losses may be mended, the
        // eleventh fails.
        if (!mendLost || ++*recoveries > kCaptureRecoveries || !RecoverInput(in)) return false;
        // Time spent recovering must not count as a stall.
        lastProgress = Clock::now();
        break;
      case orv::SoundStatus::Failed:
        return false;
    }
  }
  return true;
}

}  // namespace

bool ReadCapture(orv::SoundInput& in, uint8_t* dst, uint64_t bytes, bool mendLost) {
  const uint32_t ba = in.Format().BlockAlign();
  if (!dst || ba == 0) return false;
  int recoveries = 0;
  const uint64_t whole = bytes / ba;
  if (!ReadFrames(in, dst, whole, mendLost, &recoveries)) return false;
  // With 4-byte frames, 10 bytes are two whole frames and 2 bytes of a third, which goes through a
  // local buffer so dst isn't overrun.
  const uint32_t rest = uint32_t(bytes % ba);
  if (rest == 0) return true;
  uint8_t frame[64];  // a frame is at most 8 channels x 4 bytes
  if (ba > sizeof frame || !ReadFrames(in, frame, 1, mendLost, &recoveries)) return false;
  std::memcpy(dst + whole * ba, frame, rest);
  return true;
}

bool CaptureOnce(const orv::SoundFormat& f, uint8_t* dst, uint64_t bytes) {
  auto device = orv::OpenSoundDevice();
  if (!device) return false;
  auto in = device->OpenInput(f);
  if (!in || !in->Start()) return false;
  // A recording is one stretch of sound: a gap in it fails the call.
  return ReadCapture(*in, dst, bytes, false);
}

bool RealTimeCapture::Run(const orv::SoundFormat& f, uint8_t* dst, uint32_t size) {
  if (in_ && !(in_->Format() == f)) Release();  // the library's format has changed
  if (!in_) {
    device_ = orv::OpenSoundDevice();
    if (device_) in_ = device_->OpenInput(f);
    if (!in_ || !in_->Start()) {
      Release();  // the next call tries again from scratch
      return false;
    }
  }
  // What was captured since the last call is not delivered.
  orv::SoundStatus st = in_->Discard();
  // A loss is mended and the input discarded again, so the read still starts from now.
  if (st == orv::SoundStatus::Lost) {
    if (!RecoverInput(*in_)) return false;
    st = in_->Discard();
  }
  if (st != orv::SoundStatus::Ok) return false;
  return ReadCapture(*in_, dst, size, true);
}

// The input goes before the device that opened it.
void RealTimeCapture::Release() {
  in_.reset();
  device_.reset();
}

}  // namespace snx
