#include "plugin_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <filesystem>
#include <stdexcept>

#include "help.h"
#include "inifile.h"
#include "joblist.h"
#include "plugin_cmd.h"
#include "qtext.h"
#include "snx_lib.h"

orv::TJobList* JobList = nullptr;
TJBF1* JBF1 = nullptr;
THand1* Hand1 = nullptr;
TResult1* Result1 = nullptr;
TmForm* mForm = nullptr;
TPluginDrawHooks PluginDrawHooks;


namespace {

template <class T>
void Close(T* w) {
  if (w) w->close();
}

template <class T>
void Free(T*& w) {
  delete w;
  w = nullptr;
}

void Focus(QWidget* w) {
  w->raise();
  w->activateWindow();
}

class TWindows : public TPluginWindows {
 public:
  bool Created() const override { return Wait1 != nullptr; }

  void Create() override {
    if (!QApplication::instance()) throw std::runtime_error("no application object");
    // Message boxes, event pumping and help of this library go through Qt from now on.
    orv::InstallQtPlatform();
    if (RPU && RPU->ProgDir) orv::SetHelpFile(std::string(RPU->ProgDir) + "Orvant.hlp");
    try {
      JBF1 = new TJBF1;
      Hand1 = new THand1;
      ::JobList = new orv::TJobList(*RPU, "brena");
      JBF1->Bind(::JobList);
      Result1 = new TResult1;
      // The panorama's hooks draw the run's threshold and reference line.
      PluginDrawHooks.DrawThreshold = [] {
        if (Result1) Result1->DrawThreshold();
      };
      PluginDrawHooks.DrawPanoramaOverlay = [](void*) { return Result1 ? Result1->DrawPanoramaOverlay() : 10; };
      Wait1 = new TWait1;
      // The signals window switches the device under test through the job run, and
      // takes the noise meter's port and the snapshot choice from the results window.
      SignalsHooks.SetDevicePower = [](int on) {
        if (Result1 && Result1->Run) Result1->Run->SetDevicePower(on, true);
      };
      SignalsHooks.ComPortIndex = [] { return Result1 ? Result1->cbComPort->currentIndex() : 2; };
      SignalsHooks.SetComPortIndex = [](int i) {
        if (Result1 && i >= 0 && i < Result1->cbComPort->count()) Result1->cbComPort->setCurrentIndex(i);
      };
      SignalsHooks.EnableComPort = [](bool on) {
        if (Result1) Result1->cbComPort->setEnabled(on);
      };
      SignalsHooks.DumpChecked = [] { return Result1 && Result1->cbDump->isChecked(); };
      mForm = new TmForm;
      Warning1 = new TWarning1;
      ::JobList->OnSelectSubJob = [](int32_t i) { return Result1->Run->SelectSubJob(i); };
      ::JobList->Attach(".jbf", Result1->CurJob);
      ::JobList->FileSet = ".jbf\n.brn\n.e1\n.h1\n.e2\n.h2\n.e3\n.h3";
    } catch (...) {
      Destroy();  // nothing half made is left behind
      throw;
    }
  }

  bool JobRunning() const override { return Result1 && Result1->Running; }

  bool KeepResults() override { return !Result1 || Result1->LetGoOfResults(); }

  void Destroy() override {
    Close(Result1);
    Close(JBF1);
    Close(mForm);
    Close(Hand1);
    Close(Warning1);
    Close(Wait1);
    // The tone stops and the sound library lets its device go.
    SNX_Stop();
    SNX_Exit();
    // Every window goes with its children, timers and connections; nothing of this
    // library may be left for the event loop once it is unloaded.
    Free(Warning1);
    Free(mForm);
    Free(Wait1);
    Free(Result1);
    Free(Hand1);
    Free(JBF1);
    Free(::JobList);
    SignalsHooks = {};
    PluginDrawHooks = {};
    orv::ReleaseQtPlatform();
  }

  void Signals() override {
    if (!mForm) return;
    // While a job runs, or a signal of the results list is measured, the receiver is
    // theirs: the window, which sets the receiver to its own mode when shown and resets
    // it when closed, is not opened under them.
    if (JobRunning()) {
      orv::dlg::MessageBox("Остановите задание или дождитесь его окончания!", "ВНИМАНИЕ!",
                           orv::dlg::MB_OK | orv::dlg::MB_ICONWARNING);
      return;
    }
    mForm->OpenSignals();
  }

  void Spectrum() override {
    if (Result1 && PluginDrawHooks.DrawThreshold) PluginDrawHooks.DrawThreshold();
  }

  void Job() override {
    if (!Result1) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(JobDir + Result1->CurJob + ".jbf", ec)) return;
    if (Result1->isVisible()) Focus(Result1);
    else Result1->OpenJob();
  }

  int DrawOverlay(void* dc) override {
    if (!Result1) return 10;
    return PluginDrawHooks.DrawPanoramaOverlay ? PluginDrawHooks.DrawPanoramaOverlay(dc) : 0;
  }

  void JobList() override {
    if (!JBF1) return;
    if (JBF1->isVisible()) Focus(JBF1);
    else JBF1->show();
  }
};

}  // namespace

TPluginWindows& PluginWindows() {
  static TWindows windows;
  return windows;
}
