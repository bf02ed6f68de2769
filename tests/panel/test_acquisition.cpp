// Sweep processing, the pause handshake and the acquisition thread.
#include <gtest/gtest.h>

#include <QEvent>

#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition.h"
#include "bits_hash.h"
#include "clock.h"
#include "demo_view.h"
#include "qt_test_app.h"
#include "simulator.h"

namespace {

constexpr float kF = 3600.0f;

// Adds a fixed number of dB, or a slope in MHz.
struct FixedCorrection : TLevelCorrection {
  double db, perMHz;
  FixedCorrection(double d, double s = 0) : db(d), perMHz(s) {}
  double At(int64_t hz) const override { return db + perMHz * double(hz) * 1e-6; }
};

// Modes the driver's trace entry saw, from whichever thread swept.
std::mutex gModesLock;
std::vector<int32_t> gModes;
void RecordingGetTrace(uint32_t count, void* work, int32_t mode, int32_t ref, uint32_t* raw) {
  {
    std::lock_guard<std::mutex> lk(gModesLock);
    gModes.push_back(mode);
  }
  SimTraceHold(count, work, mode, ref, raw);
}
std::vector<int32_t> Modes() {
  std::lock_guard<std::mutex> lk(gModesLock);
  return gModes;
}

class Acquisition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { orvtest::EnsureQtApp(); }
  void SetUp() override {
    rec = std::make_unique<TRPUdata>();
    link = std::make_unique<TRpuLink>();
    sim = std::make_unique<TSimulator>();
    sim->Seed(1);
    orvtest::SetDemoView(*rec, 500);
    rec->PlotHeight = 400;
    rec->TopLevel = 90;
    rec->Settings.SweepTime = 50;
    link->FullScale = kF;
    link->PixelStep = 2.0f;
    link->SweepDelay = 10;
    link->GetTrace = &RecordingGetTrace;
    {
      std::lock_guard<std::mutex> lk(gModesLock);
      gModes.clear();
    }
    FlagSet(PauseFlag, false);
    FlagSet(HoldFlag, false);
    FlagSet(Busy, 0);
    FlagSet(DataReady, false);
    FlagSet(PanoramaLive, 1);
    draws = 0;
    PanoramaHooks.DrawSpectrum = [this] { ++draws; };
    SetLevelCorrection(nullptr);
    orv::SetTimeScale(0.01);
  }
  void TearDown() override {
    FlagSet(rec->StopAcq, 1);
    EXPECT_TRUE(JoinAcquisition(10000));
    PanoramaHooks = TPanoramaHooks{};
    SetLevelCorrection(nullptr);
    FlagSet(PauseFlag, false);
    FlagSet(Busy, 0);
    FlagSet(PanoramaLive, 0);
    orv::SetTimeScale(1);
  }
  TSweepContext Ctx() { return TSweepContext{rec.get(), link.get(), sim.get()}; }
  // Serves the GUI side until pred holds or ms (real) have passed.
  template <class P>
  bool PumpUntil(P pred, int ms = 10000) {
    const uint64_t end = orv::RealTickCount() + uint64_t(ms);
    while (orv::RealTickCount() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
  }

  std::unique_ptr<TRPUdata> rec;
  std::unique_ptr<TRpuLink> link;
  std::unique_ptr<TSimulator> sim;
  int draws = 0;  // GUI thread only
};

TEST_F(Acquisition, LevelRowAndFrequencyOfAPoint) {
  struct {
    double count;
    double level;
  } levels[] = {{0, 10}, {1800, 50}, {3600, 90}, {45, 11}};
  for (const auto& c : levels) EXPECT_DOUBLE_EQ(RawToLevel(*rec, kF, c.count), c.level);
  struct {
    double level;
    int32_t y;
  } rows[] = {{90, 0}, {10, 400}, {50, 200}, {89.75, 1}, {89.5, 3}, {95, -25}, {90.5, -3}};
  for (const auto& c : rows) EXPECT_EQ(LevelToY(*rec, c.level), c.y) << c.level;
  rec->DynRange = 0;
  EXPECT_EQ(LevelToY(*rec, 50), 0);
  rec->DynRange = 80;
  struct {
    int32_t i;
    int64_t hz;
  } freqs[] = {{0, 34500000}, {250, 37000000}, {499, 39490000}, {1, 34510000}};
  for (const auto& c : freqs) EXPECT_EQ(PointFreq(*rec, c.i), c.hz) << c.i;
  rec->Points = 3;
  rec->Settings.Span = 1000;
  rec->Settings.HalfSpan = 500;
  EXPECT_EQ(PointFreq(*rec, 1), 37000000 - 500 + 333);  // 333.33 + 0.5 truncated
  rec->Points = 0;
  EXPECT_EQ(PointFreq(*rec, 5), 37000000 - 500);
  // A full scale of 0 from a driver does not divide by zero.
  EXPECT_TRUE(std::isfinite(RawToLevel(*rec, 0.0f, 100)));
}

TEST_F(Acquisition, ClampingAndStatusBits) {
  struct Case {
    uint32_t counts[3];
    uint32_t status;
    uint32_t after[3];
  } cases[] = {
      {{100, 200, 300}, 0, {100, 200, 300}},
      {{0, 200, 300}, 1, {0, 200, 300}},
      {{100, 3600, 300}, 2, {100, 3599, 300}},
      {{0, 4000000000u, 3599}, 3, {0, 3599, 3599}},
  };
  rec->Points = 3;
  for (const auto& c : cases) {
    std::copy(c.counts, c.counts + 3, link->RawTrace);
    ProcessTrace(Ctx());
    EXPECT_EQ(uint32_t(rec->TraceStatus), c.status);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(link->RawTrace[i], c.after[i]) << i;
  }
  EXPECT_TRUE(FlagGet(DataReady));
}

TEST_F(Acquisition, PointCountsBeyondTheBuffersAreBounded) {
  for (int32_t points : {5000, kMaxPoints + 1, -7}) {
    rec->Points = points;
    rec->PlotHeight = 400;
    rec->Settings.FilterOrder = 9;
    AcquireSweep(Ctx());
    EXPECT_EQ(int32_t(rec->PlotHeight), 400) << points;  // the field after the levels is intact
  }
}

TEST_F(Acquisition, TopLevelFollowsTheTrace) {
  struct Case {
    int32_t top;
    double lo, hi;  // levels of the trace
    int32_t newTop;
  } cases[] = {
      {90, 40, 113, 120},  // maximum 23 dB above the top: up by 30
      {90, 5, 60, 80},     // minimum 5 dB below the bottom (10): down by 10
      {90, 10, 90, 90},    // inside: unchanged
      {90, 12, 91, 100},   // 1 dB over moves by a whole step of 10
      {90, 11, 90.5, 90},  // less than 1 dB over: unchanged
      {90, -35, 40, 40},   // 45 below: down by 50
  };
  rec->Points = 2;
  rec->Settings.RefLevel = 90;
  link->FullScale = 1e9f;  // fine counts; levels beyond the reference come from the correction
  for (const auto& c : cases) {
    rec->TopLevel = c.top;
    // Levels = 10 + 80 * count / F + correction.
    SetLevelCorrection(std::make_shared<FixedCorrection>(c.lo - 10));
    link->RawTrace[0] = 0;
    link->RawTrace[1] = uint32_t(std::llround((c.hi - c.lo) / 80 * 1e9));
    ProcessTrace(Ctx());
    EXPECT_NEAR(rec->Levels[1], c.hi, 1e-3);
    EXPECT_EQ(int32_t(rec->TopLevel), c.newTop) << c.lo << ".." << c.hi;
  }
}

TEST_F(Acquisition, AbsurdCorrectionsPinTheTopLevelAtItsLimits) {
  // A correction table with absurd values (read from a damaged file) moves the top as
  // far as it goes, in the right direction, and nothing wraps around.
  struct Case {
    double db;
    int32_t newTop;
  } cases[] = {{1e300, INT32_MAX}, {-1e300, INT32_MIN}, {1e19, INT32_MAX}, {-1e19, INT32_MIN}};
  rec->Points = 2;
  for (const auto& c : cases) {
    rec->TopLevel = 90;
    SetLevelCorrection(std::make_shared<FixedCorrection>(c.db));
    link->RawTrace[0] = link->RawTrace[1] = 1000;
    ProcessTrace(Ctx());
    EXPECT_EQ(int32_t(rec->TopLevel), c.newTop) << c.db;
  }
}

TEST_F(Acquisition, LevelsAreCorrectedAndThePolylineFollows) {
  rec->Points = 4;
  rec->TopLevel = 90;
  SetLevelCorrection(std::make_shared<FixedCorrection>(1.0, 0.5));
  rec->Settings.Freq = 100000000;
  rec->Settings.Span = 4000000;
  rec->Settings.HalfSpan = 2000000;
  const uint32_t counts[4] = {900, 1800, 2700, 1800};
  std::copy(counts, counts + 4, link->RawTrace);
  ProcessTrace(Ctx());
  for (int i = 0; i < 4; ++i) {
    const double mhz = 98 + i;  // 98, 99, 100, 101 MHz
    const double want = 10 + 80.0 * counts[i] / kF + 1.0 + 0.5 * mhz;
    EXPECT_NEAR(rec->Levels[i], want, 1e-4) << i;
  }
  // TopLevel moved up to cover the maximum; rows follow the new top.
  EXPECT_EQ(int32_t(rec->TopLevel), 130);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(link->Polyline[i].x, 2 * i);
    EXPECT_EQ(link->Polyline[i].y, LevelToY(*rec, rec->Levels[i]));
  }
}

TEST_F(Acquisition, CorrectionFollowsTheBandAndANewTable) {
  rec->Points = 2;
  rec->Settings.Freq = 100000000;
  rec->Settings.Span = 2000000;
  rec->Settings.HalfSpan = 1000000;
  link->RawTrace[0] = link->RawTrace[1] = 0;  // 10 dBuV before correction
  auto a = std::make_shared<FixedCorrection>(0.0, 1.0);  // +1 dB per MHz
  SetLevelCorrection(a);
  ProcessTrace(Ctx());
  EXPECT_NEAR(rec->Levels[0], 10 + 99, 1e-3);
  EXPECT_NEAR(rec->Levels[1], 10 + 100, 1e-3);
  rec->Settings.Freq = 200000000;  // another band, same table
  link->RawTrace[0] = link->RawTrace[1] = 0;
  ProcessTrace(Ctx());
  EXPECT_NEAR(rec->Levels[0], 10 + 199, 1e-3);
  rec->Points = 4;  // another point count
  std::fill(link->RawTrace, link->RawTrace + 4, 0u);
  ProcessTrace(Ctx());
  EXPECT_NEAR(rec->Levels[1], 10 + 199.5, 1e-3);
  SetLevelCorrection(std::make_shared<FixedCorrection>(3.0));  // a new table
  std::fill(link->RawTrace, link->RawTrace + 4, 0u);
  ProcessTrace(Ctx());
  EXPECT_NEAR(rec->Levels[1], 13, 1e-3);
  SetLevelCorrection(nullptr);  // none
  std::fill(link->RawTrace, link->RawTrace + 4, 0u);
  ProcessTrace(Ctx());
  EXPECT_NEAR(rec->Levels[1], 10, 1e-3);
}

TEST_F(Acquisition, SmoothingAndItsErrorsStayInside) {
  sim->ParseTable("NW=10\r\nNL=30\r\n", "/", nullptr);
  rec->Settings.FilterOrder = 9;
  // Too few points for an order-9 filter over two levels: the trace goes on unsmoothed.
  rec->Points = 10;
  std::fill(link->RawTrace, link->RawTrace + 10, 100u);
  link->RawTrace[3] = 5000;
  EXPECT_NO_THROW(ProcessTrace(Ctx()));
  EXPECT_EQ(link->RawTrace[3], 3599u);
  EXPECT_EQ(uint32_t(rec->TraceStatus), 2u);
  // Enough points: the point-to-point jitter of the noise is smoothed away.
  rec->Points = 500;
  rec->Settings.FilterOrder = 0;
  AcquireSweep(Ctx());
  auto jitter = [&] {
    double sum = 0;
    for (int i = 1; i < 500; ++i) sum += std::fabs(double(link->RawTrace[i]) - link->RawTrace[i - 1]);
    return sum;
  };
  const double rough = jitter();
  rec->Settings.FilterOrder = 9;
  AcquireSweep(Ctx());
  EXPECT_LT(jitter() * 4, rough);
  // A spike next to zero counts: ringing below zero is written as 0.
  std::fill(link->RawTrace, link->RawTrace + 500, 0u);
  link->RawTrace[250] = 3000;
  ProcessTrace(Ctx());
  for (int i = 0; i < 500; ++i) ASSERT_LT(link->RawTrace[i], 3600u) << i;
}

TEST_F(Acquisition, RestartResetsTheAccumulation) {
  rec->Settings.SpecMode = kModeMaxHold;
  FlagSet(rec->Restart, 1);
  AcquireSweep(Ctx());
  EXPECT_EQ(FlagGet(rec->Restart), 0);
  AcquireSweep(Ctx());
  EXPECT_EQ(Modes(), (std::vector<int32_t>{kModeShow, kModeMaxHold}));
}

TEST_F(Acquisition, SingleSweepWithStopSetLeavesNoPause) {
  FlagSet(rec->StopAcq, 1);
  link->RawTrace[0] = 77;
  EXPECT_EQ(SingleSweep(Ctx()), 0);
  EXPECT_FALSE(FlagGet(PauseFlag));
  EXPECT_EQ(link->RawTrace[0], 77u);  // no sweep
  EXPECT_TRUE(Modes().empty());
}

TEST_F(Acquisition, SingleSweepKeepsCorrectedLevelsWithThePanoramaHidden) {
  FlagSet(PanoramaLive, 0);
  SetLevelCorrection(std::make_shared<FixedCorrection>(25.0));
  sim->ParseTable("NW=0\r\nNL=0\r\n", "/", nullptr);
  rec->Settings.RBW = 1000;  // floor 0 dBuV
  rec->Settings.RefLevel = 70;
  EXPECT_EQ(SingleSweep(Ctx()), 1);
  EXPECT_FALSE(FlagGet(PauseFlag));
  for (int i = 0; i < 500; ++i) ASSERT_NEAR(rec->Levels[i], 25.0, 0.03) << i;
}

TEST_F(Acquisition, GrabTimeOutStartsNoSecondSweep) {
  orv::SetTimeScale(0.0001);
  FlagSet(Busy, 1);  // a sweep that does not end
  link->RawTrace[0] = 77;
  EXPECT_FALSE(GrabReceiver());
  EXPECT_EQ(FlagGet(Busy), 1);  // still the thread's
  FlagSet(PauseFlag, false);
  EXPECT_EQ(SingleSweep(Ctx()), 0);
  EXPECT_EQ(link->RawTrace[0], 77u);
  EXPECT_FALSE(FlagGet(PauseFlag));
  // An existing pause: GrabReceiver refuses at once; SingleSweep still sweeps once idle.
  FlagSet(Busy, 0);
  FlagSet(PauseFlag, true);
  EXPECT_FALSE(GrabReceiver());
  EXPECT_EQ(SingleSweep(Ctx()), 1);
  EXPECT_FALSE(FlagGet(PauseFlag));
  EXPECT_EQ(Modes().size(), 1u);
}

TEST_F(Acquisition, ThreadSweepsAndRestartsEveryCountPlusOne) {
  rec->Settings.SpecMode = kModeMaxHold;
  rec->Settings.SweepCount = 3;
  StartAcquisition(Ctx());
  ASSERT_TRUE(AcquisitionRunning());
  ASSERT_TRUE(PumpUntil([&] { return draws >= 9; }));
  FlagSet(rec->StopAcq, 1);
  EXPECT_TRUE(PumpUntil([] { return !AcquisitionRunning(); }));
  const auto m = Modes();
  ASSERT_GE(m.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(m[i], (i % 4 == 3) ? kModeShow : kModeMaxHold) << i;
}

TEST_F(Acquisition, HoldStopsOnceTheCountIsReached) {
  FlagSet(HoldFlag, true);
  rec->Settings.SweepCount = 3;
  StartAcquisition(Ctx());
  ASSERT_TRUE(PumpUntil([&] { return draws >= 3; }));
  Pump(300);
  EXPECT_EQ(draws, 3);
  EXPECT_TRUE(AcquisitionRunning());
  // Releasing the hold lets it go on.
  FlagSet(HoldFlag, false);
  EXPECT_TRUE(PumpUntil([&] { return draws >= 5; }));
}

TEST_F(Acquisition, IdleWithHoldAndNoCountOrWithoutLivePanorama) {
  FlagSet(HoldFlag, true);
  rec->Settings.SweepCount = 0;
  StartAcquisition(Ctx());
  Pump(200);
  EXPECT_EQ(draws, 0);
  FlagSet(HoldFlag, false);
  FlagSet(PanoramaLive, 0);
  Pump(200);
  EXPECT_EQ(draws, 0);
  FlagSet(PanoramaLive, 1);
  EXPECT_TRUE(PumpUntil([&] { return draws >= 2; }));
  EXPECT_TRUE(Modes().size() >= 2u);
}

TEST_F(Acquisition, StopAndPauseCutALongSweepWait) {
  orv::SetTimeScale(1);
  rec->Settings.SweepTime = 3600 * 1000;  // an hour
  StartAcquisition(Ctx());
  Pump(150);
  // The thread is waiting inside its sweep; a pause takes the receiver within a slice.
  EXPECT_TRUE(GrabReceiver());
  FlagSet(PauseFlag, false);
  FlagSet(rec->StopAcq, 1);
  EXPECT_TRUE(PumpUntil([] { return !AcquisitionRunning(); }, 5000));
  EXPECT_TRUE(JoinAcquisition(1000));
  // A later start after the stop is cleared runs a new thread.
  FlagSet(rec->StopAcq, 0);
  rec->Settings.SweepTime = 0;
  link->SweepDelay = 0;
  StartAcquisition(Ctx());
  EXPECT_TRUE(AcquisitionRunning());
  EXPECT_TRUE(PumpUntil([&] { return draws >= 1; }));
}

// A panorama that stops being live (a window file opened, the trace frozen) while the
// thread waits for its next sweep takes no sweep, and a trace handed over just before
// is not drawn over what it now shows.
TEST_F(Acquisition, NoSweepAndNoDrawOnceThePanoramaStopsBeingLive) {
  orv::SetTimeScale(1);
  rec->Settings.SweepTime = 300;
  StartAcquisition(Ctx());
  ASSERT_TRUE(PumpUntil([&] { return draws >= 1; }));
  Pump(50);  // inside the wait for the next sweep
  const size_t swept = Modes().size();
  FlagSet(PanoramaLive, 0);
  Pump(800);
  EXPECT_EQ(Modes().size(), swept);
  EXPECT_EQ(draws, 1);

  // Live again; the GUI thread busy while a sweep is taken and handed over, and the
  // panorama no longer live when it serves the hand-over.
  FlagSet(PanoramaLive, 1);
  for (int i = 0; i < 5000 && Modes().size() == swept; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Modes().size(), swept + 1);
  FlagSet(PanoramaLive, 0);
  Pump(200);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(Modes().size(), swept + 1);
}

TEST_F(Acquisition, TopLevelFollowsAStrongLineInTheThread) {
  sim->ParseTable("NW=0\r\nNL=0\r\n-37;75;5\r\n", "/", nullptr);
  rec->TopLevel = 0;
  rec->Settings.RBW = 1000;
  StartAcquisition(Ctx());
  ASSERT_TRUE(PumpUntil([&] { return draws >= 3; }));
  FlagSet(rec->StopAcq, 1);
  ASSERT_TRUE(PumpUntil([] { return !AcquisitionRunning(); }));
  // 75 dBuV above a top of 0: up by 80 at once, then it stays.
  EXPECT_EQ(int32_t(rec->TopLevel), 80);
  EXPECT_NEAR(rec->Levels[250], 75, 0.1);
}

// Counts the timer events the application's objects receive.
class TimerEvents : public QObject {
 public:
  TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Timer) ++count;
    return QObject::eventFilter(o, e);
  }
  int count = 0;
};

// Traces are handed over as they come; with no trace coming (idle, or stopped) the
// GUI thread is not woken at all.
TEST_F(Acquisition, IdleAndStoppedPanelIsNotWokenUp) {
  rec->Settings.SweepCount = 2;
  FlagSet(HoldFlag, true);
  StartAcquisition(Ctx());
  ASSERT_TRUE(PumpUntil([&] { return draws >= 2; }));
  {
    TimerEvents idle;
    Pump(300);  // holding: the thread sweeps no more
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(idle.count, 0);
  }
  FlagSet(HoldFlag, false);
  ASSERT_TRUE(PumpUntil([&] { return draws >= 4; }));  // and hands traces over again
  FlagSet(rec->StopAcq, 1);
  ASSERT_TRUE(PumpUntil([] { return !AcquisitionRunning(); }));
  TimerEvents stopped;
  Pump(300);
  EXPECT_EQ(stopped.count, 0);
}

TEST_F(Acquisition, SyncCallGivesUpWhenStopped) {
  uint8_t stop = 0;
  std::atomic<bool> ran{false}, result{true};
  // Nobody serves the GUI side while the test thread is busy; stop ends the wait.
  StartGuiSync();
  std::thread worker([&] { result = SyncToGui([&] { ran = true; }, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FlagSet(stop, 1);
  worker.join();
  EXPECT_FALSE(result.load());
  Pump(20);
  EXPECT_FALSE(ran.load());  // a dropped call never runs later
  // Served: the call runs on this thread and the worker gets true.
  FlagSet(stop, 0);
  std::thread worker2([&] { result = SyncToGui([&] { ran = true; }, stop); });
  EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
  worker2.join();
  EXPECT_TRUE(result.load());
  // On the GUI thread itself the call runs at once.
  bool here = false;
  EXPECT_TRUE(SyncToGui([&] { here = true; }, stop));
  EXPECT_TRUE(here);
}

// A smoothed 1024-point trace gives these counts and levels to the last bit.
TEST_F(Acquisition, SmoothedTraceBitsStayAsTheyAre) {
  orvtest::SetDemoView(*rec, kMaxPoints);
  rec->Settings.FilterOrder = 9;
  SetLevelCorrection(std::make_shared<FixedCorrection>(2.5, 0.01));
  uint32_t r = 7;
  for (int i = 0; i < kMaxPoints; ++i) {
    r = r * 1664525u + 1013904223u;
    link->RawTrace[i] = 800 + (r >> 22) + (i % 97 == 40 ? 2500 : 0);
    if (i >= 300 && i < 340) link->RawTrace[i] = 5000;  // over the top: clamped
    if (i >= 700 && i < 740) link->RawTrace[i] = 0;     // nothing: under range
  }
  ProcessTrace(Ctx());
  orvtest::BitsHash h;
  h.Add(link->RawTrace, sizeof(uint32_t) * kMaxPoints);
  for (int i = 0; i < kMaxPoints; ++i) {
    const float v = rec->Levels[i];
    h.Add(&v, sizeof v);
  }
  EXPECT_EQ(h.Value(), 0xadfc7b2eeb2089e8ull);
  h.Add(link->Polyline, sizeof(TPointI) * kMaxPoints);
  const int32_t top = rec->TopLevel;
  h.Add(&top, sizeof top);
  EXPECT_EQ(h.Value(), 0xd8be04646209524eull);
  EXPECT_EQ(uint32_t(rec->TraceStatus), 3u);
}

// Levels no plot can hold: rows saturate at the ends of 32 bits, and a level that is no
// number is drawn on row 0; the display top moves by its bounded step.
TEST_F(Acquisition, LevelsBeyondThePlotSaturateTheirRows) {
  struct Case {
    const char* what;
    double correction;
    int32_t row;
  } cases[] = {
      {"far above", 1e12, INT32_MIN},
      {"far below", -1e12, INT32_MAX},
      {"above infinitely", HUGE_VAL, INT32_MIN},
      {"no number", std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLevelCorrection(std::make_shared<FixedCorrection>(c.correction));
    rec->TopLevel = 90;
    std::fill(link->RawTrace, link->RawTrace + 500, 1000u);
    ProcessTrace(Ctx());
    EXPECT_EQ(link->Polyline[7].y, c.row);
    EXPECT_EQ(link->Polyline[7].x, 14);
    EXPECT_EQ(LevelToY(*rec, rec->Levels[7]), c.row);
  }
}

}  // namespace
