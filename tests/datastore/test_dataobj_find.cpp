// Navigation, filters, searches, sorting and duplicate merging.
#include "bits_hash.h"
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
class DataObjFind : public TableDir {};

void Fill(TDataObj& t, const std::vector<std::pair<std::string, std::string>>& rows) {
  for (const auto& r : rows) {
    t.AddNewRec();
    t.PutString("A", r.first);
    t.PutString("B", r.second);
  }
}

std::string Column(TDataObj& t, const std::string& f) {
  std::string s;
  for (int32_t r = 0; r < t.nRecs(); ++r) s += t.GetStrByIdx(f, r) + ",";
  return s;
}

std::string Visible(TDataObj& t, const std::string& f) {
  std::string s;
  for (bool ok = t.First(); ok; ok = t.Next()) s += t.GetString(f) + ",";
  return s;
}

TEST_F(DataObjFind, FilterExpressions) {
  TDataObj t("T");
  t.CreateFlds("A char(10),B char(10)");
  Fill(t, {{"5", "xyz"}, {"5", "abc"}, {"same", "same"}, {"6", "aXb"}});
  struct Case {
    const char* filter;
    const char* visible;
  } cases[] = {
      {"", "5,5,same,6,"},
      {"!A=B", "5,5,6,"},
      {"A=#5&B~#x", "5,"},
      {"A=#5,B~#X", "5,"},
      {"B~#x", "5,6,"},
      {"!B~#X", "5,same,"},
  };
  for (const auto& c : cases) {
    t.FilterText = c.filter;
    EXPECT_EQ(Visible(t, "A"), c.visible) << c.filter;
  }
  t.FilterText = "A>5";
  EXPECT_EQ(Raises([&] { t.First(); }), "SysObj.Неправильный фильтр A>5");
}

TEST_F(DataObjFind, NavigationWithOnFilter) {
  TDataObj t("T");
  t.CreateFlds("A int32");
  for (int i = 0; i < 6; ++i) {
    t.AddNewRec();
    t.PutInt32("A", i);
  }
  t.OnFilter = [](TDataObj& d) { return d.GetInt32("A") % 2 == 1; };
  EXPECT_TRUE(t.First());
  EXPECT_EQ(t.CurRec, 1);
  EXPECT_TRUE(t.Last());
  EXPECT_EQ(t.CurRec, 5);
  EXPECT_TRUE(t.Prev());
  EXPECT_EQ(t.CurRec, 3);
  t.CurRec = 5;
  EXPECT_FALSE(t.Next());
  EXPECT_EQ(t.CurRec, 6);
  t.CurRec = 1;
  EXPECT_FALSE(t.Prev());
  EXPECT_EQ(t.CurRec, -1);
  t.CurRec = 1000;  // clamped
  EXPECT_TRUE(t.Prev());
  EXPECT_EQ(t.CurRec, 5);
  EXPECT_EQ(t.RecCount(), 3);
}

TEST_F(DataObjFind, OrderedNearestSearch) {
  TDataObj t("E");
  t.CreateFlds("F int64,stat int16");
  for (int64_t f : {500, 100, 300, 200, 400}) {
    t.AddNewRec();
    t.PutInt64("F", f * 1000000);
  }
  t.OrderBy("F");
  EXPECT_EQ(t.OrderFlds, "F");
  EXPECT_EQ(Column(t, "F"), "100000000,200000000,300000000,400000000,500000000,");
  struct Case {
    int64_t v;
    int near, exact;
  } cases[] = {{250000000, 1, -1}, {300000000, 2, 2}, {50000000, -1, -1}, {900000000, 4, -1},
               {100000000, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(t.FindNearInt64("F", c.v, 0), c.near) << c.v;
    EXPECT_EQ(t.FindInt64("F", c.v, 0), c.exact) << c.v;
    EXPECT_EQ(t.Found, c.exact >= 0);
  }
  // The binary search of the order field does not consult the filter text; a search on
  // another field, or after a descending sort, scans and does.
  t.FilterText = "stat=#1";
  EXPECT_EQ(t.FindInt64("F", 300000000, 0), 2);
  t.FilterText.clear();
  t.OrderBy("F", false);
  EXPECT_EQ(t.OrderFlds, "");
  t.FilterText = "stat=#1";
  EXPECT_EQ(t.FindInt64("F", 300000000, 0), -1);
  t.FilterText.clear();
  EXPECT_EQ(t.FindInt64("F", 300000000, 0), 2);
  EXPECT_EQ(Column(t, "F"), "500000000,400000000,300000000,200000000,100000000,");
  // FindLimit bounds one search.
  t.FindLimit = 2;
  EXPECT_EQ(t.FindInt64("F", 300000000, 0), -1);
  EXPECT_EQ(t.FindInt64("F", 300000000, 0), 2);
}

TEST_F(DataObjFind, SortKeepsHiddenRecordsInPlace) {
  TDataObj t("T");
  t.CreateFlds("A char(10),B char(10)");
  Fill(t, {{"d", "v"}, {"x", "h"}, {"b", "v"}, {"y", "h"}, {"a", "v"}, {"c", "v"}});
  t.FilterText = "B=#v";
  t.OrderBy("A");
  t.FilterText.clear();
  EXPECT_EQ(Column(t, "A"), "a,x,b,y,c,d,");
  // The table as a whole is not in order: searches stay linear and find every record.
  EXPECT_EQ(t.OrderFlds, "");
  t.CurRec = -1;
  EXPECT_EQ(t.FindStr("A", "x", 0), 1);
  EXPECT_EQ(t.FindStr("A", "y", 0), 3);
}

TEST_F(DataObjFind, CollationOrder) {
  TDataObj t("T");
  t.CreateFlds("A char(10),B int32");
  t.SetFldAttr("A", faCollate, true);
  Fill(t, {{"Жук", "1"}, {"Ёж", "2"}, {"ель", "3"}, {"Ель", "4"}, {"Ежи", "5"}, {"абв", "6"}});
  t.OrderBy("A");
  std::string s = Column(t, "A");
  EXPECT_LT(s.find("Ежи"), s.find("Ёж"));
  EXPECT_LT(s.find("Ёж"), s.find("Жук"));
  EXPECT_EQ(s.find("абв"), 0u);
  // Without the attribute the raw bytes decide: Ё (168) comes before every letter.
  t.SetFldAttr("A", faCollate, false);
  t.OrderBy("A");
  EXPECT_EQ(Column(t, "A").find("Ёж"), 0u);
}

TEST_F(DataObjFind, SortErrorsAndMultiField) {
  TDataObj t("T");
  t.CreateFlds("A int16,B float,S vStr,O obj");
  for (int i = 0; i < 6; ++i) {
    t.AddNewRec();
    t.PutInt16("A", int16_t(i % 2));
    t.PutFloat("B", -i * 1.5);
    t.PutString("S", std::string(1, char('f' - i)));
  }
  t.OrderBy("A,B");
  EXPECT_EQ(Column(t, "S"), "b,d,f,a,c,e,");
  t.OrderBy("S");
  EXPECT_EQ(Column(t, "S"), "a,b,c,d,e,f,");
  EXPECT_EQ(Raises([&] { t.OrderBy("Q"); }), "Не найдено поле \"Q\" для сортировки в T");
  EXPECT_EQ(Raises([&] { t.OrderBy("A,B,S,O,A"); }), "Слишком много полей для сортировки в T");
  EXPECT_EQ(Raises([&] { t.OrderBy("O"); }), "Сортировка по полю O(T) не поддерживается.");
  // OnSort compares the texts of the last field.
  t.OnSort = [](const std::string& a, const std::string& b) { return b.compare(a); };
  t.OrderBy("S");
  EXPECT_EQ(Column(t, "S"), "f,e,d,c,b,a,");
  // An event that empties the table while it is sorted is caught, not followed.
  t.OnSort = [&](const std::string& a, const std::string& b) {
    t.SetNRecs(0);
    return a.compare(b);
  };
  EXPECT_FALSE(Raises([&] { t.OrderBy("S"); }).empty());
  EXPECT_EQ(t.nRecs(), 0);
}

TEST_F(DataObjFind, LargeSortsStayShallowAndCorrect) {
  TDataObj t("T");
  t.CreateFlds("K int32,V int32");
  const int n = 200000;
  t.SetNRecs(n);
  // Patterns that push a quicksort to its worst: equal keys, sawtooth, organ pipe.
  for (int pattern = 0; pattern < 3; ++pattern) {
    for (int i = 0; i < n; ++i) {
      int32_t k = pattern == 0 ? 7 : pattern == 1 ? i % 3 : (i < n / 2 ? i : n - i);
      std::memcpy(t.RecPtr(i), &k, 4);
      std::memcpy(t.RecPtr(i) + 4, &i, 4);
    }
    t.OrderBy("K");
    bool sorted = true;
    for (int i = 1; i < n && sorted; ++i) {
      int32_t a, b;
      std::memcpy(&a, t.RecPtr(i - 1), 4);
      std::memcpy(&b, t.RecPtr(i), 4);
      sorted = a <= b;
    }
    EXPECT_TRUE(sorted) << pattern;
  }
}

TEST_F(DataObjFind, SearchFamily) {
  TDataObj t("T");
  t.CreateFlds("A char(10),B char(10),N int32");
  Fill(t, {{"apple", "x"}, {"Banana", "y"}, {"cherry", "x"}, {"apricot", "z"}, {"cherry", "q"}});
  // An exact search first tries the current record.
  EXPECT_EQ(t.FindStr("A", "cherry", 0), 4);
  t.CurRec = -1;
  EXPECT_EQ(t.FindStr("A", "cherry", 0), 2);
  EXPECT_EQ(t.FindStr("A", "cherry", 3), 4);
  EXPECT_EQ(t.FindStr("A", "none", 0), -1);
  EXPECT_EQ(t.FindbyFlds("A,B", {"cherry", "q"}, 0), 4);
  EXPECT_EQ(t.FindbyFlds("A,B", {"cherry", "none"}, 0), -1);
  int32_t keep = t.CurRec;
  EXPECT_EQ(t.FindLikeAnsi("A", "BAN%"), 1);
  EXPECT_EQ(t.CurRec, 1);
  t.CurRec = keep;
  EXPECT_EQ(t.FindLikeAnsi("A", "zz%"), -1);
  EXPECT_EQ(t.CurRec, keep);
  t.OrderBy("A");
  EXPECT_EQ(t.FindLikeStr("A", "apr"), t.FindStr("A", "apricot", 0));
  EXPECT_EQ(t.FindLikeStr("A", "zz"), -1);
  t.FilterText = "B=#none";
  t.CurRec = -1;
  EXPECT_EQ(t.FindStr("B", "x", 0), -1);
  EXPECT_EQ(t.FindAbsStr("B", "x", 0), t.FindStr("A", "apple", 0));
  EXPECT_EQ(t.FilterText, "B=#none");
  t.FilterText.clear();
  EXPECT_EQ(Raises([&] { t.FindStr("Q", "x"); }), "TDataObj.Не найдено поле Q в блоке T");
}

TEST_F(DataObjFind, TextSearchOnFrequenciesPast32Bits) {
  // Frequencies in Hz pass 2^31 above 2.1 GHz: a value given as text is found as the
  // whole 64-bit number, never a cut or saturated one.
  TDataObj t("E");
  t.CreateFlds("F int64,N int32");
  for (int64_t f : {1000000000LL, 3000000000LL, 4294967297LL, 2147483647LL}) {
    t.AddNewRec();
    t.PutInt64("F", f);
  }
  t.CurRec = -1;
  struct Case {
    const char* text;
    int exact;
  } cases[] = {{"3000000000", 1}, {" 4294967297 ", 2}, {"2147483647", 3}, {"1", -1}, {"-5", -1}};
  for (const auto& c : cases) EXPECT_EQ(t.FindStr("F", c.text, 0), c.exact) << c.text;
  t.OrderBy("F");
  EXPECT_EQ(t.FindNearStr("F", "3500000000", 0), 2);  // 3000000000 is now record 2
  TDataObj other("H");
  other.CreateFlds("F int64");
  for (int64_t f : {5LL, 4294967297LL}) {
    other.AddNewRec();
    other.PutInt64("F", f);
  }
  t.CurRec = 3;  // 4294967297
  EXPECT_TRUE(t.LookUp("F", other, "F"));
  EXPECT_EQ(other.CurRec, 1);
}

TEST_F(DataObjFind, NearestNumberWithTextComparisonEvent) {
  // A comparison event set for texts does not blind the nearest search on a number
  // column in record order: it still gives the greatest value below the searched one.
  TDataObj t("T");
  t.CreateFlds("N int32,S vStr");
  for (int32_t v : {30, 10, 50, 20}) {
    t.AddNewRec();
    t.PutInt32("N", v);
  }
  t.OnSort = [](const std::string& a, const std::string& b) { return a.compare(b); };
  t.CurRec = -1;
  EXPECT_EQ(t.FindNearInt("N", 25, 0), 3);
  EXPECT_EQ(t.FindNearInt("N", 5, 0), -1);
  EXPECT_EQ(t.FindNearInt("N", 50, 0), 2);
}

TEST_F(DataObjFind, NearestBlobNameInRecordOrder) {
  TDataObj t("T");
  t.CreateFlds("B blob,N int32");
  for (const char* n : {"A.000", "C.000", "B.000"}) {
    t.AddNewRec();
    t.PutString("B", n);
  }
  t.CurRec = -1;
  EXPECT_EQ(t.FindNearStr("B", "BZ", 0), 2);
  EXPECT_EQ(t.FindNearStr("B", "0", 0), -1);
}

TEST_F(DataObjFind, LookUpOnNumberColumns) {
  // A level or a date is looked up by its value, as a frequency is.
  TDataObj t("T"), other("O");
  t.CreateFlds("U float,D date,F int64");
  other.CreateFlds("X int16,U float,D date,F int64");
  for (int i = 0; i < 3; ++i) {
    other.AddNewRec();
    other.PutFloat("U", 10.25 * i);
    other.PutDateTime("D", 45000.5 + i);
    other.PutInt64("F", 5000000000LL + i);
  }
  t.AddNewRec();
  t.PutFloat("U", 20.5);
  t.PutDateTime("D", 45001.5);
  t.PutInt64("F", 5000000002LL);
  struct Case {
    const char* field;
    int rec;
  } cases[] = {{"U", 2}, {"D", 1}, {"F", 2}};
  for (const auto& c : cases) {
    other.CurRec = -1;
    EXPECT_TRUE(t.LookUp(c.field, other, c.field)) << c.field;
    EXPECT_EQ(other.CurRec, c.rec) << c.field;
  }
  t.PutFloat("U", 1.5);
  EXPECT_FALSE(t.LookUp("U", other, "U"));
}

TEST_F(DataObjFind, KeySearch) {
  TDataObj t("T");
  t.CreateFlds("K char(5),N int32,V float");
  t.SetnIndex(2);
  for (int i = 0; i < 4; ++i) {
    t.AddNewRec();
    t.PutString("K", i % 2 ? "odd" : "even");
    t.PutInt32("N", i);
  }
  int32_t n = 3;
  EXPECT_EQ(t.FindbyKey({"odd", &n}), 3);
  n = 2;
  EXPECT_EQ(t.FindbyKey({"odd", &n}), -1);
  EXPECT_EQ(t.FindbyKey({"even", &n}), 2);
  TDataObj other("O");
  other.CreateFlds("K char(5),N int32,W int16");
  other.AddNewRec();
  other.PutString("K", "even");
  other.PutInt32("N", 2);
  t.CurRec = 2;
  EXPECT_TRUE(t.LookUpByIdx(other));
  t.CurRec = 1;
  EXPECT_FALSE(t.LookUpByIdx(other));
}

TEST_F(DataObjFind, DistinctMergesAndRechecks) {
  TDataObj t("T");
  t.CreateFlds("A char(5),B char(5),C int32");
  Fill(t, {{"a", ""}, {"b", ""}, {"a", ""}, {"c", ""}, {"a", ""}, {"a", ""}});
  TDataObj u("U");
  u.CreateFlds("A char(5),B char(5),C int32");
  Fill(u, {{"a", ""}, {"b", ""}, {"a", ""}, {"c", ""}, {"a", ""}, {"a", ""}});
  t.Distinct("A", "C", true);
  // The last record moved into a freed slot is itself a duplicate: it is checked too.
  EXPECT_EQ(t.nRecs(), 3);
  std::string s = Column(t, "A");
  EXPECT_EQ(std::count(s.begin(), s.end(), 'a'), 1);
  t.CurRec = 0;
  EXPECT_EQ(t.GetInt32("C"), 3);  // three duplicates merged, each adding D + R + 1
  u.OnDistinct = [](int idx, TDataObj&) { return idx != 2; };  // keeps the first duplicate
  u.Distinct("A");
  EXPECT_EQ(Column(u, "A"), "a,b,a,c,");
  // Sums past the 32-bit range wrap as 32-bit integers do (no undefined overflow).
  TDataObj w("W");
  w.CreateFlds("A char(5),C int32");
  for (int i = 0; i < 2; ++i) {
    w.AddNewRec();
    w.PutString("A", "a");
    w.PutInt32("C", 2147483647);
  }
  w.Distinct("A", "C", false);
  ASSERT_EQ(w.nRecs(), 1);
  EXPECT_EQ(w.GetStrByIdx("C", 0), "-1");
}

// A hidden later duplicate is a duplicate all the same: only the first record stays.
TEST_F(DataObjFind, DistinctRemovesHiddenDuplicatesToo) {
  TDataObj t("T");
  t.CreateFlds("A char(5),B char(5),C int32");
  Fill(t, {{"a", "show"}, {"b", "show"}, {"a", "hide"}, {"a", "show"}});
  t.FilterText = "B=#show";
  t.Distinct("A");
  t.FilterText.clear();
  EXPECT_EQ(Column(t, "A"), "a,b,");
  EXPECT_EQ(Column(t, "B"), "show,show,");
}

// On the column of the current order the search finds the first equal record, for
// every number type, and a search over several fields finds every record that a scan
// over the same records in no known order finds.
TEST_F(DataObjFind, OrderedSearchFindsTheFirstEqualRecord) {
  for (const std::string type : {"int16", "int32", "int64", "float", "date"}) {
    SCOPED_TRACE(type);
    const bool integer = type.rfind("int", 0) == 0;
    TDataObj t("T");
    t.CreateFlds("F " + type + ",rbw int32");
    const int f[] = {300, 200, 100, 200, 200, 300, 100, 200};
    const int rbw[] = {1, 2, 3, 1, 3, 2, 1, 1};
    for (int i = 0; i < 8; ++i) {
      t.AddNewRec();
      t.PutString("F", std::to_string(f[i]));
      t.PutInt32("rbw", rbw[i]);
    }
    t.OrderBy("F", true);
    ASSERT_EQ(t.OrderFlds, "F");
    TDataObj scan("S");  // the same records, searched linearly
    scan.CopyAllNested(t, "*", false);
    ASSERT_EQ(scan.OrderFlds, "");
    for (int v : {100, 200, 300}) {
      t.CurRec = -1;
      EXPECT_EQ(t.FindInt64("F", v, 0), v == 100 ? 0 : v == 200 ? 2 : 6) << v;
      EXPECT_TRUE(t.Found);
      for (int from = 0; from < 8; ++from) {
        t.CurRec = -1;
        scan.CurRec = -1;
        EXPECT_EQ(t.FindInt64("F", v, from), scan.FindInt64("F", v, from)) << v << " from " << from;
        for (int b = 1; b <= 3 && integer; ++b) {
          t.CurRec = -1;
          scan.CurRec = -1;
          const std::vector<std::string> key{std::to_string(v), std::to_string(b)};
          EXPECT_EQ(t.FindbyFlds("F,rbw", key, from), scan.FindbyFlds("F,rbw", key, from))
              << v << "/" << b << " from " << from;
        }
      }
    }
  }
}

// The searches by a raw value: a char field takes a C text, a vStr field a std::string,
// a number field the field's own bytes; the exact search and the nearest one alike.
TEST_F(DataObjFind, RawValueSearches) {
  TDataObj t("T");
  t.CreateFlds("A char(10),B char(10),S vStr,N int32");
  Fill(t, {{"pear", ""}, {"fig", ""}, {"plum", ""}});
  const int32_t nums[] = {30, 10, 50};
  const char* texts[] = {"one", "two", "three"};
  for (int32_t r = 0; r < 3; ++r) {
    t.CurRec = r;
    t.PutInt32("N", nums[r]);
    t.PutString("S", texts[r]);
  }
  t.CurRec = -1;
  EXPECT_EQ(t.FindRec("A", "plum", 0), 2);
  EXPECT_EQ(t.FindRec("A", "kiwi", 0), -1);
  const std::string two = "two";
  EXPECT_EQ(t.FindRec("S", &two, 0), 1);
  int32_t n = 50;
  EXPECT_EQ(t.FindRec("N", &n, 0), 2);
  n = 20;
  EXPECT_EQ(t.FindRec("N", &n, 0), -1);
  n = 25;  // the greatest value below, in record order
  EXPECT_EQ(t.FindNearest("N", &n, 0), 1);
  n = 5;
  EXPECT_EQ(t.FindNearest("N", &n, 0), -1);
  n = 50;
  EXPECT_EQ(t.FindNearest("N", &n, 0), 2);
  EXPECT_EQ(t.FindNearest("A", "plum", 0), t.FindRec("A", "plum", 0));
}
// Sorting and searching keep their results to the record: the order in which the sort
// leaves records of equal keys (number, double, two fields, descending, with hidden
// records), and what every exact and nearest search finds, also in a table whose known
// order went stale when a key was changed in place.
TEST_F(DataObjFind, SortAndSearchResultsStayAsTheyAre) {
  struct Case {
    const char* what;
    const char* order;
    bool ascending;
    bool filtered;
    uint64_t bits;
  } cases[] = {
      {"int64 key", "F", true, false, 0x19e8f9728ef81435ull},
      {"double key", "U", true, false, 0x6495975069568a01ull},
      {"two keys", "F,U", true, false, 0x7e7834c07b979d91ull},
      {"descending", "F", false, false, 0x4eae070030409a75ull},
      {"with hidden records", "F", true, true, 0x4a6ec585d0e62131ull},
      {"int32 key", "id", true, false, 0x2432304f3af0e77eull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDataObj t("T");
    t.CreateFlds("F int64,U float,id int32,stat int16");
    uint32_t r = 99;
    for (int32_t i = 0; i < 3000; ++i) {
      r = r * 1664525u + 1013904223u;
      t.AddNewRec();
      t.PutInt64("F", int64_t(r >> 25) * 1000003);  // 128 values, each many times
      t.PutFloat("U", double((r >> 13) % 7) / 4);
      t.PutInt32("id", int32_t((r >> 8) % 1000));
      t.PutInt16("stat", int16_t(i % 5));
    }
    if (c.filtered) t.FilterText = "!stat=#2";
    t.OrderBy(c.order, c.ascending);
    orvtest::BitsHash h;
    auto mix = [&](int64_t v) { h.Add(&v, sizeof v); };
    t.FilterText.clear();
    for (t.CurRec = 0; t.CurRec < t.nRecs(); ++t.CurRec) {
      mix(t.GetInt64("F"));
      mix(t.GetInt32("id"));
      mix(t.GetInteger("stat"));
    }
    const std::string key = std::string(c.order).substr(0, std::string(c.order).find(','));
    for (int pass = 0; pass < 2; ++pass) {
      for (int64_t v = -1; v < 130; ++v) {
        const int64_t want = key == "F" ? v * 1000003 : key == "id" ? v * 8 : v;
        for (int from : {0, 17, 2999}) {
          t.CurRec = -1;
          mix(t.FindInt64(key, want, from));
          mix(t.Found);
          t.CurRec = -1;
          mix(t.FindNearInt64(key, want, from));
        }
        t.CurRec = -1;
        mix(t.FindFloat("U", double(v) / 4, 0));
      }
      // A key changed in place: the known order stays, the records no longer follow it.
      t.CurRec = 1500;
      t.PutInt64("F", 5);
      t.PutInt32("id", 5);
    }
    EXPECT_EQ(h.Value(), c.bits);
  }
}

}  // namespace
