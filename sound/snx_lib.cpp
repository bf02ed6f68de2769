// The exported functions of SNX_lib over one process-wide state.
#include "snx_lib.h"

#include <memory>
#include <mutex>

#include "capture.h"
#include "fft.h"
#include "sound_objects.h"

namespace {

using namespace snx;

// The longest sound or recording we take: about three hours of CD-quality stereo.
constexpr int64_t kMaxSoundBytes = int64_t(1) << 30;

// The exports take mu before they touch the other members. sound holds a plain pointer to the
// voice inside manager, so wherever both are dropped, sound goes first.
struct Library {
  std::mutex mu;
  std::unique_ptr<CSoundManager> manager;
  std::unique_ptr<CSound> sound;
  int32_t seconds = 0;
  orv::SoundFormat format{};  // of every sound and recording; set by SNX_Init
  RealTimeCapture rt;

  // Unloading the library (or leaving the process) stops the voice and joins its
  // worker while the code is still there.
  ~Library() {
    sound.reset();
    manager.reset();
    rt.Release();
  }

  // BytesPerSec x Seconds in 64 bits; 0 when not positive or beyond the limit.
  int64_t SoundBytes() const {
    // Both factors are widened first, so the product can't overflow 32 bits. At 176400 bytes a
    // second, 6086 seconds give 1073570400 and pass; 6087 seconds go beyond 2^30 and give 0.
    const int64_t n = int64_t(format.BytesPerSec()) * int64_t(seconds);
    return n > 0 && n <= kMaxSoundBytes ? n : 0;
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

// Takes the lock itself, so a caller must not hold it: the mutex isn't recursive. The old sound
// goes before the checks, so a refused call leaves none current. Refused gains are the exception:
// CreateSoundFromMemory has stored the new sound by then.
bool NewSound(const void* data, uint32_t flags, const int32_t* gains) {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  L.sound.reset();
  if (!L.manager) return false;
  const int64_t size = L.SoundBytes();
  if (size == 0) return false;
  if (L.manager->CreateSoundFromMemory(&L.sound, static_cast<const uint8_t*>(data), size_t(size),
                                       L.format, flags, 1) < 0)
    return false;
  return !gains || L.sound->SetEqualizer(gains) >= 0;
}

}  // namespace

// The catch around the whole body keeps a C++ exception, such as a failed allocation, from
// crossing the C interface; the other exports do the same.
SNX_API bool SNX_Init(void* window, SoundParams* params) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  // A device opened before goes first, with its sound.
  L.sound.reset();
  L.manager.reset();
  if (!params || params->SampleRate <= 0) return false;
  // Only the low 16 bits count: 0x10002 channels are taken as 2.
  const auto channels = uint16_t(params->Channels & 0xFFFF);
  const auto bits = uint16_t(params->Bits & 0xFFFF);
  auto manager = std::make_unique<CSoundManager>();
  if (manager->Open(window, DSSCL_PRIORITY, channels, uint32_t(params->SampleRate), bits) < 0)
    return false;
  // Stored only once the open has worked; a failed call leaves the format and seconds of an
  // earlier one in place.
  L.manager = std::move(manager);
  L.format = orv::SoundFormat{uint32_t(params->SampleRate), channels, bits};
  L.seconds = params->Seconds;
  params->BytesPerSec = int32_t(L.format.BytesPerSec());
  return true;
} catch (...) {
  return false;
}

// format and seconds stay as they are, so SNX_In can still record after this; playing needs
// another SNX_Init.
SNX_API bool SNX_Exit(void) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  L.sound.reset();
  L.manager.reset();
  return true;
} catch (...) {
  return true;
}

SNX_API bool SNX_Stop(void) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  if (L.sound) {
    // Stop comes first because Reset rewinds only when the voice is idle.
    L.sound->Stop();
    L.sound->Reset();
  }
  return true;
} catch (...) {
  return true;
}

SNX_API bool SNX_Play(bool Loop) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  return L.sound && L.sound->Play(Loop) >= 0;
} catch (...) {
  return false;
}

SNX_API bool SNX_IsPlay(void) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  return L.sound && L.sound->IsPlaying();
} catch (...) {
  return false;
}

SNX_API bool SNX_Sound(const void* data) try {
  return NewSound(data, DSBCAPS_GLOBALFOCUS, nullptr);
} catch (...) {
  return false;
}

SNX_API bool SNX_SoundEQ5(const void* data, int32_t gain250, int32_t gain500, int32_t gain1000,
                          int32_t gain2000, int32_t gain4000) try {
  const int32_t gains[Equalizer5::kBands] = {gain250, gain500, gain1000, gain2000, gain4000};
  return NewSound(data, DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLFX, gains);
} catch (...) {
  return false;
}

SNX_API bool SNX_In(void* buffer) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  if (!buffer || !orv::SoundFormatValid(L.format)) return false;
  const int64_t size = L.SoundBytes();
  if (size == 0) return false;
  // The lock is held until the recording ends, so a call from another thread waits that long,
  // SNX_Stop included.
  return CaptureOnce(L.format, static_cast<uint8_t*>(buffer), uint64_t(size));
} catch (...) {
  return false;
}

SNX_API bool SNX_InRT(void* buffer, int32_t Size, bool Run) try {
  Library& L = Lib();
  std::lock_guard lk(L.mu);
  // Release comes before the argument checks, so a closing call may pass a null buffer and a Size
  // of 0.
  if (!Run) {
    L.rt.Release();
    return true;
  }
  if (!buffer || Size <= 0 || !orv::SoundFormatValid(L.format)) return false;
  return L.rt.Run(L.format, static_cast<uint8_t*>(buffer), uint32_t(Size));
} catch (...) {
  return false;
}

SNX_API bool SNX_FFT(const double* input, uint32_t n, double* output) try {
  // Uses none of the shared state, so it takes no lock and needs no SNX_Init.
  return LevelSpectrum(input, n, output);
} catch (...) {
  return false;
}
