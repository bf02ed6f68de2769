// 100,000 records of the plug-in's signal layout: add all, sort by F, find 10,000
// frequencies, save to a file and load it back; each next to SQLite doing the same
// work in one transaction (an in-memory table for add/sort/find, a database file for
// save/load). Compare the pairs: BM_Table_X against BM_Sqlite_X.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataobj.h"
#include "ratio.h"

namespace {

constexpr int kRecs = 100000;
constexpr int kFinds = 10000;

// The member order matters: the generator and the SQLite load both fill this struct by position.
struct Signal {
  int64_t F;
  int16_t stat;
  double U, N;
  int32_t rbw, dF;
};

// A fixed seed and a single static list give both sides the same records in the same order.
const std::vector<Signal>& Signals() {
  static const std::vector<Signal> v = [] {
    std::mt19937_64 g(12345);
    std::vector<Signal> s(kRecs);
    // F falls in 9000 to 6,000,008,999 and U in 0.0 to 99.9. Record 7, for example, gets stat 3
    // and rbw 1000 << 2 = 4000. Braced initialisers are evaluated left to right, so the random
    // draws keep their order.
    for (int i = 0; i < kRecs; ++i)
      s[size_t(i)] = {int64_t(g() % 6000000000ULL) + 9000, int16_t(i % 4), double(g() % 1000) / 10,
                      -100.0, 1000 << (i % 5), int32_t(g() % 50000)};
    return s;
  }();
  return v;
}

// Each frequency is taken from an existing record, so every lookup must hit; the find benchmarks
// count on that. The same record may be drawn more than once.
std::vector<int64_t> Wanted() {
  std::mt19937 g(7);
  std::vector<int64_t> w(kFinds);
  for (auto& x : w) x = Signals()[g() % kRecs].F;
  return w;
}

// The result ends in a slash, so callers append a bare file name.
std::string TempDir() {
  static std::string dir = [] {
    char t[] = "/tmp/bench_dataobj_XXXXXX";
    return std::string(mkdtemp(t)) + "/";
  }();
  return dir;
}

void Fill(dobj::TDataObj& t) {
  t.CreateFlds("F int64,stat int16,U float,N float,rbw int32,dF int32");
  for (const Signal& s : Signals()) {
    // The Put calls name a field but no record, so the new record has to be added before its
    // values are stored.
    t.AddNewRec();
    t.PutInt64("F", s.F);
    t.PutInt16("stat", s.stat);
    t.PutFloat("U", s.U);
    t.PutFloat("N", s.N);
    t.PutInt32("rbw", s.rbw);
    t.PutInt32("dF", s.dF);
  }
}

// Any SQL error ends the program, so a failed step can't pass as a fast one. The message is
// allocated by SQLite and must go back through sqlite3_free.
void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    std::abort();
  }
}

// Needs a database without a table sig: CREATE TABLE fails on an existing one and Exec then
// aborts.
void SqliteFill(sqlite3* db) {
  Exec(db, "CREATE TABLE sig(F INTEGER, stat INTEGER, U REAL, N REAL, rbw INTEGER, dF INTEGER)");
  // Without this, each of the 100,000 inserts would commit as its own transaction.
  Exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  // Compiled once and reused for each row. Bind positions count from 1.
  sqlite3_prepare_v2(db, "INSERT INTO sig VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
  for (const Signal& s : Signals()) {
    sqlite3_bind_int64(st, 1, s.F);
    sqlite3_bind_int(st, 2, s.stat);
    sqlite3_bind_double(st, 3, s.U);
    sqlite3_bind_double(st, 4, s.N);
    sqlite3_bind_int(st, 5, s.rbw);
    sqlite3_bind_int(st, 6, s.dF);
    sqlite3_step(st);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // sqlite3_close refuses to close a connection that still has open statements.
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
}

// Each open of this name gives a separate, empty database, which the caller must close.
sqlite3* OpenMem() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  return db;
}

// ------------------------------------------------------------------ add

void BM_Table_Add(benchmark::State& state) {
  for (auto _ : state) {
    dobj::TDataObj t("E");
    Fill(t);
    benchmark::DoNotOptimize(t.RecBuf());
  }
  state.SetItemsProcessed(state.iterations() * kRecs);
}
BENCHMARK(BM_Table_Add)->Unit(benchmark::kMillisecond);

void BM_Sqlite_Add(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = OpenMem();
    SqliteFill(db);
    // Closing is kept out of the time, which covers opening, creating the table and inserting.
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecs);
}
BENCHMARK(BM_Sqlite_Add)->Unit(benchmark::kMillisecond);

// Adding is amortised O(1): the time per record stays flat as the table grows.
void BM_Table_AddScaling(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    dobj::TDataObj t("E");
    t.CreateFlds("F int64,stat int16,U float,N float,rbw int32,dF int32");
    // Only F is stored here, so the loop mostly shows the cost of adding records.
    for (int64_t i = 0; i < n; ++i) {
      t.AddNewRec();
      t.PutInt64("F", i);
    }
    benchmark::DoNotOptimize(t.RecBuf());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
// Runs 4096, 16384, 65536, 262144 and 1048576 records and fits the times to a straight line.
BENCHMARK(BM_Table_AddScaling)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

// ------------------------------------------------------------------ sort

void BM_Table_Sort(benchmark::State& state) {
  dobj::TDataObj base("E");
  Fill(base);
  for (auto _ : state) {
    // Each pass sorts a fresh unsorted copy; sorting the same table again would measure input
    // already in order. The copying isn't timed.
    state.PauseTiming();
    dobj::TDataObj t("E");
    t.CopyAll(base, "*");
    state.ResumeTiming();
    t.OrderBy("F");
    benchmark::DoNotOptimize(t.RecBuf());
  }
}
BENCHMARK(BM_Table_Sort)->Unit(benchmark::kMillisecond);

// Building an index stands for the sort, since it puts all F values in order. It is dropped
// untimed so that the next pass can create it under the same name.
void BM_Sqlite_Sort(benchmark::State& state) {
  sqlite3* db = OpenMem();
  SqliteFill(db);
  for (auto _ : state) {
    Exec(db, "BEGIN");
    Exec(db, "CREATE INDEX sigF ON sig(F)");
    Exec(db, "COMMIT");
    state.PauseTiming();
    Exec(db, "DROP INDEX sigF");
    state.ResumeTiming();
  }
  sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_Sort)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ find

void BM_Table_Find(benchmark::State& state) {
  dobj::TDataObj t("E");
  Fill(t);
  // Ordering is done before the timing, as the index is on the SQLite side.
  t.OrderBy("F");
  std::vector<int64_t> w = Wanted();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int64_t f : w) hits += t.FindInt64("F", f, 0) >= 0;
  }
  // Hits add up over all passes: three passes must give 30,000, and a single miss marks the run as
  // failed.
  if (hits != int64_t(state.iterations()) * kFinds) state.SkipWithError("missed");
  state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_Table_Find)->Unit(benchmark::kMillisecond);

void BM_Sqlite_Find(benchmark::State& state) {
  sqlite3* db = OpenMem();
  SqliteFill(db);
  Exec(db, "CREATE INDEX sigF ON sig(F)");
  std::vector<int64_t> w = Wanted();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM sig WHERE F=? LIMIT 1", -1, &st, nullptr);
  int64_t hits = 0;
  for (auto _ : state) {
    // One transaction around the 10,000 lookups spares each SELECT from starting and ending its
    // own.
    Exec(db, "BEGIN");
    for (int64_t f : w) {
      sqlite3_bind_int64(st, 1, f);
      // A row means found; a missing frequency would return SQLITE_DONE and add nothing.
      hits += sqlite3_step(st) == SQLITE_ROW;
      sqlite3_reset(st);
    }
    Exec(db, "COMMIT");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (hits != int64_t(state.iterations()) * kFinds) state.SkipWithError("missed");
  state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_Sqlite_Find)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ save and load

void BM_Table_Save(benchmark::State& state) {
  dobj::TDataObj t("E");
  Fill(t);
  std::string path = TempDir() + "sig.brn";
  // The table is filled beforehand, so only the writing is timed, while BM_Sqlite_Save also times
  // its inserts.
  for (auto _ : state) t.AllToNewFile(path);
}
BENCHMARK(BM_Table_Save)->Unit(benchmark::kMillisecond);

void BM_Sqlite_Save(benchmark::State& state) {
  std::string path = TempDir() + "sig.db";
  for (auto _ : state) {
    state.PauseTiming();
    // SqliteFill needs a new database each pass; deleting the old file isn't timed.
    std::filesystem::remove(path);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    SqliteFill(db);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_Sqlite_Save)->Unit(benchmark::kMillisecond);

void BM_Table_Load(benchmark::State& state) {
  std::string path = TempDir() + "sigload.brn";
  {
    dobj::TDataObj t("E");
    Fill(t);
    t.AllToNewFile(path);
  }
  for (auto _ : state) {
    // No fields are created before the load, and the record count is checked after it.
    dobj::TDataObj t;
    if (!t.AllFromNewFile(path) || t.nRecs() != kRecs) state.SkipWithError("load");
  }
}
BENCHMARK(BM_Table_Load)->Unit(benchmark::kMillisecond);

void BM_Sqlite_Load(benchmark::State& state) {
  std::string path = TempDir() + "sigload.db";
  {
    // The library may call this function several times while choosing the iteration count, and a
    // file left by an earlier call would make CREATE TABLE fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    SqliteFill(db);
    sqlite3_close(db);
  }
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::vector<Signal> out;
    // Space is reserved up front so that regrowing the vector doesn't add to SQLite's time.
    out.reserve(kRecs);
    sqlite3_stmt* st = nullptr;
    Exec(db, "BEGIN");
    sqlite3_prepare_v2(db, "SELECT F,stat,U,N,rbw,dF FROM sig", -1, &st, nullptr);
    // Column numbers count from 0, unlike bind positions. An error also ends this loop, and the
    // size check below then reports the short result.
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({sqlite3_column_int64(st, 0), int16_t(sqlite3_column_int(st, 1)),
                     sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                     sqlite3_column_int(st, 4), sqlite3_column_int(st, 5)});
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    if (out.size() != size_t(kRecs)) state.SkipWithError("load");
  }
}
BENCHMARK(BM_Sqlite_Load)->Unit(benchmark::kMillisecond);

// A page template over 2,000 records: a loop whose body holds value tags, a condition
// with an else part and plain "<" characters, followed by about 50 KB of HTML. Rendering
// cost must grow with the page, not with the page times the template.
void BM_Table_Template(benchmark::State& state) {
  dobj::TDataObj t("SIG");
  t.CreateFlds("F int64,NAME char(10)");
  for (int i = 0; i < 2000; ++i) {
    t.AddNewRec();
    t.PutInt64("F", 1000000LL * i);
    // Odd records get a name and even ones an empty string, so both parts of the condition are
    // rendered.
    t.PutString("NAME", i % 2 ? "n" : "");
  }
  const std::string row =
      "<tr><td><:%_row></td><td><:%F></td><td><%NAME><:%NAME><?%NAME>-</%NAME></td> a<b </tr>\r\n";
  // Each paragraph is 25 bytes, so 2000 of them make exactly 50,000. They stand after the loop's
  // closing tag.
  std::string tail;
  while (tail.size() < 50000) tail += "<p>text <b>bold</b></p>\r\n";
  const std::string tmpl = "<%_begin><%|_next>" + row + "</%|_next>" + tail;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = t.MakeHTMLPage(tmpl);
    // Sums the output of all passes, so the total isn't multiplied by the iteration count later.
    bytes += page.size();
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Table_Template)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each step within half of SQLite's time.
  std::vector<orvbench::Ratio> ratios;
  // The names are put together from text, so renaming a benchmark means changing this list too.
  // The scaling and template benchmarks have no SQLite partner and aren't listed.
  for (const char* step : {"Add", "Sort", "Find", "Save", "Load"})
    ratios.push_back({std::string("BM_Table_") + step, std::string("BM_Sqlite_") + step, 0.5});
  return orvbench::RunWithRatios(argc, argv, ratios);
}
