/*
 * Puts one playback stream and one voice behind a manager and hands out sounds that play through
 * that voice. Opening checks the format, opens the stream and starts a voice on it; creating a
 * sound copies the samples into a block shared with the voice. A sound holds a plain pointer to
 * the voice, so it must be gone before the manager closes or opens again.
 */
#include "sound_objects.h"

namespace snx {

// ---- CSound ----

CSound::CSound(Voice* voice, std::shared_ptr<SoundData> data, uint32_t flags)
    : voice_(voice), data_(std::move(data)), flags_(flags) {}

// When the voice holds another sound's data, Release leaves it playing.
CSound::~CSound() { voice_->Release(data_); }

HRESULT CSound::Play(bool loop) {
  if (!voice_ || !data_) return CO_E_NOTINITIALIZED;
  return voice_->Play(data_, loop) ? S_OK : kFailed;
}

HRESULT CSound::Stop() {
  voice_->Stop();
  return S_OK;
}

// While the voice runs, its worker moves the read position, so the rewind is then left to the
// worker.
HRESULT CSound::Reset() {
  // The voice puts the position back to 0 whenever it stops.
  if (!voice_->IsPlaying()) data_->wave.ResetFile();
  return S_OK;
}

bool CSound::IsPlaying() const { return voice_->IsPlaying(); }

HRESULT CSound::SetEqualizer(const int32_t gainsDb[Equalizer5::kBands]) {
  if (!(flags_ & DSBCAPS_CTRLFX)) return kFailed;
  if (voice_->IsPlaying()) return kFailed;  // the filters belong to the worker while it plays
  return data_->eq.Configure(data_->wave.GetFormat(), gainsDb) ? S_OK : E_INVALIDARG;
}

// ---- CSoundManager ----

CSoundManager::~CSoundManager() { Close(); }

void CSoundManager::Close() {
  voice_.reset();  // joins the worker before its stream goes
  output_.reset();
  device_.reset();
}

HRESULT CSoundManager::Open(void* /*window*/, uint32_t /*level*/, uint16_t channels, uint32_t rate,
                            uint16_t bits) {
  Close();
  device_ = orv::OpenSoundDevice();
  if (!device_) return kFailed;
  const HRESULT hr = SetPrimaryFormat(channels, rate, bits);
  if (hr < 0) Close();
  return hr;
}

HRESULT CSoundManager::SetPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  if (!device_) return CO_E_NOTINITIALIZED;
  const orv::SoundFormat f{rate, channels, bits};
  if (!orv::SoundFormatValid(f)) return kFailed;
  // The voice writes through a plain pointer to the old stream, so its worker is joined before
  // that stream is replaced.
  voice_.reset();
  output_ = device_->OpenOutput(f);
  if (!output_) return kFailed;
  voice_ = std::make_unique<Voice>(output_.get());
  return S_OK;
}

// device_ stays null on this path, so a later SetPrimaryFormat returns CO_E_NOTINITIALIZED.
HRESULT CSoundManager::OpenWithOutput(std::unique_ptr<orv::SoundOutput> output) {
  Close();
  if (!output) return E_INVALIDARG;
  output_ = std::move(output);
  voice_ = std::make_unique<Voice>(output_.get());
  return S_OK;
}

// *out is written only on success. Only whole frames are taken: with 4-byte frames, 1002 bytes
// leave 2 over and are refused. This keeps the wrap of a loop on a frame boundary.
HRESULT CSoundManager::CreateSoundFromMemory(std::unique_ptr<CSound>* out, const uint8_t* data,
                                             size_t size, const orv::SoundFormat& format,
                                             uint32_t flags, uint32_t count) {
  if (!voice_) return CO_E_NOTINITIALIZED;
  if (!out || !data || size == 0 || count == 0) return E_INVALIDARG;
  // One stream, one voice: a sound has exactly one buffer.
  if (count != 1 || !(format == output_->Format()) || size % format.BlockAlign() != 0)
    return E_INVALIDARG;
  auto sd = std::make_shared<SoundData>();
  if (!sd->wave.OpenFromMemory(data, size, format)) return E_INVALIDARG;
  *out = std::make_unique<CSound>(voice_.get(), std::move(sd), flags);
  return S_OK;
}

}  // namespace snx
