// The signals window: its views, its acquisition thread and its files.
#include "mform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "clock.h"
#include "helpers.h"
#include "jobrun_port.h"
#include "modulation.h"
#include "plugin_cmd.h"
#include "pump.h"
#include "qt_plot_canvas.h"
#include "qtext.h"
#include "signal_cs.h"
#include "snx_lib.h"
#include "sound_tone.h"
#include "wait1.h"

using orv::ToQ;
using orv::FromQ;

// Takes signal blocks from an acquisition thread, processes them for the chosen view and draws
// them into the plot image. A block handed over by the thread starts a one-shot timer through the
// event loop; its handler runs the pipeline, stores the outcome and calls Redraw, which works from
// the stored results. Station holds the state they share: the set-up, the buffer, the thread's
// flags and the plotting context. btSetTClick has to fix band, length and mode before a block can
// be processed, and opening, changing view and loading a file all go through it. A loaded snapshot
// takes the place of live data on the same path.
TSignalsHooks SignalsHooks;

// The whole trimmed text has to be one number: from_chars must stop exactly at its end. "-5" gives
// -5, while "12a", "+5", an empty field or a number too large for 64 bits gives def.
int64_t FieldInt(const QLineEdit* e, int64_t def) {
  const std::string t = FromQ(e->text().trimmed());
  int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty() ? v : def;
}

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kAxis = 0x00FFFF;

// Works like FieldInt but takes a comma as the decimal point, because from_chars knows just the
// point in any locale: "0,5" gives 0.5. It also parses "inf" and "nan", so the finite test is what
// sends those to def.
double FieldFloat(const QLineEdit* e, double def) {
  std::string t = FromQ(e->text().trimmed());
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty() && std::isfinite(v) ? v
                                                                                               : def;
}

// With no callback set the command is dropped and 0 returned, so callers need no test of their
// own.
int Rpu(int cmd, void* arg) { return RpuCmd ? RpuCmd(cmd, arg) : 0; }

}  // namespace

// ---------------------------------------------------------------- plot image

TPlotImage::TPlotImage(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 200);
  // Qt no longer clears the background before painting, so paintEvent has to cover the widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlotImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Until the first Redraw there is no image, and the area would otherwise keep whatever was on
  // the screen.
  if (Image.isNull()) p.fillRect(rect(), Qt::black);
  else p.drawImage(0, 0, Image);
}

// The image is drawn unscaled at 0,0, so the widget's coordinates are passed on as image pixels.
void TPlotImage::mousePressEvent(QMouseEvent* e) {
  if (OnClick) OnClick(int(e->position().x()), int(e->position().y()));
}

// The handler set by the window is Redraw, which makes a new image when the size has changed.
void TPlotImage::resizeEvent(QResizeEvent*) {
  if (OnResize) OnResize();
}

// ---------------------------------------------------------------- window

TmForm::TmForm(QWidget* parent) : TForm("TmForm", "Сигналы", parent) {
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  root->addLayout(left, 1);

  // Top row: view, bandwidth, time.
  auto* row1 = new QHBoxLayout;
  cbMode = new QComboBox(this);
  for (const char* v : dsp::kViewNames) cbMode->addItem(ToQ(v));
  cbBW = new QComboBox(this);
  edTime = new QLineEdit("500", this);
  edTime->setMaximumWidth(70);
  btSetT = new QPushButton(ToQ("T, мс"), this);
  btSetT->setToolTip(ToQ("Установить время измерения"));
  lbBlockTime = new QLabel(this);
  cbPause = new QCheckBox(ToQ("Стоп"), this);
  cbDemo = new QCheckBox(ToQ("DEMO"), this);
  cbDemo->setChecked(true);
  row1->addWidget(cbMode);
  row1->addWidget(cbBW);
  row1->addWidget(edTime);
  row1->addWidget(btSetT);
  row1->addWidget(lbBlockTime);
  row1->addWidget(cbPause);
  row1->addWidget(cbDemo);
  row1->addStretch();
  left->addLayout(row1);

  // Processing row.
  auto* row2 = new QHBoxLayout;
  cbKih = new QCheckBox(ToQ("КИХ"), this);
  cbDump = new QCheckBox(ToQ("Dump"), this);
  cbFilter = new QCheckBox(ToQ("Filter: Fo,Hz"), this);
  edFfilt = new QLineEdit("0", this);
  edFfilt->setMaximumWidth(70);
  edDFfilt = new QLineEdit("100", this);
  edDFfilt->setMaximumWidth(60);
  cbLogSpec = new QCheckBox(ToQ("Логарифм"), this);
  cbAvgSpec = new QCheckBox(ToQ("Усреднение"), this);
  cbLockSc = new QCheckBox(ToQ("LockScale"), this);
  cbHiPass = new QCheckBox(ToQ("ФВЧ"), this);
  for (QWidget* w : std::initializer_list<QWidget*>{cbKih, cbDump, cbFilter, edFfilt, edDFfilt,
                                                     cbLogSpec, cbAvgSpec, cbLockSc, cbHiPass})
    row2->addWidget(w);
  row2->addStretch();
  left->addLayout(row2);

  // The plot with its read-outs.
  Im = new TPlotImage(this);
  Im->setMinimumSize(640, 400);
  left->addWidget(Im, 1);
  // A child of the plot, so ImMouseDown can place it with the click's own coordinates.
  LbVisir = new QLabel(Im);
  LbVisir->setStyleSheet("color: yellow; background: transparent;");
  LbVisir->hide();
  auto* row3 = new QHBoxLayout;
  cbSync = new QCheckBox(ToQ("Синхро"), this);
  btScaleX = new QToolButton(this);
  btScaleX->setText(ToQ("<==>"));
  btScaleX->setToolTip(ToQ("Левая кнопка: сжать, правая: растянуть"));
  // Keeps the right button for the widget itself instead of a context menu, so that its press
  // reaches eventFilter.
  btScaleX->setContextMenuPolicy(Qt::PreventContextMenu);
  SB = new QScrollBar(Qt::Horizontal, this);
  SB->setRange(0, 100);
  LbVizir = new QLabel(this);
  LbVizir->setMinimumWidth(110);
  row3->addWidget(cbSync);
  row3->addWidget(btScaleX);
  row3->addWidget(SB, 1);
  row3->addWidget(LbVizir);
  left->addLayout(row3);

  // Right column: status, receiver, files, generator.
  auto* right = new QVBoxLayout;
  root->addLayout(right);
  LbStatus = new QLabel(this);
  LbStatus->setMinimumSize(170, 150);
  LbStatus->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  LbStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  right->addWidget(LbStatus);
  auto* fo = new QHBoxLayout;
  fo->addWidget(new QLabel(ToQ("Fo, Гц"), this));
  edFo = new QSpinBox(this);
  edFo->setRange(-150000, 150000);
  edFo->setValue(200);
  fo->addWidget(edFo);
  right->addLayout(fo);
  cbPowerON = new QCheckBox(ToQ("Коммутатор Вкл."), this);
  cbAFT = new QCheckBox(ToQ("АПЧ"), this);
  right->addWidget(cbPowerON);
  right->addWidget(cbAFT);
  auto* files = new QHBoxLayout;
  btLoad = new QPushButton(ToQ("Загрузить..."), this);
  btSave = new QPushButton(ToQ("Сохранить..."), this);
  btSave->setToolTip(ToQ("Сохранить сигнал в файл..."));
  files->addWidget(btLoad);
  files->addWidget(btSave);
  right->addLayout(files);
  BuildGenerator(this);
  right->addWidget(gbGen);
  right->addStretch();

  tmThread = new QTimer(this);
  tmThread->setInterval(1);
  // One start gives one run of tmThreadTimer, and starting it again while it is pending does not
  // queue a second run.
  tmThread->setSingleShot(true);

  connect(btSetT, &QPushButton::clicked, this, [this] { RunGuarded("btSetT", [this] { btSetTClick(); }); });
  // activated comes from the user's choice alone. Filling the list or calling setCurrentIndex from
  // code does not set the module up again, so such code calls btSetTClick itself where it needs
  // to.
  connect(cbBW, qOverload<int>(&QComboBox::activated), this,
          [this](int) { RunGuarded("cbBW", [this] { btSetTClick(); }); });
  connect(edTime, &QLineEdit::textEdited, this, [this] { btSetT->setEnabled(true); });
  connect(cbPause, &QCheckBox::clicked, this, [this] { RunGuarded("cbPause", [this] { cbPauseClick(); }); });
  connect(edFmod, &QLineEdit::textEdited, this, [this] { btSetFm->setEnabled(true); });
  connect(btSetFm, &QPushButton::clicked, this, [this] { RunGuarded("btSetFm", [this] { btSetFmClick(); }); });
  connect(cbSync, &QCheckBox::clicked, this, [this] { Redraw(); });
  // clicked reports the left button; the others are caught by the event filter installed on the
  // next line.
  connect(btScaleX, &QToolButton::clicked, this, [this] { btScaleXMouseDown(true); });
  btScaleX->installEventFilter(this);
  // valueChanged also fires when code moves the bar, which is why Redraw blocks the bar's signals
  // while it adjusts the range.
  connect(SB, &QScrollBar::valueChanged, this, [this] { RunGuarded("SB", [this] { SBChange(); }); });
  connect(cbPowerON, &QCheckBox::clicked, this, [this] { RunGuarded("cbPowerON", [this] { cbPowerONClick(); }); });
  connect(btLoad, &QPushButton::clicked, this, [this] { RunGuarded("btLoad", [this] { btLoadClick(); }); });
  connect(btSave, &QPushButton::clicked, this, [this] { RunGuarded("btSave", [this] { btSaveClick(); }); });
  connect(edFo, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { Driver.SetOffset(v); });
  connect(tmThread, &QTimer::timeout, this, [this] { RunGuarded("tmThread", [this] { tmThreadTimer(); }); });
  Im->OnClick = [this](int x, int y) { RunGuarded("Im", [&] { ImMouseDown(x, y); }); };
  Im->OnResize = [this] { Redraw(); };
  for (QCheckBox* b : {cbLogSpec, cbAvgSpec, cbLockSc, cbHiPass, cbKih, cbFilter})
    connect(b, &QCheckBox::clicked, this, [this] { Redraw(); });

  // Both boxes belong to the spectrum view; tmThreadTimer shows or hides them by the view of the
  // block it handles.
  cbLogSpec->setVisible(false);
  cbAvgSpec->setVisible(false);
  cbMode->setObjectName("cbMode");
  LbStatus->setObjectName("LbStatus");
  Im->setObjectName("Im");
  cbPause->setObjectName("cbPause");
  resize(1100, 640);

  // The acquisition thread: it starts suspended; a block it hands over is processed
  // here by the one-shot timer, started from its thread through the event loop.
  Thread = std::make_unique<dsp::TDSP_Thread>(
      Station.thread,
      [this](uint32_t* buf, int32_t n) {
        // Acquisition runs outside the window's thread, where widgets must not be touched, so the
        // choice is read from a member that the box's toggled handler keeps up to date.
        if (cbDemoChecked_) {
          // The simulator directly, whatever module is attached.
          return Driver.DspModuleAcquire(buf, n);
        }
        return Station.driver.DspModuleAcquire(buf, n);
      },
      [this] { QMetaObject::invokeMethod(tmThread, qOverload<>(&QTimer::start), Qt::QueuedConnection); });
  connect(cbDemo, &QCheckBox::toggled, this, [this](bool on) { cbDemoChecked_ = on; });

  LoadSoundKeys();
}

TmForm::~TmForm() {
  // The module lets a block under way go, then the thread ends and is joined before
  // anything it uses goes.
  Shutdown();
  Driver.DspModuleClose();
  if (Thread) Thread->Terminate();
  Thread.reset();
  Driver.NoiseMeterClose();
}

// Runs from FormClose and again from the destructor, so it has to bear being repeated. A timer
// start already queued by the thread can still arrive afterwards; with delivered at 0 it finds no
// live block to process.
void TmForm::Shutdown() {
  Timer2->stop();
  Timer3->stop();
  tmThread->stop();
  if (Thread) Thread->Suspend();
  Station.thread.delivered = 0;  // a block not drawn yet is dropped with the timer
  // The device is tested as well as the box, so a sound still open with the box cleared is stopped
  // too.
  if (cbSound->isChecked() || dsp::SoundDeviceOpen()) {
    cbSound->setChecked(false);
    dsp::StopToneSound();
  }
}

// The station gets the receiver record and folders before the module is initialised. False means
// that initialisation failed; true says nothing about what was done in the window.
bool TmForm::OpenSignals() {
  Station.record = RPU;
  Station.progDir = RPU && RPU->ProgDir ? RPU->ProgDir : "";
  Station.jobDir = JobDir;
  if (!dsp::InitDspAndNoiseMeter(Station, true, false, true)) return false;
  // A window already on screen is brought to the front instead of being run modally a second time.
  if (isVisible()) {
    raise();
    activateWindow();
  } else {
    orv::dlg::RunModal(*this);
  }
  return true;
}

void TmForm::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored, and must not start the set-up over again.
  if (e->spontaneous()) return;
  RunGuarded("FormShow", [this] { FormShow(); });
}

void TmForm::FormShow() {
  shown_ = true;
  Station.record = RPU;
  if (RPU && RPU->ProgDir) Station.progDir = RPU->ProgDir;
  Station.jobDir = JobDir;
  dsp::DemoDsp demo;
  dsp::LoadDemoDsp(Station.progDir + dsp::kDemoDspFile, demo);
  Driver.SetDemo(demo);
  edFo->setValue(demo.F1);
  // setValue signals just when the number changes, so the offset is also passed on directly for
  // the case where the field already held F1.
  Driver.SetOffset(demo.F1);
  Driver.SetTone(tbFsound->value());
  cbPowerON->setEnabled(SwitchState == 1);
  if (RPU) {
    const int32_t mode = SweepModeRequest;
    // The request is copied as four raw bytes at the field's offset, which makes no demand on the
    // field's alignment or declared type. It has to be in place before rpuSetRPU is sent.
    std::memcpy(reinterpret_cast<char*>(&RPU->Settings) + offsetof(TRpuSettings, SweepMode), &mode,
                sizeof mode);
    Rpu(orv::rpuSetRPU, nullptr);
  }
  // A negative lastOpen is an error code: the window stays open with the message, but the thread
  // is not resumed.
  if (Station.lastOpen >= 0) {
    const int64_t rbw = RPU ? int64_t(RPU->Settings.RBW) : 0;
    const int32_t i = dsp::SelectBandwidth(Station.dsp.bandTable, rbw);
    // An index outside the list leaves the band as it was.
    if (i >= 0 && i < cbBW->count()) cbBW->setCurrentIndex(i);
    Thread->Resume();
    // Selecting the band above did not trigger a set-up, so it is made here with the current time,
    // band and view.
    btSetTClick();
  } else {
    orv::dlg::MessageBox("Ошибка инициазизации модуля ЦОС #" + orv::IntToStr(Station.lastOpen) +
                             "\nИзмерение модумяции невозможно.",
                         "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  }
}

void TmForm::closeEvent(QCloseEvent* e) {
  RunGuarded("FormClose", [this] { FormClose(); });
  TForm::closeEvent(e);
}

// A dialog can end with a result code without a close event, and a close event can lead here in
// turn. Both paths call FormClose, and shown_ keeps the shut-down to one run per showing.
void TmForm::done(int r) {
  RunGuarded("FormClose", [this] { FormClose(); });
  TForm::done(r);
}

void TmForm::FormClose() {
  // The generator's settings and the noise meter's port (chosen on the results window)
  // are kept at every close, also of a window that was not shown since the last one.
  if (!shown_) {
    SaveSoundKeys();
    return;
  }
  // Cleared before anything else, because ProcessMessages below can bring a nested close, which
  // then takes the short branch above.
  shown_ = false;
  Timer3->stop();
  Shutdown();
  // Events already queued are run now, after Shutdown, so a late timer start meets a cleared
  // delivered flag.
  orv::ProcessMessages();
  orv::Sleep(100);
  if (SignalsHooks.SetDevicePower) SignalsHooks.SetDevicePower(0);
  SaveSoundKeys();
  Rpu(orv::rpuReset, nullptr);
}

// ---------------------------------------------------------------- DspUi

void TmForm::ShowWait(const std::string& c, const std::string& l1, const std::string& l2) {
  ::ShowWait(c, l1, l2);
}

// The wait window may not have been created yet, in which case there is nothing to hide.
void TmForm::HideWait() {
  if (Wait1) Wait1->hide();
}

// Without the hook, the port number kept in the sound settings is used.
int32_t TmForm::ComPortIndex() {
  return SignalsHooks.ComPortIndex ? SignalsHooks.ComPortIndex() : Sound.ComPort;
}

void TmForm::EnableComPort(bool enabled) {
  if (SignalsHooks.EnableComPort) SignalsHooks.EnableComPort(enabled);
}

bool TmForm::DumpChecked() { return SignalsHooks.DumpChecked && SignalsHooks.DumpChecked(); }

void TmForm::SetBandwidthItems(const std::vector<std::string>& items, int32_t selected) {
  cbBW->clear();
  for (const std::string& s : items) cbBW->addItem(ToQ(s));
  // A selected outside the list leaves nothing selected (index -1), and btSetTClick then returns
  // without a set-up.
  cbBW->setCurrentIndex(selected);
}

void TmForm::SetCaption(const std::string& caption) { TForm::SetCaption(caption); }

void TmForm::SetBlockTime(int32_t ms) { lbBlockTime->setText(ToQ(orv::IntToStr(ms) + " мс")); }

bool TmForm::PauseChecked() { return cbPause->isChecked(); }

// The modulation view gets its status text here; tmThreadTimer leaves the label alone in that
// view.
void TmForm::ShowModulation(const std::string& status) {
  LbStatus->setText(ToQ(status));
  Redraw();
}

// ---------------------------------------------------------------- controls

int32_t TmForm::BandHz() const { return int32_t(Station.BandKHz(Station.dsp.bandIndex)) * 1000; }

int32_t TmForm::ToneHz() const { return tbFsound->value(); }

void TmForm::btSetTClick() {
  // Empty or unreadable text counts as 0 and longer times are cut to 100000 before
  // NormalizeMeasTime turns the number into a usable one.
  const int32_t time = dsp::NormalizeMeasTime(int32_t(std::clamp<int64_t>(FieldInt(edTime, 0), 0, 100000)));
  const int32_t band = cbBW->currentIndex();
  // currentIndex is -1 when nothing is selected; the old set-up then stays in force.
  if (band < 0 || band >= Station.BandCount()) return;
  Station.dsp.bandIndex = band;
  const int64_t hz = int64_t(Station.BandKHz(band)) * 1000;
  // Milliseconds times hertz: 500 ms at 10 kHz is 500 x 10000 / 1000 = 5000 samples. The product
  // is formed in 64 bits because 100000 ms at 48 kHz is already 4.8 billion.
  Station.dsp.sampleCount = int32_t(int64_t(time) * hz / 1000);
  // The converter view takes plain samples and the other views take complex ones, so crossing
  // between them needs a new set-up.
  Station.dsp.complexMode = cbMode->currentIndex() != dsp::svAdc ? 1 : 0;
  // On failure the plotting rate is not updated, and the button keeps its state so that the set-up
  // can be tried again.
  if (!dsp::DspSetupAcquisition(Station)) return;
  Station.wave.sampleRate = float(hz);
  SetSine(tbFsound->value());
  btSetT->setEnabled(false);
}

void TmForm::cbPauseClick() {
  // The thread's flag follows the box; the receiver is reset on pause and gets its sweep mode and
  // settings again on release, as when the window is shown.
  Station.thread.pause = cbPause->isChecked() ? 1 : 0;
  if (cbPause->isChecked()) {
    Rpu(orv::rpuReset, nullptr);
  } else if (RPU) {
    const int32_t mode = SweepModeRequest;
    std::memcpy(reinterpret_cast<char*>(&RPU->Settings) + offsetof(TRpuSettings, SweepMode), &mode,
                sizeof mode);
    Rpu(orv::rpuSetRPU, nullptr);
  }
}

void TmForm::btSetFmClick() {
  // Unreadable text gives 1000 Hz; numbers are held to the range of the sine track bar, so 50
  // becomes 200.
  SetSine(int32_t(std::clamp<int64_t>(FieldInt(edFmod, 1000), dsp::kSineMinHz, dsp::kSineMaxHz)));
  btSetFm->setEnabled(false);
}

// XScale is samples per pixel. The left button doubles it while the block is wider than the plot:
// 2000 samples on 640 pixels go 1, 2, 4 and stop there, as 500 columns fit. Another button halves
// it until it is 0.1 or less, so 0.15 becomes 0.075 and stays.
void TmForm::btScaleXMouseDown(bool leftButton) {
  const int32_t n = Station.block.re ? Station.block.re->count : 0;
  if (!leftButton) {
    if (XScale > 0.1f) XScale /= 2;
  } else if (n / XScale > Im->width()) {
    XScale *= 2;
  }
  Redraw();
}

bool TmForm::eventFilter(QObject* o, QEvent* e) {
  if (o == btScaleX && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) {
    RunGuarded("btScaleX", [this] { btScaleXMouseDown(false); });
    // The press is consumed, so the button itself does not react to it.
    return true;
  }
  return TForm::eventFilter(o, e);
}

void TmForm::SBChange() {
  // While synchronising, the offset is chosen from the signal in tmThreadTimer, not from the bar.
  if (cbSync->isChecked()) return;
  const int32_t n = Station.block.re ? Station.block.re->count : 0;
  // The bar counts in percent of the block: with 5000 samples, 25 gives offset 1250.
  ViewOffset = int32_t(int64_t(n) * SB->value() / 100);
  Redraw();
}

void TmForm::cbPowerONClick() {
  if (SignalsHooks.SetDevicePower) SignalsHooks.SetDevicePower(cbPowerON->isChecked() ? 1 : 0);
}

// Does nothing unless the AFT box is ticked and a receiver is attached. The new centre is the
// current frequency plus fo, passed by address as a 64-bit number; the settings record is not
// written here.
void TmForm::AftRetune(int32_t fo) {
  if (!cbAFT->isChecked() || !RPU) return;
  int64_t centre = RPU->Settings.Freq;
  centre += fo;
  Rpu(orv::rpuSetFreq, &centre);
}

void TmForm::ImMouseDown(int x, int y) {
  const int32_t view = cbMode->currentIndex();
  std::string text;
  if (view == dsp::svSpectrum && LastOutcome.spectrum.n > 0) {
    // A pixel maps to a bin by offset and scale, then to hertz: with offset 50 and scale 2, x =
    // 100 is bin 250, and with spacing 2 and first frequency -1000 that reads -500 Hz. The same
    // three values place the bins in Redraw.
    const double bin = ViewOffset + x * double(XScale);
    const double hz = bin * LastOutcome.spectrum.spacing + LastOutcome.spectrum.firstBin;
    LbVizir->setText(ToQ(dsp::FixedText(hz, 3)));
    const auto& s = Pipeline.Spectrum.re->data;
    const size_t k = size_t(std::clamp<int64_t>(int64_t(bin), 0, int64_t(s.size()) - 1));
    if (!s.empty()) text = dsp::CursorText(hz, dsp::BinLevelDb(s[k], cbLogSpec->isChecked()));
  } else if (view == dsp::svModulation && ProcessedBlocks > 0) {
    // The 25 bins around the tone, 0.05 bins per pixel.
    const double spacing = Station.blockTimeMs > 0 ? 1000.0 / Station.blockTimeMs : 0;
    // Pixel 240 is bin 12, the tone itself; clicks beyond pixel 480 are held to the last bin, 24.
    const int32_t j = std::clamp(int32_t(std::lround(x * 0.05)), 0, 2 * dsp::kSideBins);
    // The first bin's frequency is truncated to whole hertz just as Redraw does, so the read-out
    // agrees with the plot. A 500 ms block has 2 Hz bins: for a 1000 Hz tone, bin 12 gives 976 +
    // 24 = 1000.
    const double hz = std::trunc(Pipeline.lastModulation.tone - dsp::kSideBins * spacing) + j * spacing;
    text = dsp::CursorText(hz, dsp::BinLevelDb(Pipeline.lastBins.Ma[j], false));
  }
  // Views without a cursor read-out, and a plot with no data yet, end here, and the old label is
  // taken away.
  if (text.empty()) {
    LbVisir->hide();
    return;
  }
  LbVisir->setText(ToQ(text));
  LbVisir->adjustSize();
  LbVisir->move(x + 4, y);
  LbVisir->show();
}

dsp::BlockOptions TmForm::Options() const {
  // The controls are copied once per block, so the pipeline works with one consistent set and
  // touches no widgets. Unreadable filter fields count as 0.
  dsp::BlockOptions opt;
  opt.view = cbMode->currentIndex();
  opt.fir = cbKih->isChecked();
  opt.filter = cbFilter->isChecked();
  opt.filterFo = FieldFloat(edFfilt, 0);
  opt.filterDf = FieldFloat(edDFfilt, 0);
  opt.spectrum.average = cbAvgSpec->isChecked();
  opt.spectrum.log = cbLogSpec->isChecked();
  opt.spectrum.lockScale = cbLockSc->isChecked();
  opt.hiPass = cbHiPass->isChecked();
  opt.tone = ToneHz();
  return opt;
}

// ---------------------------------------------------------------- blocks

void TmForm::tmThreadTimer() {
  tmThread->stop();
  // Live data is read only while the thread has a block handed over (a measurement
  // may have taken the buffer since, or the window closed).
  const bool delivered = Station.thread.delivered != 0;
  // A snapshot needs no delivery from the thread, so an empty Loaded is required as well before
  // giving up.
  if (!delivered && Loaded.empty()) return;
  const int32_t view = cbMode->currentIndex();
  cbLogSpec->setVisible(view == dsp::svSpectrum);
  cbAvgSpec->setVisible(view == dsp::svSpectrum);
  // The cursor text was worked out for the previous view and means nothing in the new one.
  if (view != lastView_) LbVisir->hide();
  // lastView_ is negative until the first block has been seen, so that block does not count as a
  // change of view.
  if (lastView_ >= 0 && (view == dsp::svAdc) != (lastView_ == dsp::svAdc)) {
    // Into or out of the converter output: the module is set up anew, this block is
    // of the other kind and is dropped.
    lastView_ = view;
    Station.thread.delivered = 0;
    btSetTClick();
    return;
  }
  lastView_ = view;

  const uint32_t* words = nullptr;
  int32_t count = 0;
  if (!Loaded.empty()) {
    // After a change of time or band the snapshot no longer matches the set-up and is not
    // processed.
    if (Loaded.size() == size_t(Station.sampleCount)) {
      words = Loaded.data();
      count = Station.sampleCount;
    }
  } else if (Thread->Delivered() == Station.buffer.data() &&
             size_t(Thread->DeliveredCount()) <= Station.buffer.size()) {
    // Only a block of the buffer in use: one delivered before a new set-up is gone.
    words = Station.buffer.data();
    count = Thread->DeliveredCount();
  }
  if (words && count > 0) {
    Station.acquireMs = Thread->AcquireMs();
    const dsp::BlockOptions opt = Options();
    LastOutcome = Pipeline.Process(words, count, opt);
    ++ProcessedBlocks;
    if (cbDump->isChecked()) {
      TModResult r;
      r.tone = ToneHz();
      r.time = Station.blockTimeMs;
      r.bandwidth = Station.sampleRate;
      wavelib::DumpSignalCs(JobDir, words, size_t(count), r);
      cbDump->setChecked(false);
    }
    if (LastOutcome.haveFo) AftRetune(LastOutcome.fo);
    if (!LastOutcome.syncAllowed) cbSync->setChecked(false);
    // A new length is fitted to the image width.
    const int32_t drawn = view == dsp::svSpectrum ? LastOutcome.spectrum.n : count;
    // The fit is redone just for a new length or view, so the user's zoom and position survive
    // from block to block. 12800 points on 640 pixels give 20 per pixel; very short blocks stop at
    // 0.1.
    if (drawn != lastCount_ || view != fittedView_) {
      lastCount_ = drawn;
      fittedView_ = view;
      XScale = std::max(float(drawn) / float(std::max(Im->width(), 1)), 0.1f);
      ViewOffset = 0;
    }
    // Synchronising applies with the bar at its left end; a scrolled position is left alone.
    if (cbSync->isChecked() && SB->value() == 0 && Station.block.re) {
      // A scale that is not positive is replaced by 1.
      const double ys = Station.block.re->plotScale > 0 ? Station.block.re->plotScale : 1;
      ViewOffset = dsp::SyncOffset(Station.wave, *Station.block.re, ys);
    }
    if (view != dsp::svModulation) LbStatus->setText(ToQ(LastOutcome.status));
    Redraw();
  }
  // Reached for a delivered block even when it was stale or a snapshot was used instead, so the
  // thread is told that it is finished with.
  if (delivered) dsp::DspBlockProcessed(Station.thread);
}

// Draws from the stored outcome and can be called at any time from the window's thread; before the
// first block it just leaves the plot black.
void TmForm::Redraw() {
  const int w = std::max(Im->width(), 1), h = std::max(Im->height(), 1);
  if (Im->Image.size() != QSize(w, h)) Im->Image = QImage(w, h, QImage::Format_RGB32);
  QPainter p(&Im->Image);
  p.setFont(font());
  wavelib::QtPlotCanvas canvas(&p);
  wavelib::WaveLibContext& ctx = Station.wave;
  // The spectrum and modulation branches overwrite these three fields to label their axes. They
  // are saved here and put back at the end because the context is shared, for example with
  // SyncOffset.
  const float rate = ctx.sampleRate, spacing = ctx.binSpacing;
  const int32_t first = ctx.firstBinFreq;
  wavelib::PlotSetArea(ctx, &canvas, {0, 0, w, h});
  wavelib::PlotClear(ctx, kBlack);
  const double fit = cbLockSc->isChecked() ? 0 : 0.9;
  double columns = 0;
  if (ProcessedBlocks > 0 && Station.block.re) {
    // lastView_ is used rather than the combo box: the stored results belong to the view of the
    // last block, and a newly chosen view takes effect with the next one.
    if (lastView_ == dsp::svSpectrum && LastOutcome.spectrum.n > 0) {
      ctx.sampleRate = 0;
      ctx.binSpacing = float(LastOutcome.spectrum.spacing);
      ctx.firstBinFreq = LastOutcome.spectrum.firstBin;
      ctx.xScale = XScale;
      wavelib::PlotSingle(ctx, *Pipeline.Spectrum.re, fit, kWhite, ViewOffset);
      if (cbLogSpec->isChecked()) {
        canvas.Text(4, 2, "0", kAxis);
        canvas.Text(4, h - 18, "-80", kAxis);
      }
      columns = LastOutcome.spectrum.n / XScale;
    } else if (lastView_ == dsp::svModulation) {
      // Made at first use and kept, since the number of bins is fixed.
      if (!binPair_.re) binPair_ = wavelib::VectorPairNew(ctx, 2 * dsp::kSideBins + 1);
      std::copy(std::begin(Pipeline.lastBins.Ma), std::end(Pipeline.lastBins.Ma), binPair_.re->data.begin());
      std::copy(std::begin(Pipeline.lastBins.Mp), std::end(Pipeline.lastBins.Mp), binPair_.im->data.begin());
      const double sp = Station.blockTimeMs > 0 ? 1000.0 / Station.blockTimeMs : 0;
      ctx.sampleRate = 0;
      ctx.binSpacing = float(sp);
      ctx.firstBinFreq = int32_t(std::trunc(Pipeline.lastModulation.tone - dsp::kSideBins * sp));
      // At 0.05 bins per pixel the 25 bins take 500 pixels. ImMouseDown uses the same factor, so
      // the two must change together.
      ctx.xScale = 0.05f;
      wavelib::PlotPair(ctx, binPair_, fit, kWhite, 0);
      columns = w;
    } else {
      ctx.xScale = XScale;
      wavelib::PlotPair(ctx, Station.block, fit, kWhite, ViewOffset);
      if (lastView_ == dsp::svAmpPhase && Station.block.im) {
        // The label is the signal value at 85 % of a quarter of the height: with h = 400 it is 85
        // pixels times the plot scale.
        const double v = (h / 4) * 0.85 * Station.block.im->plotScale;
        canvas.Text(4, h / 4 - 16, dsp::FixedText(v, 3), kAxis);
      }
      columns = Station.block.re->count / XScale;
    }
  }
  ctx.sampleRate = rate;
  ctx.binSpacing = spacing;
  ctx.firstBinFreq = first;
  // The canvas is local to this call, so the shared context must not keep its address.
  ctx.canvas = nullptr;
  p.end();
  // Changing the range can move the bar's value, and its signal would come back through SBChange
  // into another Redraw.
  const QSignalBlocker block(SB);
  // The thumb shows the share of the block in view: all of it when it fits.
  const int page = columns <= w ? 100 : std::clamp(int(w * 100 / columns), 1, 100);
  SB->setPageStep(page);
  SB->setRange(0, 100 - page);
  Im->update();
}

// ---------------------------------------------------------------- files

void TmForm::btLoadClick() {
  std::string path;
  if (!wavelib::AskSnapshotFile(JobDir, path)) {
    // Back to live data.
    Loaded.clear();
    Thread->snapshotLoaded = false;
    return;
  }
  std::vector<uint32_t> table;
  for (int32_t i = 0; i < Station.BandCount(); ++i) table.push_back(Station.BandKHz(i));
  // The rates are followed by a closing zero entry.
  table.push_back(0);
  wavelib::SignalSnapshot snap;
  // A file that can't be loaded leaves the earlier data and set-up as they were.
  if (!wavelib::LoadSignalCs(path, table, snap)) return;
  edTime->setText(ToQ(orv::IntToStr(snap.time)));
  if (snap.bandIndex >= 0 && snap.bandIndex < cbBW->count()) cbBW->setCurrentIndex(snap.bandIndex);
  // Has to come before Loaded is filled: it sets the sample count that the snapshot is then fitted
  // to.
  btSetTClick();
  Loaded = snap.words;
  // A shorter recording is padded with zeros and a longer one is cut, so it passes the length test
  // in tmThreadTimer.
  Loaded.resize(size_t(std::max(Station.sampleCount, 0)), 0);
  SetSine(snap.tone);
  Thread->snapshotLoaded = !Loaded.empty();
  // The thread does not announce a snapshot, so its processing is started by hand.
  if (!Loaded.empty()) tmThread->start();
}

void TmForm::btSaveClick() {
  // The pause is set while the block is being written to the file.
  Station.thread.pause = 1;
  if (Station.block.im && Station.block.im->count > 0)
    wavelib::SaveSignalWav(Station.wave, *Station.block.im, JobDir, wavDir_);
  // Back to what the box shows rather than to 0, so a pause chosen by the user outlasts the
  // saving.
  Station.thread.pause = cbPause->isChecked() ? 1 : 0;
}
