// The rules of the two tuning dialogs without their windows: the centre-frequency
// dialog (a centre or a range Fмин...Fмакс) and the neighbourhood-view settings kept
// in the section [Mode] of the main settings file.
#pragma once
#include <cstdint>
#include <string>

#include "initext.h"
#include "rpudata.h"

namespace orv {

// --- Centre dialog. The fields follow SpanEntryText (freqspan.h) on every change.
// The value text of a field as a 64-bit number; -1 when it is not one.
int64_t DialogFieldValue(const std::string& valueText);
// "Установить F центр": empty message and the centre, or the message to show.
std::string CheckCentreField(const std::string& fcText, int64_t& centre);
// "Установить Fмин...Fмакс": empty message and a < b, or the message to show.
std::string CheckRangeFields(const std::string& minText, const std::string& maxText, int64_t& a,
                             int64_t& b);
// What the panorama asks for after the dialog: a centre keeps the span, a range gives
// its middle and width. False for any other result.
bool CentreDialogRequest(int result, int64_t centre, int64_t a, int64_t b, int64_t span,
                         int64_t& outCentre, int64_t& outSpan);

// --- Neighbourhood view settings.
struct TModeIni {
  int32_t RefIdx = 7;   // REF_Level: index into RefList
  int32_t AttIdx = 0;   // Att: index into AttList
  std::string Span = "00.001.000.000";
  int32_t RBW = 1000;   // Hz
  int32_t VBW = 1000;   // Hz
  int32_t SweepTime = 300;  // tSpan, ms
};
TModeIni LoadModeIni(const IniStore& ini);
bool SaveModeIni(IniStore& ini, const TModeIni& m);
// The block of the view from the settings: indexes of the bandwidths in the record's
// lists (-1 while a list is empty), span, sweep time, frequency sweep.
TRpuSettings ModeBlock(const TModeIni& m, const TRPUdata& rec);
// The sweep-time entry while typing: an integer stays, anything else becomes "2000".
std::string ModeSweepTimeText(const std::string& text);
// The sweep time that "Да" takes: the integer, or 100.
int32_t ModeSweepTimeOf(const std::string& text);

}  // namespace orv
