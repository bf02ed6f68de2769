// What the operator types into the manual-verification dialog and the tone-result
// editor: the fields a dialog starts with, their checks, and the rows they store in the
// results window's tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "results.h"
#include "rpudata.h"

namespace orv {

// Choices of the manual verification, in the order of its radio group.
enum THandChoice : int {
  hcNone = -1,
  hcDangerous = 0,  // "Пометить как опасный"
  hcRejected = 1,   // "Пометить как неопасный"
  hcEdit = 2,       // "Изменить"
  hcAdd = 3,        // "Добавить"
  hcDelete = 4,     // "Удалить"
};
// Edit without a selected signal becomes add.
int EffectiveHandChoice(int choice, bool hasSelection);
// Whether a choice takes the frequency, level, noise and bandwidth fields.
bool HandChoiceEdits(int choice);

// The fields of the manual verification.
struct THandFields {
  std::string F;      // frequency, "00.000.000.000"
  std::string Level;  // signal level
  std::string Noise;  // noise level; empty: not measured
  int RbwIndex = -1;  // into the bandwidth list
  bool operator==(const THandFields&) const = default;
};

// The bandwidth list as the dialog shows it ("300 Гц", "10 кГц", "1 МГц").
std::vector<std::string> RbwItems(const TRpuList& rbw);
std::string BandwidthText(int32_t hz);
// Index of the first bandwidth not below hz; the last one when none is; -1 for an
// empty list.
int RbwIndexFor(const TRpuList& rbw, int64_t hz);

// A new signal: the panel's centre, the level of the trace's middle point, no noise,
// the panel's bandwidth.
THandFields HandFieldsForAdd(const TRPUdata& rec);
// An existing signal as its list row shows it.
THandFields HandFieldsForEdit(const TSignal& s, const TRpuList& rbw);

// The values of checked fields.
struct THandEntry {
  int64_t F = 0;
  double U = 0;
  double N = kNoiseNotMeasured;
  int32_t rbw = 0;
};
// Checks the fields; empty when they are good (out filled), else the message.
std::string CheckHandFields(const THandFields& f, const TRpuList& rbw, THandEntry& out);
// Stores an entry: add appends a signal, edit rewrites the selected one (its state
// and tones stay); dF is 0. The list follows. False when nothing was stored.
bool StoreHandEntry(TResultsModel& m, bool add, const THandEntry& e);

// The fields of the tone-result editor.
struct TModFields {
  std::string F, Usnd, AM, AMN, FM, FMN;
  bool operator==(const TModFields&) const = default;
};
// A tone row as the editor shows it: the sound level with 1 decimal, AM and its noise
// with 3, the phase values with 5; the values of a tone that gave no measurement empty.
TModFields ModFieldsOf(const TModRec& m);
// Checks the fields (the tone a whole number of the 16-bit field above 0, the others
// numbers with "." or ",", the modulation values not negative); empty when good.
std::string CheckModFields(const TModFields& f, TModRec& out);
// Stores a tone row of the selected signal: add appends, edit rewrites the selected
// row (add when none is selected); then the rows are sorted by tone. False when no
// signal is selected or nothing was stored.
bool StoreModEntry(TResultsModel& m, bool add, const TModRec& r);

}  // namespace orv
