// The results window's logic without Qt: the signal list of the shown component and the
// tone list of the selected signal as rows of text, marks, deletions, the merge of
// duplicate signals, the results file, the run's end texts and the window's keys in
// the settings file. The rows are always rebuilt from the tables, so a row and its
// record never part.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rpudata.h"
#include "results_store.h"

namespace orv {

class TOrvantData;
class TIniFile;

// One row of the signal list.
struct TSignalRow {
  std::string Caption;  // frequency, "00.001.000.000"
  std::string Level;    // U
  std::string Noise;    // N; empty while N is below -50.0
  int State = 0;        // stat
  bool operator==(const TSignalRow&) const = default;
};

// One row of the tone list.
struct TModRow {
  std::string Caption;  // tone, Hz
  std::string Usnd, Am, Amn, Fm, Fmn, Fdev;
  bool operator==(const TModRow&) const = default;
};

// Fixed-point text with the given decimals ("." separator, no locale).
std::string FixedText(double v, int decimals);
TSignalRow SignalRow(const TSignal& s);
// A modulation value as the tone list shows it; a tone that gave no measurement holds
// a negative value (no measurement gives one) and shows empty, as noise not measured
// does.
std::string ModValueText(double v, int decimals);
TModRow ModRow(const TModRec& m);
// Caption of the two level columns.
std::string LevelUnits(bool withAntenna);
// "Обнаружено сигналов: " + n.
std::string SignalCountText(int n);

// The run's elapsed-time line: whole seconds between two times in days + " сек".
std::string ElapsedText(double start, double now);

// End reasons of a run.
enum TEndReason : int32_t {
  erDone = 0,
  erOperatorStop = 2,
  erBackgroundRead = 3,   // background database record unreadable
  erBackgroundFrame = 4,  // background database frame mismatch
  erJobLoad = 5,          // no job, its file missing or unreadable
  erReceiver = 6,         // the receiver could not take a sweep or its range was exceeded
  erDevice = 7,           // the DSP module or the noise meter did not start
  erTables = 8,           // the result tables failed
  erCalcStart = 9,        // the calculation program did not start
  erDataFile = 10,        // a trace or background-database file could not be made or read
};
// The state line for an end reason; false (text empty) for a code without a text.
bool EndReasonText(int32_t reason, std::string& text);

// Window keys of [Brena].
struct TResultsPlace {
  int Left = 0, Top = 0;
};
// Left/Top from "LeftRes"/"TopRes" (defaults: the form's own); a Left not below the
// screen width becomes screen width - form width, a Top likewise.
TResultsPlace ReadResultsPlace(const TIniFile& ini, TResultsPlace form, int formW, int formH,
                               int screenW, int screenH);
// The current job ("Select", default empty) and whether the job editor is shown.
std::string ReadCurrentJob(const TIniFile& ini);
bool ReadShowJobs(const TIniFile& ini);
// "LeftRes", "TopRes", "ShowRes" and, when the editor exists, "ShowJobs", in one write
// of the file (with the caller's Commit when the caller holds the file); false when it
// failed.
bool WriteResultsPlace(TIniFile& ini, TResultsPlace place, bool shown, bool hasEditor,
                       bool editorShown);

class TResultsModel {
 public:
  TResultTables Tables;

  int Component = kCompE;
  std::vector<TSignalRow> Rows;   // the shown component's signals, record order
  int Selected = -1;              // selected row, -1 none
  std::vector<TModRow> ModRows;   // tones of the selected signal
  int ModSelected = -1;
  bool DeleteEnabled = false;     // "Удалить отсеянные"
  bool DelRecEnabled = true;      // "Удалить"
  std::string CountText = SignalCountText(0);
  std::string Units = LevelUnits(false);
  bool Running = false;           // a run is under way (no retuning after a delete)
  int32_t SaveState = 1;          // last antenna-path check of a save

  // What a save needs: the signal-data object, the shared record and the file.
  TOrvantData* SignalData = nullptr;
  TRPUdata* Rec = nullptr;
  std::string ResultsPath;        // JobDir + job + ".brn"
  // Tunes the receiver to a frequency (the host's rpuSetFreq).
  std::function<void(int64_t)> OnTune;
  // The rows were rebuilt (the window shows them at once while a job runs).
  std::function<void()> OnRows;

  // Every operation below catches table-store errors: they are reported in a message
  // box and the operation gives false.

  // Shows a component (its table is created on first use); with save, writes the
  // results file first.
  bool SwitchComponent(int comp, bool save);
  // Empties the shown component's table and the list.
  bool ClearSignals();
  // Rebuilds the lists from the tables.
  bool Refill();
  // Selects row i (the tone list follows); -1 clears the selection.
  bool Select(int i);
  // The selected row's frequency to the receiver; false without a selection.
  bool TuneSelected();
  // Marks row i: kStatDangerous or kStatRejected.
  bool Mark(int i, int16_t stat);
  // Asks "Удалить запись?"; on Yes deletes the selected row with its record.
  bool DeleteSelected();
  // Deletes every rejected row; selects the first remaining one and tunes to it.
  bool DeleteRejected();
  // Asks "Удалить все записи?"; on Yes empties the list.
  bool DeleteAll();
  // Tone list of the selected signal.
  bool AddMod(const TModRec& m);
  bool DeleteSelectedMod();
  bool DeleteAllMods();
  // Merges signals closer than half the search bandwidth; with messages each merge is
  // reported. The list ends sorted by frequency.
  bool RemoveDuplicates(bool withMessages);
  // Writes the results file (antenna-path check first). False when it was not written.
  bool SaveResults();
  // Reads the results file, when there is one, in place of the tables and shows the
  // component again, so a job opened anew goes on with what it found before. False
  // (after a message; the tables stay as they were) when a file there can't be read.
  bool LoadResults();

  // Counts the list's rows, or those not rejected.
  int CountSignals(bool excludeRejected) const;

 private:
  bool Guard(const std::function<void()>& f);
  // Guard for a step that reports whether it did its work: false on either failure.
  bool GuardStep(const std::function<bool()>& f);
  void RefillRows();
  void RefillMods();
  void SelectAndTune(int i);
  bool SaveResultsBody();
};

}  // namespace orv
