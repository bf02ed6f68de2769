/*
 * Gives the program a steady millisecond clock and a sleep that share one scale factor, plus the
 * local date as a day count. Sleep multiplies by the scale and TickCount divides by it, so at 0.1
 * a Sleep(100) takes about 10 real ms and moves TickCount by about 100.
 */
#include "clock.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace orv {
namespace {

double ScaleFromEnv() {
  const char* e = std::getenv("ORVANT_TIME_SCALE");
  if (!e || !*e) return 1.0;
  double v = 1.0;
  std::string s(e);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Written as !(v >= 0) so that NaN is refused too; a refused value falls back to 1.
  if (r.ec != std::errc() || !(v >= 0) || v > 1000) return 1.0;
  return v;
}

std::atomic<double>& Scale() {
  static std::atomic<double> s{ScaleFromEnv()};
  return s;
}

// The clock's zero, fixed on first use (safe from other units' start-up code too).
std::chrono::steady_clock::time_point Start() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
constexpr double kMinScale = 1e-4;  // the program clock runs at most this much faster

}  // namespace

double TimeScale() { return Scale().load(); }
void SetTimeScale(double scale) { Scale().store(scale < 0 ? 0 : scale); }

void Sleep(uint32_t ms) {
  double scaled = double(ms) * TimeScale();
  if (scaled <= 0) {
    std::this_thread::yield();
    return;
  }
  // Microseconds keep short scaled waits: 5 ms at 0.01 is 50 us, which whole milliseconds would
  // cut to 0.
  std::this_thread::sleep_for(std::chrono::microseconds(int64_t(scaled * 1000.0)));
}

uint64_t RealTickCount() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - Start())
                      .count());
}

uint64_t TickCount() {
  double s = TimeScale();
  // A scale of 0 is allowed and makes Sleep only yield; the floor avoids dividing by 0, and 1 real
  // ms then counts as 10000.
  if (s < kMinScale) s = kMinScale;
  double us = double(std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - Start())
                         .count());
  return uint64_t(us / 1000.0 / s);
}

double Now() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  // Days from 30.12.1899 to the civil date, then the time of day.
  int y = lt.tm_year + 1900, m = lt.tm_mon + 1, d = lt.tm_mday;
  // days since 1970-01-01 (Howard Hinnant's algorithm)
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Years are counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era 4,
  // yoe 369, doy 306 and doe 135080, so days1970 is 0.
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days1970 = long(era) * 146097 + long(doe) - 719468;
  double days = double(days1970 + 25569);
  auto now = std::chrono::system_clock::now();
  double frac_ms = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                              now.time_since_epoch()).count() % 1000);
  return days + (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + frac_ms / 1000.0) / 86400.0;
}

}  // namespace orv
