// Helpers of the results and job-run tests: a scripted dialog log read back as cp1251
// lines, and a shared receiver record with value lists.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "results_store.h"
#include "rpudata.h"
#include "test_support.h"
#include "text.h"

namespace orvtest {

// A signal record: frequency, level, search bandwidth (half of it the width), state
// and noise level.
inline orv::TSignal Sig(int64_t f, double u, int32_t rbw = 10000, int16_t stat = orv::kStatNew,
                        double n = orv::kNoiseNotMeasured) {
  orv::TSignal s;
  s.F = f;
  s.U = u;
  s.rbw = rbw;
  s.dF = rbw / 2;
  s.stat = stat;
  s.N = n;
  return s;
}

// Boxes are logged and answered from a script while the object lives.
class DialogScript {
 public:
  DialogScript(const std::filesystem::path& dir, const std::string& answers = "")
      : log_(dir / "dialogs.log") {
    orv::dlg::SetScript(log_.string(), answers);
  }
  ~DialogScript() { orv::dlg::SetScript("", ""); }
  void Answer(const std::string& answers) {
    std::filesystem::remove(log_);
    orv::dlg::SetScript(log_.string(), answers);
  }
  // "caption|text" lines, cp1251.
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    std::istringstream in(orv::Utf8ToCp1251(ReadFile(log_)));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }

 private:
  std::filesystem::path log_;
};

// A record with the value lists the panel builds, 1001 points, a 1 MHz span.
struct TestRecord {
  int32_t rbw[4] = {300, 3000, 10000, 100000};
  int32_t vbw[4] = {300, 3000, 10000, 100000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[8] = {30, 40, 50, 60, 70, 80, 90, 100};
  TRPUdata rec{};
  TestRecord() {
    rec.RbwList = {2, 4, rbw};
    rec.VbwList = {2, 4, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 8, ref};
    rec.Points = 1001;
    rec.Settings.Freq = 100000000;
    rec.Settings.Span = 1000000;
    rec.Settings.HalfSpan = 500000;
    rec.Settings.RBW = 10000;
    rec.Settings.FilterOrder = 9;
    rec.FLow = 9000;
    rec.FHigh = 3000000000LL;
    rec.AnalyzerLow = 9000;
    rec.AnalyzerHigh = 3000000000LL;
  }
};

}  // namespace orvtest

#include <functional>

#include "jobrun_port.h"

namespace orvtest {

// A receiver that records what it is asked and answers from the record.
class FakeReceiver : public orv::TReceiverPort {
 public:
  explicit FakeReceiver(TRPUdata& rec) : rec_(rec) {}
  TRPUdata& Record() override { return rec_; }
  void Reset() override { Log("reset"); ::PluginModeSet(rec_, 0); }
  void SetSettings(TRpuSettings* b) override {
    if (b) rec_.Settings = *b;
    Log("set");
  }
  int TrimFreq(TRpuSettings* b) override {
    TRpuSettings& t = b ? *b : rec_.Settings;
    if (Trim) Trim(t);
    ++trims;
    return 1000;
  }
  bool Run(TRpuSettings* b) override {
    if (b) rec_.Settings = *b;
    Log("run");
    return true;
  }
  bool Sweep() override {
    ++sweeps;
    if (!overloads.empty()) {
      rec_.TraceStatus = overloads.front() ? 2u : 0u;
      overloads.erase(overloads.begin());
    }
    return true;
  }
  void ShowSpectrum() override {}
  void SetEnabled(int n) override { Log("enabled " + std::to_string(n)); }
  int SpecMode(int n) override {
    if (n >= 0) Log("specmode " + std::to_string(n));
    return n;
  }
  bool IncValue(TRpuList* l) override { return Step(l, l->cur + 1); }
  bool SetValue(TRpuList* l) override {
    Log(std::string("setvalue ") + (l == &rec_.RefList ? "ref " : "att ") + std::to_string(l->cur));
    return true;
  }
  void SetFreq(int64_t hz) override { Log("tune " + std::to_string(hz)); }
  void Calibrate() override { Log("calibrate"); }
  void Polyline(TRpuPolyline*) override {}

  void Log(const std::string& s) { log.push_back(s); }
  std::vector<std::string> log;
  std::function<void(TRpuSettings&)> Trim;  // none: blocks stay as they are
  std::vector<bool> overloads;              // trace status of the next sweeps
  int sweeps = 0, trims = 0;

 private:
  bool Step(TRpuList* l, int32_t to) {
    if (to >= l->count) return false;
    l->cur = to;
    Log(std::string("step ") + (l == &rec_.RefList ? "ref " : "att ") + std::to_string(to));
    return true;
  }
  TRPUdata& rec_;
};

}  // namespace orvtest
