// Signal snapshots (".cs"): one acquired block of complex IF samples with the tone,
// block time and bandwidth it was taken with. Little-endian, no padding:
//   0 int32 code "CSig" (FourCC), 4 int32 header size (20), 8 int32 tone Hz,
//   12 int32 block time ms, 16 int32 bandwidth (= sample rate) Hz,
//   header size: uint32 words, I in the high and Q in the low 16 bits,
//   time x bandwidth / 1000 of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modresult.h"

namespace wavelib {

struct WaveLibContext;
struct WaveVector;

constexpr int32_t kSnapshotHeaderSize = 20;
// Longest block the signals window takes, ms.
constexpr int32_t kSnapshotMaxTime = 10000;

struct SignalSnapshot {
  int32_t tone = 0;        // Hz
  int32_t time = 0;        // ms
  int32_t bandwidth = 0;   // Hz, as stored
  int32_t bandIndex = -1;  // first entry of the bandwidth table not below it
  std::vector<uint32_t> words;
};

// Number of sample words of a block: time (ms) x bandwidth (Hz) / 1000.
int64_t SnapshotWordCount(int32_t timeMs, int32_t bandwidthHz);
// Index of the first bandwidth (kHz, a 0 ends the table) not below hz, or -1.
int32_t FirstBandwidthNotBelow(const std::vector<uint32_t>& tableKHz, int64_t hz);

// jobDir + "_" + tone + ".cs".
std::string SignalCsName(const std::string& jobDir, int32_t tone);
// Header and words of a snapshot as they go to the file; false when the buffer holds
// fewer words than time x bandwidth / 1000 or the header values are not positive.
bool SignalCsBytes(const uint32_t* words, size_t wordCount, const TModResult& r,
                   std::string& bytes, std::string& error);
// Writes the snapshot of the block (overwriting). A failure is shown in a message box
// and gives false; nothing else is touched.
bool DumpSignalCs(const std::string& jobDir, const uint32_t* words, size_t wordCount,
                  const TModResult& r);

// Checks a snapshot's bytes against their length and the bandwidth table. On success
// fills out; otherwise out is untouched and error says why (cp1251).
bool ParseSignalCs(std::string_view bytes, const std::vector<uint32_t>& tableKHz,
                   SignalSnapshot& out, std::string& error);
// Reads a snapshot file. A file that is not a whole snapshot is refused with a message
// box (caption "ОШИБКА") and false, out unchanged.
bool LoadSignalCs(const std::string& path, const std::vector<uint32_t>& tableKHz,
                  SignalSnapshot& out);

// The loader's open dialog (filter "Сигналы *.CS|*.cs"); false when cancelled.
bool AskSnapshotFile(const std::string& initialDir, std::string& path);

// Saving a displayed signal: the dialog "Сохранить сигнал как..." (starting in jobDir
// while dialogDir is still empty; afterwards in the folder last saved to), then the
// vector as a mono 22050 Hz 16-bit WAV file. False when cancelled, or when the file
// could not be written (shown in a message box).
bool SaveSignalWav(WaveLibContext& ctx, WaveVector& v, const std::string& jobDir,
                   std::string& dialogDir);

}  // namespace wavelib
