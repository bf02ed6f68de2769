// Thresholds the search compares traces with: the adaptive line that follows the
// current spectrum's noise floor, the statistics of the background radio-load database
// (per frame the mean and deviation of 20 device-off traces), the stepping of a search
// through the database's records, and the two lines drawn on the panorama.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "orvantdata.h"
#include "rpudata.h"

namespace orv::search {

constexpr int32_t kThresholdColour = 0x008080;  // olive
constexpr int32_t kReferenceColour = 0xFF0000;  // blue (as a 0x00BBGGRR colour)

// The adaptive threshold: a line offset dB above the trace's noise floor, straight
// between its valleys (points where the trace turns upwards by more than 0.015 dB per
// point and which lie at most offset above the last valley taken), horizontal before
// the first and after the last valley; built forwards and backwards, the lower of the
// two is kept. A trace with no valley gets a horizontal line through its minimum.
//
// Works on the first min(L, T, 1024) points. offset <= 0 leaves T as it is: the last
// line stays in force (the search without a database relies on this).
void ComputeThreshold(std::span<const float> L, double offset, std::span<float> T);

// One frame of a database build: collects 20 traces taken with one receiver range and
// gives their per-point mean and deviation. Work memory is allocated once.
class BackgroundFrame {
 public:
  static constexpr int32_t kTraces = 20;

  explicit BackgroundFrame(int32_t points = kMaxPoints);

  // Starts a frame of n points (n at most the points given at construction).
  void Begin(int32_t n);
  // Adds one sweep. usable false (the receiver's range was stepped on an overload)
  // drops every trace collected so far: all traces of a frame share one range.
  // Returns true once 20 traces are there; further sweeps are ignored.
  bool Add(std::span<const float> levels, bool usable);
  int32_t Count() const { return count_; }
  bool Complete() const { return count_ == kTraces; }

  // Mean and standard deviation (divisor 19) of each point over the 20 traces, as
  // floats, into the first n points of mean and dev. False while incomplete.
  bool Statistics(std::span<float> mean, std::span<float> dev) const;

 private:
  int32_t capacity_;
  int32_t n_ = 0;
  int32_t count_ = 0;
  std::vector<double> traces_;  // kTraces x capacity_
};

// End reasons of a search that walks a background database.
constexpr int32_t kEndDatabaseUnreadable = 3;
constexpr int32_t kEndDatabaseMismatch = 4;

// Reads the database record of the next frame from the open environment file of data
// and checks it against the frame's settings (the centre and span must be the same).
// On success the database threshold (data.ThresholdCurve, mean + 3.6 deviations,
// widened) is computed at once for `points` points and 0 is returned; an unreadable
// or missing record gives 3, a record of another frame 4.
int32_t NextDatabaseFrame(TOrvantData& data, const TRpuSettings& frame, int32_t points);

// Levels of a line drawn on the panorama, kept between redraws; the array is
// reallocated only when the point count changes.
class LineValues {
 public:
  explicit LineValues(int32_t colour) : colour_(colour) {}
  void Assign(std::span<const float> levels);
  std::span<const float> Levels() const { return levels_; }
  int32_t Colour() const { return colour_; }
  // The argument of the host's polyline command; valid until the next Assign.
  TRpuPolyline Polyline();

 private:
  std::vector<float> levels_;
  int32_t colour_;
};

// The reference line of the database in use: its threshold curve for n points
// (computed through data.EnvThreshold), colour blue.
void PrepareReferenceLine(TOrvantData& data, int32_t n, LineValues& line);

}  // namespace orv::search
