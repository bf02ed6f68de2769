// The sound device under the sound library: a playback stream and a capture stream
// of interleaved PCM frames.
//
// Devices, chosen by a name (normally $SNX_BACKEND):
//   ""/unset   ALSA "default"; when no card opens, the null device
//   "alsa"     ALSA "default", no fallback;  "alsa:NAME" the ALSA PCM NAME
//   "file:PATH" playback appended to the WAV file PATH (created or emptied when the
//              first frames of an output stream arrive); capture reads PATH as a WAV
//              file of the same format, silence after its end
//   "null"     playback goes nowhere, capture gives silence
// The file and null devices keep the pace of a real card: a stream takes frames at
// the sample rate, with a short queue in front of the "speaker".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orv {

struct SoundFormat {
  uint32_t rate = 0;      // frames per second
  uint16_t channels = 0;
  uint16_t bits = 0;      // 8 (unsigned), 16, 24 (packed) or 32 (signed, little-endian)
  uint32_t BlockAlign() const { return uint32_t(channels) * bits / 8; }
  uint32_t BytesPerSec() const { return BlockAlign() * rate; }
  bool operator==(const SoundFormat&) const = default;
};

// Formats any device of ours can carry: PCM 8/16/24/32 bits, 1..8 channels,
// 100..384000 Hz. A device may accept less.
bool SoundFormatValid(const SoundFormat& f);

enum class SoundStatus {
  Ok,        // some or all frames moved
  TimedOut,  // nothing could move within the time-out; try again
  Lost,      // underrun, overrun or suspend: Recover(), then go on
  Failed,    // the stream is unusable
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual const SoundFormat& Format() const = 0;
  // Queues up to `count` whole frames, waiting at most `timeoutMs` for room;
  // `*written` gets the frames taken (also on an error).
  virtual SoundStatus Write(const void* frames, uint32_t count, uint32_t* written,
                            uint32_t timeoutMs) = 0;
  // After Lost: one attempt to bring the stream back; false when it is not back yet.
  virtual bool Recover() = 0;
  // Frames queued but not yet played.
  virtual uint32_t Queued() = 0;
  // Throws away the queued frames; the stream takes new frames at once.
  virtual void Drop() = 0;
  // The natural size of one write, in frames.
  virtual uint32_t PeriodFrames() const = 0;
};

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  virtual const SoundFormat& Format() const = 0;
  // Starts capturing; frames before the start are never delivered.
  virtual bool Start() = 0;
  // Takes up to `count` captured frames, waiting at most `timeoutMs` for the first.
  virtual SoundStatus Read(void* frames, uint32_t count, uint32_t* got, uint32_t timeoutMs) = 0;
  // Throws away what has been captured and not yet read.
  virtual SoundStatus Discard() = 0;
  virtual bool Recover() = 0;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual std::string Name() const = 0;
  // Null when the device can't carry the format (or fails to open).
  virtual std::unique_ptr<SoundOutput> OpenOutput(const SoundFormat& f) = 0;
  virtual std::unique_ptr<SoundInput> OpenInput(const SoundFormat& f) = 0;
};

// Null for an unknown name or a device that can't be opened. `name` null: $SNX_BACKEND.
std::unique_ptr<SoundDevice> OpenSoundDevice(const char* name = nullptr);

// The devices themselves (sounddev_*.cpp).
std::unique_ptr<SoundDevice> MakeNullSoundDevice();
std::unique_ptr<SoundDevice> MakeFileSoundDevice(const std::string& path);
// Null when the PCM can't be opened for playback or ALSA is not built in.
std::unique_ptr<SoundDevice> MakeAlsaSoundDevice(const std::string& pcmName);

}  // namespace orv
