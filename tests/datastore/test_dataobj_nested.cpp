// Nested tables, extents, BLOB copies and merges, and the unit's start-up.
#include <random>

#include "progdir.h"
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
class DataObjNested : public TableDir {};

// One extent description: the extent table, its further fields and the extent it chains
// to (PARTBL, not written when null).
struct ExtentDef {
  const char* name;
  const char* addFlds;
  const char* parent = nullptr;
};

// Gives p one record whose MAIN field holds a new table of the fields mainFlds, and
// describes the extents defs; returns the MAIN table.
TDataObj* MainWithExtents(TDataObj& p, const char* mainFlds,
                          std::initializer_list<ExtentDef> defs) {
  p.CreateFlds("MAIN obj");
  p.AddNewRec();
  TDataObj* m = p.AddObj("MAIN", mainFlds);
  TDataObj* ed = p.MakeExtentDefs();
  for (const ExtentDef& d : defs) {
    ed->AddNewRec();
    ed->PutString("TBLNAME", d.name);
    ed->PutString("ADDFLDS", d.addFlds);
    if (d.parent) ed->PutString("PARTBL", d.parent);
  }
  return m;
}

TEST(DataObjUnit, StartsWithTheProgramFolder) {
  DataObjStartup();  // runs once: a second call changes nothing
  EXPECT_EQ(SysDir, orv::ProgramFolder());
  EXPECT_EQ(LogSize, 40);
  EXPECT_EQ(LogLevel, 2);
  TDataObj t("A_VERY_LONG_TABLE_NAME");
  EXPECT_EQ(t.TblName, "A_VERY_LONG_T");
  EXPECT_EQ(t.CurRec, -1);
  EXPECT_EQ(t.FloatDigits, -1);
  EXPECT_TRUE(t.ReportErrors);
}

TEST_F(DataObjNested, ExtentsCarryFurtherFields) {
  TDataObj p("P");
  TDataObj* m = MainWithExtents(p, "K char(5),V int32", {{"EXT1", "X int32,Y char(10)"}});
  for (const char* k : {"k1", "k2"}) {
    m->AddNewRec();
    m->PutString("K", k);
  }
  m->CurRec = 0;
  m->SetExtent("EXT1");
  EXPECT_EQ(m->GetString("EXTENT"), "EXT1");
  TDataObj* ext = p.GetObj("EXT1");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->FieldsList(""), "K,X,Y");
  EXPECT_EQ(ext->nRecs(), 1);
  m->PutInt32("X", 5);  // not a field of MAIN: it goes to the extent
  m->PutString("Y", "why");
  EXPECT_EQ(ext->GetStrByIdx("X", 0), "5");
  EXPECT_EQ(m->GetInt32("X"), 5);
  EXPECT_EQ(m->GetExtent(), ext);
  m->CurRec = 1;
  EXPECT_EQ(m->GetExtent(), nullptr);
  EXPECT_EQ(m->GetString("X"), "");
  m->CurRec = 0;
  m->DelCurRec();  // the extent record goes with it
  EXPECT_EQ(ext->nRecs(), 0);
  EXPECT_EQ(m->nRecs(), 1);
  m->SetExtent("NOPE");  // not described: nothing
  EXPECT_EQ(m->GetString("EXTENT"), "");
}

TEST_F(DataObjNested, RecordLevelNestedOperations) {
  TDataObj t("T");
  t.CreateFlds("K int32,A obj,B obj,S vStr,REC_ID int32,C char(4)");
  t.AddNewRec();
  t.PutInt32("K", 9);
  t.AddObj("A", "X int32")->AddNewRec();
  t.AddObj("B", "X int32");
  t.PutString("S", "s");
  t.PutString("C", "cc");
  int32_t id = t.GetInt32("REC_ID");
  EXPECT_EQ(t.FreeEmptyObj(false), "A,");
  EXPECT_EQ(t.GetObj("B"), nullptr);
  EXPECT_NE(t.GetObj("A"), nullptr);
  EXPECT_EQ(Raises([&] { t.MakeRegular("B"); }), "Нельзя сделать регулярным пустой блок T:B");
  t.MakeRegular("A");
  TDataObj* a = t.GetObj("A");
  t.RecObjOff();  // the table is the caller's now
  EXPECT_EQ(t.GetObj("A"), nullptr);
  delete a;
  t.AddObj("A", "X int32");
  t.ClearRec();
  EXPECT_EQ(t.GetInt32("K"), 9);  // the key stays
  EXPECT_EQ(t.GetInt32("REC_ID"), id);
  EXPECT_EQ(t.GetString("S"), "");
  EXPECT_EQ(t.GetString("C"), "");
  EXPECT_EQ(t.GetObj("A"), nullptr);
  EXPECT_EQ(t.FreeEmptyObj(true), "");
  EXPECT_EQ(t.FieldsList(""), "K,S,REC_ID,C");
}

TEST_F(DataObjNested, NeighbourRecordsAndAppend) {
  TDataObj t("T");
  t.CreateFlds("A char(3),B int32");
  for (const char* v : {"x", "x", "y"}) {
    t.AddNewRec();
    t.PutString("A", v);
  }
  t.CurRec = 0;
  EXPECT_TRUE(t.CheckNextFlds("A"));
  t.CurRec = 1;
  EXPECT_FALSE(t.CheckNextFlds("A"));
  EXPECT_EQ(t.GetStrOffs("A", 1), "y");
  EXPECT_EQ(t.GetStrOffs("A", -1), "x");
  EXPECT_EQ(t.GetStrOffs("A", 5), "");
  int32_t b = 1;
  EXPECT_EQ(t.GetDataOffs("B", 9, &b, ftInt32), -1);
  EXPECT_EQ(t.CurRec, 1);
  t.CurRec = 2;
  t.AppendData(10);
  EXPECT_EQ(t.CurRec, 3);
  EXPECT_EQ(t.nRecs(), 13);
  t.AppendData(0);
  EXPECT_EQ(t.nRecs(), 5);
  EXPECT_EQ(t.CurRec, 4);
}

TEST_F(DataObjNested, BlobCopiesAndChanges) {
  Write(dir_ + "IMG.000", "image");
  Write(dir_ + "IMG.001", "other");
  TDataObj t("T");
  t.CreateFlds("B blob,MODIF int16");
  for (const char* b : {"IMG.000", "IMG.001"}) {
    t.AddNewRec();
    t.PutString("B", b);
    t.PutInt16("MODIF", 1);
  }
  t.DupBlobs();
  EXPECT_EQ(t.GetStrByIdx("B", 0), "IMG.002");
  EXPECT_EQ(Read(dir_ + "IMG.002"), "image");
  EXPECT_EQ(Read(dir_ + "IMG.003"), "other");
  t.CurRec = 1;
  t.PutInt16("MODIF", 0);
  t.SelChanges();  // unchanged records go with their BLOB files
  EXPECT_EQ(t.nRecs(), 1);
  EXPECT_FALSE(Exists(dir_ + "IMG.003"));
  std::filesystem::create_directory(dir_ + "src");
  Write(dir_ + "src/IMG.002", "moved");
  t.CopyMoveBlobs(dir_ + "src", "pic.x", CopyPar(cpMove));
  EXPECT_EQ(t.GetStrByIdx("B", 0), "PIC.000");
  EXPECT_EQ(Read(dir_ + "PIC.000"), "moved");
  EXPECT_FALSE(Exists(dir_ + "src/IMG.002"));
  t.CurRec = 0;
  t.DelRecBlobs();
  EXPECT_FALSE(Exists(dir_ + "PIC.000"));
  EXPECT_EQ(t.nRecs(), 0);
}

// One bad BLOB name refuses the whole operation: no record and no file is gone.
TEST_F(DataObjNested, BadBlobNameChangesNothing) {
  struct Case {
    const char* what;
    void (*run)(TDataObj& t);
  };
  const Case cases[] = {
      {"SelChanges", [](TDataObj& t) { t.SelChanges(); }},
      {"DelAllBlobs", [](TDataObj& t) { t.DelAllBlobs(); }},
      {"UpdateAll", [](TDataObj& t) {
         TDataObj gone("T");
         gone.CreateFlds("K int32,B blob,MODIF int16");
         for (int32_t k : {1, 2, 3}) {
           gone.AddNewRec();
           gone.PutInt32("K", k);
           gone.PutInt16("MODIF", 3);  // delete
         }
         t.UpdateAll(gone, WorkDir, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir_ + "A.000", "a");
    Write(dir_ + "C.000", "c");
    Write(dir_ + "EVIL.TXT", "keep");
    TDataObj t("T");
    t.CreateFlds("K int32,B blob,MODIF int16");
    for (const auto& [k, b] : {std::pair<int32_t, const char*>{1, "A.000"}, {2, "../EVIL.TXT"},
                               {3, "C.000"}}) {
      t.AddNewRec();
      t.PutInt32("K", k);
      t.PutString("B", b);
      t.PutInt16("MODIF", 0);  // unchanged: SelChanges drops it
    }
    EXPECT_EQ(Raises([&] { c.run(t); }), "TDataObj.Недопустимое имя BLOB-файла ../EVIL.TXT");
    EXPECT_EQ(t.nRecs(), 3);
    EXPECT_EQ(Read(dir_ + "A.000"), "a");
    EXPECT_EQ(Read(dir_ + "C.000"), "c");
    EXPECT_EQ(Read(dir_ + "EVIL.TXT"), "keep");
  }
}

TEST_F(DataObjNested, MergeMovesNestedTablesAndBlobs) {
  std::filesystem::create_directory(dir_ + "in");
  Write(dir_ + "in/NEW.000", "blob");
  {
    TDataObj dst("DST"), src("SRC");
    dst.CreateFlds("K int32,B blob,SUB obj");
    src.CreateFlds("K int32,B blob,SUB obj");
    src.AddNewRec();
    src.PutInt32("K", 1);
    src.PutString("B", "NEW.000");
    TDataObj* sub = src.AddObj("SUB", "X int32");
    sub->AddNewRec();
    sub->PutInt32("X", 77);
    dst.UpdateAll(src, dir_ + "in/", CopyPar(cpMove));
    ASSERT_EQ(dst.nRecs(), 1);
    dst.CurRec = 0;
    EXPECT_EQ(dst.GetObj("SUB"), sub);  // moved, not shared
    EXPECT_EQ(dst.GetString("SUB.X"), "77");
    EXPECT_EQ(dst.GetString("B"), "DST.000");
    EXPECT_EQ(Read(dir_ + "DST.000"), "blob");
    EXPECT_FALSE(Exists(dir_ + "in/NEW.000"));
    EXPECT_EQ(src.nRecs(), 0);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}

TEST_F(DataObjNested, MergeCarriesExtents) {
  auto make = [](TDataObj& p, int32_t key, int32_t x) {
    TDataObj* m = MainWithExtents(p, "K int32,V int32", {{"EX", "X int32"}});
    m->AddNewRec();
    m->PutInt32("K", key);
    m->SetExtent("EX");
    m->PutInt32("X", x);
    return m;
  };
  TDataObj pa("PA"), pb("PB");
  TDataObj* a = make(pa, 1, 10);
  TDataObj* b = make(pb, 2, 20);
  a->UpdateAll(*b, WorkDir, 0);
  ASSERT_EQ(a->nRecs(), 2);
  a->CurRec = 1;
  EXPECT_EQ(a->GetInt32("K"), 2);
  EXPECT_EQ(a->GetInt32("X"), 20);  // through the merged extent
  EXPECT_EQ(pa.GetObj("EX")->nRecs(), 2);
  EXPECT_EQ(pb.GetObj("EX"), nullptr);
}

TEST_F(DataObjNested, KeyStoreReachesTheExtent) {
  TDataObj p("P");
  TDataObj* m = MainWithExtents(p, "K int32,V int32", {{"E2", "Z int32"}});
  m->AddNewRec();
  m->PutInt32("K", 1);
  m->SetExtent("E2");
  int32_t k = 8;
  m->SetKeyExt("K", &k);
  EXPECT_EQ(m->GetInt32("K"), 8);
  EXPECT_EQ(p.GetObj("E2")->GetStrByIdx("K", 0), "8");
}
}  // namespace

namespace {
// Random record operations on a tree with texts and nested tables: whatever the order,
// every value has exactly one owner (AddressSanitizer and LeakSanitizer watch this run)
// and nothing is left in the registry afterwards.
TEST_F(DataObjNested, RandomOperationsKeepOwnershipSound) {
  std::mt19937 g(2024);
  {
    TDataObj a("A"), b("B");
    for (TDataObj* t : {&a, &b}) t->CreateFlds("K int32,S vStr,O obj,C char(6)");
    std::vector<TDataObj*> tabs{&a, &b};
    for (int step = 0; step < 20000; ++step) {
      TDataObj& t = *tabs[g() % 2];
      TDataObj& u = *tabs[g() % 2];
      t.CurRec = t.nRecs() ? int32_t(g() % (t.nRecs() + 2)) - 1 : -1;
      try {
        switch (g() % 16) {
          case 0: case 1: t.AddNewRec(); t.PutInt32("K", int32_t(g() % 50)); break;
          case 2: t.PutString("S", "text" + std::to_string(g() % 1000)); break;
          case 3: {
            TDataObj* n = t.AddObj("O", "X int32,T vStr");
            if (n) { n->AddNewRec(); n->PutString("T", "inner"); }
            break;
          }
          case 4: if (t.nRecs()) t.AddDupRec(); break;
          case 5: if (t.Cur() >= 0) t.InsDupRec(); break;
          case 6: t.DelCurRec(); break;
          case 7: if (t.Cur() >= 0 && u.Cur() >= 0) u.PutObj("O", t.GetObj("O")); break;
          case 8: if (&t != &u) t.XchgRec(u, -1); break;
          case 9: t.OrderBy("K", g() % 2); break;
          case 10: if (g() % 8 == 0) t.Distinct("K", "", g() % 2); break;
          case 11: {
            t.InitFastDel();
            for (t.CurRec = 0; t.CurRec < t.nRecs(); ++t.CurRec)
              if (g() % 3 == 0) t.FastDelRec();
            t.StopFastDel();
            break;
          }
          case 12: {
            std::string mem;
            TDataStream s(&mem);
            t.AllToStream(s);
            TDataObj c;
            TDataStream in(&mem);
            c.AllFromStream(in);
            EXPECT_EQ(c.nRecs(), t.nRecs());
            break;
          }
          case 13: if (&t != &u) { TDataObj c; c.CopyAllNested(t, "*", false); u.UpdateAll(c, WorkDir, 0); } break;
          case 14: t.SetNRecs(std::max(0, t.nRecs() + int32_t(g() % 3) - 1)); break;
          case 15: if (t.Cur() >= 0) { TDataObj* o = t.GetObj("O"); t.RecObjOff(); delete o; } break;
        }
      } catch (const EIUS&) {
      }
    }
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// A slot left behind when its table moved keeps reading as empty however often the
// registry reuses its entries.
TEST_F(DataObjNested, StaleSlotNeverNamesAnotherValue) {
  TDataObj a("A"), b("B");
  a.CreateFlds("O obj");
  b.CreateFlds("O obj");
  a.AddNewRec();
  b.AddNewRec();
  TDataObj* moved = a.AddObj("O", "X int32");
  b.PutObj("O", moved);  // a's slot keeps its old handle, which is no longer live
  uint32_t stale;
  std::memcpy(&stale, a.RecPtr(0) + a.FldPtr("O")->Offset, 4);
  ASSERT_NE(stale, 0u);
  EXPECT_FALSE(slots::Live(stale));
  int aliased = 0;
  for (int i = 0; i < 300 * 5000; ++i) {
    uint32_t h = slots::NewStr("churn");
    aliased += h == stale;
    slots::Free(h);
  }
  EXPECT_EQ(aliased, 0);
  EXPECT_FALSE(slots::Live(stale));
  EXPECT_EQ(a.GetObj("O"), nullptr);
  EXPECT_EQ(b.GetObj("O"), moved);
}
}  // namespace

namespace {
// A nested table never keeps a parent that is gone: a borrowed view that reached it, a
// table whose records moved elsewhere, or the other side of a record exchange.
TEST_F(DataObjNested, NestedTableOutlivesNoParent) {
  TDataObj job("JOB");
  job.CreateFlds("E obj");
  job.AddNewRec();
  TDataObj* e = job.AddObj("E", "F int32,M obj,EXTENT char(12)");
  e->AddNewRec();
  TDataObj* view = new TDataObj;
  view->BorrowAll(job);
  ASSERT_EQ(view->GetObj("E"), e);
  EXPECT_EQ(e->Parent, view);
  delete view;
  ASSERT_NE(e->Parent, view);
  EXPECT_NE(e->AddObj("M", "X int32"), nullptr);  // walks the parent chain
  EXPECT_EQ(e->GetString(".E.F"), e->Parent ? "0" : "");

  auto* src = new TDataObj("SRC");
  src->CreateFlds("O obj");
  src->AddNewRec();
  TDataObj* n = src->AddObj("O", "X int32");
  TDataObj dst("DST");
  dst.MoveAll(src);
  ASSERT_NE(n->Parent, src);
  EXPECT_TRUE(n->Parent == nullptr || n->Parent == &dst);

  auto* a = new TDataObj("A");
  TDataObj b("B");
  a->CreateFlds("O obj");
  b.CreateFlds("O obj");
  a->AddNewRec();
  b.AddNewRec();
  TDataObj* moved = a->AddObj("O", "X int32");
  ASSERT_EQ(moved->Parent, a);
  a->XchgRec(b, 0);  // the nested table now lives in b's record
  delete a;
  ASSERT_NE(moved->Parent, a);
  EXPECT_TRUE(moved->Parent == nullptr || moved->Parent == &b);
  EXPECT_EQ(b.GetObj("O"), moved);
}
}  // namespace

namespace {
// A borrowed view can't hand the lender's nested tables away.
TEST_F(DataObjNested, BorrowerCannotTakeNestedTables) {
  TDataObj job("JOB");
  job.CreateFlds("E obj");
  job.AddNewRec();
  TDataObj* e = job.AddObj("E", "F int32");
  {
    TDataObj view;
    view.BorrowAll(job);
    view.RecObjOff();
    view.RecFreeObj();
  }
  EXPECT_EQ(job.GetObj("E"), e);
}
}  // namespace

namespace {
// Giving one record a new extent removes that record's chain of old extents, and only
// that record's.
TEST_F(DataObjNested, NewExtentRemovesOnlyThisRecordsChain) {
  TDataObj p("P");
  TDataObj* m = MainWithExtents(
      p, "K int32,V int32", {{"A", "X int32", "B"}, {"B", "Y int32", ""}, {"C", "Z int32", ""}});
  for (int32_t k : {1, 2}) {
    m->AddNewRec();
    m->PutInt32("K", k);
    m->SetExtent("A");  // A chains to B
  }
  ASSERT_EQ(p.GetObj("A")->nRecs(), 2);
  ASSERT_EQ(p.GetObj("B")->nRecs(), 2);
  m->CurRec = 0;
  m->SetExtent("C");
  EXPECT_EQ(m->GetString("EXTENT"), "C");
  TDataObj* a = p.GetObj("A");
  TDataObj* b = p.GetObj("B");
  ASSERT_EQ(a->nRecs(), 1);
  EXPECT_EQ(a->GetStrByIdx("K", 0), "2");
  EXPECT_EQ(a->GetStrByIdx("EXTENT", 0), "B");
  ASSERT_EQ(b->nRecs(), 1);
  EXPECT_EQ(b->GetStrByIdx("K", 0), "2");
  m->CurRec = 1;
  EXPECT_EQ(m->GetString("EXTENT"), "A");
  EXPECT_NE(m->GetExtent(), nullptr);
}
}  // namespace

namespace {
// Extent descriptions that chain back to themselves can't make deletion run away.
TEST_F(DataObjNested, ExtentCycleEnds) {
  TDataObj p("P");
  TDataObj* m = MainWithExtents(
      p, "K int32", {{"A", "X int32", "B"}, {"B", "Y int32", "C"}, {"C", "Z int32", "A"}});
  m->AddNewRec();
  m->PutInt32("K", 1);
  m->AddNewRec();
  m->PutInt32("K", 2);
  m->SetExtent("A");
  m->CurRec = 0;
  m->DelCurRec();
  ASSERT_EQ(m->nRecs(), 1);
  for (const char* t : {"A", "B", "C"}) {
    ASSERT_NE(p.GetObj(t), nullptr) << t;
    ASSERT_EQ(p.GetObj(t)->nRecs(), 1) << t;  // the other key's records stay
    EXPECT_EQ(p.GetObj(t)->GetStrByIdx("K", 0), "2") << t;
  }
}
}  // namespace

namespace {
// A borrower owns nothing, so a record it duplicates borrows the same texts and nested
// tables instead of making copies that nobody would free.
TEST_F(DataObjNested, BorrowerDuplicatesOwnNothing) {
  {
    TDataObj job("JOB");
    job.CreateFlds("S vStr,E obj");
    job.AddNewRec();
    job.PutString("S", "text");
    job.AddObj("E", "F int32,T vStr")->AddNewRec();
    job.PutString("E.T", "inner");
    size_t live = slots::LiveCount();
    {
      TDataObj view;
      view.BorrowAll(job);
      view.AddDupRec();
      view.CurRec = 0;
      view.InsDupRec();
      EXPECT_EQ(view.nRecs(), 3);
      EXPECT_EQ(view.GetString("S"), "text");
      EXPECT_EQ(view.GetString("E.T"), "inner");
      EXPECT_EQ(slots::LiveCount(), live);
    }
    EXPECT_EQ(slots::LiveCount(), live);
    EXPECT_EQ(job.GetString("S"), "text");
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// Random operations through borrowed views as well as on the lender: views come and go,
// nested tables reached through them are used later; nothing is freed twice, no parent
// left dangling, nothing left behind.
TEST_F(DataObjNested, RandomOperationsThroughBorrowedViews) {
  std::mt19937 g(77);
  for (int epoch = 0; epoch < 200; ++epoch) {
    auto a = std::make_unique<TDataObj>("A");
    a->CreateFlds("K int32,S vStr,O obj");
    for (int r = 0; r < 6; ++r) {  // filled while it is still its own
      a->AddNewRec();
      a->PutInt32("K", int32_t(g() % 50));
      a->PutString("S", "s" + std::to_string(r));
      TDataObj* n = a->AddObj("O", "X int32,T vStr,M obj");
      n->AddNewRec();
      n->PutString("T", "inner");
    }
    std::unique_ptr<TDataObj> view;
    std::vector<TDataObj*> kept;  // nested tables reached earlier
    for (int step = 0; step < 150; ++step) {
      if (g() % 8 == 0) {
        view = std::make_unique<TDataObj>();
        view->BorrowAll(*a);
      } else if (g() % 6 == 0) {
        view.reset();
      }
      TDataObj& t = (view && g() % 2) ? *view : *a;
      t.CurRec = t.nRecs() ? int32_t(g() % (t.nRecs() + 1)) : -1;
      try {
        switch (g() % 10) {
          case 0: t.AddNewRec(); t.PutInt32("K", int32_t(g() % 50)); break;
          case 1: if (t.nRecs()) t.AddDupRec(); break;
          case 2: if (t.Cur() >= 0) t.InsDupRec(); break;
          case 3: t.DelCurRec(); break;
          case 4: case 5: if (TDataObj* o = t.GetObj("O")) kept.push_back(o); break;
          case 6: t.OrderBy("K", g() % 2); break;
          case 7: t.SetNRecs(std::max(0, t.nRecs() + int32_t(g() % 3) - 1)); break;
          case 8: {
            // The tables handed over become ours (a view hands over nothing).
            TDataObj* o = &t == a.get() && t.Cur() >= 0 ? t.GetObj("O") : nullptr;
            t.RecObjOff();
            delete o;
            break;
          }
          case 9: {
            // A nested table reached earlier, used while the lender still holds it.
            if (kept.empty()) break;
            TDataObj* o = kept[g() % kept.size()];
            bool alive = false;  // looked up without making the lender its parent again
            uint16_t off = a->FldPtr("O")->Offset;
            for (int32_t r = 0; r < a->nRecs() && !alive; ++r) {
              uint32_t h;
              std::memcpy(&h, a->RecPtr(r) + off, 4);
              alive = slots::GetObj(h) == o;
            }
            if (alive) {
              o->GetString(".K");
              o->AddObj("M", "Y int32");
            }
            kept.clear();
            break;
          }
        }
      } catch (const EIUS&) {
      }
    }
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// A table replaced by one of its own nested tables (copied or moved up) keeps that
// table alive until it has been taken over.
TEST_F(DataObjNested, TableTakesOverItsOwnNestedTable) {
  for (int op = 0; op < 3; ++op) {
    {
      TDataObj t("T");
      t.CreateFlds("K int32,O obj,S vStr");
      t.AddNewRec();
      t.PutString("S", "outer");
      TDataObj* o = t.AddObj("O", "X int32,T vStr");
      TDataObj* deep = o;
      for (int level = 0; level < 2; ++level) {  // take one from deeper down too
        deep->AddNewRec();
        deep->PutInt32("X", 7 + level);
        deep->PutString("T", "inner" + std::to_string(level));
        if (level == 0) deep = deep->AddObj("D", "X int32,T vStr");
      }
      TDataObj* src = op == 1 ? deep : o;
      std::string want = op == 1 ? "inner1" : "inner0";
      if (op == 0) t.CopyAll(*src, "*");
      if (op == 1) t.CopyAllNested(*src, "*", false);
      if (op == 2) t.MoveAll(src);
      ASSERT_EQ(t.nRecs(), 1) << op;
      t.CurRec = 0;
      EXPECT_EQ(t.GetString("T"), want) << op;
      EXPECT_EQ(t.FldIdx("S"), -1) << op;
    }
    EXPECT_EQ(slots::LiveCount(), live_) << op;
  }
}
}  // namespace

namespace {
// A record copied from a nested table of the very record it lands in keeps that table,
// which is still being read; a table can't borrow from its own tree either.
TEST_F(DataObjNested, CopyFromOwnNestedTable) {
  {
    TDataObj t("T");
    t.CreateFlds("K int32,O obj");
    t.AddNewRec();
    TDataObj* o = t.AddObj("O", "K int32,O obj");
    o->AddNewRec();
    o->PutInt32("K", 5);
    EXPECT_EQ(t.CopyRec(*o, "*"), 0);
    EXPECT_EQ(t.GetInt32("K"), 5);
    EXPECT_EQ(t.GetObj("O"), o);
    EXPECT_EQ(o->GetInt32("K"), 5);
    EXPECT_EQ(Raises([&] { t.BorrowAll(*o); }),
              "TDataObj.Таблица T не может заимствовать свою вложенную таблицу O");
    EXPECT_EQ(t.GetObj("O"), o);
    TDataObj view;
    view.BorrowAll(t);
    TDataObj view2;
    view2.BorrowAll(*view.GetObj("O"));  // a view's tree is not its own: fine
    EXPECT_EQ(view2.GetInt32("K"), 5);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// Merging a nested table into a table of its own tree is refused: the merge could free
// the very table it reads from.
TEST_F(DataObjNested, MergeFromOwnTreeIsRefused) {
  {
    TDataObj t("T");
    t.CreateFlds("K int32,MODIF int16,O obj");
    t.AddNewRec();
    t.PutInt32("K", 1);
    TDataObj* o = t.AddObj("O", "K int32,MODIF int16,O obj");
    o->AddNewRec();
    o->PutInt32("K", 1);
    o->PutInt16("MODIF", 3);  // "delete": would delete the record that holds o
    EXPECT_EQ(Raises([&] { t.UpdateAll(*o, WorkDir, 0); }),
              "TDataObj.Нельзя слить таблицу T с ее вложенной таблицей O");
    EXPECT_EQ(t.nRecs(), 1);
    EXPECT_EQ(t.GetObj("O"), o);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// The same for a record copied with its nested tables.
TEST_F(DataObjNested, NestedCopyFromOwnNestedTable) {
  {
    TDataObj t("T");
    t.CreateFlds("K int32,O obj");
    t.AddNewRec();
    TDataObj* o = t.AddObj("O", "K int32,O obj");
    o->AddNewRec();
    o->PutInt32("K", 5);
    o->AddObj("O", "X int32")->AddNewRec();
    t.CopyRecNested(*o, "*", false);
    EXPECT_EQ(t.GetInt32("K"), 5);
    EXPECT_EQ(t.GetObj("O"), o);
    EXPECT_EQ(o->GetObj("O")->nRecs(), 1);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// A table never goes into its own tree, even through a nested table whose parent is
// not known (here: forgotten when the view that reached it went away).
TEST_F(DataObjNested, NoTableInsideItsOwnTree) {
  auto* root = new TDataObj("ROOT");
  root->CreateFlds("E obj");
  root->AddNewRec();
  TDataObj* e = root->AddObj("E", "M obj");
  TDataObj* m = e->AddObj("M", "X obj");
  {
    TDataObj view;
    view.BorrowAll(*root);
    view.GetObj("E");
  }
  ASSERT_EQ(e->Parent, nullptr);
  m->Parent = nullptr;
  EXPECT_EQ(Raises([&] { m->PutObj("X", root); }), "TDataObj.Таблица M не может содержать себя");
  EXPECT_EQ(Raises([&] { m->PutObj("X", e); }), "TDataObj.Таблица M не может содержать себя");
  EXPECT_EQ(m->GetObj("X"), nullptr);
  EXPECT_EQ(root->GetObj("E"), e);
  delete root;
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// A borrowed view moved into another table goes away like any other view.
TEST_F(DataObjNested, MovedViewLeavesNoParentBehind) {
  TDataObj lender("L");
  lender.CreateFlds("E obj");
  lender.AddNewRec();
  TDataObj* e = lender.AddObj("E", "X int32");
  auto* view = new TDataObj;
  view->BorrowAll(lender);
  ASSERT_EQ(view->GetObj("E"), e);
  view->DelCurRec();  // the view drops the record; the lender keeps it
  TDataObj dst;
  dst.MoveAll(view);
  ASSERT_NE(e->Parent, view);
  EXPECT_EQ(lender.GetObj("E"), e);
}
}  // namespace

