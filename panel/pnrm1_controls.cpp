/*
 * Builds the receiver controls of the panorama window and turns operator actions into changes of
 * the shared settings or commands to the driver. The view creates the boxes, buttons, menus and
 * timers inside an already built form, hands the four value boxes to Logic through small adapters,
 * and gives Logic callbacks to reach the driver and the form. Operator actions arrive as guarded
 * signals and plug-in requests through RpuCmdHooks; both lead to the same form methods and Logic.
 * Sound mode borrows the bandwidths, the sweep time and the hold flag: btSoundClick saves them and
 * btSoundOffClick puts them back. The form's own methods at the end work through the view and
 * tolerate its absence.
 */
#include "pnrm1_controls.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "acquisition.h"
#include "autorange.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "forms.h"
#include "helpers.h"
#include "pnrm1.h"
#include "pump.h"
#include "qtext.h"
#include "rpucmd.h"
#include "rpusettings.h"
#include "wait1.h"

namespace {

constexpr int kCalibrationPeriodMs = 3600000;
// Restarted at each move of the volume slider, so a drag sends one volume 400 ms after its last
// move.
constexpr int kVolumeDebounceMs = 400;
// The position in this array is the mode number: it is also the button id in rgSpectr and the
// index in rbSpectr. mnCalibrClick relies on 1 being "Стоп", so the order must stay.
const char* const kSpecModes[5] = {"Показать", "Стоп", "MAX", "Среднее", "MIN"};

// The driver's answer text of a question (out1), empty without a driver.
std::string DriverAnswer(int32_t code) {
  // The form can exist before a driver entry is loaded into it, so both are tested.
  if (!fmRPU || !fmRPU->GetCmd) return std::string();
  char a[257] = {}, b[257] = {};
  fmRPU->GetCmd(code, a, b);
  // Ends the text inside the buffer even if an answer fills all 257 bytes. The second buffer is
  // required by the call and its content is dropped.
  a[256] = 0;
  return std::string(a);
}

// Wraps a handler for connect. The wrapper takes no arguments, so what the signal carries (an
// index, a checked state) is dropped and the handler reads the widget itself. The handler is
// copied into the wrapper and so outlives this call.
template <typename F>
auto Guard(F fn) {
  return [fn] { RunGuarded("panorama", [&] { fn(); }); };
}

// The calibration wait: "ВЫПОЛНЯЕТСЯ КАЛИБРОВКА!" with a progress bar that runs out
// in about a minute; its button ends it earlier.
class TCalibrationWait : public orv::dlg::ModalForm {
 public:
  std::string ModalCaption() const override { return "Ж Д И Т Е . . ."; }
  int ExecModal() override {
    QDialog dlg(Pnrm1);
    dlg.setWindowTitle(orv::ToQ(ModalCaption()));
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QLabel(orv::ToQ("ВЫПОЛНЯЕТСЯ КАЛИБРОВКА!"), &dlg));
    auto* hint = new QLabel(
        orv::ToQ("После окончания калибровки нажмите 'OK', или дождитесь завершения процесса"), &dlg);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    auto* bar = new QProgressBar(&dlg);
    // One step per 500 ms tick: 121 steps take 60.5 seconds.
    bar->setRange(0, 121);
    bar->setValue(0);
    lay->addWidget(bar);
    auto* ok = new QPushButton(orv::ToQ("OK"), &dlg);
    lay->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QTimer tick;
    tick.setInterval(500);
    // The captures by reference hold because exec() below doesn't return before the dialog has
    // ended, and the timer dies with this function.
    QObject::connect(&tick, &QTimer::timeout, &dlg, [&] {
      bar->setValue(bar->value() + 1);
      if (bar->value() >= 121) {
        tick.stop();
        // Running out ends the dialog just as the OK button does, with mrOk. Closing the window
        // gives mrCancel.
        dlg.accept();
      }
    });
    tick.start();
    return dlg.exec() == QDialog::Accepted ? orv::dlg::mrOk : orv::dlg::mrCancel;
  }
};

}  // namespace

// ---------------------------------------------------------------- combo adapter

int TComboListBox::Count() const { return box_->count(); }
int TComboListBox::ItemIndex() const { return box_->currentIndex(); }
// Shows an index without telling listeners. An index outside the list goes to the nearest end:
// with 5 items, 7 becomes 4 and -1 becomes 0. An empty list gets -1, which also keeps clamp from
// being called with an upper bound below its lower one.
void TComboListBox::SetItemIndex(int index) {
  const QSignalBlocker block(box_);
  const int n = box_->count();
  box_->setCurrentIndex(n > 0 ? std::clamp(index, 0, n - 1) : -1);
}
void TComboListBox::AddItem(const std::string& text) {
  // The first item added to an empty box becomes the current one, which would otherwise be
  // signalled as a change.
  const QSignalBlocker block(box_);
  box_->addItem(orv::ToQ(text));
}
void TComboListBox::DeleteItem(int index) {
  // Removing the current item moves the selection; that isn't signalled either.
  const QSignalBlocker block(box_);
  box_->removeItem(index);
}

// ---------------------------------------------------------------- building

namespace {
QComboBox* Combo(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}
}  // namespace

// The form's receiver group, controls area, sweep time field, "АРУ" button and threshold action
// must exist already: they are used here without a test. Each box is created within the
// initialiser of its adapter, which needs it at once. Members are initialised in the order of the
// class declaration, not of this list.
TRpuControlsView::TRpuControlsView(TPnrm1* form)
    : QObject(form),
      Logic(RPUdata, RefBox, AttBox, RbwBox, VbwBox),
      RefBox(cbREF = Combo(form->gbRPU)),
      AttBox(cbATT = Combo(form->gbRPU)),
      RbwBox(cbRBW = Combo(form->gbRPU)),
      VbwBox(cbVBW = Combo(form->gbRPU)),
      form_(form) {
  QWidget* g = form->gbRPU;
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  const char* names[4] = {"REF Level:", "ATT:", "RBW:", "VBW:"};
  QComboBox* boxes[4] = {cbREF, cbATT, cbRBW, cbVBW};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(orv::ToQ(names[i]), g), i, 0);
    grid->addWidget(boxes[i], i, 1);
  }
  // Six fixed entries, 0 to 50 dB, so the index times 10 is the attenuation. SetDriverCaps enables
  // or disables this box but doesn't refill it.
  for (int k = 0; k <= 50; k += 10) cbATT->addItem(orv::ToQ(orv::IntToStr(k) + " дБ"));
  // The grid, the mode group and the filter box are inserted at 0, 1 and 2, ahead of what the form
  // has already put in this area; later widgets are appended.
  form->ControlsArea->insertLayout(0, grid);

  auto* spectr = new QGroupBox(orv::ToQ("Спектр"), g);
  auto* sl = new QGridLayout(spectr);
  sl->setSpacing(2);
  rgSpectr = new QButtonGroup(spectr);
  for (int i = 0; i < 5; ++i) {
    rbSpectr[i] = new QRadioButton(orv::ToQ(kSpecModes[i]), spectr);
    // The explicit id makes checkedId() and idClicked deliver the mode number directly.
    rgSpectr->addButton(rbSpectr[i], i);
    sl->addWidget(rbSpectr[i], i / 2, i % 2);
  }
  rbSpectr[0]->setChecked(true);
  form->ControlsArea->insertWidget(1, spectr);
  cbFiltr = new QCheckBox(orv::ToQ("Вейвлет-фильтр"), g);
  form->ControlsArea->insertWidget(2, cbFiltr);

  // "АРУ" (built with the group) and "Послушать" side by side.
  btSound = new QPushButton(orv::ToQ("Послушать"), g);
  btSound->setEnabled(false);
  form->ControlsArea->addWidget(btSound);

  // The sound group takes the place of the receiver group while sound is on.
  gbSound = new QGroupBox(orv::ToQ("Звук"), form);
  auto* snd = new QVBoxLayout(gbSound);
  AUX_TrackBar1 = new QSlider(Qt::Vertical, gbSound);
  AUX_TrackBar1->setRange(0, 5);
  // Puts value 0 at the top and 5 at the bottom, the reverse of a plain vertical slider.
  AUX_TrackBar1->setInvertedAppearance(true);
  AUX_TrackBar1->setValue(5);
  AUX_TrackBar1->setEnabled(false);
  snd->addWidget(new QLabel(orv::ToQ("Громкость"), gbSound));
  snd->addWidget(AUX_TrackBar1, 1, Qt::AlignHCenter);
  rbAM = new QRadioButton(orv::ToQ("AM"), gbSound);
  rbFM = new QRadioButton(orv::ToQ("FM"), gbSound);
  snd->addWidget(rbAM);
  snd->addWidget(rbFM);
  cbSndRBW = Combo(gbSound);
  snd->addWidget(new QLabel(orv::ToQ("RBW:"), gbSound));
  snd->addWidget(cbSndRBW);
  btSoundOff = new QPushButton(orv::ToQ("Выключить звук"), gbSound);
  snd->addWidget(btSoundOff);
  gbSound->hide();
  // If the form's layout isn't a box layout the cast gives null, and the group stays a child of
  // the form without a place in the layout.
  if (auto* top = qobject_cast<QBoxLayout*>(form->layout())) top->addWidget(gbSound, 0);

  // The program delay, hidden until asked for.
  gbDelay = new QGroupBox(orv::ToQ("Задержка"), g);
  auto* dl = new QHBoxLayout(gbDelay);
  edDelay = new QLineEdit(orv::ToQ("0"), gbDelay);
  edDelay->setMaximumWidth(70);
  btDelay = new QPushButton(orv::ToQ("OK"), gbDelay);
  dl->addWidget(edDelay);
  dl->addWidget(new QLabel(orv::ToQ("мс"), gbDelay));
  dl->addWidget(btDelay);
  gbDelay->hide();
  form->ControlsArea->addWidget(gbDelay);
  Button6 = new QPushButton(orv::ToQ("РучнаяКнопка"), g);
  Button6->hide();
  form->ControlsArea->addWidget(Button6);

  // Menus.
  MainMenu = new QMenuBar(form);
  QMenu* file = MainMenu->addMenu(orv::ToQ("Файл"));
  mnOpen = file->addAction(orv::ToQ("Открыть Окно ..."));
  mnOpen->setShortcut(QKeySequence(Qt::Key_F2));
  mnSave = file->addAction(orv::ToQ("Сохранить Окно ..."));
  mnSave->setShortcut(QKeySequence(Qt::Key_F3));
  mnClose = file->addAction(orv::ToQ("Закрыть Окно"));
  mnClose->setEnabled(false);
  mnSettings = MainMenu->addMenu(orv::ToQ("Настройки"));
  mnSaveSET = mnSettings->addAction(orv::ToQ("Сохранить настройки"));
  mnLoadSET = mnSettings->addAction(orv::ToQ("Восстановить настройки"));
  mnSettings->addSeparator();
  mnDelay = mnSettings->addAction(orv::ToQ("Программная задержка"));
  mnCalibr = mnSettings->addAction(orv::ToQ("Калибровка"));
  mnCalibr->setEnabled(false);
  if (form->layout()) form->layout()->setMenuBar(MainMenu);
  form->mnPorog->setCheckable(true);

  Ts = new QTimer(this);
  Ts->setSingleShot(true);
  Ts->setInterval(kVolumeDebounceMs);
  Timer4 = new QTimer(this);
  // Only the period is set here; SetCalibrationTimer starts and stops the timer.
  Timer4->setInterval(kCalibrationPeriodMs);

  // The rules' hooks.
  Logic.GetCmd = [](int32_t code, char* a, char* b) -> int32_t {
    // Without a driver the result is 0 and both buffers stay as the caller left them.
    return fmRPU && fmRPU->GetCmd ? fmRPU->GetCmd(code, a, b) : 0;
  };
  Logic.SetParam = [](int32_t code, const std::string& text) {
    if (fmRPU) fmRPU->SetParam(code, text);
  };
  Logic.Live = [form] { return form->WindowState() == TPnrm1::kLive; };
  // The box's own state: a locked panorama (its parents disabled) keeps the attenuator.
  Logic.AttEnabled = [this] { return !cbATT->testAttribute(Qt::WA_ForceDisabled); };
  Logic.UpdateLevelScale = [form] { form->UpdateLevelScale(); };
  Logic.ApplySweepTime = [form] { form->btSetSTClick(); };
  Logic.SetHold = [](bool on) { FlagSet(HoldFlag, on); };

  // Operator actions.
  connect(cbREF, &QComboBox::activated, this, Guard([this] { rpuREFChange(true); }));
  connect(cbATT, &QComboBox::activated, this, Guard([this] { rpuATTChange(true); }));
  connect(cbRBW, &QComboBox::activated, this, Guard([this] { rpuRBWChange(); }));
  connect(cbVBW, &QComboBox::activated, this, Guard([this] { rpuVBWChange(); }));
  // Not wrapped by Guard, because the handler needs the button id. idClicked isn't sent for
  // setChecked, so SetSpecMode calls rgSpectrClick itself.
  connect(rgSpectr, &QButtonGroup::idClicked, this, [this](int id) {
    RunGuarded("panorama", [&] { rgSpectrClick(id); });
  });
  connect(cbFiltr, &QCheckBox::clicked, this, Guard([this] { cbFiltrClick(); }));
  connect(form->mnPorog, &QAction::triggered, this, Guard([this] { mnPorogClick(); }));
  connect(mnDelay, &QAction::triggered, this, Guard([this] { mnDelayClick(); }));
  connect(btDelay, &QPushButton::clicked, this, Guard([this] { btDelayClick(); }));
  connect(form->btARU, &QPushButton::clicked, this, Guard([this] { btARUClick(); }));
  connect(btSound, &QPushButton::clicked, this, Guard([this] { btSoundClick(); }));
  connect(btSoundOff, &QPushButton::clicked, this, Guard([this] { btSoundOffClick(); }));
  connect(rbAM, &QRadioButton::clicked, this, Guard([this] { rgDemodClick(); }));
  connect(rbFM, &QRadioButton::clicked, this, Guard([this] { rgDemodClick(); }));
  connect(cbSndRBW, &QComboBox::activated, this, Guard([this] { cbSndRBWChange(); }));
  // Unlike the click signals, valueChanged is also sent when code moves the slider. Code that must
  // not start the volume timer blocks the slider's signals.
  connect(AUX_TrackBar1, &QSlider::valueChanged, this, Guard([this] { AUX_TrackBar1Change(); }));
  connect(Ts, &QTimer::timeout, this, Guard([this] { TsTimer(); }));
  connect(Timer4, &QTimer::timeout, this, Guard([this] { Timer4Timer(); }));
  connect(Button6, &QPushButton::clicked, this, Guard([this] { Button6Click(); }));
  connect(mnCalibr, &QAction::triggered, this, Guard([form] { form->mnCalibrClick(); }));
  connect(mnSaveSET, &QAction::triggered, this, Guard([form] { form->mnSaveSETClick(); }));
  connect(mnLoadSET, &QAction::triggered, this, Guard([form] { form->ReloadSettings(); }));
  connect(mnSave, &QAction::triggered, this, Guard([form] { form->mnSaveClick(); }));
  connect(mnOpen, &QAction::triggered, this, Guard([form] { form->mnOpenClick(true); }));
  connect(mnClose, &QAction::triggered, this, Guard([form] { form->mnCloseClick(); }));
  // Comes last, since a plug-in request may use Logic with all its callbacks.
  InstallHostHooks();
}

// These hooks hold pointers to the view or its form, so they are cleared before either is gone. A
// hook added in InstallHostHooks needs its line here too.
TRpuControlsView::~TRpuControlsView() {
  RpuCmdHooks.ReloadSettings = nullptr;
  RpuCmdHooks.SweepTimeMs = nullptr;
  RpuCmdHooks.ApplySettings = nullptr;
  RpuCmdHooks.SetEnabled = nullptr;
  RpuCmdHooks.SpecMode = nullptr;
  RpuCmdHooks.SetFreq = nullptr;
  RpuCmdHooks.Calibrate = nullptr;
  RpuCmdHooks.ApplyListIndex = nullptr;
}

void TRpuControlsView::InstallHostHooks() {
  TPnrm1* f = form_;
  RpuCmdHooks.ReloadSettings = [f] { f->ReloadSettings(); };
  RpuCmdHooks.SweepTimeMs = [f] { return f->GetSweepTime(); };
  RpuCmdHooks.ApplySettings = [f] { f->Set_RPUClick(); };
  // 0 turns the panorama off, 1 turns it on with its receiver group, 2 freezes the trace: the
  // panorama is enabled but the group is locked. The window state is changed before the enabling.
  // For example, going from 2 to 1 first closes the frozen view, then enables both.
  RpuCmdHooks.SetEnabled = [f](int32_t n) {
    if (n != 2 && f->WindowState() == TPnrm1::kWindowFile) f->mnCloseClick();
    if (n == 2) {
      f->mnOpenClick(false);  // frozen, also over a shown window file
    } else if (f->WindowState() == TPnrm1::kFrozen) {
      f->mnCloseClick();
    }
    f->SetPanoramaEnabled(n != 0);
    f->gbRPU->setEnabled(n == 1);
  };
  // A negative number only asks. The result is the selection after the call, so a number above 4,
  // which clears the selection, gives -1.
  RpuCmdHooks.SpecMode = [f](int32_t n) {
    if (n >= 0) f->SetSpecMode(n);
    return f->SpecModeIndex();
  };
  RpuCmdHooks.SetFreq = [f](int64_t centre) {
    // Keeps the present span; the last argument suppresses messages, as the request comes from the
    // plug-in.
    f->SetFreqSpan(centre, RPUdata.Settings.Span, true, false);
  };
  RpuCmdHooks.Calibrate = [f] { f->mnCalibrClick(); };
  RpuCmdHooks.ApplyListIndex = [this](orv::RpuListKind kind, int index) {
    return Logic.ApplyListIndex(kind, index);
  };
}

void TRpuControlsView::SetDriverCaps(const orv::TDriverCaps& caps) {
  auto fill = [](QComboBox* box, const std::vector<std::string>& items, int index) {
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& s : items) box->addItem(orv::ToQ(s));
    // Only the shown index is clamped, the stored one isn't changed here: with 6 items and a
    // stored index of 9 the box shows 5. An empty list shows nothing.
    box->setCurrentIndex(items.empty() ? -1 : std::clamp(index, 0, int(items.size()) - 1));
  };
  fill(cbRBW, caps.RbwItems, RPUdata.RbwList.cur);
  // Must hold the same items as cbRBW, because cbSndRBWChange and btSoundClick copy the index from
  // one box to the other.
  fill(cbSndRBW, caps.RbwItems, RPUdata.RbwList.cur);
  fill(cbVBW, caps.VbwItems, RPUdata.VbwList.cur);
  fill(cbREF, caps.RefItems, RPUdata.RefList.cur);
  // A single reference level leaves nothing to choose.
  cbREF->setEnabled(caps.RefItems.size() > 1);
  cbATT->setEnabled(caps.AttEnabled);
  RefBox.SetTag(-1);
  AttBox.SetTag(-1);
  mnCalibr->setEnabled(caps.Calibration);
  btSound->setEnabled(caps.Sound);
  AUX_TrackBar1->setEnabled(caps.Volume);
  VolumeMin = caps.VolumeMin;
  VolumeMax = caps.VolumeMax;
  if (caps.Volume) {
    // Blocked so that this preset doesn't start the volume timer.
    const QSignalBlocker block(AUX_TrackBar1);
    AUX_TrackBar1->setValue(5);
  }
}

// ---------------------------------------------------------------- value controls

void TRpuControlsView::rpuREFChange(bool sender) { Logic.REFChange(sender); }
void TRpuControlsView::rpuATTChange(bool sender) { Logic.ATTChange(sender); }
void TRpuControlsView::rpuRBWChange() { Logic.RBWChange(); }
void TRpuControlsView::rpuVBWChange() { Logic.VBWChange(); }

void TRpuControlsView::rgSpectrClick(int index) {
  Logic.SpecModeChange(index, form_->WindowState());
}

void TRpuControlsView::cbFiltrClick() { Logic.FilterChange(cbFiltr->isChecked()); }

void TRpuControlsView::mnPorogClick() {
  // The action toggled its own mark.
  RPUdata.ShowThreshold = form_->mnPorog->isChecked() ? 1 : 0;
}

void TRpuControlsView::mnDelayClick() {
  edDelay->setText(QString::number(RPUdata.ProgDelay));
  gbDelay->show();
}

void TRpuControlsView::btDelayClick() {
  const std::string text = orv::FromQ(edDelay->text());
  int32_t ms = 0;
  // A rejected text leaves the stored delay, the field and the group as they are, so the operator
  // can correct the entry and press OK again.
  if (!orv::ParseProgDelay(text, ms)) {
    orv::dlg::MessageBox("'" + text + "' - не целое число миллисекунд от 0 до " +
                             orv::IntToStr(orv::kMaxProgDelay),
                         "ОШИБКА ВВОДА!", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  RPUdata.ProgDelay = ms;
  gbDelay->hide();
}

// ---------------------------------------------------------------- automatic range

namespace {
// Lets orv::AutoRange work on the real receiver: it takes sweeps, reads the status of the trace
// and steps the reference level or the attenuator. False means that a sweep failed or that a step
// wasn't made. It refers to the view, so it lives no longer than the call in btARUClick.
class TPanoramaRange : public orv::AutoRangeOps {
 public:
  explicit TPanoramaRange(TRpuControlsView& v) : v_(v) {}
  uint32_t TraceStatus() override { return RPUdata.TraceStatus; }
  bool Sweep() override {
    if (SingleSweep() == 0) return false;
    // Handles waiting events between sweeps, so the window stays responsive during the run. Other
    // handlers can run here, and Pnrm1 is tested after it.
    orv::ProcessMessages();
    if (Pnrm1) {
      Pnrm1->DrawSpectrum();
      // The trace goes into the picture even while the window is hidden; only the repaint and the
      // raising need it visible.
      if (Pnrm1->isVisible()) {
        Pnrm1->RepaintPlot();
        RaiseUnderStayOnTop(Pnrm1);
      }
    }
    return true;
  }
  bool StepRef(int32_t d) override {
    return orv::StepRpuValue(RPUdata, &RPUdata.RefList, d, &v_.Logic) == 1;
  }
  bool StepAttUp() override {
    return orv::StepRpuValue(RPUdata, &RPUdata.AttList, 1, &v_.Logic) == 1;
  }

 private:
  TRpuControlsView& v_;
};
}  // namespace

void TRpuControlsView::btARUClick() {
  TPanoramaRange ops(*this);
  orv::AutoRange(ops);
}

// ---------------------------------------------------------------- sound

void TRpuControlsView::btSoundClick() {
  // The flag's earlier value is kept so that btSoundOffClick restores it: a hold that was on
  // before the sound stays on after it.
  SoundHold = FlagGet(HoldFlag);
  FlagSet(HoldFlag, true);
  gbSound->show();
  form_->gbRPU->hide();
  if (Wait1) Wait1->ShowNow();
  // Taken before anything changes the bandwidths, because choosing a sound bandwidth moves cbRBW
  // too.
  SoundSweepText = orv::FromQ(form_->rpuEdST->text());
  SoundRbwIndex = cbRBW->currentIndex();
  SoundVbwIndex = cbVBW->currentIndex();
  {
    const QSignalBlocker block(cbSndRBW);
    cbSndRBW->setCurrentIndex(SoundRbwIndex);
  }
  if (fmRPU) {
    fmRPU->SetParam(orv::kParamSoundOn, "");
    fmRPU->LastFreq = -1;
  }
  form_->SetFreqSpan(RPUdata.Settings.Freq, RPUdata.Settings.Span, true, true);
  if (fmRPU) {
    fmRPU->SetParam(orv::kParamDemodFreq, orv::IntToStr(RPUdata.Settings.Freq));
    // The driver supplies the command text itself: it is asked for it, and its answer is sent back
    // as a command.
    fmRPU->SendCmd(DriverAnswer(orv::kAskSoundOn));
  }
  (orv::SoundUsesAm(RPUdata.Settings.RBW) ? rbAM : rbFM)->setChecked(true);
  // Checking a button in code sends no click, so the handler is called here. It also applies the
  // bandwidth and volume, and closes the wait window before it returns.
  rgDemodClick();
  if (Wait1) Wait1->close();
}

void TRpuControlsView::rgDemodClick() {
  if (Wait1) Wait1->ShowNow();
  if (fmRPU) fmRPU->SetParam(rbFM->isChecked() ? orv::kParamFm : orv::kParamAm, "");
  cbSndRBWChange();
  // Makes TsTimer forget the last volume sent, so the volume goes out again after a change of
  // demodulation even if the slider hasn't moved.
  LastVolume = -1;
  TsTimer();
  if (Wait1) Wait1->close();
}

void TRpuControlsView::cbSndRBWChange() {
  // Sound has no bandwidth setting of its own: the index is copied to the main box and applied by
  // the ordinary RBW handler.
  RbwBox.SetItemIndex(cbSndRBW->currentIndex());
  rpuRBWChange();
}

void TRpuControlsView::AUX_TrackBar1Change() { Ts->start(); }

// Runs from the timer and also directly from rgDemodClick and btSoundOffClick; stopping the timer
// drops a countdown still pending, so the same move isn't handled twice.
void TRpuControlsView::TsTimer() {
  Ts->stop();
  // Nothing is sent while the sound group is hidden or the driver offers no volume control.
  if (!gbSound->isVisible() || !AUX_TrackBar1->isEnabled()) return;
  const int32_t v = orv::VolumeOfBar(AUX_TrackBar1->value(), VolumeMin, VolumeMax);
  if (v == LastVolume) return;
  LastVolume = v;
  if (fmRPU) fmRPU->SetParam(orv::kParamVolume, orv::IntToStr(v));
}

void TRpuControlsView::btSoundOffClick() {
  // The operator's position is kept while the slider goes to 5 for switching off, and is shown
  // again below for the next time.
  SoundBarPosition = AUX_TrackBar1->value();
  form_->gbRPU->show();
  {
    const QSignalBlocker block(AUX_TrackBar1);
    AUX_TrackBar1->setValue(5);
  }
  // Must come before the group is hidden, as TsTimer sends nothing for a hidden group.
  TsTimer();
  gbSound->hide();
  // Read once, so that showing and closing the wait window agree even if the flag changes in
  // between. No wait window appears during a stop.
  const bool stopping = FlagGet(RPUdata.StopAcq) != 0;
  if (Wait1 && !stopping) Wait1->ShowNow();
  if (fmRPU) fmRPU->SendCmd(DriverAnswer(orv::kAskSoundOff));
  // SetItemIndex doesn't run a handler, so each one is called after it. VBW and the sweep time
  // follow the RBW, so their saved values have the last word.
  RbwBox.SetItemIndex(SoundRbwIndex);
  rpuRBWChange();
  VbwBox.SetItemIndex(SoundVbwIndex);
  rpuVBWChange();
  form_->rpuEdST->setText(orv::ToQ(SoundSweepText));
  form_->btSetSTClick();
  {
    const QSignalBlocker block(AUX_TrackBar1);
    AUX_TrackBar1->setValue(SoundBarPosition);
  }
  // Released after the saved settings have been applied again.
  FlagSet(HoldFlag, SoundHold);
  if (Wait1 && !stopping) Wait1->close();
}

// ---------------------------------------------------------------- calibration, command

void TRpuControlsView::Timer4Timer() {
  if (!fmRPU || !orv::WantsHourlyCalibration(fmRPU->Saved.Driver)) return;
  // The calibration shows a modal dialog that keeps handling timers. Stopping this one prevents a
  // second entry, and the next hour counts from the end of the calibration.
  Timer4->stop();
  form_->mnCalibrClick();
  Timer4->start();
}

void TRpuControlsView::Button6Click() {
  std::string cmd;
  if (!orv::dlg::InputQuery("Ручной Ввод Команд", "Введите команду", cmd)) return;
  if (fmRPU && !cmd.empty()) fmRPU->SendCmd(cmd);
}

// ---------------------------------------------------------------- the form's side

orv::RpuValueBoxes* TPnrm1::ValueBoxes() { return Controls ? &Controls->Logic : nullptr; }

int32_t TPnrm1::GetSweepTime() const { return RPUdata.Settings.SweepTime; }

void TPnrm1::SetCalibrationTimer(bool enabled) {
  if (!Controls) return;
  // Starting a timer that is already running begins the hour again.
  if (enabled) Controls->Timer4->start();
  else Controls->Timer4->stop();
}

bool TPnrm1::CalibrationTimer() const { return Controls && Controls->Timer4->isActive(); }

void TPnrm1::SetSpecMode(int32_t mode) {
  if (!Controls) return;
  TRpuControlsView& c = *Controls;
  if (mode < 0 || mode > 4) {
    // No mode selected.
    c.rgSpectr->setExclusive(false);
    // An exclusive group won't let its checked button be unchecked, so exclusivity is lifted
    // around this loop. The click handler isn't run on this path.
    for (QRadioButton* b : c.rbSpectr) {
      const QSignalBlocker block(b);
      b->setChecked(false);
    }
    c.rgSpectr->setExclusive(true);
    return;
  }
  // Like a click, the handler runs only when the selection changes.
  if (c.rgSpectr->checkedId() != mode) {
    {
      // The group's signals are blocked; the handler is called explicitly below instead.
      const QSignalBlocker block(c.rgSpectr);
      c.rbSpectr[mode]->setChecked(true);
    }
    c.rgSpectrClick(mode);
  }
  // The focus follows the mode even if it was already selected, but isn't taken from another
  // window or given to a locked group.
  if (isActiveWindow() && gbRPU->isEnabled()) c.rbSpectr[mode]->setFocus();
}

int32_t TPnrm1::SpecModeIndex() const { return Controls ? Controls->rgSpectr->checkedId() : -1; }

void TPnrm1::mnCalibrClick() {
  // The menu item's enabled state doubles as the mark that the driver can calibrate, so calls from
  // the hourly timer and the plug-in are held back by it as well.
  if (!Controls || !Controls->mnCalibr->isEnabled()) return;
  // Read before SetSpecMode(1), whose handler works on the settings.
  const int32_t mode = RPUdata.Settings.SpecMode;
  SetSpecMode(1);
  if (fmRPU) fmRPU->SendCmd(DriverAnswer(orv::kAskCalibration));
  TCalibrationWait wait;
  // The result isn't used: OK, running out and closing the window all go on to restore the mode.
  orv::dlg::RunModal(wait);
  SetSpecMode(mode);
}
