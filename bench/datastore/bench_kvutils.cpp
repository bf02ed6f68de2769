// The utility unit's pattern match and text replacement against the C library's
// fnmatch and std::regex_replace on the same work.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <regex>
#include <string>

#include "kvutils.h"

namespace {

// Repeats a 12-byte piece and cuts the overshoot: for 1000 bytes, 84 pieces make 1008 and the last
// 8 are dropped.
std::string Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "abcab  cabd ";
  s.resize(n);
  return s;
}

void BM_StrLikeSQL(benchmark::State& st) {
  const std::string s = Text(static_cast<size_t>(st.range(0))) + "xyz";
  for (auto _ : st) benchmark::DoNotOptimize(kv::StrLikeSQL(s, "%ab%cd%b_d%xyz"));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

void BM_Fnmatch(benchmark::State& st) {
  const std::string s = Text(static_cast<size_t>(st.range(0))) + "xyz";
  // The same pattern in shell form: % becomes * and _ becomes ?. Change both patterns together.
  for (auto _ : st) benchmark::DoNotOptimize(fnmatch("*ab*cd*b?d*xyz", s.c_str(), 0));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

// A pattern that makes a backtracking matcher work hard.
void BM_StrLikeSQLWorstCase(benchmark::State& st) {
  // The text has no b, so the match must fail. A matcher trying every placement of the six a's in
  // 100 characters would face about 1.19 billion choices.
  const std::string s(static_cast<size_t>(st.range(0)), 'a');
  for (auto _ : st) benchmark::DoNotOptimize(kv::StrLikeSQL(s, "%a%a%a%a%a%a%b"));
}

void BM_FnmatchWorstCase(benchmark::State& st) {
  const std::string s(static_cast<size_t>(st.range(0)), 'a');
  for (auto _ : st) benchmark::DoNotOptimize(fnmatch("*a*a*a*a*a*a*b", s.c_str(), 0));
}

void BM_ReplaceSubStr(benchmark::State& st) {
  const std::string s = Text(static_cast<size_t>(st.range(0)));
  // Each full 12-byte piece holds three matches and grows to 15 bytes, so the result is longer
  // than the input.
  for (auto _ : st) benchmark::DoNotOptimize(kv::ReplaceSubStr(s, "ab", "XYZ"));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

void BM_RegexReplace(benchmark::State& st) {
  const std::string s = Text(static_cast<size_t>(st.range(0)));
  // Compiled outside the loop, so only replacing is timed. The pattern has no special characters
  // and matches the same plain text.
  const std::regex re("ab");
  for (auto _ : st) benchmark::DoNotOptimize(std::regex_replace(s, re, "XYZ"));
  // Counts input bytes, as in BM_ReplaceSubStr, so the two rates compare directly.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

}  // namespace

BENCHMARK(BM_StrLikeSQL)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Fnmatch)->Arg(1000)->Arg(100000);
// The tenfold step in length shows how each matcher's cost grows.
BENCHMARK(BM_StrLikeSQLWorstCase)->Arg(100)->Arg(1000);
BENCHMARK(BM_FnmatchWorstCase)->Arg(100)->Arg(1000);
BENCHMARK(BM_ReplaceSubStr)->Arg(1000)->Arg(100000);
BENCHMARK(BM_RegexReplace)->Arg(1000)->Arg(100000);
BENCHMARK_MAIN();
