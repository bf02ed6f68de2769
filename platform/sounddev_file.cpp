// The file sound device: playback appended to a WAV file, capture read from one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sounddev.h"
#include "sounddev_pacedio.h"
#include "sounddev_wav.h"

namespace orv {

namespace {

using sounddev_detail::FillSilence;

// write may take fewer bytes than asked, so the loop moves p past what was taken and asks again
// for the rest; a call interrupted by a signal is repeated. After false, part of the data may
// already be in the file.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The same loop at an explicit offset. pwrite leaves the descriptor's own file position alone, so
// Sink can rewrite the header at 0 and its next WriteAll still appends after the last sample.
bool PWriteAll(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
    at += w;
  }
  return true;
}

// Playback: the file is created (or emptied) when the first frames arrive and its
// header is brought up to date after every write, so it is a valid WAV file at any
// moment, also after a crash.
class FileOutput : public sounddev_detail::PacedOutput {
 public:
  FileOutput(const SoundFormat& f, std::string path) : PacedOutput(f), path_(std::move(path)) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }

 protected:
  bool Sink(const void* frames, uint32_t count) override {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) return false;
      const auto h = MakeWavHeader(Format(), 0);
      if (!WriteAll(fd_, h.data(), h.size())) return false;
    }
    const uint64_t bytes = uint64_t(count) * Format().BlockAlign();
    if (dataBytes_ + bytes > kMaxData) return false;  // a WAV file ends at 4 GB
    // Samples go first and the header after them: a stop between the two leaves a header that
    // counts too few bytes, not one that promises samples the file lacks.
    if (!WriteAll(fd_, static_cast<const uint8_t*>(frames), size_t(bytes))) return false;
    dataBytes_ += bytes;
    const auto h = MakeWavHeader(Format(), uint32_t(dataBytes_));
    return PWriteAll(fd_, h.data(), h.size(), 0);
  }

 private:
  // Leaves room for the header: 4294967295 - 44 = 4294967251 bytes, so dataBytes_ fits the 32-bit
  // size field and the cast in Sink loses nothing.
  static constexpr uint64_t kMaxData = 0xFFFFFFFFull - kWavHeaderBytes;
  std::string path_;
  int fd_ = -1;
  uint64_t dataBytes_ = 0;
};

// Capture: the samples of the file from the start of capture on, then silence.
class FileInput : public sounddev_detail::PacedInput {
 public:
  // Takes over fd, which the destructor closes.
  FileInput(const SoundFormat& f, int fd, const WavInfo& info)
      : PacedInput(f), fd_(fd), info_(info) {}
  ~FileInput() override { ::close(fd_); }

 protected:
  void Source(void* frames, uint32_t count) override {
    const uint32_t ba = Format().BlockAlign();
    const uint64_t total = info_.dataBytes / ba;
    // Testing pos_ first keeps total - pos_ from wrapping once capture has run past the end. With
    // total 1000, pos_ 900 and count 160, n is 100 and the other 60 frames become silence.
    uint32_t n = pos_ < total ? uint32_t(std::min<uint64_t>(count, total - pos_)) : 0;
    auto* dst = static_cast<uint8_t*>(frames);
    size_t done = 0;
    const size_t want = size_t(n) * ba;
    while (done < want) {
      const ssize_t r = ::pread(fd_, dst + done, want - done, off_t(info_.dataOffset + pos_ * ba + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += size_t(r);
    }
    // After a short read only whole frames count: 10 bytes of 4-byte frames give n = 2, and
    // silence overwrites from byte 8 on.
    n = uint32_t(done / ba);
    FillSilence(dst + size_t(n) * ba, count - n, Format());
    // Advances by count even when fewer frames were read, which keeps the place in the file in
    // step with the capture clock.
    pos_ += count;
  }
  void Skip(uint64_t count) override { pos_ += count; }

 private:
  int fd_;
  WavInfo info_;
  uint64_t pos_ = 0;  // frames of the file already passed
};

class FileDevice : public SoundDevice {
 public:
  explicit FileDevice(std::string path) : path_(std::move(path)) {}
  std::string Name() const override { return "file:" + path_; }
  std::unique_ptr<SoundOutput> OpenOutput(const SoundFormat& f) override {
    if (!SoundFormatValid(f)) return nullptr;
    return std::make_unique<FileOutput>(f, path_);
  }
  std::unique_ptr<SoundInput> OpenInput(const SoundFormat& f) override {
    if (!SoundFormatValid(f)) return nullptr;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a pipe never blocks
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(fileSize, kMaxHeader)));
    size_t got = 0;
    while (got < head.size()) {
      const ssize_t r = ::pread(fd, head.data() + got, head.size() - got, off_t(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    WavInfo info;
    std::string error;
    // Samples are passed on unconverted, so the file must have exactly the requested format. The
    // descriptor is closed on refusal and handed to FileInput on success.
    if (!ParseWavHeader(head.data(), got, fileSize, &info, &error) || !(info.format == f)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileInput>(f, fd, info);
  }

 private:
  static constexpr uint64_t kMaxHeader = 1 << 20;
  std::string path_;
};

}  // namespace

std::unique_ptr<SoundDevice> MakeFileSoundDevice(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<FileDevice>(path);
}

}  // namespace orv
