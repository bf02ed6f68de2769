// The rules of the panorama's frequency and span control without the window: the
// band change with its trimming, messages and ordered sends against what the
// receiver was last given; the sweep-time entry; the texts of the entry fields.
#pragma once
#include <cstdint>
#include <string>

#include "rpudata.h"

namespace orv {

// Receiver parameter codes of a band change.
enum : int32_t { kParamCentre = 8, kParamSpan = 17, kParamZeroSpan = 18, kParamSweepTime = 19 };

// Where the parameters go (the receiver link).
class TBandPort {
 public:
  virtual ~TBandPort() = default;
  virtual void SetParam(int32_t code, const std::string& text) = 0;
};

// What a band change works on.
struct TBandState {
  TRPUdata* Rec = nullptr;
  int64_t* LastFreq = nullptr;  // centre last sent to the receiver, -1 unknown
  int64_t* LastSpan = nullptr;  // span last sent, -1 unknown
  int32_t SpanDigits = 3;       // frequency grid of the receiver
  int32_t CentreDigits = 0;
  bool Live = true;             // live panorama: parameters are sent
  bool Enabled = true;          // enabled panorama: messages may be shown
};

// What the panorama shows afterwards.
struct TBandView {
  bool Applied = false;      // the record took the band
  bool SpanChanged = false;  // the span was (re)sent: Hz per pixel follows it
  std::string Left, Centre, Right;  // frequency labels under the plot
  std::string SpanText;      // span entry, 11 digits
};

// Moves the receiver to centre and span (negative span: the remembered one). Trims the
// request, reports what was trimmed when showMessages is set, and, unless something
// was trimmed and applyIfTrimmed is false, sends what changed and updates the record.
// A band left empty by the RBW margins is never applied.
void SetFreqSpan(const TBandState& s, TBandPort& port, int64_t centre, int64_t span,
                 bool applyIfTrimmed, bool showMessages, TBandView& view);

// Labels of the band in the record: edges and centre, or in zero span the time axis.
void BandLabels(const TRPUdata& rec, std::string& left, std::string& centre,
                std::string& right);

// A number right-aligned in 11 characters, padded with blanks (receiver texts).
std::string PadBlank11(int64_t v);

// Sweep time of the entry text: 0 when not a number, then clamped to [minimum, 99000] ms.
int32_t SweepTimeOf(const std::string& text, int32_t minimum);
constexpr int32_t kMaxSweepTimeMs = 99000;

// A step field: every character that is not a digit becomes "0".
std::string DigitsOnly(const std::string& text);
// The span entry: the first 11 positions with non-digits as "0", padded with "0" to 11.
std::string SpanEntryText(const std::string& text);

}  // namespace orv
