// Signal snapshot files.
#include "signal_cs.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "dialogs.h"
#include "inifile.h"
#include "wave_lib.h"

namespace wavelib {
namespace {

// Anything larger than the longest block at the widest bandwidth, with room to spare.
constexpr uint64_t kMaxFileSize = 64ull << 20;

// Shifting fixes the byte order whatever the host's: 20 goes out as 14 00 00 00.
void PutLE32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Does no bounds check, so the caller must ensure that at + 4 fits in s. The uint8_t cast stops
// bytes from 0x80 up from sign-extending over the higher ones where char is signed.
uint32_t GetLE32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
  return v;
}

std::string IntText(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

int64_t SnapshotWordCount(int32_t timeMs, int32_t bandwidthHz) {
  // Widened before multiplying, since 10000 ms at 1000000 Hz already exceeds 32 bits. The division
  // drops the remainder: 3 ms at 12500 Hz gives 37 words.
  return int64_t(timeMs) * int64_t(bandwidthHz) / 1000;
}

int32_t FirstBandwidthNotBelow(const std::vector<uint32_t>& tableKHz, int64_t hz) {
  // The match is the narrowest sufficient band only if the table ascends. With 5, 10, 25, 0,
  // asking for 10001 Hz gives index 2 and 26000 Hz gives -1.
  for (size_t i = 0; i < tableKHz.size() && tableKHz[i] != 0; ++i)
    if (int64_t(tableKHz[i]) * 1000 >= hz) return int32_t(i);
  return -1;
}

std::string SignalCsName(const std::string& jobDir, int32_t tone) {
  // No separator is added, so jobDir must bring its own. One tone has one name per folder, and a
  // new snapshot replaces the former.
  return jobDir + "_" + IntText(tone) + ".cs";
}

bool SignalCsBytes(const uint32_t* words, size_t wordCount, const TModResult& r,
                   std::string& bytes, std::string& error) {
  const int64_t n = SnapshotWordCount(r.time, r.bandwidth);
  // Positive values can still give no words: 1 ms at 500 Hz rounds down to 0.
  if (r.time <= 0 || r.bandwidth <= 0 || n <= 0) {
    error = "Неверные время или полоса снимка сигнала.";
    return false;
  }
  if (!words || uint64_t(n) > wordCount) {
    error = "Снимок сигнала не записан: в буфере " + IntText(int64_t(words ? wordCount : 0)) +
            " отсчетов из " + IntText(n) + ".";
    return false;
  }
  // Cleared only after the checks, so a refused block leaves the caller's bytes as they were.
  bytes.clear();
  bytes.reserve(size_t(kSnapshotHeaderSize + 4 * n));
  PutLE32(bytes, uint32_t(FourCC("CSig")));
  PutLE32(bytes, uint32_t(kSnapshotHeaderSize));
  PutLE32(bytes, uint32_t(r.tone));
  PutLE32(bytes, uint32_t(r.time));
  PutLE32(bytes, uint32_t(r.bandwidth));
  for (int64_t i = 0; i < n; ++i) PutLE32(bytes, words[i]);
  return true;
}

bool DumpSignalCs(const std::string& jobDir, const uint32_t* words, size_t wordCount,
                  const TModResult& r) {
  std::string bytes, error;
  const std::string name = SignalCsName(jobDir, r.tone);
  // The whole image is built in memory first, so a refused block never touches an existing file of
  // that name.
  if (!SignalCsBytes(words, wordCount, r, bytes, error)) {
    orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return false;
  }
  if (!orv::AtomicWriteFile(name, bytes)) {
    orv::dlg::MessageBox("Не удалось записать файл " + name, "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return false;
  }
  return true;
}

bool ParseSignalCs(std::string_view bytes, const std::vector<uint32_t>& tableKHz,
                   SignalSnapshot& out, std::string& error) {
  // The length test must come first because GetLE32 reads unchecked.
  if (bytes.size() < 4 || int32_t(GetLE32(bytes, 0)) != FourCC("CSig")) {
    error = "Файл не является снимком сигнала.";
    return false;
  }
  if (bytes.size() < size_t(kSnapshotHeaderSize)) {
    error = "Файл снимка сигнала короче заголовка.";
    return false;
  }
  const int32_t header = int32_t(GetLE32(bytes, 4));
  const int32_t tone = int32_t(GetLE32(bytes, 8));
  const int32_t time = int32_t(GetLE32(bytes, 12));
  const int32_t band = int32_t(GetLE32(bytes, 16));
  // A longer header is accepted and its extra bytes skipped, as the words are read from offset
  // header. A negative size fails the first test, before the unsigned cast could make it huge.
  if (header < kSnapshotHeaderSize || uint64_t(header) > bytes.size()) {
    error = "Неверный размер заголовка снимка сигнала: " + IntText(header) + ".";
    return false;
  }
  // With time capped, the word count stays near 2.1e10 even at the largest int32 bandwidth, so 4 *
  // n below can't overflow.
  if (time <= 0 || time > kSnapshotMaxTime) {
    error = "Неверное время снимка сигнала: " + IntText(time) + " мс.";
    return false;
  }
  const int32_t index = band > 0 ? FirstBandwidthNotBelow(tableKHz, band) : -1;
  if (index < 0) {
    error = "Неизвестная полоса снимка сигнала: " + IntText(band) + " Гц.";
    return false;
  }
  const int64_t n = SnapshotWordCount(time, band);
  // Bytes after the last word are tolerated. 10 ms at 50000 Hz is 500 words, so with a 20-byte
  // header the file needs at least 2020 bytes.
  if (n <= 0 || uint64_t(header) + 4 * uint64_t(n) > bytes.size()) {
    error = "Файл снимка сигнала короче его " + IntText(n) + " отсчетов.";
    return false;
  }
  // All checks are behind, so out is never left half filled by a refused file.
  out.tone = tone;
  out.time = time;
  out.bandwidth = band;
  out.bandIndex = index;
  out.words.resize(size_t(n));
  for (int64_t i = 0; i < n; ++i) out.words[size_t(i)] = GetLE32(bytes, size_t(header + 4 * i));
  return true;
}

bool LoadSignalCs(const std::string& path, const std::vector<uint32_t>& tableKHz,
                  SignalSnapshot& out) {
  std::string error;
  std::string bytes;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // The size is tested before reading to keep a huge file out of memory. It means nothing when ec
  // is set, hence the order of the conditions.
  if (!ec && size > kMaxFileSize) {
    error = "Файл не является снимком сигнала.";
  } else if (ec || !orv::ReadWholeFile(path, bytes)) {
    error = "Не удалось прочитать файл";
  } else if (ParseSignalCs(bytes, tableKHz, out, error)) {
    return true;
  }
  orv::dlg::MessageBox(error + "\n" + path, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return false;
}

bool AskSnapshotFile(const std::string& initialDir, std::string& path) {
  return orv::dlg::OpenFileDialog("Открыть", "Сигналы *.CS|*.cs", initialDir, path);
}

bool SaveSignalWav(WaveLibContext& ctx, WaveVector& v, const std::string& jobDir,
                   std::string& dialogDir) {
  std::string name;
  if (!orv::dlg::SaveFileDialog("Сохранить сигнал как...", "WAV *.wav|*.wav",
                                dialogDir.empty() ? jobDir : dialogDir, name))
    return false;
  WaveSound* sound = SoundFromVector(ctx, v);
  const bool ok = WavWrite(ctx, *sound, name) >= 0;
  // The sound was only needed for the file.
  for (auto it = ctx.sounds.begin(); it != ctx.sounds.end(); ++it)
    if (it->get() == sound) {
      ctx.sounds.erase(it);
      break;
    }
  // The folder keeps its trailing slash and is remembered even if the write failed: "/a/b.wav"
  // gives "/a/". A name without a slash leaves dialogDir alone.
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) dialogDir = name.substr(0, slash + 1);
  if (!ok)
    orv::dlg::MessageBox("Не удалось записать файл " + name, "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return ok;
}

}  // namespace wavelib
