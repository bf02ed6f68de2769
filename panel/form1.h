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
// The only interface version of a plug-in that the panel accepts.
constexpr int PluginVersion = 581;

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

  // The plug-in host (form1_host.cpp).
  // Panel show, before the receiver settings: the window flags of the last run, the
  // probe of every plug-in of the program folder, the selection, the registry value.
  void ShowProbePlugins();
  // Panel show, after them: the wait window goes, the selected plug-in is loaded,
  // the results window reopened and the tool bar placed.
  void ShowStartPlugin();
  void cbSubSysChange();
  void btTaskClick();
  void btTasksClick();
  void btCalcClick();
  void btSoundClick();
  void btSetUpClick();
  // File name of a combo item (empty for none).
  std::string PluginFile(int index) const;
  // Combo index of the loaded plug-in, -1 when none.
  int LoadedPlugin() const { return loadedIndex_; }
  bool ShowRPU = false, ShowFList = false, ShowResult = false;  // [..] Show at the panel's show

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
  int loadedIndex_ = -1;
  void ClearPlugins();
  void ReleaseLoadedLibrary();
};

extern TForm1* Form1;
