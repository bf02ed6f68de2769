// Snapshot reader on arbitrary bytes; an accepted block then goes through the numeric
// routines the signals window applies to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signal_cs.h"
#include "wave_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The list passed as the permitted bands includes a 0 entry, so the parser is also run with that
  // value in its table.
  static const std::vector<uint32_t> kBands = {10, 30, 100, 300, 0};
  wavelib::SignalSnapshot s;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!wavelib::ParseSignalCs(bytes, kBands, s, error)) {
    // A refusal has to leave no words behind and give a reason; either lapse stops the run.
    if (!s.words.empty() || error.empty()) __builtin_trap();
    return 0;
  }
  if (int64_t(s.words.size()) != wavelib::SnapshotWordCount(s.time, s.bandwidth)) __builtin_trap();
  // An accepted block must have been long enough for 20 bytes plus 4 per word: 100 words need at
  // least 420 bytes of input.
  if (20 + 4 * s.words.size() > size) __builtin_trap();

  wavelib::WaveLibContext ctx;
  ctx.sampleRate = float(s.bandwidth);
  const int32_t n = int32_t(s.words.size());
  wavelib::ComplexVector v = wavelib::VectorPairNew(ctx, n);
  for (int32_t i = 0; i < n; ++i) {
    // Each word packs two signed 16-bit samples, the high half into re and the low half into im:
    // 0xFFFF0001 gives -1 and 1.
    v.re->data[size_t(i)] = int16_t(s.words[size_t(i)] >> 16);
    v.im->data[size_t(i)] = int16_t(s.words[size_t(i)] & 0xFFFF);
  }
  // Ends as the largest power of two that fits in n, held to 16: n = 1000 gives 9 (512 points),
  // while n of 0 or 1 gives 0.
  int32_t log2n = 0;
  while (log2n < 16 && (int32_t(2) << log2n) <= n) ++log2n;
  wavelib::ComplexVector bins = wavelib::VectorPairNew(ctx, 0);
  wavelib::Fft(ctx, bins, v, log2n, 0, true);
  // The transform above takes v while it still holds the samples; here v is both arguments, so the
  // calls below work on what this one leaves.
  wavelib::AmpPhase(ctx, v, v);
  wavelib::Detrend(ctx, *v.im, 2.0 * double(s.tone % 1000), true);
  wavelib::SingleBinDft(ctx, v, s.tone);
  wavelib::SoundFromVector(ctx, *v.im);
  return 0;
}
