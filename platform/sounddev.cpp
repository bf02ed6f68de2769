/*
 * Turns a device name into a sound device and supplies the null device, whose streams reuse the
 * paced base classes and replace just the ends where frames leave or arrive.
 */
#include "sounddev.h"

#include <cstdlib>
#include <string_view>

#include "sounddev_pacedio.h"

namespace orv {

namespace {

using sounddev_detail::FillSilence;

class NullOutput : public sounddev_detail::PacedOutput {
 public:
  using PacedOutput::PacedOutput;

 protected:
  bool Sink(const void*, uint32_t) override { return true; }
};

class NullInput : public sounddev_detail::PacedInput {
 public:
  using PacedInput::PacedInput;

 protected:
  void Source(void* frames, uint32_t count) override { FillSilence(frames, count, Format()); }
  // Silence has no position, so there is nothing to move past.
  void Skip(uint64_t) override {}
};

class NullDevice : public SoundDevice {
 public:
  std::string Name() const override { return "null"; }
  std::unique_ptr<SoundOutput> OpenOutput(const SoundFormat& f) override {
    if (!SoundFormatValid(f)) return nullptr;
    return std::make_unique<NullOutput>(f);
  }
  std::unique_ptr<SoundInput> OpenInput(const SoundFormat& f) override {
    if (!SoundFormatValid(f)) return nullptr;
    return std::make_unique<NullInput>(f);
  }
};

}  // namespace

std::unique_ptr<SoundDevice> MakeNullSoundDevice() { return std::make_unique<NullDevice>(); }

std::unique_ptr<SoundDevice> OpenSoundDevice(const char* name) {
  // The variable is read only for a null name; an empty name passed in goes straight to the
  // default choice below.
  if (!name) name = std::getenv("SNX_BACKEND");
  const std::string_view s = name ? name : "";
  if (s.empty()) {
    // Only this unnamed case falls back to the null device; a card asked for by name gives null
    // when it can't be opened.
    if (auto dev = MakeAlsaSoundDevice("default")) return dev;
    return MakeNullSoundDevice();
  }
  if (s == "null") return MakeNullSoundDevice();
  if (s == "alsa") return MakeAlsaSoundDevice("default");
  // "alsa:hw:0" opens the PCM "hw:0". A bare "alsa:" fails the length test and ends as an unknown
  // name.
  if (s.starts_with("alsa:") && s.size() > 5) return MakeAlsaSoundDevice(std::string(s.substr(5)));
  if (s.starts_with("file:") && s.size() > 5) return MakeFileSoundDevice(std::string(s.substr(5)));
  return nullptr;
}

}  // namespace orv
