// The host callback's commands, the settled-trace rule and the measurement series,
// against a panel held in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "rpuhost.h"
#include "test_support.h"
#include "text.h"

namespace {

using orv::RpuListKind;

// A copy of a field of a packed record (no reference may bind to one).
template <class T>
T Val(T v) {
  return v;
}

// A panel that keeps what it is asked to do. Each sweep takes the next trace status
// from `statuses` (the last one repeats) and a settled or unsettled trace.
class FakeHost : public orv::TRpuHost {
 public:
  // The host keeps only a reference, so the record must outlive it; the fixture may zero and
  // refill the record later and the host still sees the current values.
  explicit FakeHost(TRPUdata& rec) : rec_(rec) { Settle(true); }
  void Settle(bool on) {
    // A settled trace repeats 100..106, so neighbouring samples differ and its end is never a long
    // run of equal values. The unsettled one is flat at 100 throughout, well inside the full scale
    // of 1000, which is what SpectrumSettled takes for a trace still being filled.
    for (int i = 0; i < kMaxPoints; ++i) raw[i] = on ? uint32_t(100 + i % 7) : 100u;
  }
  int ApplyListIndex(RpuListKind kind, int index) override {
    events.push_back(std::string("apply ") + orv::RpuListName(kind) + " " + std::to_string(index));
    // Answering the index that was asked for means the box followed; a different answer would make
    // the step count as refused.
    return index;
  }
  void ReloadSettings() override { events.push_back("reload"); }
  int32_t SweepTimeMs() override { return rec_.Settings.SweepTime; }
  void ApplySettings() override { events.push_back("apply settings"); }
  void SetPanoramaEnabled(int32_t n) override { panorama = n; }
  void SetPanelEnabled(bool on) override { panel = on; }
  int32_t SpecMode(int32_t n) override {
    // A negative number is a query and leaves the mode as it is.
    if (n >= 0) mode = n;
    return mode;
  }
  void DrawPolyline(const float*, int32_t count, uint32_t colour) override {
    events.push_back("line " + std::to_string(count) + " " + std::to_string(colour));
  }
  bool SelectAfuSet(int32_t set) override {
    // The request is recorded before it is refused, so a failed selection still shows in the
    // events.
    events.push_back("afu " + std::to_string(set));
    return set != failingAfuSet;
  }
  bool SingleSweep() override {
    // Counted before any failure, so a sweep that fails is still one sweep in the expected totals.
    ++sweeps;
    if (sweepFails) return false;
    // One entry is used up per sweep, and the sense is inverted because true means unsettled. Once
    // the queue is empty the trace stays as the last entry left it.
    if (!unsettledSweeps.empty()) {
      Settle(!unsettledSweeps.front());
      unsettledSweeps.pop_front();
    }
    if (!statuses.empty()) {
      rec_.TraceStatus = statuses.front();
      // The last status is kept in the queue, so {2} overloads every sweep and {0, 2, 0} goes on
      // with 0 for good.
      if (statuses.size() > 1) statuses.pop_front();
    }
    // The abort arrives during sweep number abortAfter, yet the sweep itself succeeds: the code
    // under test has to look at the flag, not at the result. 0 means no abort.
    if (abortAfter && sweeps == abortAfter) FlagSet(rec_.AbortRun, 1);
    return true;
  }
  const uint32_t* RawTrace() override { return raw; }
  float FullScale() override { return 1000.0f; }
  int32_t SpanDigits() override { return 3; }
  int32_t CentreDigits() override { return 0; }
  std::string AnalyzerName() override { return "Имитатор"; }
  void SetPanoramaCaption(const std::string& c) override { events.push_back("caption " + c); }
  void SetFreq(int64_t centre) override { events.push_back("freq " + std::to_string(centre)); }
  void ShowFList() override { events.push_back("flist"); }
  void Calibrate() override { events.push_back("calibrate"); }
  bool PanoramaVisible() override { return visible; }
  void DrawSpectrum() override {
    ++drawn;
    sweepsAtDraw.push_back(sweeps);
  }
  void RaisePanorama() override { ++raised; }
  void ProcessMessages() override {}

  uint32_t raw[kMaxPoints];
  std::vector<std::string> events;
  std::deque<uint32_t> statuses;
  std::deque<bool> unsettledSweeps;  // true: that sweep's trace is unsettled
  std::vector<int> sweepsAtDraw;
  int sweeps = 0, drawn = 0, raised = 0, abortAfter = 0;
  int32_t panorama = -1, mode = 0;
  int32_t failingAfuSet = 0;  // the antenna-path set that can't be applied
  bool panel = true, visible = true, sweepFails = false;

 private:
  TRPUdata& rec_;
};

class RpuHost : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The whole record starts at zero, so PluginMode, SweepCount and the flags are 0 unless a test
    // sets them. The lists below are given as current index, count and values.
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {3, 4, rbw};
    rec.VbwList = {2, 3, vbw};
    rec.AttList = {0, 6, att};
    // Seven entries are declared although the array holds eleven values: attenuation makes indexes
    // up to 10 usable, and each of them has a value behind it.
    rec.RefList = {0, 7, ref};
    rec.Points = 501;
    rec.AnalyzerLow = 9000;
    rec.AnalyzerHigh = 3000000000LL;
    rec.FLow = 0;
    rec.FHigh = 3000000000LL;
    rec.Settings.SweepTime = 120;
    log = dir / "dialogs.log";
    // Dialogs go to a log in the scratch directory, where Log() reads what would have been shown;
    // TearDown takes the script away again.
    orv::dlg::SetScript(log.string(), "");
  }
  void TearDown() override {
    orv::dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  int32_t Cmd(uint32_t cmd, void* arg = nullptr) { return orv::RpuCommand(host, rec, cmd, arg); }
  // Some commands take a plain number in the pointer argument. Going through intptr_t keeps the
  // sign, so -1 arrives as -1; the result must not be dereferenced.
  static void* Int(intptr_t n) { return reinterpret_cast<void*>(n); }
  std::string Log() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }

  int32_t rbw[4] = {1000, 10000, 100000, 1000000};
  int32_t vbw[3] = {300, 3000, 30000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[11] = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
  TRPUdata rec;
  FakeHost host{rec};
  std::filesystem::path log;
};

TEST_F(RpuHost, UnknownCommandsAnswerZero) {
  for (uint32_t c : {0u, 17u, 1000u, 0xFFFFFFFFu}) {
    // Set again for each command, so that every pass shows the clearing by itself.
    rec.TrimFlags = 0x40;
    EXPECT_EQ(Cmd(c, &rec), 0) << c;
    EXPECT_EQ(Val(rec.TrimFlags), 0u) << c;  // every call clears it first
  }
  EXPECT_TRUE(host.events.empty());
}

TEST_F(RpuHost, EnablingThePanelAndPanorama) {
  struct Case { intptr_t n; int32_t panorama; bool panel; } cases[] = {
      {0, 0, false}, {1, 1, true}, {2, 2, false}, {1, 1, true}};
  // The panorama gets the number as it is, while the panel is enabled by 1 alone: 2 switches it
  // off. The closing 1 shows that it comes back on after that.
  for (const Case& c : cases) {
    EXPECT_EQ(Cmd(orv::rpuSetEnabled, Int(c.n)), 1);
    EXPECT_EQ(host.panorama, c.panorama) << c.n;
    EXPECT_EQ(host.panel, c.panel) << c.n;
  }
}

TEST_F(RpuHost, SpectrumModeQueryChangesNothing) {
  host.mode = 3;
  EXPECT_EQ(Cmd(orv::rpuSpecMode, Int(-1)), 3);
  EXPECT_EQ(host.mode, 3);
  EXPECT_EQ(Cmd(orv::rpuSpecMode, Int(2)), 2);
  EXPECT_EQ(Cmd(orv::rpuSpecMode, Int(-1)), 2);
}

TEST_F(RpuHost, ValueListSteps) {
  struct Case {
    const char* name;
    int32_t attCur, refCount, refCur;
    uint32_t cmd;
    int32_t want, refAfter;
  } cases[] = {
      // ATT index 2 with 7 REF entries: REF indexes 0..8.
      {"8 allowed", 2, 7, 8, orv::rpuSetValue, 1, 8},
      {"9 refused", 2, 7, 9, orv::rpuSetValue, 0, 9},
      {"up to 8", 2, 7, 7, orv::rpuIncValue, 1, 8},
      {"past 8", 2, 7, 8, orv::rpuIncValue, 0, 8},
      // ATT index 5 with 8 entries: only 0..10.
      {"10 allowed", 5, 8, 9, orv::rpuIncValue, 1, 10},
      {"11 refused", 5, 8, 10, orv::rpuIncValue, 0, 10},
      {"below 0", 5, 8, 0, orv::rpuDecValue, 0, 0},
      {"down", 5, 8, 4, orv::rpuDecValue, 1, 3},
  };
  for (const Case& c : cases) {
    // The highest REF index is 6 plus the ATT index, 10 at most: ATT 2 gives 8, ATT 5 would give
    // 11 and is cut to 10. rpuSetValue moves nothing; it judges the index already in the list, so
    // a refused 9 is still 9 afterwards.
    rec.AttList.cur = c.attCur;
    rec.RefList.count = c.refCount;
    rec.RefList.cur = c.refCur;
    EXPECT_EQ(Cmd(c.cmd, &rec.RefList), c.want) << c.name;
    EXPECT_EQ(Val(rec.RefList.cur), c.refAfter) << c.name;
  }
  // 3 is the last of the four RBW entries, so stepping up is refused and stepping down gives 2.
  // Only the accepted step reaches the host, hence the last event.
  rec.RbwList.cur = 3;
  EXPECT_EQ(Cmd(orv::rpuIncValue, &rec.RbwList), 0);
  EXPECT_EQ(Cmd(orv::rpuDecValue, &rec.RbwList), 1);
  EXPECT_EQ(Val(rec.RbwList.cur), 2);
  EXPECT_EQ(host.events.back(), "apply RBW 2");
  EXPECT_EQ(Cmd(orv::rpuDecValue, nullptr), 0);
}

// A list that is none of the record's four is refused and left alone.
TEST_F(RpuHost, ForeignListIsRefused) {
  int32_t values[3] = {1, 2, 3};
  TRpuList foreign{0, 3, values};
  host.events.clear();
  for (uint32_t c : {orv::rpuIncValue, orv::rpuDecValue, orv::rpuSetValue}) {
    // 1 is the middle of three entries, so each command would stay in range: the refusal comes
    // from the list being foreign. StepRpuValue on its own does store an index in such a list, so
    // the check has to be made before it.
    foreign.cur = 1;
    EXPECT_EQ(Cmd(c, &foreign), 0) << c;
    EXPECT_EQ(foreign.cur, 1) << c;
  }
  EXPECT_TRUE(host.events.empty());
}

TEST_F(RpuHost, SettingsBlockIsCopiedWhole) {
  TRpuSettings b{};
  b.Freq = 100000000;
  b.Span = 2000000;
  b.HalfSpan = 1000000;
  b.SweepCount = 4;
  b.SavedSpan = 7;
  b.SweepTime = 120;
  b.FilterOrder = 9;
  EXPECT_EQ(Cmd(orv::rpuSetRPU, &b), 1);
  // A comparison of the bytes covers every field, including those the host has no use for. It
  // works because b was zeroed before it was filled.
  EXPECT_EQ(std::memcmp(&rec.Settings, &b, sizeof b), 0);
  EXPECT_EQ(host.events, std::vector<std::string>{"apply settings"});
  EXPECT_EQ(Cmd(orv::rpuSetRPU, nullptr), 1);  // the record's block again
  EXPECT_EQ(host.events.size(), 2u);
  EXPECT_EQ(Val(rec.Settings.FilterOrder), 9);
  // The host answers with the sweep time of the record, so 120 also shows that the copied block is
  // the one in use.
  EXPECT_EQ(Cmd(orv::rpuAutoST), 120);
}

TEST_F(RpuHost, TrimmingOnTheGrid) {
  TRpuSettings b{};
  b.Freq = 0;
  b.Span = 5000000;
  b.RBW = 1000;
  // The RBW margin puts the analyzer's lower end at 9000 + 1500 = 10500 Hz, so this higher limit
  // decides: 1000000 plus a half span of 2500000 puts the centre at 3500000.
  rec.FLow = 1000000;
  EXPECT_EQ(Cmd(orv::rpuTrimFreq, &b), 1000);  // a 1000 Hz grid for span and centre
  EXPECT_GE(int64_t(b.Freq - b.HalfSpan), int64_t(rec.FLow));
  EXPECT_EQ(Val(b.Freq) % 1000, 0);
  EXPECT_EQ(Val(b.Freq), 3500000);  // low + half span, on the grid
  EXPECT_EQ(Val(b.Span), 5000000);
  EXPECT_NE(Val(rec.TrimFlags) & 4, 0u);
  // Null trims the record's own block.
  rec.Settings = b;
  // 400 Hz off the 1000 Hz grid rounds down to 3500000, where the left edge lies exactly on the
  // lower limit and needs no further move.
  rec.Settings.Freq = 3500400;
  EXPECT_EQ(Cmd(orv::rpuTrimFreq, nullptr), 1000);
  EXPECT_EQ(Val(rec.Settings.Freq), 3500000);
}

TEST_F(RpuHost, PolylineNeedsPointerLevelsAndCount) {
  float levels[3] = {10, 20, 30};
  TRpuPolyline ok{levels, 3, 0x00FF00};
  TRpuPolyline none{nullptr, 3, 0};
  TRpuPolyline empty{levels, 0, 0};
  TRpuPolyline negative{levels, -5, 0};
  // A polyline with nothing to draw is still answered with 1; only the lack of a host event tells
  // that it was skipped.
  for (TRpuPolyline* p : {&none, &empty, &negative}) EXPECT_EQ(Cmd(orv::rpuPolyline, p), 1);
  EXPECT_EQ(Cmd(orv::rpuPolyline, nullptr), 1);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(Cmd(orv::rpuPolyline, &ok), 1);
  // 65280 is 0x00FF00 in decimal.
  EXPECT_EQ(host.events, std::vector<std::string>{"line 3 65280"});
}

TEST_F(RpuHost, SimpleCommands) {
  rec.PluginMode = 5;
  EXPECT_EQ(Cmd(orv::rpuReset), 1);
  EXPECT_EQ(Val(rec.PluginMode), 0u);
  int64_t centre = 433920000;
  EXPECT_EQ(Cmd(orv::rpuSetFreq, &centre), 1);
  EXPECT_EQ(Cmd(orv::rpuSetFreq, nullptr), 0);
  EXPECT_EQ(Cmd(orv::rpuShowFList), 1);
  EXPECT_EQ(Cmd(orv::rpuCalibr), 1);
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"reload", "freq 433920000", "flist", "calibrate"}));
  // With the panorama hidden the command still answers 1 but neither draws nor raises it, so both
  // counters end at 1 after the two calls.
  host.visible = false;
  EXPECT_EQ(Cmd(orv::rpuGetSpectr), 1);
  EXPECT_EQ(host.drawn, 0);
  host.visible = true;
  EXPECT_EQ(Cmd(orv::rpuGetSpectr), 1);
  EXPECT_EQ(host.drawn, 1);
  EXPECT_EQ(host.raised, 1);
}

TEST_F(RpuHost, ReadingTheSpectrumWaitsForASettledTrace) {
  struct Case { uint32_t mode; int unsettled; int sweeps; const char* afu; } cases[] = {
      {0, 0, 1, "afu 1"}, {4, 3, 4, "afu 2"}, {1, 50, 10, "afu 1"}};
  for (const Case& c : cases) {
    host.sweeps = 0;
    host.events.clear();
    // Three unsettled traces and a settled one make 4 sweeps. With 50 unsettled the reading gives
    // up after 10 and still answers 1, so success does not promise a settled trace. Mode 4 selects
    // antenna set 2, modes 0 and 1 select set 1.
    host.unsettledSweeps.assign(size_t(c.unsettled), true);
    host.unsettledSweeps.push_back(false);
    rec.PluginMode = c.mode;
    EXPECT_EQ(Cmd(orv::rpuGetRPUdata), 1);
    EXPECT_EQ(host.sweeps, c.sweeps) << c.mode;
    EXPECT_EQ(host.events.front(), c.afu);
  }
}

// A set the plug-in asks for that the panel can't apply (a damaged device): the request
// fails. No measurement is run without its correction; a spectrum read is still taken,
// so that it is of the band asked for.
TEST_F(RpuHost, AntennaPathThatCantBeAppliedFailsTheRequest) {
  host.failingAfuSet = 2;
  rec.PluginMode = 4;
  // One unsettled and one settled trace: the two sweeps counted below show that the read still
  // waits for a settled trace although its answer is 0.
  host.unsettledSweeps = {true, false};
  EXPECT_EQ(Cmd(orv::rpuGetRPUdata), 0);
  EXPECT_EQ(host.sweeps, 2);
  host.sweeps = 0;
  EXPECT_EQ(Cmd(orv::rpuRUN), 0);
  EXPECT_EQ(host.sweeps, 0);
  // The first entry is from the read, the other three are from the run. The caption is put back
  // even though the run stops at the antenna path.
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"afu 2", "caption Анализатор Имитатор- измерение", "afu 2",
                                      "caption Анализатор Имитатор"}));
  // The other set is there to be measured.
  host.events.clear();
  rec.PluginMode = 1;
  EXPECT_EQ(Cmd(orv::rpuGetRPUdata), 1);
  EXPECT_EQ(Cmd(orv::rpuRUN), 1);
  EXPECT_GT(host.sweeps, 0);
}

TEST(SpectrumSettled, EndsInEqualSamples) {
  struct Case { const char* name; int tail; uint32_t value; bool settled; } cases[] = {
      {"19 equal", 19, 500, true},   {"20 equal", 20, 500, true}, {"21 equal", 21, 500, false},
      {"at the floor", 40, 5, true}, {"near full scale", 40, 995, true},
      {"just in range", 40, 6, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> raw(100);
    // A ramp of 100..199 has no equal neighbours, so the only run is the tail written over its
    // end. Up to 20 equal samples pass and 21 do not. With a full scale of 1000, runs at 5 or 995
    // are accepted at any of the lengths tried, while 6 is already judged by its length.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint32_t(100 + i);
    for (int i = 0; i < c.tail; ++i) raw[raw.size() - 1 - size_t(i)] = c.value;
    EXPECT_EQ(orv::SpectrumSettled(raw.data(), int32_t(raw.size()), 1000.0f), c.settled) << c.name;
  }
  std::vector<uint32_t> flat(100, 500);
  // A count of 0 is settled, although the buffer behind it is flat.
  EXPECT_TRUE(orv::SpectrumSettled(flat.data(), 0, 1000.0f));
}

// A series of 3 sweeps meeting an overload after its second: REF steps up and three
// further settled sweeps follow.
TEST_F(RpuHost, OverloadStepsTheRangeAndRestartsTheSeries) {
  rec.Settings.SweepCount = 3;
  rec.PluginMode = 1;
  rec.RefList.cur = 2;
  host.statuses = {0, 0, 2, 0};  // first sweep, series sweep 1, series sweep 2 overloaded
  EXPECT_EQ(orv::RunMeasurement(host, rec), 1);
  EXPECT_EQ(Val(rec.RefList.cur), 3);
  // The first sweep, the two up to the overload, and a full new series of three: the sweeps made
  // before the range changed do not count towards it. The first sweep is not drawn, which leaves 5
  // drawings.
  EXPECT_EQ(host.sweeps, 1 + 2 + 3);
  EXPECT_EQ(host.drawn, 5);
  EXPECT_EQ(Log(), "");
}

TEST_F(RpuHost, OverloadAtTheEndOfReferenceStepsTheAttenuator) {
  rec.Settings.SweepCount = 1;
  rec.PluginMode = 1;
  rec.AttList.cur = 0;
  // REF has no step left here, so ATT goes to 1. That makes index 7 usable, and REF moves there in
  // the same step.
  rec.RefList.cur = 6;  // the last usable with ATT 0 and 7 entries
  host.statuses = {0, 2, 0};
  EXPECT_EQ(orv::RunMeasurement(host, rec), 1);
  EXPECT_EQ(Val(rec.AttList.cur), 1);
  EXPECT_EQ(Val(rec.RefList.cur), 7);
}

TEST_F(RpuHost, ExhaustedRangeIsReported) {
  rec.Settings.SweepCount = 2;
  rec.PluginMode = 1;
  rec.AttList.cur = 0;
  rec.RefList.cur = 0;
  host.statuses = {2};  // always overloaded
  // REF climbs to 6 at ATT 0, then both move together: 1 and 7, 2 and 8, 3 and 9, 4 and 10. At ATT
  // 5 REF stays at its limit of 10, and the next overload ends the run. The command clears
  // TrimFlags on entry, so the 0x40 below was set by the run.
  EXPECT_EQ(Cmd(orv::rpuRUN), 0);
  EXPECT_EQ(Val(rec.AttList.cur), 5);
  EXPECT_EQ(Val(rec.RefList.cur), 10);
  EXPECT_EQ(Val(rec.TrimFlags), 0x40u);
  EXPECT_EQ(Log(), "Измерение невозможно|Превышен динамический диапазон анализатора спектра!\n");
  EXPECT_FALSE(host.panel);  // the plug-in enables the panel again itself
  EXPECT_EQ(host.events.back(), "caption Анализатор Имитатор");
}

TEST_F(RpuHost, OverloadOutsideAMeasurementIsLeftAlone) {
  rec.Settings.SweepCount = 2;
  rec.PluginMode = 0;
  host.statuses = {2};
  EXPECT_EQ(orv::RunMeasurement(host, rec), 1);
  EXPECT_EQ(Val(rec.RefList.cur), 0);
  // The first sweep and the series of two; with PluginMode 0 the overload neither moves REF nor
  // restarts the series.
  EXPECT_EQ(host.sweeps, 3);
}

TEST_F(RpuHost, MeasurementEnds) {
  struct Case {
    const char* name;
    int32_t count;
    int abortAfter, unsettled;
    bool fails;
    int32_t want;
    int sweeps;
  } cases[] = {
      {"no series", 0, 0, 0, false, 1, 1},
      {"abort", 3, 2, 0, false, 0, 2},
      {"no sweep", 3, 0, 0, true, 0, 1},
      {"never settles", 1, 0, 1000, false, 0, 1 + orv::kMaxSettleSweeps},
      {"settles late", 1, 0, 5, false, 1, 7},
  };
  for (const Case& c : cases) {
    // A new host per case starts the counters and queues afresh, while the record is shared, so
    // the fields a case depends on are set again below.
    FakeHost h(rec);
    rec.Settings.SweepCount = c.count;
    FlagSet(rec.AbortRun, 0);
    h.abortAfter = c.abortAfter;
    h.sweepFails = c.fails;
    h.unsettledSweeps.assign(size_t(c.unsettled), true);
    if (c.unsettled) {
      // The first sweep takes an entry of its own. \"Settles late\" is therefore 1 settled, 5
      // unsettled and 1 settled sweep, 7 in all.
      h.unsettledSweeps.push_front(false);  // the first sweep
      h.unsettledSweeps.push_back(false);   // settled again at last
    }
    EXPECT_EQ(orv::RunMeasurement(h, rec), c.want) << c.name;
    EXPECT_EQ(h.sweeps, c.sweeps) << c.name;
    // The run leaves the abort request cleared however it ends, so an old request can't stop the
    // next run.
    EXPECT_EQ(FlagGet(rec.AbortRun), 0) << c.name;
  }
}

TEST_F(RpuHost, RunTakesTheBlockAndTheAntennaPath) {
  TRpuSettings b{};
  b.Freq = 100000000;
  b.SweepCount = 1;
  rec.PluginMode = 4;
  EXPECT_EQ(Cmd(orv::rpuRUN, &b), 1);
  EXPECT_EQ(Val(rec.Settings.Freq), 100000000);
  // The block is applied before the antenna path is chosen, and the captions enclose both.
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"caption Анализатор Имитатор- измерение", "apply settings",
                                      "afu 2", "caption Анализатор Имитатор"}));
  EXPECT_EQ(host.panorama, 0);
  EXPECT_FALSE(host.panel);
  EXPECT_EQ(FlagGet(rec.Restart), 1);
}

}  // namespace

// The acquisition thread's simulator reads PluginMode (the device switched off) while
// its sweeps run; a reset from the plug-in writes it on the GUI thread meanwhile.
TEST_F(RpuHost, ResetWritesPluginModeAsTheSweepsReadIt) {
  // The mode goes through its accessors here because two threads use it at once; a plain field
  // access would be a data race.
  PluginModeSet(rec, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread sweeps([&] {
    while (!stop.load()) {
      (void)PluginModeGet(rec);
      reads.fetch_add(1);
    }
  });
  while (reads.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 100; ++i) {
    // Set back to 2 each round, so that every reset has a value to change while the other thread
    // reads.
    PluginModeSet(rec, 2);
    EXPECT_EQ(Cmd(orv::rpuReset), 1);
  }
  // The loop ends only on this flag, so it must be set before the join, which would otherwise wait
  // forever.
  stop = true;
  sweeps.join();
  EXPECT_EQ(PluginModeGet(rec), 0u);
}
