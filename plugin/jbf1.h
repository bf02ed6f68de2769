// The job editor "Параметры заданий АЭП": the job tree on the left (kept by the job
// list), and on the right the values of the selected job or sub-job on three pages.
// It loads, checks and writes the job file when the job list asks, checks a whole job
// against the analyzer and the antenna paths, makes a job the current job of the
// results window and starts the creation of its background databases.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "inifile.h"
#include "joblist.h"
#include "tform.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A group of radio buttons with an item index, -1 for none.
class TRadioGroup;

class TJBF1 : public TForm {
  Q_OBJECT
 public:
  explicit TJBF1(QWidget* parent = nullptr);
  ~TJBF1() override;

  // Hands the form to the job list: its closures, and the tree and buttons it keeps.
  void Bind(orv::TJobList* list);
  orv::TJobList* List() const { return list_; }

  // The job list's closures, called with the open job file.
  bool ShowJob(orv::TIniFile* file);
  bool ShowSubJob(orv::TIniFile& file);
  bool SaveJob(orv::TIniFile& file);
  bool SaveSubJob(orv::TIniFile& file);
  bool ValidateSubJob();
  // [MAIN] into the controls; with check the job is held against the analyzer and the
  // operator may have it corrected (false when he refuses).
  bool LoadJobParams(orv::TIniFile& file, bool check);
  void ClearEditor();

  // "Выбрать текущее задание". withSender false lets the results window drop its job.
  // showResults: the results window comes up with the job (the operator's button).
  // False when the results window keeps the job it holds: its results could not be
  // written (the save has said so), a run is under way, or the choice not remembered.
  bool btSelectClick(bool withSender, bool showResults = true);
  void btCreateDBClick();
  void btLoadDBClick();
  void btFListClick();
  // The tree's own handler, after the job list's.
  void TvChange(orv::TJobNode* node);
  // The tree and the buttons again from the job list.
  void Sync();

  uint8_t CreatingDB = 0;  // a background-database run is under way

  // Tree and buttons.
  QTreeWidget* Tv;
  QPushButton *btSave, *btNewJob, *btDelete, *btSelect, *btNewSubJob, *btCopy;
  QTabWidget* PageControl1;
  QWidget *tsParam, *tsSubTask, *tsVerIzm;
  // "Параметры задания".
  QLineEdit* edJobName;
  QComboBox* cbUseDB;
  QCheckBox *cbCalib, *cbEkomp, *cbHkomp, *cbPause;
  QLineEdit *edEDB, *edHDB;
  QPushButton *btCreateDB, *btLoadDB;
  QLineEdit *edON, *edOFF;
  TRadioGroup* rgComOrder;
  QCheckBox* cbManual;
  QComboBox* cbComm;
  QSpinBox* edNcom;
  QCheckBox* cbAutoDel;
  // "Параметры подзадания".
  QLineEdit *edSubName, *edPorog, *edFmin, *edFmax;
  QComboBox *rpuRBWscan, *rpuVBWscan;
  QLineEdit *edSpanScan, *edNumScan, *Edit6;
  TRadioGroup* rgSearch;
  QCheckBox* CheckBox4;
  QComboBox *rpuREFscan, *rpuATTscan;
  QLineEdit* edLevelScan;
  QComboBox *rpuRBWcorr, *rpuVBWcorr;
  QLineEdit *edSpanCorr, *Edit12, *Edit11;
  TRadioGroup* rgCorr;
  QCheckBox* CheckBox5;
  // "Измерение модуляции".
  QComboBox *rpuREFizm, *rpuATTizm, *rpuRBWizm, *rpuVBWizm;
  QLineEdit *edIzmTime, *edSTizm;
  QCheckBox *cbCorrIzm, *cbIzmSnd;
  QPlainTextEdit* MemFList;
  QLineEdit *edFfrom, *edFto;
  QSpinBox* edNoktav;
  QCheckBox* cbGOST;
  QPushButton* btFList;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void BuildParamPage();
  void BuildSubJobPage();
  void BuildModulationPage();
  void FillValueCombos();
  void Connect();
  void MarkJob();
  void MarkSubJob();
  void ApplySearchRbwRule();
  void CoupleMeasure();
  void CoupleSearch();
  void ShowPages(bool subJob);
  void TreeClicked(QTreeWidgetItem* item);
  void PageChanged(int index);
  void FocusChanged(QWidget* old, QWidget* now);
  void ReadDatabaseKeys(const orv::TIniFile& ini);
  void SetUseDbItems(bool withYes);
  bool JobNodeState(const std::string& job, int32_t& state) const;
  QWidget* SubJobControlWidget(int control) const;
  // The current job is running: its files may not be renamed or deleted, nor given a
  // sub-job (after the message, true).
  bool RunningJobRefused();

  orv::TJobList* list_ = nullptr;
  int loading_ = 0;     // controls being filled: no change marks the job
  bool syncing_ = false;
  bool renaming_ = false;
  bool inTreeSignal_ = false;  // inside the tree's own change signal
  bool syncQueued_ = false;
  bool resultsWereShown_ = false;  // the results window was up when it let its job go
  int page_ = 0;
  int32_t toneTag_ = 1;  // tones per octave last accepted
  std::string treeShape_;
  std::map<std::string, bool> expanded_;
};
