// Correction tables of the antenna path as the plug-in reads them from "AFU.ini":
// antenna factor, amplifier gain and feeder loss over frequency, looked up linearly
// in the logarithm of frequency. Texts are cp1251 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Cuts the section "[name]" out of the whole text of "AFU.ini".
// headOnly keeps the head line and the key lines but no rows.
// A missing section gives "" when name ends with ':' (no device chosen), else a bare
// head "[name]\r\n".
std::string GetIniSection(const std::string& ini, const std::string& name, bool headOnly);

// Value of the line key=value of a section (up to the carriage return). For "Name"
// without such a line: the device name of the head "[Kind:name]", or the whole text
// when it holds no ':'.
std::string SectionValue(const std::string& section, const std::string& key);

// The name of a chosen device of an antenna path, "" for none. The antenna-path choice
// writes "Нет" for a device it leaves out: that is no device, as an empty name is.
std::string AfuDeviceName(const char* name);
// The device a section cut from "AFU.ini" names (its "Name"), "" for none likewise.
std::string SectionDeviceName(const std::string& section);

// One device's table.
class TAfuTable {
 public:
  std::string Text;            // section text, head line first
  std::vector<double> Points;  // pairs (MHz, dB), strictly ascending frequency
  std::size_t Cache = 0;       // even index of the pair that began the last segment

  // Rebuilds the points from the text. Rows are "MHz=dB\r"; rows with frequency 0 or
  // an unreadable value are skipped; an unsorted row stops with a message, keeping
  // the rows before it.
  void Parse();
  void Clear();
  std::size_t PairCount() const { return Points.size() / 2; }
};

// Linear in log10 of frequency, clamped at the ends; 0 for an empty table.
double InterpAFUTable(TAfuTable& table, double mhz);
double InterpAFUTableHz(TAfuTable& table, int64_t hz);
// The same lookup over pairs (MHz, dB) without a cache: it writes nothing, so one
// table can be read from several threads.
double InterpAfuPoints(const std::vector<double>& points, double mhz);

// Reads "AFU.ini" whole. When the exact name is missing, a file of the same name in
// another letter case in the same folder is taken (the program folder may carry
// "AFU.ini" while callers ask for "AFU.INI"). Missing: "".
std::string ReadAfuIni(const std::string& path);

}  // namespace orv
