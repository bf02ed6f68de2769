// Band changes of the panorama: trimming messages in order, the sends against what
// the receiver was last given, the record and the labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_view.h"
#include "dialogs.h"
#include "freqspan.h"
#include "test_support.h"
#include "text.h"
#include "trimfreq.h"

namespace {

using namespace orv;

// Stands in for the receiver and keeps each send as "code:text" in order of arrival, so a test can
// compare order and padding as well as values.
struct Recorder : TBandPort {
  std::vector<std::string> sent;
  void SetParam(int32_t code, const std::string& text) override {
    sent.push_back(std::to_string(code) + ":" + text);
  }
};

class FreqSpan : public orvtest::ScratchTest {
 protected:
  // The base class comes first because Reset builds the log's path from dir.
  void SetUp() override {
    ScratchTest::SetUp();
    Reset(0);
  }
  // A fresh record, receiver cache and box log for case i.
  void Reset(int i) {
    // A log of its own for each case keeps the boxes of earlier cases out of Boxes().
    log = (dir / ("dialogs" + std::to_string(i) + ".log")).string();
    dlg::SetScript(log, "");
    port.sent.clear();
    rec = TRPUdata{};
    rec.AnalyzerLow = 9000;
    rec.AnalyzerHigh = 2700000000;
    rec.FLow = 9000;
    rec.FHigh = 2700000000;
    orvtest::SetDemoView(rec, 500);  // 37 MHz, 5 MHz span, RBW 10 kHz
    rec.Settings.SweepTime = 50;
    // The cache agrees with the record, so a request for 37 MHz and 5 MHz has nothing to send. A
    // value of -1 means that the receiver's state is unknown.
    lastFreq = 37000000;
    lastSpan = 5000000;
    // The state points at this fixture's members, and SetFreqSpan changes them through it. Reset
    // leaves Live and Enabled alone: a test that switches one off keeps it off until its end.
    state.Rec = &rec;
    state.LastFreq = &lastFreq;
    state.LastSpan = &lastSpan;
  }
  void TearDown() override {
    // The log lies in the scratch folder, so the script is dropped before the base class finishes
    // with that folder.
    dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  // The boxes shown so far, one "caption|text" line each.
  std::string Boxes() { return Utf8ToCp1251(orvtest::ReadFile(log)); }
  // Makes one request and returns the view with the labels. With apply false a request that needs
  // trimming is dropped; with messages false no box is shown.
  TBandView Set(int64_t f, int64_t s, bool apply = true, bool messages = true) {
    TBandView v;
    SetFreqSpan(state, port, f, s, apply, messages, v);
    return v;
  }

  std::string log;
  TRPUdata rec;
  int64_t lastFreq = -1, lastSpan = -1;
  TBandState state;
  Recorder port;
};

using Sends = std::vector<std::string>;

// Code 8 carries the centre, 17 the span and 18 switches to zero span. The order depends on the
// new span against the cached one: 2 MHz after 5 MHz sends the span first, 8 MHz after 5 MHz the
// centre first. With an unknown receiver zero span goes out before both. Numbers are filled with
// blanks on the left to 11 characters.
TEST_F(FreqSpan, SendsOnlyWhatChangedInTheReceiversOrder) {
  struct Case {
    const char* name;
    int64_t lastF, lastS;  // the receiver's cache before
    int64_t f, s;          // request
    Sends want;
  };
  const Case cases[] = {
      {"nothing changed", 37000000, 5000000, 37000000, 5000000, {}},
      {"centre only", 37000000, 5000000, 38000000, 5000000, {"8:   38000000"}},
      {"narrower span: span first", 37000000, 5000000, 38000000, 2000000,
       {"17:    2000000", "8:   38000000"}},
      {"wider span: centre first", 37000000, 5000000, 38000000, 8000000,
       {"8:   38000000", "17:    8000000"}},
      {"unknown receiver: zero span, centre, span", -1, -1, 37000000, 5000000,
       {"18:", "8:   37000000", "17:    5000000"}},
      {"zero span", 37000000, 5000000, 37000000, 0, {"18:"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(++i);
    // Set after Reset, which would put the cache back to 37 MHz and 5 MHz.
    lastFreq = c.lastF;
    lastSpan = c.lastS;
    const TBandView v = Set(c.f, c.s);
    EXPECT_TRUE(v.Applied);
    EXPECT_EQ(port.sent, c.want);
    // The cache must take what was sent, or the next call would compare against an old state and
    // send too much or too little.
    EXPECT_EQ(lastFreq, c.f);
    EXPECT_EQ(lastSpan, c.s);
    EXPECT_EQ(+rec.Settings.Freq, c.f);
    EXPECT_EQ(+rec.Settings.Span, c.s);
    EXPECT_EQ(+rec.Settings.HalfSpan, c.s / 2);
    EXPECT_EQ(Boxes(), "");
  }
}

// The limits are 9000 and 2700000000 Hz, and with these settings the band keeps 15000 Hz away from
// both. A 5 MHz span at the left edge gives 9000 + 2500000 + 15000 = 2524000; at the right edge it
// gives 2700000000 - 2500000 - 15000 = 2697485000. At this span both values sit on a 1000 Hz grid.
TEST_F(FreqSpan, TrimMessagesInTheirOrder) {
  const std::string kErr = "ОШИБКА - Уменьшите 'SPAN'!|";
  const std::string kWide = kErr + "Ширина спектра выходит за допустимые границы!\n";
  const std::string kLeft = kErr + "Левая граница спектра выходит за допустимые границы!\n";
  const std::string kRight = kErr + "Правая граница спектра выходит за допустимые границы!\n";
  // The log writes a line break inside a box as a backslash and an n, hence the doubled backslash;
  // the real line break ends the record of one box.
  const std::string kSpan =
      "ВНИМАНИЕ|Округление значения SPAN!\\nДля получения желаемой точности уменьшите 'SPAN'\n";
  const std::string kFreq =
      "ВНИМАНИЕ|Округление значения частоты!\\nДля получения желаемой точности уменьшите "
      "'SPAN'\n";
  struct Case {
    const char* name;
    int64_t f, s;
    std::string boxes;
    int64_t wantF, wantS;
  };
  // The width case moves the centre too but reports the width alone. In the last case 7 / 2 is
  // already 3 when the request is made; with no span it is raised to 9000 + 15000 = 24000.
  const Case cases[] = {
      {"too wide: only the width message", 37000000, 3000000000, kWide, 1350000000, 2699000000},
      {"left edge", 1000000, 5000000, kLeft, 2524000, 5000000},
      {"right edge", 2699000000, 5000000, kRight, 2697485000, 5000000},
      {"span and centre rounded", 37000400, 5001234, kSpan + kFreq, 37000000, 5001000},
      {"centre rounded", 37000600, 5000000, kFreq, 37001000, 5000000},
      {"F/2 of an odd centre truncates before trimming", 7 / 2, 0, kLeft, 24000, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(++i);
    Set(c.f, c.s);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(+rec.Settings.Freq, c.wantF);
    EXPECT_EQ(+rec.Settings.Span, c.wantS);
  }
}

// The rounded centre equals the one already set, so the record's frequency looks the same either
// way. Applied and Restart show that the request was dropped, while TrimFlags still tells why.
TEST_F(FreqSpan, TrimmedRequestIsDroppedUnlessApplied) {
  const TBandView v = Set(37000400, 5000000, /*apply*/ false, /*messages*/ true);
  EXPECT_FALSE(v.Applied);
  EXPECT_EQ(+rec.Settings.Freq, 37000000);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(+rec.TrimFlags, kTrimFreqRounded);
  EXPECT_EQ(FlagGet(rec.Restart), 0);
}

TEST_F(FreqSpan, HostCallsShowNoMessagesAndNeitherDoesADisabledPanorama) {
  Set(37000400, 5000000, true, false);
  EXPECT_EQ(+rec.Settings.Freq, 37000000 + 0);  // rounded back onto the grid
  // A disabled panorama stays silent even though messages are asked for, but trimming goes on and
  // gives the same 2524000 as the left-edge case.
  state.Enabled = false;
  Set(1000000, 5000000, true, true);
  EXPECT_EQ(+rec.Settings.Freq, 2524000);
  EXPECT_EQ(Boxes(), "");
}

TEST_F(FreqSpan, TrimmedCentreReachesRecordAndLabelsWhenTheReceiverHasItAlready) {
  // A block off the grid (as a plug-in's block arrives) while the receiver is at the
  // grid point it rounds to: nothing to send, but the record and the labels must say
  // where the receiver is.
  rec.Settings.Freq = 37000400;
  const TBandView v = Set(37000400, 5000000, true, false);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(lastFreq, 37000000);
  EXPECT_EQ(+rec.Settings.Freq, 37000000);
  EXPECT_EQ(v.Centre, "00.037.000.000");
  EXPECT_EQ(v.Left, "00.034.500.000");
  EXPECT_EQ(v.Right, "00.039.500.000");
}

TEST_F(FreqSpan, ZeroSpanAndBack) {
  // Into zero span: the span is remembered, the axis becomes a time.
  TBandView v = Set(37000000, 0);
  EXPECT_EQ(+rec.Settings.SweepMode, 1);
  // The span in use before the switch is saved here; the later request with -1 depends on it.
  EXPECT_EQ(+rec.Settings.SavedSpan, 5000000);
  EXPECT_EQ(v.Left, "0мс");
  EXPECT_EQ(v.Centre, "00.037.000.000");
  // The time axis ends at the sweep time, 50 ms from Reset.
  EXPECT_EQ(v.Right, "50мс");
  EXPECT_EQ(v.SpanText, "00000000000");
  // Back with the remembered span.
  port.sent.clear();
  // A span of -1 asks for the saved one. The cached span is 0 by now and the centre has not moved,
  // so code 17 is the single send.
  v = Set(37000000, -1);
  EXPECT_EQ(+rec.Settings.SweepMode, 0);
  EXPECT_EQ(+rec.Settings.Span, 5000000);
  EXPECT_EQ(port.sent, (Sends{"17:    5000000"}));
  EXPECT_EQ(v.Left, "00.034.500.000");
  EXPECT_EQ(v.Centre, "00.037.000.000");
  EXPECT_EQ(v.Right, "00.039.500.000");
  EXPECT_EQ(v.SpanText, "00005000000");
  EXPECT_TRUE(v.SpanChanged);
  EXPECT_EQ(FlagGet(rec.Restart), 1);
}

TEST_F(FreqSpan, ZeroSpanFromZeroSpanRemembersFiveMegahertz) {
  rec.Settings.Span = 0;
  rec.Settings.HalfSpan = 0;
  // Neither the present nor the saved span is usable. Saving 0 would make the way back end in zero
  // span again, so 5 MHz is saved instead.
  rec.Settings.SavedSpan = 0;
  lastSpan = -1;
  Set(37000000, 0);
  EXPECT_EQ(+rec.Settings.SavedSpan, 5000000);
  EXPECT_EQ(+rec.Settings.SweepMode, 1);
}

TEST_F(FreqSpan, WindowStateChangesRecordAndLabelsButSendsNothing) {
  state.Live = false;
  // The unknown span would cause sends on a live receiver, so the empty list below is due to Live
  // being false.
  lastSpan = -1;
  const TBandView v = Set(40000000, 2000000);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(+rec.Settings.Freq, 40000000);
  EXPECT_EQ(+rec.Settings.Span, 2000000);
  EXPECT_EQ(v.Left, "00.039.000.000");
}

TEST_F(FreqSpan, EmptyBandIsRefusedWithAMessage) {
  // With limits of 9000 and 20000 Hz and 15000 Hz kept free at both ends, the lowest centre,
  // 24000, lies above the highest, 5000. No band fits, and the request is refused although apply
  // is true; the record keeps its old band.
  rec.AnalyzerHigh = 20000;
  rec.FHigh = 20000;
  const TBandView v = Set(15000, 1000, /*apply*/ true, /*messages*/ true);
  EXPECT_FALSE(v.Applied);
  EXPECT_EQ(+rec.Settings.Freq, 37000000);
  EXPECT_EQ(+rec.Settings.Span, 5000000);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(+rec.TrimFlags, kTrimBandEmpty);
  // rfind with position 0 finds the text at the very start or not at all, so this checks how the
  // log begins.
  EXPECT_EQ(Boxes().rfind("ОШИБКА|", 0), 0u) << Boxes();
}

// Text that is no number gives the minimum. The upper bound of 99000 is applied last and wins over
// a larger minimum: a minimum of 200000 still gives 99000.
TEST(SweepTime, EntryIsClampedToTheReceiversRange) {
  struct Case {
    const char* text;
    int32_t minimum, want;
  };
  const Case cases[] = {{"10", 50, 50},       {"120000", 50, 99000}, {"abc", 20, 20},
                        {"300", 50, 300},     {"", 50, 50},          {"-5", 0, 0},
                        {"99000", 50, 99000}, {"70", 200000, 99000}};
  for (const Case& c : cases)
    EXPECT_EQ(SweepTimeOf(c.text, c.minimum), c.want) << c.text << " min " << c.minimum;
}

// DigitsOnly keeps the length and turns each other character into 0. SpanEntryText then fills with
// zeros on the right or cuts after 11 digits, so "5 00" becomes 50000000000. PadBlank11 fills on
// the left with blanks, the form in which frequencies are sent.
TEST(EntryTexts, NonDigitsBecomeZero) {
  EXPECT_EQ(DigitsOnly("12a4 6"), "120406");
  EXPECT_EQ(SpanEntryText("5 00"), "50000000000");
  EXPECT_EQ(SpanEntryText("123456789012345"), "12345678901");
  EXPECT_EQ(PadBlank11(37000000), "   37000000");
}

}  // namespace
