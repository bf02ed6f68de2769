#include "proc_measure.h"

#include <algorithm>
#include <vector>

#include "dialogs.h"
#include "dsp_module.h"
#include "helpers.h"
#include "matching.h"
#include "modulation.h"
#include "sound_tone.h"

namespace orv {

namespace {

constexpr const char* kSignalPurpose = "измерения сигналов";
constexpr const char* kNoisePurpose = "измерения шумов";

std::string Hz(int64_t tone) { return IntToStr(tone) + " Гц"; }

// The end reason of a failure inside a run; outside a run (the menu) nothing is set,
// so the window's later commands still work.
void Fail(TJobRun& run, TEndReason reason) {
  if (run.Running && run.EndReason == erDone && !FlagGet(run.Receiver().Record().StopAcq))
    run.EndReason = reason;
}

bool ReadSignal(TJobRun& run, int i, TSignal& s) {
  TResultsModel& res = run.Results();
  bool got = false;
  if (!GuardTables([&] { got = res.Tables.GetSignal(res.Component, i, s); })) Fail(run, erTables);
  return got;
}

bool WriteSignal(TJobRun& run, int i, const TSignal& s) {
  TResultsModel& res = run.Results();
  bool ok = false;
  GuardTables([&] { ok = res.Tables.SetSignal(res.Component, i, s); });
  // The list row follows; the selection (and its tone list) stays.
  const int sel = res.Selected;
  ok = res.Refill() && ok;
  res.Selected = sel;
  if (!ok) Fail(run, erTables);
  return ok;
}

bool Rejected(TJobRun& run, int i) {
  const auto& rows = run.Results().Rows;
  return i >= 0 && i < int(rows.size()) && rows[size_t(i)].State == kStatRejected;
}

// The sub-job a signal at f is measured in: the next one when f lies above the band
// of the current one and there is a next one.
bool Advance(TJobRun& run, int64_t f) {
  return f > run.Sub.Fmax && run.SubJobIndex + 1 < int(run.SubJobs.size());
}

// Mean of the record's trace; false with no points.
bool TraceMean(const TRPUdata& rec, double& mean) {
  const std::span<const float> l = proc::Levels(rec);
  if (l.empty()) return false;
  double sum = 0;
  for (float v : l) sum += double(v);
  mean = sum / double(l.size());
  return true;
}

TModRec FailedRow(int32_t tone) {
  TModRec m;
  m.F = int16_t(std::clamp<int32_t>(tone, INT16_MIN, INT16_MAX));
  m.am = m.fm = m.amn = m.fmn = kModFailed;
  return m;
}

// The level is read in zero span: one trace at the centre, written anew each sweep.
void ZeroSpan(TRpuSettings& b) {
  b.SweepMode = 1;
  b.Span = 0;
  b.SweepCount = 0;
  b.SpecMode = 0;
}

// The measurement block at signal row's frequency for a measurement from the menu; the
// row ends selected.
bool MenuBlock(TJobRun& run, int row, TRpuSettings& block) {
  TSignal s;
  if (!ReadSignal(run, row, s)) return false;
  run.Results().Select(row);
  block = run.MeasureBlock;
  block.Freq = s.F;
  return true;
}

const char* ToneCheckText(TToneCheck c) {
  switch (c) {
    case TToneCheck::Field: return "вне допустимого диапазона";
    case TToneCheck::Rate: return "выше половины частоты дискретизации";
    case TToneCheck::TooShort: return "слишком низок для длительности блока";
    case TToneCheck::Ok: break;
  }
  return "";
}

}  // namespace

TToneCheck CheckTone(int64_t tone, int32_t timeMs, int64_t blockRate) {
  if (tone <= 0 || tone > INT16_MAX) return TToneCheck::Field;
  if (2 * tone >= dsp::kToneRate) return TToneCheck::Rate;
  if (blockRate > 0 && 2 * tone >= blockRate) return TToneCheck::Rate;
  // The phase trend is taken over two periods at each end of the block.
  if (tone * int64_t(timeMs) < int64_t(kMinTonePeriods) * 1000) return TToneCheck::TooShort;
  return TToneCheck::Ok;
}

int32_t ToneOfToken(const std::string& token) { return StrToIntDef(token, 0); }

void TMeasureProcedures::Progress(TJobRun& run, int position, int maximum,
                                  const std::string& label) {
  proc::Progress(run, position, maximum, label);
  if (OnProgress) OnProgress(position, maximum, label);
}

int32_t TMeasureProcedures::SweepMode() const {
  const int32_t m = SweepModeRequest ? SweepModeRequest() : 1;
  return m == 2 ? 2 : 1;
}

dsp::DspStation* TMeasureProcedures::FindStation() const {
  if (Station) return Station;
  return StationSource ? StationSource() : nullptr;
}

bool TMeasureProcedures::InitDspAndNoiseMeter(TJobRun&) {
  dsp::DspStation* st = FindStation();
  if (!st) {
    dlg::MessageBox("Модуль ЦОС недоступен.\nИзмерение модуляции невозможно.", "ОШИБКА",
                    dlg::MB_ICONERROR);
    return false;
  }
  return dsp::InitDspAndNoiseMeter(*st, true, true, true);
}

void TMeasureProcedures::StopTone() { dsp::SoundTone(nullptr, 0); }

bool TMeasureProcedures::NextSubJob(TJobRun& run, const std::string& purpose) {
  if (!run.SelectSubJob(run.SubJobIndex + 1)) return false;
  if (run.StopRequested()) return false;
  proc::AntennaPrompt(run, purpose);
  return true;
}

// ---------------------------------------------------------------- signal

void TMeasureProcedures::Measure(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opIzmer);
  TResultsModel& res = run.Results();
  const int n = res.CountSignals(false);
  if (n == 0) return;
  if (!(run.Ops.Find && run.Ops.Corr)) run.SetDevicePower(1, true);
  if (run.StopRequested()) return;
  if (!run.SelectSubJob(0) || run.StopRequested()) return;
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  TRpuSettings block{};
  run.ApplyReceiverSettings(run.Sub.Fmin, run.MeasureBlock, block);
  ZeroSpan(block);
  // With a correction before each measurement its block comes first.
  if (!run.Job.CorrIzm) rx.SetSettings(&block);
  proc::ReceiverMode(run, 3);
  FlagSet(rec.ShowThreshold, 0);
  if (run.Ops.Calibrate) rx.Calibrate();
  const int total = res.Tables.Count(res.Component);
  proc::ShowState(run, "Измерение параметров сигналов...");
  Progress(run, 0, total, "Измерено сигналов: 0 из " + IntToStr(n));
  run.Operator().ProcessMessages();
  if (!run.SelectSubJob(0) || run.StopRequested()) {
    proc::ShowState(run, "Измерение сигналов завершено!");
    return;
  }
  proc::AntennaPrompt(run, kSignalPurpose);
  // The sound is measured at the first signal that is measured at all; a rejected
  // first row has no tones of this run to lend.
  soundRow_ = 0;
  while (soundRow_ + 1 < int(res.Rows.size()) && Rejected(run, soundRow_)) ++soundRow_;
  int k = 1;
  for (int i = 0; i < int(res.Rows.size()); ++i) {
    res.Select(i);
    run.Operator().ProcessMessages();
    if (run.StopRequested()) break;
    if (!Rejected(run, i)) {
      TSignal s;
      if (!ReadSignal(run, i, s)) break;
      if (!MeasureSignal(run, Advance(run, s.F), block, true)) break;
    }
    Progress(run, i + 1, total, "Измерено сигналов: " + IntToStr(k) + " из " + IntToStr(n));
    ++k;
    run.AskPauseContinue();
  }
  proc::ShowState(run, "Измерение сигналов завершено!");
}

bool TMeasureProcedures::MeasureSignal(TJobRun& run, bool advance, TRpuSettings& block,
                                       bool inRun) {
  dsp::DspStation* station = FindStation();
  if (!station || !dsp::InitDspAndNoiseMeter(*station, true, true, !inRun)) {
    if (!station && !inRun)
      dlg::MessageBox("Модуль ЦОС недоступен.\nИзмерение модуляции невозможно.", "ОШИБКА",
                      dlg::MB_ICONERROR);
    Fail(run, erDevice);
    return false;
  }
  dsp::DspStation& st = *station;
  run.SetDevicePower(1, true);
  if (advance && !NextSubJob(run, kSignalPurpose)) return false;
  TResultsModel& res = run.Results();
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  const int row = res.Selected;
  TSignal s;
  if (row < 0 || !ReadSignal(run, row, s)) return false;
  const int64_t centre = s.F;
  block.Freq = s.F;
  block.SweepTime = run.Job.IzmTime;

  if (run.Job.CorrIzm) {
    proc::ShowState(run, "Коррекция перед измерением...");
    TRpuSettings corr = run.Sub.ModeBlock;
    corr.Freq = s.F;
    rx.SetSettings(&corr);
    proc::ReceiverMode(run, 2);
    proc::SetMeasureMode(rec, false);
    if (!rx.Run(nullptr)) {
      Fail(run, erReceiver);
      return false;
    }
    std::vector<search::Signal> sigs = proc::LoadSignals(run);
    if (row >= int(sigs.size())) return false;
    search::Correction c;
    c.L = proc::Levels(rec);
    c.Axis = proc::Axis(rec);
    c.ScanRbw = run.Sub.SearchBlock.RBW;
    c.Rbw = rec.Settings.RBW;
    c.Squelch = run.Sub.Squelch;
    search::Signal one = sigs[size_t(row)];
    if (search::CorrectSignal(one, c) && !proc::StoreSignal(run, row, one)) return false;
    res.Select(row);
    if (!ReadSignal(run, row, s)) return false;
    block.Freq = s.F;
    rx.SetSettings(&block);
    proc::ReceiverMode(run, 3);
  } else if (rec.Settings.SweepMode != 0) {
    rx.SetFreq(centre);
  } else {
    rx.SetSettings(&block);
  }
  if (run.StopRequested()) return false;

  // Level: the mean of the second zero-span trace.
  proc::ShowState(run, "Измерение уровня сигнала...");
  for (int i = 0; i < 2; ++i) {
    if (!rx.Sweep()) {
      Fail(run, erReceiver);
      return false;
    }
    rx.ShowSpectrum();
  }
  double u = 0;
  if (TraceMean(rec, u)) {
    s.U = u;
    if (!WriteSignal(run, row, s)) return false;
  }

  block.SweepMode = SweepMode();
  rx.SetSettings(&block);
  TModResult r;
  r.bandwidth = int32_t(uint32_t(uint64_t(rec.Settings.RBW)));

  std::string list = run.Job.FList;
  // A signal without a tone table yet has nothing to clear.
  const bool cleared = GuardTables([&] { res.Tables.ClearMods(res.Component, row); });
  res.Select(row);
  if (!cleared) {
    Fail(run, erTables);
    return false;
  }

  // The sound: measured unless the run measures it at its first signal only.
  const bool measureSound = !(run.Job.IzmSnd && inRun && row != soundRow_);
  std::vector<TModRec> source;
  if (!measureSound) GuardTables([&] { source = res.Tables.Mods(res.Component, soundRow_); });

  while (!list.empty()) {
    if (run.StopRequested()) return false;
    const std::string token = CutToken(list, "|");
    const int32_t tone = ToneOfToken(token);
    if (tone == 0) continue;
    run.Operator().ProcessMessages();
    proc::ShowState(run, "Измерение модуляции на " + Hz(tone));

    const int32_t time = dsp::NormalizeMeasTime(run.Job.IzmTime);
    const int32_t onGrid = tone > 0 ? dsp::RoundToTimeGrid(tone, time) : tone;
    const int32_t band = dsp::ChooseBandIndex(st.dsp.bandTable, r.bandwidth);
    const int64_t blockRate = int64_t(st.BandKHz(band)) * 1000;
    const TToneCheck check = CheckTone(onGrid, time, blockRate);
    TModRec m;
    if (check != TToneCheck::Ok) {
      proc::ShowState(run, "Тон " + Hz(tone) + " " + ToneCheckText(check));
      m = FailedRow(tone);
    } else {
      r.tone = tone;
      r.time = run.Job.IzmTime;
      bool soundOk = false;
      if (dsp::MeasureModulation(st, r, measureSound, &soundOk)) {
        m.F = int16_t(r.tone);
        m.am = r.AM;
        m.fm = r.PM;
        m.amn = r.AMN;
        m.fmn = r.PMN;
        m.Usnd = soundOk ? r.sound : 0;
      } else {
        m = FailedRow(onGrid);
      }
    }
    // The centre as the panel holds it (the correction may have moved it).
    s.F = rec.Settings.Freq;
    if (!WriteSignal(run, row, s)) return false;
    res.Select(row);
    // The first signal's row at the new row's index gives the sound level.
    if (!measureSound) {
      const size_t at = res.ModRows.size();
      m.Usnd = at < source.size() ? source[at].Usnd : 0;
    }
    if (!res.AddMod(m)) {
      Fail(run, erTables);
      return false;
    }
  }
  run.RestoreReceiverValues(block);
  return true;
}

void TMeasureProcedures::MeasureOneSignal(TJobRun& run, int row) {
  TRpuSettings block{};
  if (!MenuBlock(run, row, block)) return;
  ZeroSpan(block);
  MeasureSignal(run, false, block, false);
}

// ---------------------------------------------------------------- noise

void TMeasureProcedures::MeasureNoise(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opIzmN);
  TResultsModel& res = run.Results();
  const int n = res.CountSignals(true);
  if (n == 0) return;
  run.SetDevicePower(0, true);
  TReceiverPort& rx = run.Receiver();
  TRpuSettings block{};
  if (run.SelectSubJob(0)) {
    run.ApplyReceiverSettings(run.Sub.Fmin, run.MeasureBlock, block);
    block.SpecMode = 4;  // minimum hold
    rx.SetSettings(&block);
    proc::ReceiverMode(run, 3);
  }
  const int total = res.Tables.Count(res.Component);
  proc::ShowState(run, "Измерение шумов...");
  Progress(run, 0, total, "Измерено шумов: 0 из " + IntToStr(n));
  if (!run.SelectSubJob(0) || run.StopRequested()) {
    proc::ShowState(run, "Измерение шумов завершено!");
    return;
  }
  proc::AntennaPrompt(run, kNoisePurpose);
  int k = 1;
  for (int i = 0; i < int(res.Rows.size()); ++i) {
    res.Select(i);
    run.Operator().ProcessMessages();
    if (run.StopRequested()) break;
    if (Rejected(run, i)) continue;
    TSignal s;
    if (!ReadSignal(run, i, s)) break;
    if (!MeasureNoiseAt(run, Advance(run, s.F), block, true)) break;
    const int j = std::max(res.Selected, i);
    k += j - i;
    i = j;
    Progress(run, i + 1, total, "Измерено шумов: " + IntToStr(k) + " из " + IntToStr(n));
    ++k;
    run.AskPauseContinue();
  }
  proc::ShowState(run, "Измерение шумов завершено!");
}

bool TMeasureProcedures::MeasureNoiseAt(TJobRun& run, bool advance, TRpuSettings& block,
                                        bool group) {
  if (advance && !NextSubJob(run, kNoisePurpose)) return false;
  TResultsModel& res = run.Results();
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  const int idx = res.Selected;
  TSignal s;
  if (idx < 0 || !ReadSignal(run, idx, s)) return false;
  int64_t centre = s.F;
  int count = 0;
  if (group) {
    search::FrameLimits lim;
    lim.Span = rec.Settings.Span;
    lim.Rbw = rec.Settings.RBW;
    lim.FilterOrder = rec.Settings.FilterOrder;
    lim.Fmax = run.Sub.Fmax;
    const search::Group g = search::GroupSignalsInFrame(proc::LoadSignals(run), idx, lim);
    count = g.Count;
    if (count > 0) centre = g.Centre;
  }
  rx.SetFreq(centre);
  proc::SetMeasureMode(rec, true);
  if (!rx.Run(nullptr)) {
    Fail(run, erReceiver);
    return false;
  }
  run.RestoreReceiverValues(block);
  const search::TraceAxis axis = proc::Axis(rec);
  const std::span<const float> levels = proc::Levels(rec);
  for (int i = idx; i <= idx + count; ++i) {
    res.Select(i);
    TSignal t;
    if (!ReadSignal(run, i, t)) return false;
    const int32_t p = axis.FreqToPoint(t.F);
    t.N = (p >= 0 && p < int32_t(levels.size())) ? double(levels[size_t(p)]) : kNoiseNotMeasured;
    if (!WriteSignal(run, i, t)) return false;
  }
  return true;
}

void TMeasureProcedures::MeasureOneNoise(TJobRun& run, int row) {
  TRpuSettings block{};
  if (MenuBlock(run, row, block)) MeasureNoiseAt(run, false, block, false);
}

}  // namespace orv
