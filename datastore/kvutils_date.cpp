// Date and time texts of the utility unit. A TDateTime counts days since 30.12.1899;
// the fraction is the time of day.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "kvutils.h"

namespace kv {

namespace {

// Time of day is handled as whole milliseconds of this unit, so encoding and decoding share one
// scale: 0.5 is 43200000, which reads back as 12:00.
constexpr int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 (proleptic Gregorian) to 1899-12-30.
constexpr int64_t kEpochShift = 693593;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table directly; TryEncodeDate checks the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Splits a date-time into whole days and milliseconds of the day.
void SplitDT(TDateTime dt, int64_t& days, int64_t& ms) {
  // NaN, infinities and values beyond about 8200 years either way become day 0, midnight, which
  // also keeps the cast below in range.
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) {
    days = 0;
    ms = 0;
    return;
  }
  days = static_cast<int64_t>(std::trunc(dt));
  // The fraction counts away from zero, so the sign stays with the days: -1.25 gives day -1 and
  // 21600000 ms, that is 06:00.
  ms = std::llround(std::fabs(dt - static_cast<double>(days)) * kMsPerDay);
  // Rounding can reach a full day, as in 1.9999999999; the carry makes it day 2, 00:00 and keeps
  // ms below kMsPerDay.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += dt < 0 ? -1 : 1;
  }
}

void DaysToDate(int64_t days, int& year, int& month, int& day) {
  // Days since 0001-01-01 -> civil date (400-year cycles).
  int64_t t = days + kEpochShift;
  if (t < 0) {
    year = month = day = 0;
    return;
  }
  int64_t y = 1;
  y += 400 * (t / 146097);
  t %= 146097;
  int64_t c = t / 36524;
  // The last century of a 400-year cycle has one day more than 36524, so the cycle's final day
  // would give 4. For t = 146096 this cap and the one on a below lead to 31.12 of year 400 instead
  // of a day in year 401.
  if (c == 4) c = 3;
  y += 100 * c;
  t -= c * 36524;
  y += 4 * (t / 1461);
  t %= 1461;
  int64_t a = t / 365;
  if (a == 4) a = 3;
  y += a;
  t -= a * 365;
  int m = 1;
  while (m < 12 && t >= DaysInMonth(static_cast<int>(y), m)) {
    t -= DaysInMonth(static_cast<int>(y), m);
    ++m;
  }
  year = static_cast<int>(y);
  month = m;
  day = static_cast<int>(t) + 1;
}

std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& dt) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  int64_t y = year - 1;
  // Full years before this one, with their leap days; 01.01.1900 comes to 693595 and so to dt = 2.
  // On failure dt keeps its old value.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  days += day - 1;
  dt = static_cast<double>(days - kEpochShift);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& t) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  t = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
  return true;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t days, ms;
  SplitDT(dt, days, ms);
  DaysToDate(days, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  int64_t days, ms;
  SplitDT(dt, days, ms);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

std::string IntTo2Dig(int v) {
  std::string s = Num(v);
  return v >= 0 && v < 10 ? "0" + s : s;
}

// Years before 2000 show two digits only, so the century is lost in the text.
std::string D_ToStr(TDateTime dt) {
  if (dt == 0) return std::string();
  int y, m, d;
  DecodeDate(dt, y, m, d);
  const std::string ys = y >= 2000 ? Num(y) : IntTo2Dig(y % 100);
  return IntTo2Dig(d) + "." + IntTo2Dig(m) + "." + ys;
}

std::string DTS_ToStr(TDateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  return IntTo2Dig(d) + "." + IntTo2Dig(mo) + "." + Num(y) + " " + IntTo2Dig(h) + ":" +
         IntTo2Dig(mi) + ":" + IntTo2Dig(s);
}

std::string T_ToStr(TDateTime dt) {
  int h, mi, s, ms;
  DecodeTime(dt, h, mi, s, ms);
  return IntTo2Dig(h) + ":" + IntTo2Dig(mi);
}

std::string DT_ToString(TDateTime dt) {
  if (dt == 0) return std::string();
  return D_ToStr(dt) + " " + T_ToStr(dt);
}

// Whole days come from SplitDT, so 3.5 gives "3 - 12:00" and 0.25 gives "06:00".
std::string Dur_ToStr(TDateTime dt) {
  if (dt == 0) return std::string();
  int64_t days, ms;
  SplitDT(dt, days, ms);
  const std::string t = ms != 0 ? T_ToStr(dt) : std::string();
  if (days != 0) return Num(days) + " - " + t;
  return t;
}

TDateTime StrTo_DT(const std::string& text) {
  std::string s = text;
  const size_t comma = s.find(',');
  if (comma != std::string::npos) {
    // Drops a leading weekday such as "Tue," and then the blanks, because GetNumber yields 0
    // unless the text starts with a number.
    s.erase(0, comma + 1);
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    s = s.substr(a, b - a);
  }
  // Must be tested before GetNumber removes the separators; with a slash the month comes first, so
  // 03/01/2005 is 1 March.
  const bool slash = s.find('/') != std::string::npos;
  const int first = GetNumber(s);
  int second;
  if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
    second = GetNumber(s);
  } else {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::string word = RusUpperCase(GetPartH(s, ' ')).substr(0, 3);
    second = 0;
    for (int i = 0; i < 12; ++i)
      if (word == kMonths[i]) second = i + 1;
    if (second == 0) return 0;
  }
  int day = first, month = second;
  if (slash) std::swap(day, month);
  // Parts absent from the text read as 0, so a date alone means midnight.
  int year = GetNumber(s);
  const int hour = GetNumber(s);
  const int minute = GetNumber(s);
  const int sec = GetNumber(s);
  // A negative year must stop here, or the century rule below would turn -5 into 1995. That rule
  // maps 0..49 to 2000..2049 and 50..99 to 1950..1999.
  if (day == 0 || month == 0 || year < 0) return 0;
  if (year < 50) year += 2000;
  else if (year < 100) year += 1900;
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, sec, 0, t)) return 0;
  // Day -1 at 06:00 becomes -1.25, the form SplitDT reads back.
  return d >= 0 ? d + t : d - t;  // before the epoch the time counts backwards
}

}  // namespace kv
