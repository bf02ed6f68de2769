// The control panel as plug-in host: the probe of the program folder's plug-ins, the
// switch between them, their tool-bar buttons and the equipment settings, which must
// get the plug-in's leave first.
#include <QComboBox>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "acquisition.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "inifile.h"
#include "main1.h"
#include "progdir.h"
#include "qtext.h"
#include "registry.h"
#include "rpucmd.h"
#include "setup_form.h"
#include "text.h"

namespace {

// The plug-in files of the program folder ("*.dpm", any case), in name order.
std::vector<std::string> PluginFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 4 || !orv::SameText1251(name.substr(name.size() - 4), ".dpm")) continue;
    if (it->is_directory(ec)) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// At least three upper-case hexadecimal digits.
std::string Hex3(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03X", unsigned(v));
  return buf;
}

void Show(QToolButton* b, bool on) { b->setVisible(on); }

}  // namespace

std::string TForm1::PluginFile(int index) const {
  if (index < 0 || size_t(index) >= itemFiles_.size()) return std::string();
  return *itemFiles_[size_t(index)];
}

void TForm1::ClearPlugins() {
  cbSubSys->clear();
  for (std::string* s : itemFiles_) delete s;
  itemFiles_.clear();
}

void TForm1::ReleaseLoadedLibrary() {
  if (hPlugin) orv::FreeLibrary(hPlugin);
  hPlugin = nullptr;
  ExecCmd = nullptr;
  loadedIndex_ = -1;
  // The buttons of a plug-in that is gone would call nothing.
  for (QToolButton* b : {btTask, btTasks, btSound, btCalc}) Show(b, false);
}

void TForm1::ShowProbePlugins() {
  // 18. What was open at the end of the last run.
  auto ini = std::make_unique<orv::TIniFile>(fmRPU->IniPath);
  ShowRPU = ini->ReadBool("RPU", "Show", false);
  ShowFList = ini->ReadBool("F-List", "Show", false);
  ShowResult = ini->ReadBool("Result", "Show", false);

  // 19. Shown again after equipment settings: the released plug-in goes.
  ReleaseLoadedLibrary();
  ClearPlugins();

  // 20. Probe: load, ask for name and version, free.
  const std::string folder = orv::ProgramFolder();
  for (const std::string& name : PluginFiles(folder)) {
    orv::LibHandle h = orv::LoadLibraryA(folder + name);
    if (!h) continue;
    auto fn = reinterpret_cast<TExecCmd>(orv::GetProcAddress(h, "ExecCmd"));
    if (!fn) {
      orv::FreeLibrary(h);
      continue;
    }
    char buffer[256] = {};
    int version = fn(3, buffer);
    buffer[sizeof buffer - 1] = 0;
    if (version == PluginVersion) {
      AddPlugin(buffer, name);
    } else {
      orv::dlg::MessageBox("Несоответствие версий: Панель управления вер." + Hex3(PluginVersion) +
                               ", Подсистема " + name + " вер." + Hex3(version),
                           "Ошибка", orv::dlg::MB_OK);
    }
    orv::FreeLibrary(h);
  }

  // 21. The plug-in of the last run; a number past the end picks the last one.
  const int count = cbSubSys->count();
  int s = ini->ReadInteger("Main", "Show", -1);
  cbSubSys->setCurrentIndex(s < count - 1 ? std::max(s, -1) : count - 1);

  // 22.
  ini.reset();

  // 23. The program folder in the registry, once.
  if (orv::RegReadString("Software\\Telvik", "Orvant-I").empty())
    orv::RegWriteString("Software\\Telvik", "Orvant-I", folder);
}

void TForm1::ShowStartPlugin() {
  // 26. The start-up windows go.
  if (Wait1) Wait1->close();
  if (Main1) Main1->hide();
  // 27. The selected plug-in (clears HoldFlag).
  cbSubSysChange();
  // 28. The results window of the last run.
  if (ShowResult && !btTask->isHidden()) btTaskClick();
  // 30. Top-left corner, the tool bar as wide as its buttons.
  move(0, 0);
  adjustSize();
}

void TForm1::cbSubSysChange() {
  // 1. The running plug-in must let go; a job that runs keeps it, and the combo
  // goes back to it.
  if (hPlugin) {
    if (ExecCmd && ExecCmd(8, &RPUdata) != 0) {
      cbSubSys->setCurrentIndex(loadedIndex_);
      return;
    }
    FlagSet(HoldFlag, true);
    ReleaseLoadedLibrary();
  }
  // 2.
  FlagSet(HoldFlag, true);
  const int index = cbSubSys->currentIndex();
  const std::string file = PluginFile(index);
  if (!file.empty()) {
    // 3.
    const std::string path = orv::ProgramFolder() + file;
    orv::LibHandle h = orv::LoadLibraryA(path);
    if (!h) {
      orv::dlg::MessageBox("Не найден файл " + path, "Ошибка", orv::dlg::MB_OK);
    } else if (auto fn = reinterpret_cast<TExecCmd>(orv::GetProcAddress(h, "ExecCmd")); !fn) {
      orv::FreeLibrary(h);
      orv::dlg::MessageBox("Ошибка загрузки " + path, "Ошибка", orv::dlg::MB_OK);
    } else {
      // 4. What the plug-in offers, then the callback and the record.
      hPlugin = h;
      ExecCmd = fn;
      loadedIndex_ = index;
      Show(btTask, ExecCmd(5, nullptr) != 0);
      Show(btTasks, ExecCmd(9, nullptr) != 0);
      Show(btSound, ExecCmd(2, nullptr) != 0);
      Show(btCalc, ExecCmd(6, nullptr) != 0);
      ExecCmd(10, reinterpret_cast<void*>(&RpuCmd));
      ExecCmd(1, &RPUdata);
      adjustSize();
    }
  }
  // 5.
  FlagSet(HoldFlag, false);
}

void TForm1::btTaskClick() {
  if (ExecCmd) ExecCmd(5, &RPUdata);
}
void TForm1::btTasksClick() {
  if (ExecCmd) ExecCmd(9, &RPUdata);
}
void TForm1::btCalcClick() {
  if (ExecCmd) ExecCmd(6, &RPUdata);
}
void TForm1::btSoundClick() {
  if (ExecCmd) ExecCmd(2, &RPUdata);
}

void TForm1::btSetUpClick() {
  btSetUp->setChecked(false);
  // 1.
  QDialog* box = ShowBusyBox("\n\n   Подготовка оборудования ...   \n\n", "Ж Д И Т Е");
  Pnrm1->hide();
  // 2. The receiver from the acquisition thread, then the thread may go on.
  GrabReceiver();
  FlagSet(PauseFlag, false);
  {
    orv::TIniFile ini(fmRPU->IniPath);
    if (!Pnrm1->SaveSettings(ini))
      orv::dlg::MessageBox("Не удалось записать файл \"" + ini.FileName() + "\"", "ОШИБКА",
                           orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  }
  // 3. A running job keeps everything as it is.
  if (hPlugin && ExecCmd && ExecCmd(8, &RPUdata) != 0) {
    CloseBusyBox(box);
    return;
  }
  // 4. Acquisition ends; its thread is joined before the buffers it reads go.
  Pnrm1->SetCalibrationTimer(false);
  FlagSet(RPUdata.StopAcq, 1);
  if (JoinAcquisition(10000)) fmRPU->FreeTraceBuffers();
  btSetUp->setChecked(true);
  CloseBusyBox(box);
  int r = orv::dlg::RunModal(*frmSetUp);
  if (r == 1) {
    Main1->btStartClick();
    if (Wait1->isVisible()) FormShow();
  }
  btSetUp->setChecked(false);
}
