// The DSP module and noise meter: initialisation and its messages, waiting for the
// acquisition thread, setting up an acquisition, and the simulator behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "dsp_test_util.h"

using namespace dsp;
using dsptest::DspTest;
using dsptest::RecordingUi;
using dsptest::TestDriver;

namespace {

using Init = DspTest;

// The IF frequency in the record is checked before the driver is touched, so a zero means no open
// attempt, one message and a false result.
TEST_F(Init, WithoutIfOutputTheModuleIsNeverOpened) {
  rec_.IFFreq = 0;
  EXPECT_FALSE(InitDspAndNoiseMeter(st, true, false, true));
  EXPECT_EQ(driver.opens, 0);
  EXPECT_EQ(st.messages, "Анализатор не имеет выхода ПЧ.\n");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Utf8("ОШИБКА|Анализатор не имеет выхода ПЧ.\\n"));
  // Nothing is kept: the next call looks at the record again.
  rec_.IFFreq = 10700000;
  EXPECT_TRUE(InitDspAndNoiseMeter(st, true, false, true));
  EXPECT_EQ(driver.opens, 1);
  EXPECT_EQ(st.dsp.ifFreq, 10700000);
}

// The first flag asks for the module, the second for the noise meter, the third for message boxes.
// A failed noise meter costs only sound level readings, so the call still returns true once the
// module opens.
TEST_F(Init, NoiseMeterErrorsAreListedAndTheModuleStillOpens) {
  struct Case {
    int32_t status;
    std::string text;
  };
  const Case cases[] = {
      {-1, "Ошибка инициализации шумомера.\nИзмерение уровня звука невозможно.\n"},
      {-2, "Не найден микрофонный коммутатор.\nИзмерение уровня звука невозможно.\n"},
      {-3,
       "Ошибка инициализации шумомера.\nНе найден микрофонный коммутатор.\n"
       "Измерение уровня звука невозможно.\n"},
  };
  // Each case gets its own driver, window and station. The call counters start from zero and an
  // open module from one case cannot hide an open in the next.
  for (const auto& c : cases) {
    TestDriver d;
    RecordingUi u;
    DspStation s(d, u);
    s.record = &rec_;
    // TestDriver puts this status over the simulator's own after every poll, so a negative value
    // reaches the initialisation as the meter's answer.
    d.noiseStatus = c.status;
    EXPECT_TRUE(InitDspAndNoiseMeter(s, true, true, false)) << c.status;
    EXPECT_EQ(s.messages, c.text) << c.status;
    EXPECT_EQ(d.opens, 1);
    EXPECT_EQ(s.noise.comPort, 4);  // taken from the results form
    EXPECT_EQ(u.comPortEnabled, std::vector<bool>{true});
    // Not kept: the next initialisation tries the noise meter again.
    d.noiseStatus = 1;
    EXPECT_TRUE(InitDspAndNoiseMeter(s, true, true, false));
    EXPECT_EQ(d.noiseOpens, 2);
    EXPECT_EQ(d.opens, 1);  // the module, open already, is not opened again
    // The port choice is enabled after a failure, so that another port can be picked, and disabled
    // once the meter works.
    EXPECT_EQ(u.comPortEnabled.back(), false);
    EXPECT_EQ(s.messages, "");
  }
  EXPECT_TRUE(Boxes().empty());  // showErrors off: nothing shown
}

// A module that fails to open makes the whole call fail, even with a working noise meter. Known
// codes have their own text; any other is shown by its number without the sign, so -17 gives №17.
TEST_F(Init, ModuleOpenErrors) {
  struct Case {
    int32_t status;
    std::string line;
  };
  const Case cases[] = {
      {-1, "Нет USB-соединения.\n"},
      {-2, "Модуль не найден. Возможно не подключен.\n"},
      {-3, "Не загружен файл " + st.progDir + "DSP_espi.dxe\n"},
      {-17, "Ошибка №17\n"},
  };
  for (const auto& c : cases) {
    TestDriver d;
    RecordingUi u;
    DspStation s(d, u);
    s.record = &rec_;
    s.progDir = st.progDir;
    d.openResult = c.status;
    EXPECT_FALSE(InitDspAndNoiseMeter(s, true, true, true)) << c.status;
    // The messages are a heading, the line for the code and a closing sentence that, unlike the
    // noise meter's, has no line break at its end.
    EXPECT_EQ(s.messages,
              "Ошибка инициализации модуля ЦОС.\n" + c.line + "Измерение модуляции невозможно.");
    EXPECT_EQ(d.lastFirmware, st.progDir + "DSP_espi.dxe");
    // The noise meter was opened earlier in the same call and is closed again when the module
    // fails, so nothing stays half initialised.
    EXPECT_EQ(d.noiseCloses, 1);
    EXPECT_TRUE(u.bandItems.empty());
    // The failed open is tried again, and the closed noise meter is opened again.
    d.openResult = 0;
    EXPECT_TRUE(InitDspAndNoiseMeter(s, true, true, true));
    EXPECT_EQ(d.opens, 2);
    EXPECT_EQ(d.noiseOpens, 2);
  }
  EXPECT_EQ(Boxes().size(), 4u);  // one box per failed call, none for the good ones
}

// The list has four entries, which makes 0 to 3 the valid bandwidth indexes for the acquisition
// setup. The IF frequency is taken over from the record the fixture filled.
TEST_F(Init, OpenModuleFillsTheBandwidthChoice) {
  EXPECT_TRUE(InitDspAndNoiseMeter(st, true, false, true));
  EXPECT_EQ(ui.bandItems,
            (std::vector<std::string>{"10 кГц", "30 кГц", "100 кГц", "300 кГц"}));
  EXPECT_EQ(ui.bandSelected, 0);
  EXPECT_EQ(st.lastOpen, 0);
  EXPECT_EQ(st.dsp.ifFreq, 21400000);
  EXPECT_EQ(driver.noiseOpens, 0);
  EXPECT_TRUE(Boxes().empty());
}

// Only devices not yet working are named in the wait window. The one-minute caption appears
// whenever the noise meter is among them; the module alone gets the short one.
TEST_F(Init, WaitWindowNamesWhatIsInitialised) {
  InitDspAndNoiseMeter(st, true, true, false);
  InitDspAndNoiseMeter(st, true, true, false);  // both working now: no wait at all
  TestDriver d2;
  RecordingUi u2;
  DspStation only(d2, u2);
  only.record = &rec_;
  InitDspAndNoiseMeter(only, true, false, false);
  InitDspAndNoiseMeter(only, false, true, false);
  EXPECT_EQ(ui.waits, std::vector<std::string>{"ЖДИТЕ... до 1 мин.|Инициализация шумомера|и модуля ЦОС"});
  EXPECT_EQ(u2.waits, (std::vector<std::string>{"ЖДИТЕ...|Инициализация|модуля ЦОС",
                                                "ЖДИТЕ... до 1 мин.|Инициализация|шумомера"}));
  // Each wait window shown was also hidden; a missing hide would leave it standing over the
  // program.
  EXPECT_EQ(u2.hides, 2);
}

TEST_F(Init, ANoiseMeterThatNeverAnswersIsGivenUp) {
  orv::SetTimeScale(0.0005);  // the one-minute bound passes in 30 ms
  // Status 0 means no answer yet, neither ready nor failed, so only the time bound can end the
  // polling.
  driver.noiseStatus = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(InitDspAndNoiseMeter(st, true, true, false));
  // Five real seconds leave room for a slow machine, yet are far below the minute the wait would
  // take if it ignored the time scale.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(st.messages, "Шумомер не отвечает.\nИзмерение уровня звука невозможно.\n");
  EXPECT_EQ(st.noise.status, 0);
}

using WaitIdle = DspTest;

// DspWaitIdle first raises hold, so the thread starts no further block, and then waits for busy to
// drop. The caller owns hold afterwards and must release it.
TEST_F(WaitIdle, IdleThreadAndThreadFinishingItsBlock) {
  st.thread.hold = 0;
  EXPECT_TRUE(DspWaitIdle(st.thread));
  EXPECT_EQ(st.thread.hold.load(), 1);
  // Already held by the caller: still just a matter of the block under way.
  EXPECT_TRUE(DspWaitIdle(st.thread));

  st.thread.hold = 0;
  st.thread.busy = 1;
  st.thread.blockTimeMs = 50000;  // half a second real at this clock
  // The worker plays the acquisition thread and ends its block after 20 real ms, well inside the
  // 500 ms the wait allows. It must be joined before the test returns, because it uses the
  // fixture's station.
  std::thread worker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    st.thread.busy = 0;
  });
  EXPECT_TRUE(DspWaitIdle(st.thread));
  worker.join();
}

// The limit grows with the block length, since a long block may rightly keep the thread busy that
// long. A timeout returns false but leaves hold raised, so the caller has to put it back.
TEST_F(WaitIdle, BusyThreadTimesOutAfterTheBlockTimeAndAMargin) {
  st.thread.busy = 1;
  st.thread.hold = 0;
  for (int32_t block : {0, 8000}) {
    st.thread.blockTimeMs = block;
    const uint64_t t0 = orv::TickCount();
    EXPECT_FALSE(DspWaitIdle(st.thread));
    const uint64_t waited = orv::TickCount() - t0;
    EXPECT_GE(waited, uint64_t(block + kWaitIdleMarginMs));
    // The 20000 ms of slack are simulated time, which is 200 ms real at the fixture's scale of
    // 0.01.
    EXPECT_LT(waited, uint64_t(block + kWaitIdleMarginMs + 20000));
    EXPECT_EQ(st.thread.busy.load(), 1);  // the thread's own byte is left alone
    EXPECT_EQ(st.thread.hold.load(), 1);
  }
}

using AcqSetup = DspTest;

// Index 2 is 100 kHz, so 50000 samples last 50000 / 100000 s = 500 ms. The station, the window and
// the thread flags must all get that same figure.
TEST_F(AcqSetup, SizesTheBlockAndHandsItToTheThread) {
  ASSERT_TRUE(InitDspAndNoiseMeter(st, true, false, false));
  st.dsp.bandIndex = 2;
  st.dsp.sampleCount = 50000;
  st.thread.hold = 0;
  ASSERT_TRUE(DspSetupAcquisition(st));
  EXPECT_EQ(st.sampleRate, 100000);
  EXPECT_EQ(st.sampleCount, 50000);
  EXPECT_EQ(st.blockTimeMs, 500);
  EXPECT_EQ(ui.blockTime, 500);
  EXPECT_EQ(st.buffer.size(), 50000u);
  EXPECT_EQ(st.block.re->count, 50000);
  EXPECT_EQ(st.block.im->count, 50000);
  // The thread is given a bare pointer into the station's vector. Resizing the vector can move its
  // memory, so that may happen only while the thread is idle.
  EXPECT_EQ(st.thread.pendingBuffer.load(), st.buffer.data());
  EXPECT_EQ(st.thread.pendingCount.load(), 50000);
  EXPECT_EQ(st.thread.blockTimeMs.load(), 500);
  EXPECT_EQ(st.thread.hold.load(), 0);  // released to acquire
  EXPECT_EQ(ui.captions, (std::vector<std::string>{"Сигналы - ожидание DSP", "Сигналы"}));
  // The pause byte follows the window's "Стоп" box.
  ui.pause = true;
  // 3000 samples at 30 kHz give a 100 ms block.
  st.dsp.sampleCount = 3000;
  st.dsp.bandIndex = 1;
  ASSERT_TRUE(DspSetupAcquisition(st));
  EXPECT_EQ(st.thread.pause.load(), 1);
  EXPECT_EQ(st.blockTimeMs, 100);
  // The next block from the module has the new size.
  std::vector<uint32_t> words(5000, 0xDEADBEEF);
  EXPECT_EQ(driver.DspModuleAcquire(words.data(), int32_t(words.size())), 3000);
  EXPECT_NE(words[2999], 0xDEADBEEFu);
  EXPECT_EQ(words[3000], 0xDEADBEEFu);
}

TEST_F(AcqSetup, TheThreadIsReleasedUnlessKeptHeld) {
  EXPECT_EQ(st.thread.hold.load(), 1);  // a new window's thread waits for its first setup
  Ready(0, 100);
  EXPECT_EQ(st.thread.hold.load(), 0);
  st.thread.hold = 1;  // a block delivered and not yet processed
  st.dsp.sampleCount = 2000;
  ASSERT_TRUE(DspSetupAcquisition(st));
  EXPECT_EQ(st.thread.hold.load(), 0);
  st.dsp.sampleCount = 3000;
  // The second argument keeps the thread held after the setup; the new sizes take effect all the
  // same.
  ASSERT_TRUE(DspSetupAcquisition(st, true));
  EXPECT_EQ(st.thread.hold.load(), 1);
  EXPECT_EQ(st.sampleCount, 3000);
}

// If the setup resized the buffer here, the thread would go on writing into freed memory. A failed
// wait must therefore leave buffer, counts and pending pointer as they were: 100 ms at 10 kHz, or
// 1000 words.
TEST_F(AcqSetup, ABusyThreadKeepsItsBuffer) {
  Ready(0, 100);
  const uint32_t* before = st.buffer.data();
  st.thread.hold = 0;
  st.thread.busy = 1;  // a block under way that does not end
  st.dsp.sampleCount = 90000;
  st.dsp.bandIndex = 3;
  EXPECT_FALSE(DspSetupAcquisition(st));
  EXPECT_EQ(st.buffer.data(), before);
  EXPECT_EQ(st.buffer.size(), 1000u);
  EXPECT_EQ(st.sampleCount, 1000);
  EXPECT_EQ(st.thread.pendingBuffer.load(), before);
  // The wait itself leaves hold at 1 on a timeout, so the setup has to restore the earlier value,
  // or the thread would stay stopped after its block.
  EXPECT_EQ(st.thread.hold.load(), 0);  // given back as it was
}

TEST_F(AcqSetup, SettingsThatAreNoBlockAreRefused) {
  ASSERT_TRUE(InitDspAndNoiseMeter(st, true, false, false));
  struct Case {
    int32_t band, count;
  };
  // The cases sit just outside the limits: indexes -1 and 4 around 0 to 3, counts of zero and
  // below, and 100001 samples at 10 kHz, one more than the 10 s block that is accepted elsewhere
  // in these tests.
  for (const Case c : {Case{-1, 100}, Case{4, 100}, Case{0, 0}, Case{0, -5}, Case{0, 100001}}) {
    st.dsp.bandIndex = c.band;
    st.dsp.sampleCount = c.count;
    EXPECT_FALSE(DspSetupAcquisition(st)) << c.band << " " << c.count;
    EXPECT_TRUE(st.buffer.empty());
  }
}

// ---- The simulator ----

using Simulator = DspTest;

TEST_F(Simulator, ABlockTakesItsOwnDuration) {
  struct Case {
    int32_t band, count;
    double scale;
    double ms;  // expected real milliseconds
  };
  // The real time is count / rate times the scale: 4000 samples at 10 kHz are 400 ms, and at 0.05
  // that is 20 ms.
  const Case cases[] = {{0, 1000, 1.0, 100}, {0, 4000, 0.05, 20}, {1, 6000, 0.5, 100}};
  ASSERT_TRUE(InitDspAndNoiseMeter(st, true, false, false));
  for (const auto& c : cases) {
    orv::SetTimeScale(c.scale);
    st.dsp.bandIndex = c.band;
    st.dsp.sampleCount = c.count;
    ASSERT_TRUE(DspSetupAcquisition(st));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(driver.DspModuleAcquire(st.buffer.data(), int32_t(st.buffer.size())), c.count);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The 2 ms below allow for timer rounding, the 150 ms above for a late wake-up on a loaded
    // machine.
    EXPECT_GE(ms, c.ms - 2) << c.count;
    EXPECT_LT(ms, c.ms + 150) << c.count;
  }
}

TEST_F(Simulator, AcquireRefusesASmallBufferAndEndsOnClose) {
  Ready(0, 100);
  // The block has 1000 words, so this buffer is one short. The driver returns 0 instead of
  // delivering part of a block.
  std::vector<uint32_t> small(999);
  EXPECT_EQ(driver.DspModuleAcquire(small.data(), 999), 0);
  // At the fixture's scale the 10 s block would end by itself after 100 ms, and the close could
  // not be seen to cut it short. In real time, a return within 3 s can only come from the close.
  orv::SetTimeScale(1);
  st.dsp.sampleCount = 100000;  // 10 s
  ASSERT_TRUE(DspSetupAcquisition(st));
  std::thread closer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    driver.DspModuleClose();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(driver.DspModuleAcquire(st.buffer.data(), int32_t(st.buffer.size())), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  closer.join();
}

TEST(SimulatorBlock, SamplesSaturateInsteadOfWrapping) {
  struct Case {
    double i, q;
    int16_t wi, wq;
  };
  // Values are rounded and then limited to the 16-bit range; infinities go to the nearer end and
  // NaN becomes 0.
  const Case cases[] = {
      {40000.4, -40000, 32767, -32768}, {32767.4, -32768.4, 32767, -32768},
      {1.5, -1.5, 2, -2},               {0.49, -0.49, 0, 0},
      {NAN, 1e300, 0, 32767},           {-INFINITY, 7, -32768, 7},
  };
  for (const auto& c : cases) {
    const uint32_t w = PackSample(c.i, c.q);
    EXPECT_EQ(int16_t(w >> 16), c.wi) << c.i;
    EXPECT_EQ(int16_t(w & 0xFFFF), c.wq) << c.q;
  }
  // A still carrier far above the 16-bit range, swinging by AM: clipped at full scale,
  // never folded over to the other sign (its start phase lies in [0, pi): Q >= 0).
  DemoDsp p;
  p.Amp = 60000;
  p.Nmod = 0;
  p.Nstab = 0;
  p.AM = 0.5;
  p.FM = 0;
  int fullScale = 0;
  // Different seeds give different start phases, so clipping is tried at many angles of the
  // circle.
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    std::vector<uint32_t> words(1000);
    orv::Rng rng(seed);
    DspSimulateBlock(p, 100, 0, 10000, 1000, words.data(), rng);
    const bool iPositive = int16_t(words[0] >> 16) >= 0;
    for (uint32_t w : words) {
      ASSERT_GE(int16_t(w & 0xFFFF), 0) << seed;
      ASSERT_EQ(int16_t(w >> 16) >= 0, iPositive) << seed;
      // abs works on an int here, so -32768 becomes 32768 and counts as full scale without
      // overflowing.
      if (int16_t(w & 0xFFFF) == 32767 || std::abs(int16_t(w >> 16)) >= 32767) ++fullScale;
    }
  }
  // More than a quarter of the 20000 samples must reach full scale; otherwise the sign checks
  // could pass without clipping ever happening.
  EXPECT_GT(fullScale, 5000);
}

TEST(SimulatorBlock, CarrierAtItsOffsetWithTheFileAmplitude) {
  DemoDsp p;
  p.Nmod = 0;
  p.Nstab = 0;
  p.AM = 0;
  p.FM = 0;
  const int32_t fs = 10000, n = 1000;
  std::vector<uint32_t> words(n);
  orv::Rng rng(3);
  DspSimulateBlock(p, 1000, 250, fs, n, words.data(), rng);
  // Every sample on the circle of radius Amp, turning by 250 Hz.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double a = int16_t(words[i] >> 16), b = int16_t(words[i] & 0xFFFF);
    EXPECT_NEAR(std::hypot(a, b), 500, 1.0);
    const double c = int16_t(words[i + 1] >> 16), d = int16_t(words[i + 1] & 0xFFFF);
    // The difference of two atan2 angles jumps by a full turn where the phase passes pi; remainder
    // brings it back to the short way round. The expected step is 2 pi * 250 / 10000, about 0.157
    // rad.
    const double turn = std::remainder(std::atan2(d, c) - std::atan2(b, a), 2 * M_PI);
    ASSERT_NEAR(turn, 2 * M_PI * 250 / fs, 0.005) << i;
  }
}

TEST_F(Simulator, NoiseMeterReadsAroundSeventyOneDecibels) {
  NoiseMeterContext nm;
  // The plain simulator is used because TestDriver replaces status and ready after each poll.
  SimDspDriver sim;
  sim.NoiseMeterOpen(nm);
  EXPECT_EQ(nm.status, 0);
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < 2000; ++i) {
    // Starting a reading clears ready and the next poll sets it. The first start comes while
    // status is still 0, so it needs no earlier poll.
    EXPECT_TRUE(sim.NoiseMeterStart(nm));
    EXPECT_EQ(nm.ready, 0);
    sim.NoiseMeterPoll(nm);
    EXPECT_EQ(nm.status, 1);
    EXPECT_EQ(nm.ready, 1);
    lo = std::min(lo, double(nm.level));
    hi = std::max(hi, double(nm.level));
  }
  EXPECT_GE(lo, 66.0);
  EXPECT_LT(hi, 76.0);
  // The readings must also come near both ends of the range, so a constant 71 would not pass.
  EXPECT_LT(lo, 66.5);
  EXPECT_GT(hi, 75.5);
}

// ---- "demo.dsp" ----

using DemoFile = DspTest;

TEST_F(DemoFile, ValuesDefaultsAndDamage) {
  struct Case {
    std::string text;
    bool ok;
    DemoDsp want;
    std::string key;  // named in the error
  };
  auto with = [](auto f) {
    DemoDsp p;
    f(p);
    return p;
  };
  // Section and key names ignore case, spaces around = are dropped, a comma works as decimal
  // point, and the first of two equal keys wins. AM is a percentage in the file and a fraction in
  // the struct, so 7.5 becomes 0.075. A bad value leaves its own key at the default while the
  // others are still read. The text with a NUL byte needs its length of 20 given, or the string
  // would end at that byte.
  const Case cases[] = {
      {"", true, {}, ""},
      {"[Other]\r\nAmp=1\r\n", true, {}, ""},
      {"[dsp]\nf1 = -300\namp=1000\nNSTAB=5\nNmod=0\nam=30\nfm=1,5\n", true,
       with([](DemoDsp& p) { p = {-300, 1000, 5, 0, 0.30, 1.5}; }), ""},
      {"[DSP]\r\nAM=7.5\r\nAM=99\r\n", true, with([](DemoDsp& p) { p.AM = 0.075; }), ""},
      {"[DSP]\nAmp=abc\nNmod=3\n", false, with([](DemoDsp& p) { p.Nmod = 3; }), "Amp"},
      {"[DSP]\nF1=99999999999\n", false, {}, "F1"},
      {"[DSP]\nFM=nan\n", false, {}, "FM"},
      {"[DSP]\nAM=1e300\n", false, {}, "AM"},
      {"[DSP]\nNstab=\n", false, {}, "Nstab"},
      {std::string("[DSP]\nAmp=12\0Nmod=3\n", 20), false, {}, "Amp"},
  };
  for (const auto& c : cases) {
    DemoDsp got;
    // A value no case expects, so the parser must reset the struct to the defaults before it reads
    // any key.
    got.Amp = -1;
    std::string error;
    EXPECT_EQ(ParseDemoDsp(c.text, got, error), c.ok) << c.text;
    EXPECT_EQ(got.F1, c.want.F1) << c.text;
    EXPECT_EQ(got.Amp, c.want.Amp) << c.text;
    EXPECT_EQ(got.Nstab, c.want.Nstab) << c.text;
    EXPECT_EQ(got.Nmod, c.want.Nmod) << c.text;
    EXPECT_DOUBLE_EQ(got.AM, c.want.AM) << c.text;
    EXPECT_DOUBLE_EQ(got.FM, c.want.FM) << c.text;
    if (c.ok) EXPECT_EQ(error, "");
    else EXPECT_NE(error.find(c.key), std::string::npos) << error;
  }
}

TEST_F(DemoFile, ShippedFileHoldsTheDefaults) {
  const std::string shipped = std::string(ORVANT_FIXTURES) + "/../../data/demo.dsp";
  DemoDsp p;
  p.Amp = 0;
  ASSERT_TRUE(LoadDemoDsp(shipped, p));
  // The file is compared with the struct's defaults and with fixed numbers, so changing both
  // together is noticed too.
  const DemoDsp d;
  EXPECT_EQ(p.F1, d.F1);
  EXPECT_EQ(p.Amp, 500);
  EXPECT_EQ(p.Nstab, 1000);
  EXPECT_EQ(p.Nmod, 10);
  EXPECT_DOUBLE_EQ(p.AM, 0.07);
  EXPECT_DOUBLE_EQ(p.FM, 0.4);
  EXPECT_EQ(p.F1, 200);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DemoFile, MissingFileGivesDefaultsSilentlyDamagedOneIsShown) {
  DemoDsp p;
  p.Amp = 1;
  EXPECT_TRUE(LoadDemoDsp((dir / "demo.dsp").string(), p));
  EXPECT_EQ(p.Amp, 500);
  EXPECT_TRUE(Boxes().empty());

  orvtest::WriteFile(dir / "demo.dsp", "[DSP]\nNmod=x\nAmp=800\n");
  // False means that something was wrong, not that nothing was read: Amp is taken from the file
  // and Nmod falls back to 10.
  EXPECT_FALSE(LoadDemoDsp((dir / "demo.dsp").string(), p));
  EXPECT_EQ(p.Amp, 800);
  EXPECT_EQ(p.Nmod, 10);
  // The filler alone is as long as the limit, so the lines before it push the file over. Amp=1 at
  // the start would show if even the beginning were used; the result is the default 500, not the
  // 800 left from the last load.
  orvtest::WriteFile(dir / "demo.dsp", "[DSP]\nAmp=1\n" + std::string(kDemoDspMaxBytes, ';'));
  EXPECT_FALSE(LoadDemoDsp((dir / "demo.dsp").string(), p));
  EXPECT_EQ(p.Amp, 500);  // a file too large is not read at all
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("Nmod"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks that the caption comes
  // first.
  EXPECT_EQ(boxes[0].rfind(Utf8("ОШИБКА|"), 0), 0u);
  EXPECT_NE(boxes[1].find("65536"), std::string::npos);
}

}  // namespace
