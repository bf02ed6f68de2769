// Writing and reading trace records of 1024 points through the signal-data object,
// against plain buffered stdio writes and reads of the same bytes (the floor).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "orvantdata.h"
#include "rpudata.h"

namespace {

// Records written or read per timed pass. Writer and reader share this count, and the read loop
// aborts if a record is missing.
constexpr int kRecords = 1000;
constexpr int kPoints = 1024;
// 1024 * 8 + 106 = 8298 bytes, so a pass of 1000 records counts as 8,298,000 bytes. The figure is
// set by hand and sizes the plain records too, so it must follow a change of the record layout or
// the rates stop being comparable.
constexpr int64_t kRecordBytes = kPoints * 8 + 106;

// The directory is made on the first call and kept in a static, so the benchmarks and the cleanup
// in main all use the same one.
const std::string& Folder() {
  static const std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "orvant-bench-XXXXXX").string();
    std::vector<char> b(t.begin(), t.end());
    // mkdtemp overwrites the X's in place and needs a terminated, writable buffer, hence the copy.
    b.push_back('\0');
    const char* d = ::mkdtemp(b.data());
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

std::unique_ptr<TRPUdata> MakeRecord() {
  auto rec = std::make_unique<TRPUdata>();
  rec->Points = kPoints;
  rec->TopLevel = 90;
  rec->DynRange = 100;
  // Levels run from 20 to 116 and start again every 97 points.
  for (int i = 0; i < kPoints; ++i) rec->Levels[i] = 20.0f + static_cast<float>(i % 97);
  return rec;
}

void WriteTraces(orv::TOrvantData& d, const std::string& path) {
  if (!d.CreateTraceFile(path, nullptr, false)) std::abort();
  for (int k = 0; k < kRecords; ++k)
    if (!d.WriteTraceRecord()) std::abort();
  d.CloseTraceFile();
}

void BM_TraceWrite(benchmark::State& state) {
  auto rec = MakeRecord();
  // d gets a raw pointer to the record, so rec is declared first and outlives it.
  orv::TOrvantData d(Folder() + "/AFU.ini", rec.get());
  const std::string path = Folder() + "/trace.e1";
  for (auto _ : state) WriteTraces(d, path);
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

void BM_TraceRead(benchmark::State& state) {
  auto rec = MakeRecord();
  orv::TOrvantData d(Folder() + "/AFU.ini", rec.get());
  const std::string path = Folder() + "/trace.e1";
  // Written before the timed loop, so reading doesn't depend on BM_TraceWrite having run.
  WriteTraces(d, path);
  for (auto _ : state) {
    if (!d.OpenTraceFile(path, nullptr)) std::abort();
    for (int k = 0; k < kRecords; ++k)
      if (!d.ReadTraceRecord()) std::abort();
    benchmark::DoNotOptimize(d.TraceLevels.data());
    d.CloseTraceFile();
  }
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

// The floor: the same record bytes through buffered stdio, no checks.
void BM_PlainWrite(benchmark::State& state) {
  std::vector<char> record(kRecordBytes, 'x');
  const std::string path = Folder() + "/plain.bin";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (int k = 0; k < kRecords; ++k) std::fwrite(record.data(), 1, record.size(), f);
    // Closing flushes what stdio still buffers, so it belongs inside the timed pass.
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> record(kRecordBytes, 'x');
  const std::string path = Folder() + "/plain.bin";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (int k = 0; k < kRecords; ++k) std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    for (int k = 0; k < kRecords; ++k)
      if (std::fread(record.data(), 1, record.size(), f) != record.size()) std::abort();
    benchmark::DoNotOptimize(record.data());
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

BENCHMARK(BM_TraceWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error code, a failed removal doesn't throw after the results are printed.
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
