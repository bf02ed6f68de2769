// The results window "Задание": the signals of the shown field component, the tones of
// the selected signal, the operations to run, start and stop of a job run, marks and
// deletions. A thin view: the lists and the run live in TResultsModel and TJobRun.
#pragma once
#include <cstdint>
#include <functional>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "jobrun.h"
#include "orvantdata.h"
#include "results.h"
#include "tform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QCloseEvent;

class TResult1;

// The procedures a results form runs its jobs with: the signal procedures (search,
// database, verification, correction), or a class derived from them that adds the
// measurements. Defined in run_procedures.cpp.
std::unique_ptr<orv::TRunProcedures> MakeRunProcedures(TResult1& form);

class TResult1 : public TForm {
  Q_OBJECT
 public:
  explicit TResult1(QWidget* parent = nullptr);
  ~TResult1() override;

  // Shows the current job (the panel's job command): loads it, or hides the window
  // after the message when it can't be loaded.
  void OpenJob();
  // Loads a job for the window and its run without showing anything: the results held
  // for another job are written first and the job's own come back from its results
  // file; the job held already keeps its tables. False when the job can't be loaded
  // (after the load's own message), or when the results held can't be written (after
  // the save's message; the window keeps its job).
  bool LoadJob(const std::string& job);
  // The window holds this job with its results.
  bool HoldsJob(const std::string& job) const;
  // Writes the results held before the window lets them go (another job, a rename, the
  // release); nothing is written under their job's name afterwards. False, after the
  // save's message, when they can't be written: the window keeps its job and tables.
  bool LetGoOfResults();

  uint8_t Running = 0;  // a job run is under way
  std::string CurJob;   // the current job ([Brena] Select)

  orv::TResultsModel Model;
  std::unique_ptr<orv::TJobRun> Run;
  // The run's procedures (one per form, living as long as the run; Run->Procedures
  // points at them) and the lines the run draws on the panorama.
  std::unique_ptr<orv::TRunProcedures> Procedures;
  std::unique_ptr<orv::TOverlaySource> Overlay;
  // Puts other procedures in place of those MakeRunProcedures made (null: none).
  void SetProcedures(std::unique_ptr<orv::TRunProcedures> p);

  // The panel's new-spectrum notice and its overlay request during and outside a run;
  // the overlay answers 1 when the sub-job has a threshold.
  void DrawThreshold();
  int DrawPanoramaOverlay();

  // Handlers.
  void btStartClick();
  void btnStopMouseDown();
  void rgSostavClick(int comp);
  void ListView1SelectItem(int row);
  void ListView1DblClick();
  void btYesClick();
  void btNoClick();
  void btDelRecClick();
  void btDeleteClick();
  void Timer2Timer();
  // "изм.Шум", and the list menu's measurements of the selected signal.
  void btNoiseClick();
  void MeasureClick(bool signal, bool noise);
  void DeleteAllClick();
  // Receiver mode for manual work (0 current settings, 1 search, 2 correction,
  // 3 measurement).
  void cbRPUmodeChange(int mode);
  // "Коррекция" is unavailable while the measurement corrects by itself.
  void cbIzmerClick();
  void cbRcvModeClick();

  // The lists and buttons again from the model.
  void Refresh();
  // The controls a run disables.
  std::vector<QWidget*> opBoxes() const;

  QRadioButton* rbE;
  QRadioButton* rbH;
  QCheckBox* cbFind;
  QCheckBox* cbVer;
  QCheckBox* cbCorr;
  QCheckBox* cbIzmer;
  QCheckBox* cbIzmN;
  QCheckBox* cbCalc;
  QCheckBox* cbPause;
  QCheckBox* cbPowerON;
  QPushButton* btStart;
  QPushButton* btnStop;
  QPushButton* btYes;
  QPushButton* btNo;
  QPushButton* btDelRec;
  QPushButton* btDelete;
  QComboBox* Load_PodJOB;
  QTreeWidget* ListView1;
  QTreeWidget* LvMod;
  QLabel* LbState;
  QLabel* LbTime;
  QLabel* LbCount;
  QTimer* Timer2;
  QComboBox* cbRPUmode;
  QProgressBar* ProgressBar1;
  QLabel* Label1;
  QComboBox* cbComPort;
  QCheckBox* cbDump;  // "Dump ReIm": the measurement keeps each analysed block
  QCheckBox* cbRcvMode;
  QPushButton* btNoise;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  class View;
  class Operator;
  void TakeOps();
  void MarkBox(orv::TRunOperation op);
  bool Bind();

  std::unique_ptr<orv::TReceiverPort> port_;
  std::unique_ptr<orv::TOperatorPort> operator_;
  std::unique_ptr<View> view_;
  std::unique_ptr<orv::TOrvantData> data_;
  bool filling_ = false;
  // The signal list's state images: new, marked dangerous ("Галка"), rejected ("Крест").
  QIcon stateNew_, stateDangerous_, stateRejected_;
};
