// The result tables: records reached safely whatever the table's position, tone tables
// that follow their signals, the antenna-path table, and the results file.
#include <gtest/gtest.h>

#include "results_store.h"
#include "test_results_util.h"

using namespace orv;
using orvtest::Sig;

namespace {

class ResultStore : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    dobj::SysDir = dir.string() + "/";
    t.Define();
  }
  void TearDown() override {
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }
  static TModRec Mod(int16_t f, double usnd) {
    TModRec m;
    m.F = f;
    m.Usnd = usnd;
    m.am = 1.5;
    m.fm = 0.01;
    m.amn = 0.2;
    m.fmn = 0.001;
    return m;
  }
  std::vector<int64_t> Freqs(int comp) {
    std::vector<int64_t> v;
    for (const TSignal& s : t.Signals(comp)) v.push_back(s.F);
    return v;
  }
  TResultTables t;
};

TEST_F(ResultStore, RecordsAreReachedWhereverTheTableStands) {
  for (int64_t f : {1000000, 2000000, 3000000}) t.AddSignal(kCompE, Sig(f, 40));
  dobj::TDataObj& e = t.Comp(kCompE);
  // Past the end: the table has no current record, yet every call finds its record.
  while (e.Next()) {}
  ASSERT_LT(e.Cur(), 0);
  EXPECT_TRUE(t.SetStat(kCompE, 1, kStatRejected));
  TSignal s;
  ASSERT_TRUE(t.GetSignal(kCompE, 1, s));
  EXPECT_EQ(s.stat, kStatRejected);
  EXPECT_EQ(s.F, 2000000);
  // Deleting the last record leaves none current; adding and writing still work.
  ASSERT_TRUE(t.DeleteSignal(kCompE, 2));
  e.CurRec = -1;
  EXPECT_EQ(t.AddSignal(kCompE, Sig(5000000, 55)), 2);
  EXPECT_EQ(Freqs(kCompE), (std::vector<int64_t>{1000000, 2000000, 5000000}));
  // Out of range is refused, not written elsewhere.
  EXPECT_FALSE(t.SetStat(kCompE, 3, 1));
  EXPECT_FALSE(t.GetSignal(kCompE, -1, s));
  EXPECT_FALSE(t.DeleteSignal(kCompE, 7));
  EXPECT_EQ(t.Count(kCompE), 3);
  // The other component is a table of its own.
  EXPECT_EQ(t.Count(kCompH), 0);
  EXPECT_EQ(t.FindComp(kCompH), nullptr);
}

TEST_F(ResultStore, ToneTablesFollowTheirSignals) {
  for (int i = 0; i < 3; ++i) {
    t.AddSignal(kCompH, Sig(1000000 * (i + 1), 40));
    t.AddMod(kCompH, i, Mod(int16_t(250 * (i + 1)), 10.0 + i));
  }
  t.AddMod(kCompH, 2, Mod(1000, 20));
  // Deleting the first signal drops its tones; the others keep theirs.
  ASSERT_TRUE(t.DeleteSignal(kCompH, 0));
  ASSERT_EQ(t.Mods(kCompH, 0).size(), 1u);
  EXPECT_EQ(t.Mods(kCompH, 0)[0].F, 500);
  ASSERT_EQ(t.Mods(kCompH, 1).size(), 2u);
  EXPECT_EQ(t.Mods(kCompH, 1)[1], Mod(1000, 20));
  ASSERT_TRUE(t.DeleteMod(kCompH, 1, 0));
  ASSERT_EQ(t.Mods(kCompH, 1).size(), 1u);
  EXPECT_EQ(t.Mods(kCompH, 1)[0].F, 1000);
  EXPECT_TRUE(t.ClearMods(kCompH, 1));
  EXPECT_TRUE(t.Mods(kCompH, 1).empty());
  EXPECT_TRUE(t.Mods(kCompH, 5).empty());
  EXPECT_FALSE(t.AddMod(kCompH, 5, Mod(1, 1)));
}

TEST_F(ResultStore, SortByFrequencyKeepsEqualOnesInOrderAndMovesTheirTones) {
  const int64_t f[] = {3000, 1000, 2000, 1000};
  for (int i = 0; i < 4; ++i) {
    t.AddSignal(kCompE, Sig(f[i], 10.0 * i));
    t.AddMod(kCompE, i, Mod(int16_t(100 + i), i));
  }
  t.SortByFreq(kCompE);
  EXPECT_EQ(Freqs(kCompE), (std::vector<int64_t>{1000, 1000, 2000, 3000}));
  const int first[] = {1, 3, 2, 0};  // where each record came from
  for (int i = 0; i < 4; ++i) {
    TSignal s;
    t.GetSignal(kCompE, i, s);
    EXPECT_EQ(s.U, 10.0 * first[i]);
    EXPECT_EQ(t.Mods(kCompE, i).at(0).F, 100 + first[i]);
  }
}

TEST_F(ResultStore, AntennaPathTableIsKeyedByKind) {
  EXPECT_EQ(t.AfuText("AE"), "");
  t.SetAfuText("AE", "[Antenna:П6-51]\r\n1=10\r\n");
  t.SetAfuText("R", "[Analyzer:Имитатор]\r\n");
  t.SetAfuText("AE", "[Antenna:П6-52]\r\n");
  EXPECT_EQ(t.AfuText("AE"), "[Antenna:П6-52]\r\n");
  EXPECT_EQ(t.AfuText("R"), "[Analyzer:Имитатор]\r\n");
  EXPECT_EQ(t.AfuText("AH"), "");
  t.Job().CurRec = 0;
  dobj::TDataObj* afu = t.Job().GetObj("AFU");
  ASSERT_NE(afu, nullptr);
  EXPECT_EQ(afu->nRecs(), 2);
  EXPECT_EQ(afu->FldDefs().at(0).GetName(), "KIND");
  EXPECT_EQ(afu->FldDefs().at(1).GetName(), "STR");
}

TEST_F(ResultStore, ResultsFileReloadsToTheSameRecords) {
  t.AddSignal(kCompE, Sig(1000000, 40.25, 10000, kStatDangerous, -50.0));
  t.AddSignal(kCompE, Sig(2000000, -3.5, 3000, kStatRejected));
  t.AddSignal(kCompH, Sig(7000000, 12.75));
  t.AddMod(kCompE, 0, Mod(1000, 33.3));
  t.AddMod(kCompE, 0, Mod(250, 1.5));
  t.SetAfuText("AE", "[Antenna:A1]\r\n");
  const std::string path = (dir / "Задание_1.brn").string();
  t.Save(path);
  const std::string bytes = orvtest::ReadFile(path);
  ASSERT_FALSE(bytes.empty());

  TResultTables back;
  std::string err;
  ASSERT_TRUE(back.Load(path, &err)) << err;
  EXPECT_EQ(back.Signals(kCompE), t.Signals(kCompE));
  EXPECT_EQ(back.Signals(kCompH), t.Signals(kCompH));
  EXPECT_EQ(back.Mods(kCompE, 0), t.Mods(kCompE, 0));
  EXPECT_TRUE(back.Mods(kCompE, 1).empty());
  EXPECT_EQ(back.AfuText("AE"), "[Antenna:A1]\r\n");
  // The digits of the level columns come back although the file does not keep them.
  back.Comp(kCompE).CurRec = 0;
  EXPECT_EQ(back.Comp(kCompE).GetString("U"), "40.25");
  // Written again, the file holds the same records (of the same length); nothing else
  // is left in the folder.
  back.Save(path);
  EXPECT_EQ(orvtest::ReadFile(path).size(), bytes.size());
  TResultTables again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Signals(kCompE), t.Signals(kCompE));
  EXPECT_EQ(again.Mods(kCompE, 0), t.Mods(kCompE, 0));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // Records added after a reload land in the reloaded tables.
  back.AddSignal(kCompH, Sig(8000000, 1));
  EXPECT_EQ(back.Count(kCompH), 2);
}

TEST_F(ResultStore, BadResultsFilesChangeNothing) {
  t.AddSignal(kCompE, Sig(1000000, 40));
  const auto before = t.Signals(kCompE);
  // A table of other fields, a damaged file, a missing one.
  dobj::TDataObj other("JOB");
  other.CreateFlds("X int32");
  other.AddNewRec();
  other.AllToNewFile((dir / "other.brn").string());
  orvtest::WriteFile(dir / "short.brn", orvtest::ReadFile(dir / "other.brn").substr(0, 9));
  orvtest::WriteFile(dir / "noise.brn", std::string(300, '\x7F'));
  for (const char* name : {"other.brn", "short.brn", "noise.brn", "missing.brn"}) {
    std::string err;
    EXPECT_FALSE(t.Load((dir / name).string(), &err)) << name;
    EXPECT_FALSE(err.empty()) << name;
    EXPECT_EQ(t.Signals(kCompE), before) << name;
  }
  // A signal table whose fields the code can't read is refused as well.
  dobj::TDataObj job("JOB");
  job.CreateFlds(kJobTableDefs);
  job.AddNewRec();
  job.AddObj("E", "F float,stat int16");
  job.AllToNewFile((dir / "wrongtypes.brn").string());
  EXPECT_FALSE(t.Load((dir / "wrongtypes.brn").string()));
  EXPECT_EQ(t.Signals(kCompE), before);
  // So is an antenna-path table that holds no texts.
  dobj::TDataObj job2("JOB");
  job2.CreateFlds(kJobTableDefs);
  job2.AddNewRec();
  dobj::TDataObj* afu = job2.AddObj("AFU", "Kind int32,str float");
  afu->AddNewRec();
  job2.AllToNewFile((dir / "afu.brn").string());
  EXPECT_FALSE(t.Load((dir / "afu.brn").string()));
  EXPECT_EQ(t.Signals(kCompE), before);
}

TEST_F(ResultStore, AFileWithoutAntennaPathTableGetsOneAtTheNextSave) {
  dobj::TDataObj job("JOB");
  job.CreateFlds("E obj,H obj");
  job.AddNewRec();
  job.AddObj("E", kCompTableDefs)->AddNewRec();
  job.AllToNewFile((dir / "old.brn").string());
  ASSERT_TRUE(t.Load((dir / "old.brn").string()));
  EXPECT_EQ(t.Count(kCompE), 1);
  EXPECT_EQ(t.AfuText("AE"), "");
  t.SetAfuText("AE", "[Antenna:A1]\r\n");
  t.Save((dir / "old.brn").string());
  TResultTables back;
  ASSERT_TRUE(back.Load((dir / "old.brn").string()));
  EXPECT_EQ(back.AfuText("AE"), "[Antenna:A1]\r\n");
  EXPECT_EQ(back.Count(kCompE), 1);
}

TEST_F(ResultStore, NarrowOrWideIntegersReadAlike) {
  // A table whose state and widths were stored as 32-bit numbers.
  dobj::TDataObj job("JOB");
  job.CreateFlds(kJobTableDefs);
  job.AddNewRec();
  dobj::TDataObj* e = job.AddObj("E", "F int64,stat int32,U float,N float,rbw int16,dF int64,mod obj");
  e->AddNewRec();
  e->PutInt64("F", 123456789);
  e->PutInt32("stat", 3);
  e->PutFloat("U", 20.5);
  e->PutFloat("N", -60);
  e->PutInt16("rbw", 3000);
  e->PutInt64("dF", 1500);
  job.AllToNewFile((dir / "wide.brn").string());
  ASSERT_TRUE(t.Load((dir / "wide.brn").string()));
  TSignal s;
  ASSERT_TRUE(t.GetSignal(kCompE, 0, s));
  EXPECT_EQ(s, Sig(123456789, 20.5, 3000, 3, -60));
}

TEST_F(ResultStore, FailedSaveLeavesTheOldFileAndIsCaughtAtTheEdge) {
  const std::string path = (dir / "job.brn").string();
  t.AddSignal(kCompE, Sig(1000000, 40));
  t.Save(path);
  const std::string old = orvtest::ReadFile(path);
  t.AddSignal(kCompE, Sig(2000000, 40));
  std::string err;
  EXPECT_FALSE(GuardTables([&] { t.Save((dir / "no such folder" / "job.brn").string()); }, &err));
  EXPECT_FALSE(err.empty());
  // A folder standing where the file should go: the old file stays whole.
  std::filesystem::create_directory(dir / "blocked.brn");
  EXPECT_FALSE(GuardTables([&] { t.Save((dir / "blocked.brn").string()); }, &err));
  EXPECT_EQ(orvtest::ReadFile(path), old);
}

}  // namespace
