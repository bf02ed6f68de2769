// The device manager and the sound of the sound library.
#pragma once
#include <cstdint>
#include <memory>

#include "sounddev.h"
#include "voice.h"

namespace snx {

// Results: 0 success; negative values are failures.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT kFailed = -1000;                            // a device call failed
constexpr HRESULT CO_E_NOTINITIALIZED = int32_t(0x800401F0);  // no device / no buffers
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);         // null or empty argument

// Sound flags.
constexpr uint32_t DSBCAPS_CTRLFX = 0x200;         // the sound may be equalised
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;   // plays also without the focus
constexpr uint32_t DSSCL_PRIORITY = 2;

class CSound {
 public:
  CSound(Voice* voice, std::shared_ptr<SoundData> data, uint32_t flags);
  ~CSound();  // stops the sound and lets go of its samples
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  HRESULT Play(bool loop);
  HRESULT Stop();
  HRESULT Reset();  // back to the start
  bool IsPlaying() const;
  // The five equaliser gains (dB); only for a sound made with DSBCAPS_CTRLFX.
  HRESULT SetEqualizer(const int32_t gainsDb[Equalizer5::kBands]);
  size_t GetBufferSize() const { return data_->wave.GetSize(); }

 private:
  Voice* voice_;
  std::shared_ptr<SoundData> data_;
  uint32_t flags_;
};

class CSoundManager {
 public:
  CSoundManager() = default;
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // Opens the sound device ($SNX_BACKEND) and its playback stream in the format;
  // a device that can't carry the format fails the open. A device opened before is
  // released first.
  HRESULT Open(void* window, uint32_t level, uint16_t channels, uint32_t rate, uint16_t bits);
  HRESULT SetPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits);
  // A sound over its own copy of `size` bytes at `data` (whole frames of `format`).
  HRESULT CreateSoundFromMemory(std::unique_ptr<CSound>* out, const uint8_t* data, size_t size,
                                const orv::SoundFormat& format, uint32_t flags, uint32_t count);
  // Test seam: plays through `output` instead of a device stream.
  HRESULT OpenWithOutput(std::unique_ptr<orv::SoundOutput> output);

 private:
  void Close();
  std::unique_ptr<orv::SoundDevice> device_;
  std::unique_ptr<orv::SoundOutput> output_;
  std::unique_ptr<Voice> voice_;
};

}  // namespace snx
