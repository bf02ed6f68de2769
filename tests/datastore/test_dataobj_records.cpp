// Records, values, keyed texts, nested tables and copying.
#include <cmath>

#include "kvutils.h"
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
// Exercises the in-memory table class through its public calls: record identifiers, triggers,
// typed and text access, deletion, exchange, nesting, copying and merging. Puts and gets work on
// the record CurRec points to, so what a check sees depends on the record last added or selected.
// Several tests compare slots::LiveCount() with live_, the count the fixture took before any table
// was built; equal counts after the tables have gone out of scope show that their texts and nested
// tables were released. Error paths go through Raises, which returns the message of a thrown EIUS,
// or an empty string when nothing was thrown.
class DataObjRecords : public TableDir {};

// Reads the identifiers in storage order by moving CurRec over the table. CurRec is not restored
// and stays on the last record, so a caller has to select its record again afterwards.
std::vector<int32_t> Ids(TDataObj& t) {
  std::vector<int32_t> v;
  for (int32_t r = 0; r < t.nRecs(); ++r) {
    t.CurRec = r;
    v.push_back(t.GetInt32("REC_ID"));
  }
  return v;
}

TEST_F(DataObjRecords, SequentialRecIds) {
  TDataObj t("T");
  t.CreateFlds("REC_ID int32,A int32");
  t.Flags |= flSequentialId;
  t.AddNewRec();
  t.AddNewRec();
  EXPECT_EQ(Ids(t), (std::vector<int32_t>{1, 2}));
  // The test never sets OrderFlds. Sequential identifiers rise with the position, so the table
  // counts as ordered by REC_ID.
  EXPECT_EQ(t.OrderFlds, "REC_ID");
  // A record inserted in the middle gets a random identifier; the flag goes.
  t.CurRec = 1;
  t.InsNewRec();
  // The new record takes index 1 and stays current, so the next read gets its identifier and not
  // that of the record that stood there before.
  EXPECT_EQ(t.CurRec, 1);
  int32_t id = t.GetInt32("REC_ID");
  EXPECT_GE(id, 1);
  EXPECT_NE(id, 1);
  EXPECT_NE(id, 2);
  EXPECT_EQ(t.Flags & flSequentialId, 0);
  // A random identifier in the middle breaks the rising order, so the claim of being ordered by
  // REC_ID has to go together with the flag.
  EXPECT_EQ(t.OrderFlds, "");
}

TEST_F(DataObjRecords, TakenRecIdIsReplaced) {
  TDataObj src("S");
  src.CreateFlds("REC_ID int32,A int32");
  src.CopyMode = true;
  src.AddNewRec();
  src.PutInt32("REC_ID", 5);
  src.CopyMode = false;
  TDataObj t("T");
  t.CreateFlds("REC_ID int32,A int32");
  t.Flags |= flSequentialId;
  // The identifier 5 is written by hand while CopyMode is on. The mode is off again before
  // AddDupRec, whose record must then get an identifier of its own.
  t.CopyMode = true;
  t.AddNewRec();
  t.PutInt32("REC_ID", 5);
  t.CopyMode = false;
  t.AddDupRec();  // the copy carries 5, which is taken: a random one replaces it
  t.CurRec = 1;
  int32_t id = t.GetInt32("REC_ID");
  EXPECT_NE(id, 5);
  EXPECT_GE(id, 1);
  EXPECT_LE(id, 0x7FFFFFFE);
}

TEST_F(DataObjRecords, TriggersAndVeto) {
  TDataObj t("T");
  t.CreateFlds("A int32,B char(5)");
  std::vector<std::string> events;
  bool allowDelete = false;
  // The handler logs action and field before it answers, so a refused action appears in the log as
  // well. Returning false vetoes the action; here that happens only for trDelete while allowDelete
  // is false.
  t.OnTrigger = [&](TDataObj&, TTrigAction a, int fld) {
    events.push_back(std::to_string(int(a)) + ":" + std::to_string(fld));
    return a != trDelete || allowDelete;
  };
  t.AddNewRec();
  t.PutInt32("A", 1);
  t.PutString("B", "x");
  t.DelCurRec();
  EXPECT_EQ(t.nRecs(), 1);
  allowDelete = true;
  t.DelCurRec();
  EXPECT_EQ(t.nRecs(), 0);
  // Action 0 is the added record and 2 a deletion, both with field -1 because they concern the
  // whole record; action 1 is a store into field 0 and then field 1. The pair 2:-1 comes twice
  // because the vetoed deletion was reported too.
  EXPECT_EQ(events, (std::vector<std::string>{"0:-1", "1:0", "1:1", "2:-1", "2:-1"}));
}

TEST_F(DataObjRecords, KeyedTexts) {
  TDataObj t("AFU");
  t.CreateFlds("Kind char(3),str vStr");
  // The table has no record yet, so this write has to create one. It is the first of the three
  // counted at the end.
  t.PutString("str.A", "1");
  t.PutString("str.b", "2");
  // The entries share one text, each as ^KEY=value in the order they were written. The key b is
  // stored as B, and the lookups below ignore case.
  EXPECT_EQ(t.GetString("str"), "^A=1^B=2");
  EXPECT_EQ(t.GetString("str.a"), "1");
  EXPECT_EQ(t.GetVarStr("str.B"), "2");
  // An empty value removes the entry instead of leaving ^A= behind. A missing key also reads as
  // empty, so GetString can't tell the two apart.
  t.PutString("str.A", "");
  EXPECT_EQ(t.GetString("str"), "^B=2");
  EXPECT_EQ(t.GetString("str.C"), "");
  // An empty key after the dot addresses the part in front of the first ^, which stays ahead of
  // the entries.
  t.PutString("str.", "head");
  EXPECT_EQ(t.GetString("str"), "head^B=2");
  EXPECT_EQ(t.GetString("str."), "head");
  // A value with "^" would make false entries: it is refused and nothing changes.
  EXPECT_FALSE(Raises([&] { t.PutString("str.X", "1^B=9"); }).empty());
  EXPECT_EQ(t.GetString("str.B"), "2");
  EXPECT_EQ(t.GetString("str"), "head^B=2");
  // Keyed access by record key.
  t.PutStrByKey("str", "R-section", "Kind", "R");
  t.PutStrByKey("str", "AE-section", "Kind", "AE");
  EXPECT_EQ(t.GetStrByKey("str", "Kind", "AE"), "AE-section");
  EXPECT_EQ(t.GetStrByKey("str", "Kind", "UH"), "");
  // One record came from the first write and one each from the keys R and AE. Looking up the
  // unknown key UH added none.
  EXPECT_EQ(t.nRecs(), 3);
}

TEST_F(DataObjRecords, TextConversions) {
  TDataObj t("T");
  t.CreateFlds("I int16,L int32,B int64,F float,D date,C char(4),S vStr,X blob,O obj");
  t.AddNewRec();
  // Each row holds a field, the text stored and the text read back. They differ where the store
  // converts: 2,5 is accepted with a decimal comma and reads as 2.5, and abcdef is cut to the 4
  // characters of field C.
  struct Case {
    const char* field;
    const char* in;
    const char* out;
  } cases[] = {
      {"I", "-12", "-12"},      {"L", "123456", "123456"},
      {"B", "12345678901", "12345678901"},  // 64-bit values survive the text
      {"F", "3.25", "3.25"},    {"F", "2,5", "2.5"},
      {"C", "abcdef", "abcd"},   {"S", "any length text", "any length text"},
      {"X", "DATA.000", "DATA.000"},
      {"D", "01.03.2005", "01.03.2005"},
  };
  for (const auto& c : cases) {
    t.PutString(c.field, c.in);
    EXPECT_EQ(t.GetString(c.field), c.out) << c.field << " " << c.in;
  }
  // A double has to survive the way through text exactly, so the comparison has no tolerance. The
  // text must also do without an exponent, even for 1e20 or 1e-7, and carry enough digits for
  // -0.30000000000000004.
  for (double v : {1e20, 1e-7, -0.30000000000000004, 123456789.125, -1e300}) {
    t.PutFloat("F", v);
    std::string text = t.GetString("F");
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    t.PutString("F", text);
    EXPECT_EQ(t.GetFloat("F"), v) << text;
  }
  t.PutFloat("F", 3.14159);
  // FloatDigits shapes the text only. The stored value keeps its digits, as setting it back to -1
  // shows.
  t.FloatDigits = 2;
  EXPECT_EQ(t.GetString("F"), "3.14");
  t.FloatDigits = -1;
  EXPECT_EQ(t.GetString("F"), "3.14159");
  // Half a day is a small value and reads as a duration, 12:00. A calendar day reads as a date,
  // with the time added only when there is a fraction: 0.75 gives 18:00.
  t.PutDateTime("D", 0.5);
  EXPECT_EQ(t.GetString("D"), kv::Dur_ToStr(0.5));
  EXPECT_EQ(t.GetString("D"), "12:00");
  double day;
  ASSERT_TRUE(kv::TryEncodeDate(2005, 3, 1, day));
  t.PutDateTime("D", day);
  EXPECT_EQ(t.GetString("D"), "01.03.2005");
  t.PutDateTime("D", day + 0.75);
  EXPECT_EQ(t.GetString("D"), "01.03.2005 18:00");
  // An object field reads as empty until a table is attached, and then as the name of that table.
  EXPECT_EQ(t.GetString("O"), "");
  t.AddObj("O", "A int32");
  EXPECT_EQ(t.GetString("O"), "O");
  EXPECT_EQ(Raises([&] { t.PutString("O", "x"); }), "Запись в поле O из строки не поддерживается.");
  EXPECT_EQ(Raises([&] { t.GetVarStr("L"); }), "Неправильный тип поля L в таблице T");
  // Fixed point.
  t.PutFixed("L", 2, "12.5");
  EXPECT_EQ(t.GetInt32("L"), 1250);
  EXPECT_EQ(t.GetFixed("L", 2), "12.50");
  t.PutFixed("F", 1, "7.25");
  // 7.25 lies halfway between two results and gives 7.3, so halves are not rounded to the even
  // digit.
  EXPECT_EQ(t.GetFixed("F", 1), "7.3");
  // C still holds abcd from the cases above. A text that is no number reads as 0 without an error,
  // while a float field makes GetInteger raise.
  EXPECT_EQ(t.GetInteger("C"), 0);
  t.PutString("C", "42");
  EXPECT_EQ(t.GetInteger("C"), 42);
  EXPECT_EQ(Raises([&] { t.GetInteger("F"); }), "Неправильный тип поля T:F");
}

TEST_F(DataObjRecords, NoCurrentRecordReadsAsNone) {
  TDataObj t("T");
  t.CreateFlds("A int32,S vStr");
  t.AddNewRec();
  t.PutInt32("A", 7);
  // The three values are a negative index, the index just past the only record and one far beyond
  // it.
  for (int32_t bad : {-5, 1, 1000}) {
    t.CurRec = bad;
    // The preset 99 shows that GetData clears the destination as well as returning -1, so a caller
    // that ignores the result finds 0 and no stale value.
    int32_t v = 99;
    EXPECT_EQ(t.GetData("A", &v, ftInt32), -1) << bad;
    EXPECT_EQ(v, 0);
    EXPECT_EQ(t.GetString("S"), "");
    EXPECT_EQ(t.GetStrByIdx("A", bad), "");
    EXPECT_FALSE(t.Filtered());
    t.DelCurRec();  // nothing
    EXPECT_EQ(t.nRecs(), 1);
  }
  EXPECT_EQ(t.GetStrByIdx("A", 0), "7");
  int32_t v = 0;
  // The result -3 sets an unknown field apart from a missing record, which gives -1.
  EXPECT_EQ(t.GetData("NOPE", &v, ftInt32), -3);
}

TEST_F(DataObjRecords, FastDeletion) {
  TDataObj t("T");
  t.CreateFlds("A int32,S vStr");
  for (int i = 0; i < 5; ++i) {
    t.AddNewRec();
    t.PutInt32("A", i);
    t.PutString("S", "s" + std::to_string(i));
  }
  size_t live = slots::LiveCount();
  t.InitFastDel();
  // The loop runs over the original indexes: FastDelRec doesn't shift the records still to be
  // visited, so CurRec 3 is still the fourth record after record 1 was dropped. The new record
  // count is relied on only after StopFastDel.
  for (t.CurRec = 0; t.CurRec < t.nRecs(); ++t.CurRec)
    if (t.CurRec == 1 || t.CurRec == 3) t.FastDelRec();
  t.StopFastDel();
  ASSERT_EQ(t.nRecs(), 3);
  // Each of the two dropped records owned one text in S, so two slots are released.
  EXPECT_EQ(slots::LiveCount(), live - 2);
  for (int i = 0; i < 3; ++i) {
    // Records 0, 2 and 4 survive in their old order, so index i now holds the value i * 2.
    EXPECT_EQ(t.GetStrByIdx("A", i), std::to_string(i * 2));
    EXPECT_EQ(t.GetStrByIdx("S", i), "s" + std::to_string(i * 2));
  }
  // With a target index of -1, FastDelRec has to raise instead of moving a record.
  t.FastDelTo = -1;
  EXPECT_EQ(Raises([&] { t.FastDelRec(); }), "T.FastDelRec: pointer error.");
}

TEST_F(DataObjRecords, ChangeStates) {
  TDataObj t("T");
  t.CreateFlds("A int32,MODIF int16");
  t.AddNewRec();
  // SetModify combines the stored state with the wanted one. With 1 for new, 2 for changed and 3
  // for deleted, a new record that is changed stays 1, and a new one that is deleted becomes 4 and
  // not 3. A changed record that is deleted does become 3.
  struct Case {
    int16_t stored, wanted, result;
  } cases[] = {{-1, 2, 1}, {4, 2, 1}, {0, -1, 4}, {-1, 3, 4}, {1, 3, 4}, {1, 2, 1},
               {3, 1, 2},  {4, 1, 1}, {0, 2, 2},  {2, 3, 3},  {0, 0, 0}};
  for (const auto& c : cases) {
    t.PutInt16("MODIF", c.stored);
    t.SetModify(c.wanted);
    EXPECT_EQ(t.GetInt16("MODIF"), c.result) << c.stored << "->" << c.wanted;
  }
  t.PutInt16("MODIF", 2);
  EXPECT_EQ(t.RecStatus(), "Изменен");
  // The value 7 is none of the states used above and gives an empty text, not an error.
  t.PutInt16("MODIF", 7);
  EXPECT_EQ(t.RecStatus(), "");
}

TEST_F(DataObjRecords, MovesAndExchanges) {
  TDataObj t("T"), u("U"), w("W");
  t.CreateFlds("A int32");
  u.CreateFlds("A int32");
  w.CreateFlds("A int16");
  for (int i = 0; i < 4; ++i) {
    t.AddNewRec();
    t.PutInt32("A", i);
    u.AddNewRec();
    u.PutInt32("A", 10 + i);
  }
  // W gets a record so that index 0 exists there. The refusal at the end then comes from the int16
  // field and not from the range check.
  w.AddNewRec();
  // Record 0 goes to the end and the others close up, 0123 becoming 1230. CurRec stays at index 3,
  // where the 0 now stands.
  t.MoveRecTo(0, 3);
  EXPECT_EQ(t.GetStrings("A"), "0 ");  // current record unchanged (3 -> value moved)
  std::string all;
  for (int i = 0; i < 4; ++i) all += t.GetStrByIdx("A", i);
  EXPECT_EQ(all, "1230");
  t.MoveRecTo(7, 0);  // out of range: nothing
  t.CurRec = 0;
  // After the move record 0 of T holds 1, which changes places with the 12 in record 2 of U.
  t.XchgRec(u, 2);
  EXPECT_EQ(t.GetInt32("A"), 12);
  EXPECT_EQ(u.GetStrByIdx("A", 2), "1");
  t.XchgRec(u, 99);  // out of range: nothing
  EXPECT_EQ(t.GetInt32("A"), 12);
  EXPECT_EQ(Raises([&] { t.XchgRec(w, 0); }), "Нельзя переставлять записи в T<=>W");
}

TEST_F(DataObjRecords, OwnershipOfTextsAndNestedTables) {
  {
    TDataObj t("T");
    t.CreateFlds("S vStr,O obj");
    t.AddNewRec();
    t.PutString("S", "first");
    TDataObj* n = t.AddObj("O", "X int32,T vStr");
    n->AddNewRec();
    n->PutInt32("X", 1);
    n->PutString("T", "inner");
    t.AddDupRec();  // a deep copy
    TDataObj* n2 = t.GetObj("O");
    ASSERT_NE(n2, nullptr);
    EXPECT_NE(n2, n);
    // AddDupRec made the copy current, so both changes go to record 1. Record 0 must keep its own
    // text and its own nested table.
    n2->PutString("T", "changed");
    t.PutString("S", "second");
    t.CurRec = 0;
    EXPECT_EQ(t.GetString("S"), "first");
    EXPECT_EQ(t.GetString("O.T"), "inner");
    // Overwriting a filled slot frees the old value.
    size_t live = slots::LiveCount();
    t.PutString("S", "again");
    EXPECT_EQ(slots::LiveCount(), live);
    auto* other = new TDataObj("OTHER");
    t.PutObj("O", other);  // the old nested table and its text are freed, other counts
    // Two slots go, the old nested table and its text, and one comes for the new table, which
    // gives live - 1.
    EXPECT_EQ(slots::LiveCount(), live - 1);
    // Putting a table owned by one slot into another moves it.
    t.CurRec = 1;
    // A table has one owning slot. Storing it here empties the slot of record 0, since two owners
    // would free it twice. The table n2 that this slot held is freed, so that pointer must not be
    // used any more.
    t.PutObj("O", other);
    EXPECT_EQ(t.GetObj("O"), other);
    t.CurRec = 0;
    EXPECT_EQ(t.GetObj("O"), nullptr);
    // A table can't hold itself or its parent.
    EXPECT_FALSE(Raises([&] { t.PutObj("O", &t); }).empty());
    // A table deleted by its caller leaves an empty slot, not a dangling one.
    t.CurRec = 1;
    TDataObj* o = t.GetObj("O");
    delete o;
    EXPECT_EQ(t.GetObj("O"), nullptr);
    // Both records now have a text in S and an empty O, so DelCurRec and SetNRecs each have to
    // free the text and pass over the empty slot.
    t.DelCurRec();
    t.SetNRecs(0);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}

TEST_F(DataObjRecords, ResultTreeBuildsAndCopies) {
  {
    TDataObj job("JOB");
    job.CreateFlds("E obj,H obj,AFU obj");
    job.AddNewRec();
    for (const char* comp : {"E", "H"}) {
      TDataObj* c = job.AddObj(comp, "F int64,stat int16,U float,N float,rbw int32,dF int32,mod obj");
      ASSERT_NE(c, nullptr);
      c->TblName = comp;
      c->FloatDigits = 2;
      for (int i = 0; i < 5; ++i) {
        c->AddNewRec();
        c->PutInt64("F", 100000000LL * (i + 1));
        c->PutInt16("stat", int16_t(i % 2));
        c->PutFloat("U", 20.5 + i);
        c->PutFloat("N", -100.0);
        c->PutInt32("rbw", 1000);
        c->PutInt32("dF", 500 * i);
        TDataObj* m = c->AddObj("mod", "F int16,Usnd float,am float,fm float,amn float,fmn float");
        for (int k = 0; k < 3; ++k) {
          m->AddNewRec();
          // The three records hold 250, 500 and 1000. The field declared as am is written as AM,
          // since field names ignore case.
          m->PutInt16("F", int16_t(250 << k));
          m->PutFloat("AM", 1.5 * k);
        }
      }
    }
    TDataObj* e = job.GetObj("E");
    e->CurRec = 2;
    EXPECT_EQ(e->GetString("F"), "300000000");
    EXPECT_EQ(e->GetString("U"), "22.50");
    EXPECT_EQ(e->GetString("mod"), "MOD");
    // The path reads F at the current record of the nested table, here index 2.
    EXPECT_EQ(job.GetString("E.F"), "300000000");
    TDataObj* m = e->GetObj("mod");
    m->CurRec = 1;
    // The two digits set on E do not carry over to its nested table, so this reads 1.5 and not
    // 1.50.
    EXPECT_EQ(m->GetString("am"), "1.5");
    // E still stands on index 2, where dF is 500 * 2.
    EXPECT_EQ(m->GetString(".E.DF"), "1000");  // from the root

    // Deleting and duplicating signals, and copying the whole tree.
    e->CurRec = 0;
    e->DelCurRec();
    e->CurRec = 1;
    // With the first signal gone, index 1 holds 300000000. The duplicate goes to the end of the
    // table, which is why the copy is checked at index 4.
    e->AddDupRec();
    EXPECT_EQ(e->nRecs(), 5);
    TDataObj copy("COPY");
    copy.CopyAllNested(job, "*", false);
    copy.CurRec = 0;
    TDataObj* ce = copy.GetObj("E");
    ASSERT_NE(ce, nullptr);
    EXPECT_NE(ce, e);
    EXPECT_EQ(ce->nRecs(), 5);
    ce->CurRec = 4;
    EXPECT_EQ(ce->GetInt64("F"), 300000000LL);
    TDataObj* cm = ce->GetObj("mod");
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->nRecs(), 3);
    // The AFU table was never created: reads are empty, writes are lost.
    EXPECT_EQ(job.GetString("AFU.str"), "");
    job.PutString("AFU.str", "x");
    EXPECT_EQ(job.GetString("AFU.str"), "");
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}

TEST_F(DataObjRecords, CopyRecordsAndMergeByKey) {
  TDataObj a("A"), b("B");
  a.CreateFlds("K int32,V char(10),S vStr,MODIF int16");
  b.CreateFlds("K int32,V char(10),S vStr,MODIF int16");
  auto add = [](TDataObj& t, int k, const char* v, int16_t m) {
    t.AddNewRec();
    t.PutInt32("K", k);
    t.PutString("V", v);
    t.PutString("S", std::string("s") + v);
    t.PutInt16("MODIF", m);
  };
  add(a, 1, "one", 0);
  add(a, 2, "two", 0);
  add(a, 3, "three", 0);
  add(b, 2, "TWO", 2);    // changed
  add(b, 3, "gone", 3);   // to delete
  add(b, 4, "four", 1);   // new
  add(b, 1, "same", 0);   // untouched
  // Records are matched by K, and MODIF in b decides what happens: 2 overwrites, 3 removes, 1
  // appends and 0 is ignored. Keys 1, 2, 3 become 1, 2, 4, and record 1 keeps "one" although b
  // holds "same" for it.
  a.UpdateAll(b, WorkDir, 0);
  ASSERT_EQ(a.nRecs(), 3);
  std::string keys, vals;
  for (int i = 0; i < 3; ++i) {
    keys += a.GetStrByIdx("K", i);
    vals += a.GetStrByIdx("V", i) + "," + a.GetStrByIdx("S", i) + ";";
  }
  EXPECT_EQ(keys, "124");
  EXPECT_EQ(vals, "one,sone;TWO,sTWO;four,sfour;");
  // Text copies of values between different types.
  TDataObj c("C");
  c.CreateFlds("K char(5),V char(10)");
  // CopyRec takes the current record of b, the one with key 4, and creates the record in the empty
  // table C. The int32 key arrives as text in the char field.
  b.CurRec = 2;
  c.CopyRec(b, "K,V");
  EXPECT_EQ(c.GetString("K"), "4");
  EXPECT_EQ(c.GetString("V"), "four");
  TDataObj d("D");
  // D has no fields of its own and takes over the layout together with all four records, whatever
  // their MODIF.
  d.CopyAll(b, "*");
  EXPECT_EQ(d.nRecs(), 4);
  EXPECT_EQ(d.FieldsList(""), "K,V,S,MODIF");
  TDataObj e("E");
  e.AddData(b, "*", true);
  EXPECT_EQ(e.nRecs(), 3);  // MODIF 0 left out
}

TEST_F(DataObjRecords, SumsAndEmptiness) {
  TDataObj t("T");
  t.CreateFlds("A int32,F float,C char(4),S vStr");
  EXPECT_TRUE(t.FieldEmpty("A"));
  // An empty table answers with the lowest int32_t, so it can be told from a table whose maximum
  // is 0.
  EXPECT_EQ(t.maxNumber("A"), INT32_MIN);
  for (int i = 1; i <= 4; ++i) {
    t.AddNewRec();
    t.PutInt32("A", i);
    t.PutFloat("F", i * 0.5);
  }
  EXPECT_EQ(t.Sum("A"), 10);
  EXPECT_EQ(t.Sum("F"), 5.0);
  EXPECT_EQ(t.maxNumber("A"), 4);
  EXPECT_TRUE(t.FieldEmpty("C"));
  EXPECT_TRUE(t.FieldEmpty("S"));
  t.PutString("S", "x");
  EXPECT_FALSE(t.FieldEmpty("S"));
  // Only the record with A equal to 2 passes the filter, and the totals follow it. S counts as
  // empty again because the x went into the last record, where A is 4.
  t.FilterText = "A=#2";
  EXPECT_EQ(t.Sum("A"), 2);
  EXPECT_EQ(t.RecCount(), 1);
  EXPECT_TRUE(t.hasRecs());
  EXPECT_TRUE(t.FieldEmpty("S"));
  t.FilterText.clear();
  int32_t seven = 7;
  // The last argument is the index to start from: the record at index 3 gets 7, the one at index 1
  // keeps its 2.
  t.SetFld("A", &seven, 2);
  EXPECT_EQ(t.GetStrByIdx("A", 1), "2");
  EXPECT_EQ(t.GetStrByIdx("A", 3), "7");
  std::string s = "v";
  EXPECT_EQ(Raises([&] { t.SetFld("S", &s); }), "SetFld(s:ansistring) - пока не поддерживается.");
}
}  // namespace

namespace {
// A value of code 0 passes the type check of every field, but raw bytes never become a
// nested table or a text handle.
TEST_F(DataObjRecords, RawStoreLeavesSlotsAlone) {
  TDataObj t("T");
  t.CreateFlds("O obj,S vStr,A int32");
  t.AddNewRec();
  t.PutString("S", "keep");
  uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(t.PutData("O", 0, raw), -3);
  EXPECT_EQ(t.PutData("S", 0, raw), -3);
  EXPECT_EQ(t.GetObj("O"), nullptr);
  EXPECT_EQ(t.GetString("S"), "keep");
  EXPECT_EQ(t.PutData("A", 0, raw), 0);  // a plain field takes the bytes
  // The first four bytes of raw are read with the lowest byte first, so the expected number holds
  // on a little-endian machine.
  EXPECT_EQ(t.GetInt32("A"), 0x04030201);
}
}  // namespace

namespace {
// Records of two tables of one record size but another layout can't be exchanged: a
// text handle would land in a number field and a number in a text slot.
TEST_F(DataObjRecords, ExchangeNeedsTheSameSlots) {
  {
    TDataObj t("T"), u("U");
    t.CreateFlds("A int32,S vStr");
    u.CreateFlds("S vStr,A int32");
    // The sizes must be equal here, or the refusal could come from a comparison of sizes alone and
    // would prove nothing about the layout.
    ASSERT_EQ(t.RecSize(), u.RecSize());
    t.AddNewRec();
    t.PutInt32("A", 0x01000001);
    t.PutString("S", "t text");
    u.AddNewRec();
    u.PutInt32("A", 0x01000002);
    u.PutString("S", "u text");
    EXPECT_EQ(Raises([&] { t.XchgRec(u, 0); }), "Нельзя переставлять записи в T<=>U");
    EXPECT_EQ(t.GetString("S"), "t text");
    EXPECT_EQ(u.GetString("S"), "u text");
    EXPECT_EQ(t.GetInt32("A"), 0x01000001);
  }
  EXPECT_EQ(slots::LiveCount(), live_);
}
}  // namespace

namespace {
// Without a current record the destination is zeroed for the type asked for, never for
// the size of a wider field.
TEST_F(DataObjRecords, NoRecordZeroesOnlyTheWantedValue) {
  TDataObj t("T");
  t.CreateFlds("C char(100),B int64");
  // The guard directly follows the 2-byte value. Clearing the 100 bytes of C or the 8 of B instead
  // of the 2 asked for would overwrite some of its 0xAB bytes.
  struct {
    int16_t v;
    uint8_t guard[128];
  } dest;
  for (const char* f : {"C", "B"}) {
    dest.v = 7;
    std::memset(dest.guard, 0xAB, sizeof dest.guard);
    EXPECT_EQ(t.GetData(f, &dest.v, ftInt16), -1) << f;
    EXPECT_EQ(dest.v, 0) << f;
    EXPECT_EQ(std::count(dest.guard, dest.guard + sizeof dest.guard, 0xAB), 128) << f;
  }
  EXPECT_EQ(t.GetInt16("B"), 0);
  EXPECT_EQ(t.GetInt32("C"), 0);
}
}  // namespace

