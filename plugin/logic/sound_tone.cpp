// The measurement tone through the sound library.
#include "sound_tone.h"

#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "pump.h"
#include "snx_lib.h"

namespace dsp {

// Builds a cosine block and plays it through the sound library: Init, then Sound, then Play. The
// flag is one static shared with the tone generator, which closes a device marked open before
// starting its own.
bool& SoundDeviceOpen() {
  static bool open = false;
  return open;
}

std::vector<uint8_t> SineToneBytes(int32_t hz, int64_t bytes) {
  std::vector<uint8_t> block(size_t(std::max<int64_t>(bytes, 0)), 0);
  // The angle i pi f / 22050 taken modulo 2 pi in whole numbers, so that it stays
  // exact however long the block is.
  constexpr int64_t kTurn = 2 * int64_t(kToneRate);
  // A negative frequency folds to its equivalent: -1000 becomes 43100.
  const int64_t f = ((int64_t(hz) % kTurn) + kTurn) % kTurn;
  for (size_t i = 0; i + 1 < block.size(); i += 2) {
    const int64_t step = (int64_t(i) % kTurn) * f % kTurn;
    // At 1000 Hz and i = 2 the step is 2000, and cos(0.285) x 64 = 61.4 is stored as 0, 61.
    const auto c = int16_t(std::trunc(std::cos(double(step) * M_PI / kToneRate) * 64));
    block[i] = uint8_t(uint16_t(c) >> 8);
    block[i + 1] = uint8_t(uint16_t(c) & 0xFF);
  }
  return block;
}

ToneResult StartTone(void* window, int32_t hz) {
  if (hz == 0) {
    SNX_Exit();
    orv::ProcessMessages();
    return ToneResult::Ok;
  }
  SoundDeviceOpen() = true;
  SoundParams params{kToneSeconds, kToneRate, 16, 1, 0};
  // BytesPerSec goes in as 0 and sizes the block below, so Init must come first.
  if (!SNX_Init(window, &params) || params.BytesPerSec <= 0) {
    orv::dlg::MessageBox("Ошибка инициализации звуковой карты!", "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return ToneResult::InitFailed;
  }
  {
    const std::vector<uint8_t> block =
        SineToneBytes(hz, int64_t(params.BytesPerSec) * params.Seconds);
    SNX_Sound(block.data());
  }
  return SNX_Play(true) ? ToneResult::Ok : ToneResult::PlayFailed;
}

bool SoundTone(void* window, int32_t hz) { return StartTone(window, hz) == ToneResult::Ok; }

}  // namespace dsp
