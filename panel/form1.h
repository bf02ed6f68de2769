// The control panel: a one-row tool bar that stays on top, the plug-in host and
// the exit sequence.
#pragma once
#include <string>
#include <vector>

#include "dynlib.h"
#include "tform.h"

class QComboBox;
class QToolButton;
class QCloseEvent;

using TExecCmd = int (*)(int cmd, void* arg);

class TForm1 : public TForm {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void FormCreate();
  // Asks the driver what the analyzer offers, builds the value lists, restores the
  // windows and shows the panorama when it was open.
  void FormShow();
  void FormDestroy();
  // The exit sequence: true when the panel may close.
  bool FormCloseQuery();
  void btExitClick();
  void btRPUClick();
  void btFListClick();
  void btHelpClick();
  void btManualClick() {}

  // Plug-in combo items: display name and the plug-in's file name.
  void AddPlugin(const std::string& displayName, const std::string& fileName);

  orv::LibHandle hPlugin = nullptr;
  TExecCmd ExecCmd = nullptr;
  int ModalResult = 0;

  QToolButton* btExit;
  QToolButton* btSetUp;
  QToolButton* btRPU;
  QToolButton* btFList;
  QToolButton* btManual;
  QComboBox* cbSubSys;
  QToolButton* btTask;
  QToolButton* btTasks;
  QToolButton* btCalc;
  QToolButton* btSound;
  QToolButton* btHelp;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  std::vector<std::string*> itemFiles_;  // item objects of cbSubSys
};

extern TForm1* Form1;
