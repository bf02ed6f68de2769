// Shared pieces of the DSP and modulation tests: a window stand-in that records what
// it is shown, a simulated driver whose answers a test can change, and a fixture with
// a scratch folder, scripted dialogs, a fast clock and a silent sound device.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "dialogs.h"
#include "dsp_module.h"
#include "dsp_sim.h"
#include "random.h"
#include "test_support.h"
#include "text.h"

namespace dsptest {

// A PCM WAV file: its format chunk and the 16-bit samples of its data chunk.
struct Wav {
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};
inline Wav ReadWav(const std::filesystem::path& p) {
  const std::string b = orvtest::ReadFile(p);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
  Wav w;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (id == "fmt " && body + 16 <= b.size()) {
      w.channels = u16(body + 2);
      w.rate = u32(body + 4);
      w.bits = u16(body + 14);
    } else if (id == "data") {
      for (size_t i = body; i + 1 < b.size() && i + 1 < body + size; i += 2)
        w.samples.push_back(int16_t(u16(i)));
      break;
    }
    at = body + size + (size & 1);
  }
  return w;
}

struct RecordingUi : dsp::DspUi {
  std::vector<std::string> waits;  // "caption|line1|line2"
  int hides = 0;
  std::vector<std::string> states;
  std::vector<std::string> captions;
  std::vector<std::string> bandItems;
  int32_t bandSelected = -1;
  std::vector<bool> comPortEnabled;
  int32_t blockTime = -1;
  int32_t comPort = 4;
  bool pause = false;
  bool dump = false;
  // What the bin view got: status text, the bins and their axis.
  std::string modStatus;
  std::vector<double> binsA, binsP;
  float binSpacing = 0, binRate = -1, binXScale = 0;
  int32_t binFirst = 0;
  const dsp::DspStation* station = nullptr;

  void ShowWait(const std::string& c, const std::string& l1, const std::string& l2) override {
    waits.push_back(c + "|" + l1 + "|" + l2);
  }
  void HideWait() override { ++hides; }
  // What the window does when the procedures let it run (nothing by default).
  std::function<void()> onProcessMessages;
  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
  }
  int32_t ComPortIndex() override { return comPort; }
  void EnableComPort(bool e) override { comPortEnabled.push_back(e); }
  void SetBandwidthItems(const std::vector<std::string>& items, int32_t sel) override {
    bandItems = items;
    bandSelected = sel;
  }
  void SetCaption(const std::string& c) override { captions.push_back(c); }
  void SetBlockTime(int32_t ms) override { blockTime = ms; }
  bool PauseChecked() override { return pause; }
  void ShowState(const std::string& t) override { states.push_back(t); }
  bool DumpChecked() override { return dump; }
  void ShowModulation(const std::string& status) override {
    modStatus = status;
    if (!station) return;
    binsA = station->block.re->data;
    binsP = station->block.im->data;
    binSpacing = station->wave.binSpacing;
    binRate = station->wave.sampleRate;
    binXScale = station->wave.xScale;
    binFirst = station->wave.firstBinFreq;
  }
};

// The simulator, with answers a test can change and calls it can count.
struct TestDriver : dsp::SimDspDriver {
  int32_t openResult = 0;
  int opens = 0, closes = 0, noiseOpens = 0, noiseCloses = 0, noiseStarts = 0, acquires = 0;
  // Noise meter: status to report (0 keeps it not ready), and whether a reading ends.
  int32_t noiseStatus = 1;
  bool noiseReady = true;
  int32_t shortBy = 0;  // words the acquisition leaves out
  uint8_t holdSeenByAcquire = 0xFF;
  const dsp::DspThreadFlags* flags = nullptr;

  int32_t DspModuleOpen(const std::string& fw, dsp::DspContext& ctx) override {
    ++opens;
    lastFirmware = fw;
    SimDspDriver::DspModuleOpen(fw, ctx);
    return openResult;
  }
  int32_t DspModuleAcquire(uint32_t* buffer, int32_t capacity) override {
    ++acquires;
    if (flags) holdSeenByAcquire = flags->hold;
    const int32_t n = SimDspDriver::DspModuleAcquire(buffer, capacity);
    return n > 0 ? n - shortBy : n;
  }
  void NoiseMeterOpen(dsp::NoiseMeterContext& nm) override {
    ++noiseOpens;
    SimDspDriver::NoiseMeterOpen(nm);
  }
  void NoiseMeterPoll(dsp::NoiseMeterContext& nm) override {
    SimDspDriver::NoiseMeterPoll(nm);
    nm.status = noiseStatus;
    nm.ready = noiseStatus > 0 && noiseReady ? 1 : 0;
  }
  bool NoiseMeterStart(dsp::NoiseMeterContext& nm) override {
    ++noiseStarts;
    return SimDspDriver::NoiseMeterStart(nm);
  }
  bool NoiseMeterClose() override {
    ++noiseCloses;
    return true;
  }
  std::string lastFirmware;
};

class DspTest : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    log_ = (dir / "dialogs.log").string();
    orv::dlg::SetScript(log_, "");
    ::setenv("SNX_BACKEND", "null", 1);
    orv::SetTimeScale(0.01);
    orv::RandSeed(12345);
    rec_ = TRPUdata{};
    rec_.IFFreq = 21400000;
    st.record = &rec_;
    st.progDir = dir.string() + "/";
    st.jobDir = dir.string() + "/brena/";
    ui.station = &st;
    driver.flags = &st.thread;
  }
  void TearDown() override {
    orv::SetTimeScale(1);
    ::unsetenv("SNX_BACKEND");
    orv::dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  // The message boxes shown so far, as "caption|text" in UTF-8 (line breaks as \n).
  std::vector<std::string> Boxes() const {
    std::vector<std::string> lines;
    std::ifstream f(log_);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }
  static std::string Utf8(const std::string& cp1251) { return orv::Cp1251ToUtf8(cp1251); }
  // The DSP opened and set up for a block of ms at the bandwidth index.
  void Ready(int32_t bandIndex, int32_t ms) {
    ASSERT_TRUE(dsp::InitDspAndNoiseMeter(st, true, false, true));
    st.dsp.bandIndex = bandIndex;
    st.dsp.sampleCount = ms * int32_t(st.BandKHz(bandIndex));
    ASSERT_TRUE(dsp::DspSetupAcquisition(st));
  }

  std::string log_;
  TRPUdata rec_{};
  RecordingUi ui;
  TestDriver driver;
  dsp::DspStation st{driver, ui};
};

}  // namespace dsptest
