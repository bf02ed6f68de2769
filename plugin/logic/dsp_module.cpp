// The DSP module and the noise meter: initialisation, waiting for the acquisition
// thread and setting up an acquisition.
#include "dsp_module.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "clock.h"
#include "dialogs.h"
#include "helpers.h"
#include "pump.h"
#include "signal_cs.h"

namespace dsp {
namespace {

// Longest wait for the noise meter to come up, ms (the wait window says "до 1 мин.").
constexpr uint64_t kNoiseInitTimeoutMs = 60000;

// Turns an open result into one message line that already ends in a line feed, so the caller can
// append further text directly.
std::string DspOpenError(int32_t status, const std::string& progDir) {
  switch (status) {
    case kDspNoUsb:
      return "Нет USB-соединения.\n";
    case kDspNotFound:
      return "Модуль не найден. Возможно не подключен.\n";
    case kDspNoFirmware:
      return "Не загружен файл " + progDir + kFirmwareFile + "\n";
    default:
      // Widened to 64 bits before the sign is dropped, since the lowest int32_t has no positive
      // counterpart; -7 reads as "№7".
      return "Ошибка №" + orv::IntToStr(std::llabs(int64_t(status))) + "\n";
  }
}

}  // namespace

void DspUi::ProcessMessages() { orv::ProcessMessages(); }

DspStation::DspStation(DspDriver& d, DspUi& u) : driver(d), ui(u) {
  block = wavelib::VectorPairNew(wave, 0);
}

uint32_t DspStation::BandKHz(int32_t i) const {
  return i >= 0 && i < BandCount() ? dsp.bandTable[i] : 0;
}

// A null table counts as empty, and the scan stops after 64 entries even without a terminator.
// BandKHz relies on this: an index below the count implies a table to read.
int32_t DspStation::BandCount() const {
  int32_t n = 0;
  if (dsp.bandTable)
    while (n < 64 && dsp.bandTable[n] != 0) ++n;
  return n;
}

int32_t SelectBandwidth(const uint32_t* tableKHz, int64_t hz) {
  std::vector<uint32_t> table;
  if (tableKHz)
    for (int32_t i = 0; i < 64 && tableKHz[i] != 0; ++i) table.push_back(tableKHz[i]);
  // The copy loop stops short of the 0, so the terminator is put back; a null table becomes a lone
  // 0.
  table.push_back(0);
  return wavelib::FirstBandwidthNotBelow(table, hz);
}

bool InitDspAndNoiseMeter(DspStation& st, bool initDsp, bool initNoise, bool showErrors) {
  if (st.noise.status > 0) initNoise = false;
  // Only 0 means the module is open; 1 (not tried) and negative results let it be opened again.
  if (st.lastOpen == 0) initDsp = false;
  if (initNoise && initDsp)
    st.ui.ShowWait("ЖДИТЕ... до 1 мин.", "Инициализация шумомера", "и модуля ЦОС");
  else if (initDsp)
    st.ui.ShowWait("ЖДИТЕ...", "Инициализация", "модуля ЦОС");
  else if (initNoise)
    st.ui.ShowWait("ЖДИТЕ... до 1 мин.", "Инициализация", "шумомера");

  std::string text;
  bool failed = false;
  if (initNoise) {
    st.noise.comPort = st.ui.ComPortIndex();
    st.driver.NoiseMeterOpen(st.noise);
  }
  const int32_t ifFreq = st.record ? st.record->IFFreq : 0;
  if (initDsp) {
    if (ifFreq != 0) {
      st.lastOpen = st.driver.DspModuleOpen(st.progDir + kFirmwareFile, st.dsp);
    } else {
      text += "Анализатор не имеет выхода ПЧ.\n";
      failed = true;
      // Skips the result handling below, leaving lastOpen as it was, while a requested noise meter
      // is still waited for.
      initDsp = false;
    }
  }
  if (initNoise) {
    st.driver.NoiseMeterPoll(st.noise);
    const uint64_t start = orv::TickCount();
    bool timedOut = false;
    while (st.noise.status == 0) {
      if (orv::TickCount() - start >= kNoiseInitTimeoutMs) {
        timedOut = true;
        break;
      }
      orv::Sleep(10);
      st.driver.NoiseMeterPoll(st.noise);
      st.ui.ProcessMessages();
    }
    // The port can be chosen again unless the meter is ready, so also after a time-out with status
    // still 0.
    st.ui.EnableComPort(st.noise.status <= 0);
    if (st.noise.status < 0) {
      // A status of -3 gives bits 3, which is 1 + 2, so both specific lines are added.
      const int32_t bits = -st.noise.status;
      if (bits & kNoiseInitError) text += "Ошибка инициализации шумомера.\n";
      if (bits & kNoiseNoSwitch) text += "Не найден микрофонный коммутатор.\n";
      text += "Измерение уровня звука невозможно.\n";
    } else if (timedOut) {
      text += "Шумомер не отвечает.\n";
      text += "Измерение уровня звука невозможно.\n";
    }
  }
  if (initDsp) {
    if (st.lastOpen < 0) {
      text += "Ошибка инициализации модуля ЦОС.\n";
      text += DspOpenError(st.lastOpen, st.progDir);
      text += "Измерение модуляции невозможно.";
      if (initNoise) {
        // Only a meter opened by this very call is closed; one that was ready beforehand has
        // cleared initNoise and stays open.
        st.driver.NoiseMeterClose();
        // Closed again: the next initialisation opens it anew.
        st.noise.status = 0;
        st.ui.EnableComPort(true);
      }
      failed = true;
    } else if (st.BandCount() == 0) {
      // An open that reports success but gives no bandwidth can't acquire anything.
      st.lastOpen = 1;
      text += "Ошибка инициализации модуля ЦОС.\n";
      text += "Модуль не сообщил полосы пропускания.\n";
      text += "Измерение модуляции невозможно.";
      failed = true;
    } else {
      st.dsp.ifFreq = ifFreq;
      std::vector<std::string> items;
      for (int32_t i = 0; i < st.BandCount(); ++i)
        items.push_back(orv::IntToStr(st.dsp.bandTable[i]) + " кГц");
      st.ui.SetBandwidthItems(items, 0);
    }
  }
  st.ui.HideWait();
  // Overwritten even when empty, so failures of an earlier call don't linger.
  st.messages = text;
  if (!text.empty() && showErrors)
    orv::dlg::MessageBox(text, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return !failed;
}

bool DspWaitIdle(DspThreadFlags& thread) {
  // Raised before busy is read; otherwise the thread could run from one block into the next and
  // the wait might never see it idle.
  thread.hold = 1;
  // A negative block time counts as 0, as the unsigned conversion would make it a huge limit.
  // Blocks of 500 ms give 2500 ms.
  const uint64_t limit = uint64_t(std::max(thread.blockTimeMs.load(), 0)) + kWaitIdleMarginMs;
  const uint64_t start = orv::TickCount();
  while (thread.busy) {
    if (orv::TickCount() - start >= limit) return false;
    orv::Sleep(10);
  }
  return true;
}

bool DspSetupAcquisition(DspStation& st, bool keepHeld) {
  // An index outside the table yields 0 kHz and is rejected by the check below. One kHz is one
  // sample per ms, so 200 kHz allows at most 10000 x 200 = 2000000 samples.
  const int32_t kHz = int32_t(st.BandKHz(st.dsp.bandIndex));
  const int64_t count = st.dsp.sampleCount;
  if (kHz <= 0 || kHz > kMaxBandKHz || count <= 0 || count > int64_t(kMaxBlockMs) * kHz)
    return false;

  st.ui.SetCaption("Сигналы - ожидание DSP");
  st.thread.pause = 1;
  // Read before DspWaitIdle, which sets hold itself, so that a time-out can restore the earlier
  // state.
  const bool heldBefore = st.thread.hold != 0;
  if (!DspWaitIdle(st.thread)) {
    // A block is still under way: nothing is resized under it.
    st.ui.SetCaption("Сигналы");
    if (!heldBefore) st.thread.hold = 0;
    st.thread.pause = st.ui.PauseChecked() ? 1 : 0;
    return false;
  }
  st.ui.SetCaption("Сигналы");
  st.driver.DspModuleSetup(st.dsp);
  st.sampleRate = kHz * 1000;
  if (count != st.sampleCount || st.buffer.size() != size_t(count)) {
    st.sampleCount = int32_t(count);
    st.buffer.assign(size_t(count), 0);
    wavelib::VectorPairResize(st.block, st.sampleCount);
    // A block delivered into the buffer went with it: there is nothing left to draw.
    st.thread.delivered = 0;
  }
  // Multiplied in 64 bits, because 10000000 samples x 1000 exceeds int32_t. For example, 100000
  // samples at 200000 Hz last 500 ms.
  st.blockTimeMs = int32_t(int64_t(st.sampleCount) * 1000 / st.sampleRate);
  st.ui.SetBlockTime(st.blockTimeMs);
  st.thread.blockTimeMs = st.blockTimeMs;
  st.thread.pendingCount = st.sampleCount;
  // Stored on each setup, since resizing may move the buffer, and before hold and pause are
  // released, so the thread starts with a matching pointer and count.
  st.thread.pendingBuffer = st.buffer.data();
  // The thread is idle and held: a block it delivered stays the window's until drawn.
  if (!keepHeld && !st.thread.delivered) st.thread.hold = 0;
  st.thread.pause = st.ui.PauseChecked() ? 1 : 0;
  return true;
}

// The order matters: with hold cleared first, the thread could deliver a new block whose delivered
// flag would then be wiped, leaving hold set and the block unnoticed.
void DspBlockProcessed(DspThreadFlags& thread) {
  thread.delivered = 0;
  thread.hold = 0;
}

}  // namespace dsp
