// What the operator types by hand: the manual verification's fields, their checks and
// the signal they store; the tone-result editor's fields, checks and rows.
#include <gtest/gtest.h>

#include "dataobj.h"
#include "manual_entry.h"
#include "test_results_util.h"

using namespace orv;
using orvtest::Sig;

namespace {

// Drives the typed-text path of the results model from field strings to stored rows. Text goes
// through CheckHandFields or CheckModFields, which return an empty string and fill a record when
// it is accepted, or the message for the operator. StoreHandEntry and StoreModEntry then write a
// record into the tables of kCompE, adding or editing according to their flag and the model's
// current selection. Each test starts with freshly defined tables and that component current, so a
// signal must be added and selected before tones can be stored.
class ManualEntry : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the script is built on dir.
    ScratchTest::SetUp();
    script = std::make_unique<orvtest::DialogScript>(dir);
    m.Tables.Define();
    m.SwitchComponent(kCompE, false);
  }
  void TearDown() override {
    // Released before the base tear-down, the reverse of the order in SetUp.
    script.reset();
    ScratchTest::TearDown();
  }
  TRpuList Rbw() { return r.rec.RbwList; }
  orvtest::TestRecord r;
  TResultsModel m;
  std::unique_ptr<orvtest::DialogScript> script;
};

}  // namespace

TEST(ManualChoice, EditWithoutASelectionIsAnAdd) {
  // Only an edit depends on the selection: without one it turns into an add, while a delete stays
  // a delete.
  EXPECT_EQ(EffectiveHandChoice(hcEdit, false), hcAdd);
  EXPECT_EQ(EffectiveHandChoice(hcEdit, true), hcEdit);
  EXPECT_EQ(EffectiveHandChoice(hcDelete, false), hcDelete);
  EXPECT_EQ(EffectiveHandChoice(hcNone, false), hcNone);
  EXPECT_TRUE(HandChoiceEdits(hcAdd));
  EXPECT_TRUE(HandChoiceEdits(hcEdit));
  EXPECT_FALSE(HandChoiceEdits(hcDangerous));
  EXPECT_FALSE(HandChoiceEdits(hcNone));
}

TEST_F(ManualEntry, FieldsAreCheckedAsTyped) {
  struct Case {
    THandFields f;
    // Empty means the fields are accepted; otherwise the message must match exactly.
    std::string error;
    int64_t F = 0;
    // Blank or space-only noise becomes kNoiseNotMeasured, whereas a typed 0 is a real reading of
    // 0. Comma and point both work as the decimal sign.
    double U = 0, N = 0;
    // The bandwidth in Hz behind the typed list index: 2 gives 10000, 9 is held to the last entry
    // (100000) and -1 to the first (300).
    int32_t rbw = 0;
  } cases[] = {
      {{"00.100.000.000", "12,5", "", 2}, "", 100000000, 12.5, kNoiseNotMeasured, 10000},
      {{"00.100.000.000", "12.5", " ", 0}, "", 100000000, 12.5, kNoiseNotMeasured, 300},
      {{"00.100.000.000", "40", "7,25", 3}, "", 100000000, 40, 7.25, 100000},
      {{"01.234.567.890", "0", "0", 1}, "", 1234567890, 0, 0, 3000},
      // A bandwidth index that does not exist is held to the list.
      {{"00.100.000.000", "40", "", 9}, "", 100000000, 40, kNoiseNotMeasured, 100000},
      {{"00.100.000.000", "40", "", -1}, "", 100000000, 40, kNoiseNotMeasured, 300},
      {{"00.000.000.000", "40", "", 0}, "Частота введена неправильно!", 0, 0, 0, 0},
      {{"  .   .   .   ", "40", "", 0}, "Частота введена неправильно!", 0, 0, 0, 0},
      {{"00.1x0.000.000", "40", "", 0}, "Частота введена неправильно!", 0, 0, 0, 0},
      {{"00.100.000.000", "-3", "", 0}, "Уровень сигнала введен неправильно!", 0, 0, 0, 0},
      {{"00.100.000.000", "abc", "", 0}, "Уровень сигнала введен неправильно!", 0, 0, 0, 0},
      {{"00.100.000.000", "", "", 0}, "Уровень сигнала введен неправильно!", 0, 0, 0, 0},
      {{"00.100.000.000", "40", "-1", 0}, "Уровень шума введен неправильно!", 0, 0, 0, 0},
      {{"00.100.000.000", "40", "шум", 0}, "Уровень шума введен неправильно!", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f.F + " " + c.f.Level + " " + c.f.Noise);
    THandEntry e;
    EXPECT_EQ(CheckHandFields(c.f, Rbw(), e), c.error);
    // The entry is not compared after an error, so the zeros in those rows assert nothing.
    if (!c.error.empty()) continue;
    EXPECT_EQ(e.F, c.F);
    // Exact comparison works because 12.5, 40 and 7.25 have exact binary forms.
    EXPECT_EQ(e.U, c.U);
    EXPECT_EQ(e.N, c.N);
    EXPECT_EQ(e.rbw, c.rbw);
  }
}

TEST_F(ManualEntry, DialogStartsFromThePanelOrFromTheSignal) {
  r.rec.Settings.Freq = 123456789;
  r.rec.Levels[500] = 42.25f;  // the middle of 1001 points
  r.rec.RbwList.cur = 1;
  // An add takes the panel frequency, the level at the middle point and the current bandwidth; the
  // noise is left for the operator.
  EXPECT_EQ(HandFieldsForAdd(r.rec), (THandFields{"00.123.456.789", "42.25", "", 1}));
  r.rec.RbwList.cur = 17;  // out of the list: held to it
  EXPECT_EQ(HandFieldsForAdd(r.rec).RbwIndex, 3);
  // 5000 Hz is not in the list and takes the next wider entry, 10 kHz at index 2, although 3 kHz
  // is nearer. 200 kHz, above them all, takes the last one.
  EXPECT_EQ(HandFieldsForEdit(Sig(30100000, 41.5, 5000), Rbw()),
            (THandFields{"00.030.100.000", "41.50", "", 2}));
  EXPECT_EQ(HandFieldsForEdit(Sig(30100000, 41.5, 200000, kStatNew, 12.5), Rbw()),
            (THandFields{"00.030.100.000", "41.50", "12.50", 3}));
  EXPECT_EQ(RbwItems(Rbw()), (std::vector<std::string>{"300 Гц", "3 кГц", "10 кГц", "100 кГц"}));
  EXPECT_EQ(BandwidthText(1000000), "1 МГц");
  // A larger unit is used only when the value divides evenly, so 1500 stays in Hz.
  EXPECT_EQ(BandwidthText(1500), "1500 Гц");
  // An empty list has no entry to be held to, hence -1.
  EXPECT_EQ(RbwIndexFor(TRpuList{}, 100), -1);
}

TEST_F(ManualEntry, AddedSignalWithoutNoiseShowsAnEmptyNoiseColumn) {
  THandEntry e;
  ASSERT_EQ(CheckHandFields({"00.100.000.000", "12,5", "", 2}, Rbw(), e), "");
  ASSERT_TRUE(StoreHandEntry(m, true, e));
  const auto sigs = m.Tables.Signals(kCompE);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(sigs[0].N, kNoiseNotMeasured);
  EXPECT_FLOAT_EQ(float(sigs[0].U), 12.5f);
  EXPECT_EQ(sigs[0].rbw, 10000);
  EXPECT_EQ(sigs[0].dF, 0);
  EXPECT_EQ(sigs[0].stat, kStatNew);
  ASSERT_EQ(m.Rows.size(), 1u);
  // The marker for unmeasured noise must not reach the operator as a number.
  EXPECT_EQ(m.Rows[0].Noise, "");
  EXPECT_EQ(m.Rows[0].Level, "12.50");
  EXPECT_EQ(m.Selected, 0);
}

TEST_F(ManualEntry, EditKeepsTheSignalsStateAndTones) {
  m.Tables.AddSignal(kCompE, Sig(30100000, 41.5, 10000, kStatDangerous, 20));
  // The signal went straight into the tables, so the rows are rebuilt before one is selected.
  m.Refill();
  m.Select(0);
  m.AddMod(TModRec{1000, 70, 7, 0.4, 0.1, 0.01});
  THandEntry e;
  ASSERT_EQ(CheckHandFields({"00.030.200.000", "44", "21", 3}, Rbw(), e), "");
  ASSERT_TRUE(StoreHandEntry(m, false, e));
  const auto s = m.Tables.Signals(kCompE);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].F, 30200000);
  // The status is not among the typed fields, so the edit has to carry it over from the stored
  // signal.
  EXPECT_EQ(s[0].stat, kStatDangerous);
  EXPECT_EQ(s[0].rbw, 100000);
  EXPECT_EQ(m.Tables.Mods(kCompE, 0).size(), 1u);
  // Nothing selected: an edit stores nothing.
  m.Select(-1);
  // Unlike StoreModEntry, this one does not fall back to adding; EffectiveHandChoice makes that
  // switch for signals.
  EXPECT_FALSE(StoreHandEntry(m, false, e));
  EXPECT_EQ(m.Tables.Count(kCompE), 1);
}

TEST_F(ManualEntry, ToneFieldsAreCheckedAsTheManualOnes) {
  struct Case {
    // Here the amplitude noise precedes the phase deviation; TModRec holds these two the other way
    // round.
    TModFields f;
    std::string error;
  } cases[] = {
      {{"1000", "70,5", "7", "0.1", "0.4", "0.01"}, ""},
      {{" 32767 ", "-3", "0", "0", "0", "0"}, ""},  // a sound level may be below 0 dB
      {{"32768", "70", "7", "0.1", "0.4", "0.01"}, "Частота звука введена неправильно!"},
      {{"0", "70", "7", "0.1", "0.4", "0.01"}, "Частота звука введена неправильно!"},
      {{"-5", "70", "7", "0.1", "0.4", "0.01"}, "Частота звука введена неправильно!"},
      {{"10,5", "70", "7", "0.1", "0.4", "0.01"}, "Частота звука введена неправильно!"},
      {{"1000", "", "7", "0.1", "0.4", "0.01"}, "Уровень звука введен неправильно!"},
      {{"1000", "70", "-1", "0.1", "0.4", "0.01"}, "Амплитудная модуляция введена неправильно!"},
      {{"1000", "70", "7", "x", "0.4", "0.01"}, "Шум амплитудной модуляции введен неправильно!"},
      {{"1000", "70", "7", "0.1", "", "0.01"}, "Девиация фазы введена неправильно!"},
      {{"1000", "70", "7", "0.1", "0.4", "-0.01"}, "Фазовый шум введен неправильно!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f.F);
    TModRec r;
    // Tones are whole numbers from 1 to 32767, since the record keeps them in 16 signed bits.
    EXPECT_EQ(CheckModFields(c.f, r), c.error);
  }
  TModRec r;
  ASSERT_EQ(CheckModFields(cases[0].f, r), "");
  // The typed "0.1", "0.4" arrive as 0.4, 0.1: a mix-up of the two orders would show here.
  EXPECT_EQ(r, (TModRec{1000, 70.5, 7, 0.4, 0.1, 0.01}));
  EXPECT_EQ(ModFieldsOf(TModRec{1004, 70.55, 7.12345, 0.4, 0.1, 0.012345}),
            (TModFields{"1004", "70.5", "7.123", "0.100", "0.40000", "0.01235"}));
  // A tone that gave no measurement opens with its values empty, to be typed.
  EXPECT_EQ(ModFieldsOf(TModRec{2000, 0, -1.0, -1.0, -1.0, -1.0}), (TModFields{"2000", "0.0", "", "", "", ""}));
}

TEST_F(ManualEntry, ToneRowsAreAddedEditedAndKeptInToneOrder) {
  m.Tables.AddSignal(kCompE, Sig(30100000, 41.5));
  m.Refill();
  // No signal selected: nothing happens.
  EXPECT_FALSE(StoreModEntry(m, true, TModRec{1000, 1, 2, 3, 4, 5}));
  // Signal 0 exists, so a store that ignored the missing selection would leave a tone on it.
  EXPECT_TRUE(m.Tables.Mods(kCompE, 0).empty());
  m.Select(0);
  // The first row of a signal without tones.
  ASSERT_TRUE(StoreModEntry(m, true, TModRec{3000, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(StoreModEntry(m, true, TModRec{1000, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(StoreModEntry(m, true, TModRec{2000, 1, 2, 3, 4, 5}));
  // Reads the tables anew on each call, so the order is checked as stored.
  auto tones = [&] {
    std::vector<int16_t> v;
    for (const TModRec& x : m.Tables.Mods(kCompE, 0)) v.push_back(x.F);
    return v;
  };
  EXPECT_EQ(tones(), (std::vector<int16_t>{1000, 2000, 3000}));
  // 2000 was stored last but sorts between 1000 and 3000, so the selection follows it to index 1.
  EXPECT_EQ(m.ModSelected, 1);  // the row just stored
  // Edit the row of 1000 Hz into 2500 Hz: it moves.
  m.ModSelected = 0;
  ASSERT_TRUE(StoreModEntry(m, false, TModRec{2500, 9, 9, 9, 9, 9}));
  EXPECT_EQ(tones(), (std::vector<int16_t>{2000, 2500, 3000}));
  // The values moved together with the frequency.
  EXPECT_EQ(m.Tables.Mods(kCompE, 0)[1].Usnd, 9);
  EXPECT_EQ(m.ModSelected, 1);
  // Still three: the edited row was replaced, not duplicated.
  EXPECT_EQ(m.ModRows.size(), 3u);
  // Edit with no row selected adds.
  m.ModSelected = -1;
  ASSERT_TRUE(StoreModEntry(m, false, TModRec{500, 1, 1, 1, 1, 1}));
  EXPECT_EQ(tones(), (std::vector<int16_t>{500, 2000, 2500, 3000}));
}
