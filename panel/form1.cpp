#include "form1.h"

#include <QComboBox>

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

#include "acquisition.h"
#include "clock.h"
#include "dialogs.h"
#include "drivercaps.h"
#include "fmrpu.h"
#include "forms.h"
#include "help.h"
#include "inifile.h"
#include "pump.h"
#include "qtext.h"

TForm1* Form1 = nullptr;

namespace {

QToolButton* ToolButton(QWidget* parent, QLayout* lay, const char* text, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setText(orv::ToQ(text));
  if (hint) b->setToolTip(orv::ToQ(hint));
  lay->addWidget(b);
  return b;
}


}  // namespace

TForm1::TForm1(QWidget* parent) : TForm("TForm1", "Панель управления", parent) {
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(2);
  btExit = ToolButton(this, lay, "Выход", nullptr);
  btSetUp = ToolButton(this, lay, "Настройки", "Настройка оборудования");
  btSetUp->setCheckable(true);
  btRPU = ToolButton(this, lay, "Анализатор", "Управление анализатором спектра");
  btFList = ToolButton(this, lay, "\"F\"-список", "Показать 'F'-список");
  btManual = ToolButton(this, lay, "Руч.Упр.", "Включить ручное управление анализатором спектра");
  cbSubSys = new QComboBox(this);
  lay->addWidget(cbSubSys);
  btTask = ToolButton(this, lay, "Задание", "Выполнение задания");
  btTasks = ToolButton(this, lay, "Список заданий", "Настройка параметров задания");
  btCalc = ToolButton(this, lay, "Расчет", "Вызов программы расчета параметров ПЭМИН");
  btSound = ToolButton(this, lay, "Сигналы", nullptr);
  btHelp = ToolButton(this, lay, "?", "Помощь");
  for (QToolButton* b : {btTask, btTasks, btCalc, btSound}) b->hide();

  connect(btExit, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btExitClick(); }); });
  connect(btRPU, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btRPUClick(); }); });
  connect(btFList, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btFListClick(); }); });
  connect(btHelp, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btHelpClick(); }); });
  connect(btManual, &QToolButton::clicked, this, [this] { btManualClick(); });
  connect(btSetUp, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btSetUpClick(); }); });
  connect(btTask, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btTaskClick(); }); });
  connect(btTasks, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btTasksClick(); }); });
  connect(btCalc, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btCalcClick(); }); });
  connect(btSound, &QToolButton::clicked, this, [this] { RunGuarded("control panel", [this] { btSoundClick(); }); });
  // Only the operator's choice switches plug-ins; filling the combo does not.
  connect(cbSubSys, &QComboBox::activated, this, [this] { RunGuarded("control panel", [this] { cbSubSysChange(); }); });
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() { SetCaption(Caption() + " (Демо версия)"); }

void TForm1::FormDestroy() { ClearPlugins(); }

void TForm1::AddPlugin(const std::string& displayName, const std::string& fileName) {
  itemFiles_.push_back(new std::string(fileName));
  cbSubSys->addItem(orv::ToQ(displayName));
}

void TForm1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  // A restore by the window system (after a minimise) is no new show: the plug-in
  // that runs must not be probed and freed under its windows.
  if (e->spontaneous()) return;
  RunGuarded("control panel", [this] { FormShow(); });
}

void TForm1::FormShow() {
  // 1. The acquisition waits while the panel is set up.
  FlagSet(HoldFlag, true);
  // 2-15. What the driver offers: value lists, trace size, scale, delays, range.
  if (fmRPU->GetCmd) {
    const orv::TDriverCaps caps = orv::ReadDriverCaps(fmRPU->GetCmd, RPUdata);
    fmRPU->FullScale = caps.FullScale;
    fmRPU->SweepDelay = caps.SweepDelay;
    fmRPU->CmdDelay = caps.CmdDelay;
    fmRPU->SpanDigits = caps.SpanDigits;
    fmRPU->CentreDigits = caps.CentreDigits;
    Pnrm1->SetDriverCaps(caps);
  }
  // 16-17. Empty sweep buffers; acquisition allowed.
  fmRPU->ClearTraceBuffers();
  FlagSet(RPUdata.StopAcq, 0);

  // 18-23. Plug-ins of the program folder.
  ShowProbePlugins();

  // 24-25. Receiver settings, the antenna path, the settings applied.
  Pnrm1->LoadSettings(fmRPU->IniPath);
  Pnrm1->RebuildAfuBox();
  Pnrm1->cbAFU->setCurrentIndex(0);
  Pnrm1->cbAFUChange();
  if (RPUdata.Settings.SpecMode == 1) RPUdata.Settings.SpecMode = 0;
  Pnrm1->Set_RPUClick();
  Pnrm1->SetCalibrationTimer(true);

  // 26-28, 30. The selected plug-in (clears the hold), the results window, the tool bar.
  ShowStartPlugin();

  // 29. The frequency list, when it was open.
  if (!FList1->isVisible() && ShowFList) FList1->show();

  // 31. The panorama.
  Pnrm1->SetCaption("Анализатор " + fmRPU->Saved.Analyzer);
  if (ShowRPU) Pnrm1->show();
}

void TForm1::btExitClick() {
  ModalResult = 1;
  close();
}

void TForm1::btRPUClick() {
  if (Pnrm1->isVisible()) {
    Pnrm1->close();
  } else {
    Pnrm1->show();
    Pnrm1->activateWindow();
  }
}

void TForm1::btFListClick() {
  if (!FList1->isVisible()) FList1->show();
  FList1->activateWindow();
}

void TForm1::btHelpClick() { orv::ShowHelpContents(); }

void TForm1::done(int r) {
  // Escape and the like come here: they go through the exit sequence too.
  ModalResult = r;
  close();
}

void TForm1::closeEvent(QCloseEvent* e) {
  bool ok = false;
  RunGuarded("control panel", [&] { ok = FormCloseQuery(); });
  if (!ok) {
    e->ignore();
    return;
  }
  e->accept();
  QDialog::done(ModalResult);
}

bool TForm1::FormCloseQuery() {
  // 1. Ask, unless equipment settings are in progress.
  if (!btSetUp->isChecked())
    ModalResult = orv::dlg::MessageBox("Хотите завершить работу?", "Вопрос",
                                       orv::dlg::MB_YESNO | orv::dlg::MB_ICONQUESTION);
  if (ModalResult != orv::dlg::mrYes) return false;

  // 2. The wait box.
  QDialog* box = ShowBusyBox("\n\n   Завершение работы программы ...   \n\n", "Ж Д И Т Е");

  // 3. Stop acquisition and give a running sweep time to end.
  Pnrm1->SetCalibrationTimer(false);
  const bool acquiring = AcquisitionRunning();
  FlagSet(RPUdata.StopAcq, 1);
  FlagSet(HoldFlag, true);
  orv::ProcessMessages();
  int64_t wait = int64_t(fmRPU->SweepDelay) + fmRPU->CmdDelay + RPUdata.ProgDelay + 3000;
  orv::Sleep(uint32_t(std::clamp<int64_t>(wait, 0, 600000)));
  orv::ProcessMessages();

  // 4. The plug-in may refuse while a job runs.
  if (hPlugin && ExecCmd && ExecCmd(8, &RPUdata) != 0) {
    orv::dlg::MessageBox("Остановите задание или дождитесь его окончания!", "Выход невозможен",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONINFORMATION);
    CloseBusyBox(box);
    // The thread has ended (or ends now) on the stop: a new one takes the sweeps up.
    JoinAcquisition(5000);
    FlagSet(RPUdata.StopAcq, 0);
    FlagSet(HoldFlag, false);
    if (acquiring) StartAcquisition();
    return false;
  }

  // 5. Save the state and release the plug-in.
  orv::TIniFile ini(fmRPU->IniPath);
  Pnrm1->SaveSettings(ini);
  if (Pnrm1->isVisible()) {
    Pnrm1->close();
    ini.WriteBool("RPU", "Show", true);
  }
  if (FList1->isVisible()) {
    FList1->close();
    ini.WriteBool("F-List", "Show", true);
  }
  if (hPlugin) {
    orv::FreeLibrary(hPlugin);
    hPlugin = nullptr;
    ExecCmd = nullptr;
    ini.WriteInteger("Main", "Show", cbSubSys->currentIndex());
  }
  if (ini.WriteFailed())
    orv::dlg::MessageBox("Не удалось записать файл \"" + fmRPU->IniPath + "\"", "ОШИБКА",
                         orv::dlg::MB_ICONERROR);
  CloseBusyBox(box);
  return true;
}
