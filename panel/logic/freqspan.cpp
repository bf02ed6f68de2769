/*
 * Changes the panorama's band: a requested centre and span are trimmed on a copy, reported, sent
 * to the receiver in a deliberate order and taken into the record. The last sent values, held by
 * the caller and kept between calls, decide what needs sending. The view carries the labels and
 * the span text back, while the small text helpers prepare receiver parameters and entry fields.
 */
#include "freqspan.h"

#include <algorithm>

#include "dialogs.h"
#include "helpers.h"
#include "trimfreq.h"

namespace orv {

namespace {

// An empty band has its box alone. A span that is too wide replaces both edge messages; without it
// both edges may be reported one after the other. The rounding notes come in addition.
void TrimMessages(uint32_t flags) {
  const char* const kError = "ОШИБКА - Уменьшите 'SPAN'!";
  if (flags & kTrimBandEmpty) {
    dlg::MessageBox("Полосы RBW у краев диапазона не оставляют допустимых частот!\n"
                    "Уменьшите RBW или расширьте диапазон АФУ",
                    "ОШИБКА", dlg::MB_ICONERROR);
    return;
  }
  if (flags & kTrimSpanTooWide) {
    dlg::MessageBox("Ширина спектра выходит за допустимые границы!", kError, dlg::MB_ICONERROR);
  } else {
    if (flags & kTrimLeftEdge)
      dlg::MessageBox("Левая граница спектра выходит за допустимые границы!", kError,
                      dlg::MB_ICONERROR);
    if (flags & kTrimRightEdge)
      dlg::MessageBox("Правая граница спектра выходит за допустимые границы!", kError,
                      dlg::MB_ICONERROR);
  }
  if (flags & kTrimSpanRounded)
    dlg::MessageBox("Округление значения SPAN!\nДля получения желаемой точности уменьшите 'SPAN'",
                    "ВНИМАНИЕ", dlg::MB_ICONWARNING);
  if (flags & kTrimFreqRounded)
    dlg::MessageBox(
        "Округление значения частоты!\nДля получения желаемой точности уменьшите 'SPAN'",
        "ВНИМАНИЕ", dlg::MB_ICONWARNING);
}

}  // namespace

std::string PadBlank11(int64_t v) {
  std::string s = IntToStr(v);
  // 37000000 gets three blanks in front; a number longer than 11 characters is left whole.
  if (s.size() < 11) s.insert(0, 11 - s.size(), ' ');
  return s;
}

void BandLabels(const TRPUdata& rec, std::string& left, std::string& centre,
                std::string& right) {
  const int64_t freq = rec.Settings.Freq;
  const int64_t half = rec.Settings.HalfSpan;
  centre = FormatFreqGrouped(freq);
  if (rec.Settings.Span != 0) {
    left = FormatFreqGrouped(freq - half);
    right = FormatFreqGrouped(freq + half);
  } else {
    left = "0мс";
    right = IntToStr(rec.Settings.SweepTime) + "мс";
  }
}

void SetFreqSpan(const TBandState& s, TBandPort& port, int64_t centre, int64_t span,
                 bool applyIfTrimmed, bool showMessages, TBandView& view) {
  // Reset before the early returns, so a band that is not taken leaves Applied false and the texts
  // empty.
  view = TBandView{};
  TRPUdata& rec = *s.Rec;
  int64_t& lastFreq = *s.LastFreq;
  int64_t& lastSpan = *s.LastSpan;

  // 1-2. The request on a copy of the live block, trimmed.
  TRpuSettings b = rec.Settings;
  b.Freq = centre;
  b.Span = span < 0 ? int64_t(rec.Settings.SavedSpan) : span;
  TrimFreq(b, rec, s.SpanDigits, s.CentreDigits);
  const uint32_t flags = rec.TrimFlags;

  // 3. What was trimmed.
  if (showMessages && s.Enabled) TrimMessages(flags);
  // 4. An empty band never; a trimmed one only when asked to.
  if (flags & kTrimBandEmpty) return;
  if (flags != 0 && !applyIfTrimmed) return;
  view.Applied = true;

  const int64_t newFreq = b.Freq;
  const int64_t newSpan = b.Span;
  // 5. The receiver's span is unknown: zero span first, so that any span is accepted.
  if (s.Live && lastSpan < 0) port.SetParam(kParamZeroSpan, "");

  // 6. A wider span is asked for only once the centre has moved.
  bool centreSent = false;
  // From 10 MHz with span 10 MHz to 500 MHz with span 100 MHz, the wide span at the old centre
  // would reach down to -40 MHz. On the way back the narrower span goes first for the same reason.
  // An unknown span (-1) counts as narrower than the new one.
  if (lastSpan < newSpan && newFreq != lastFreq) {
    lastFreq = newFreq;
    if (s.Live) port.SetParam(kParamCentre, PadBlank11(newFreq));
    centreSent = true;
  }

  // 7. The span.
  if (newSpan != lastSpan || newSpan != rec.Settings.Span) {
    // Also reached when the last sent span is already right but the record's differs, so that both
    // agree afterwards.
    lastSpan = newSpan;
    // Entering zero span remembers the old span for a later negative request. This relies on the
    // record's Span being overwritten only further down. With neither a current nor a remembered
    // span, 5 MHz is the fallback.
    if (newSpan == 0) {
      if (s.Live) port.SetParam(kParamZeroSpan, "");
      if (rec.Settings.Span != 0)
        rec.Settings.SavedSpan = rec.Settings.Span;
      else if (rec.Settings.SavedSpan == 0)
        rec.Settings.SavedSpan = 5000000;
      rec.Settings.SweepMode = 1;
    } else {
      if (s.Live) port.SetParam(kParamSpan, PadBlank11(newSpan));
      rec.Settings.SweepMode = 0;
    }
    rec.Settings.Span = newSpan;
    rec.Settings.HalfSpan = newSpan / 2;
    view.SpanChanged = true;
  }
  view.SpanText = FormatInt64Padded(rec.Settings.Span);

  // 8. The centre, unless it went first. The record always takes the trimmed centre,
  // also when the receiver has it already.
  if (!centreSent && newFreq != lastFreq) {
    lastFreq = newFreq;
    if (s.Live) port.SetParam(kParamCentre, PadBlank11(newFreq));
  }
  rec.Settings.Freq = newFreq;

  // 9-10. Labels; the next sweep starts a new accumulation.
  BandLabels(rec, view.Left, view.Centre, view.Right);
  FlagSet(rec.Restart, 1);
}

int32_t SweepTimeOf(const std::string& text, int32_t minimum) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) v = 0;
  // A minimum above 99000 is lowered to it, since clamp needs a low bound not above the high one.
  // With a minimum of 20, "abc" gives 20 and "500000" gives 99000.
  const int64_t lo = std::min<int64_t>(minimum, kMaxSweepTimeMs);
  return int32_t(std::clamp<int64_t>(v, lo, kMaxSweepTimeMs));
}

// The length is kept, so digits hold their positions. A sign is replaced too: "-12" becomes "012".
std::string DigitsOnly(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < '0' || static_cast<unsigned char>(c) > '9') c = '0';
  return s;
}

std::string SpanEntryText(const std::string& text) {
  std::string s = DigitsOnly(text.substr(0, std::min<size_t>(text.size(), 11)));
  // Filled on the right because positions count from the left: "37" becomes "37000000000".
  if (s.size() < 11) s.append(11 - s.size(), '0');
  return s;
}

}  // namespace orv
