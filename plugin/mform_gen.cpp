// The generator panel of the signals window "Генератор звуковых сигналов".
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>

#include "dialogs.h"
#include "helpers.h"
#include "mform.h"
#include "modulation.h"
#include "plugin_cmd.h"
#include "pump.h"
#include "qtext.h"
#include "snx_lib.h"
#include "sound_tone.h"

using orv::FromQ;
using orv::ToQ;

namespace {

// The order is that of req.eq and Sound.EQ: index 0 is the 250 slider and index 4 the 4K one.
const char* const kEqLabels[5] = {"250", "500", "1K", "2K", "4K"};

QLineEdit* Field(QWidget* parent, const std::string& text, int width = 60) {
  auto* e = new QLineEdit(ToQ(text), parent);
  e->setMaximumWidth(width);
  return e;
}

void Error(const std::string& text) {
  orv::dlg::MessageBox(text, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
}

}  // namespace

// Creates the controls and timers of the panel but starts neither timer. It must run before
// LoadSoundKeys, which writes into these controls. The pages have to be added in the order of the
// dsp::tt constants, because the current tab index is compared with ttSine, ttSweep and
// ttTwoTones, and ttNoise is used below to hide a page.
void TmForm::BuildGenerator(QWidget* host) {
  gbGen = new QGroupBox(ToQ("Генератор звуковых сигналов"), host);
  auto* v = new QVBoxLayout(gbGen);
  PageControl = new QTabWidget(gbGen);
  v->addWidget(PageControl);

  // "Синус".
  auto* sine = new QWidget;
  auto* gs = new QGridLayout(sine);
  tbFsound = new QSlider(Qt::Horizontal, sine);
  tbFsound->setRange(dsp::kSineMinHz, dsp::kSineMaxHz);
  tbFsound->setValue(1000);
  edFmod = Field(sine, "1000", 70);
  btSetFm = new QPushButton(ToQ("Гц"), sine);
  btSetFm->setEnabled(false);
  Edit1 = Field(sine, "50", 50);
  SpeedButton1 = new QToolButton(sine);
  SpeedButton1->setText("-");
  SpeedButton2 = new QToolButton(sine);
  SpeedButton2->setText("+");
  auto* rg = new QGroupBox(ToQ("Звук"), sine);
  auto* rgl = new QVBoxLayout(rg);
  rbTone = new QRadioButton(ToQ("Тон"), rg);
  rbOnOff = new QRadioButton(ToQ("On/Off"), rg);
  rbTone->setChecked(true);
  rgl->addWidget(rbTone);
  rgl->addWidget(rbOnOff);
  gs->addWidget(tbFsound, 0, 0, 1, 4);
  gs->addWidget(edFmod, 1, 0);
  gs->addWidget(btSetFm, 1, 1);
  gs->addWidget(new QLabel(ToQ("Шаг :"), sine), 2, 0);
  gs->addWidget(Edit1, 2, 1);
  gs->addWidget(SpeedButton1, 2, 2);
  gs->addWidget(SpeedButton2, 2, 3);
  gs->addWidget(rg, 3, 0, 1, 4);
  PageControl->addTab(sine, ToQ("Синус"));

  // "Плавный тон".
  auto* sweep = new QWidget;
  auto* gw = new QGridLayout(sweep);
  Edit2 = Field(sweep, "250");
  Edit3 = Field(sweep, "4000");
  edTlin = Field(sweep, "10", 40);
  gw->addWidget(new QLabel(ToQ("Fmin :"), sweep), 0, 0);
  gw->addWidget(Edit2, 0, 1);
  gw->addWidget(new QLabel(ToQ("Fmax :"), sweep), 1, 0);
  gw->addWidget(Edit3, 1, 1);
  gw->addWidget(new QLabel(ToQ("Time :"), sweep), 2, 0);
  gw->addWidget(edTlin, 2, 1);
  PageControl->addTab(sweep, ToQ("Плавный тон"));

  // "2 ч-ты".
  auto* two = new QWidget;
  auto* gt = new QGridLayout(two);
  Edit5 = Field(two, "500");
  Edit6 = Field(two, "1000");
  edT2f = Field(two, "1", 40);
  gt->addWidget(new QLabel(ToQ("F1 :"), two), 0, 0);
  gt->addWidget(Edit5, 0, 1);
  gt->addWidget(new QLabel(ToQ("F2 :"), two), 1, 0);
  gt->addWidget(Edit6, 1, 1);
  gt->addWidget(new QLabel(ToQ("Time :"), two), 2, 0);
  gt->addWidget(edT2f, 2, 1);
  PageControl->addTab(two, ToQ("2 ч-ты"));

  // "Шум": the equaliser's five track bars, "+15dB" at the top.
  auto* noise = new QWidget;
  auto* gn = new QGridLayout(noise);
  gn->addWidget(new QLabel(ToQ("+15dB"), noise), 0, 0);
  gn->addWidget(new QLabel(ToQ("-15dB"), noise), 2, 0);
  for (int i = 0; i < 5; ++i) {
    TBar[i] = new QSlider(Qt::Vertical, noise);
    TBar[i]->setRange(-15, 15);
    // The slider value therefore has the opposite sign to the label beside it: -15 stands at
    // "+15dB".
    TBar[i]->setInvertedAppearance(true);  // the lowest position value at the top
    gn->addWidget(TBar[i], 0, i + 1, 3, 1);
    gn->addWidget(new QLabel(ToQ(kEqLabels[i]), noise), 3, i + 1);
  }
  PageControl->addTab(noise, ToQ("Шум"));
  PageControl->setTabVisible(dsp::ttNoise, false);

  cbSound = new QCheckBox(ToQ("Звук Включен"), gbGen);
  v->addWidget(cbSound);

  // Timer2 delays the start of a sound until the controls have been still for a second; Timer3
  // paces the on/off keying of the sine.
  Timer2 = new QTimer(this);
  Timer2->setInterval(1000);
  Timer3 = new QTimer(this);
  Timer3->setInterval(500);

  connect(tbFsound, &QSlider::valueChanged, this, [this] { RunGuarded("tbFsound", [this] { tbFsoundChange(); }); });
  for (QSlider* t : TBar)
    connect(t, &QSlider::valueChanged, this, [this] { RunGuarded("TBar", [this] { TBarChange(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { RunGuarded("SpeedButton1", [this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { RunGuarded("SpeedButton2", [this] { SpeedButton2Click(); }); });
  // The clicked signal comes from the user only, so the setChecked(false) calls in Timer2Timer
  // don't run cbSoundClick again.
  connect(cbSound, &QCheckBox::clicked, this, [this] { RunGuarded("cbSound", [this] { cbSoundClick(); }); });
  connect(rbTone, &QRadioButton::clicked, this, [this] { RunGuarded("RadioGroup1", [this] { RadioGroup1Click(); }); });
  connect(rbOnOff, &QRadioButton::clicked, this, [this] { RunGuarded("RadioGroup1", [this] { RadioGroup1Click(); }); });
  connect(Timer2, &QTimer::timeout, this, [this] { RunGuarded("Timer2", [this] { Timer2Timer(); }); });
  connect(Timer3, &QTimer::timeout, this, [this] { RunGuarded("Timer3", [this] { Timer3Timer(); }); });
}

void TmForm::LoadSoundKeys() {
  Sound = dsp::LoadSoundSettings(IniName);
  int x = Sound.Left, y = Sound.Top;
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->availableGeometry();
    // A corner beyond the screen is pulled back by the window's size: on a 1920 wide area an 800
    // wide window saved at 2000 moves to 1120. The later max with 0 keeps the corner on screen
    // when the window is larger than the area.
    if (x >= g.width()) x = g.width() - width();
    if (y >= g.height()) y = g.height() - height();
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  move(x, y);
  {
    // With signals blocked tbFsoundChange does not run, so no snapping and no Timer2 restart
    // happen while loading. The text and the driver's tone are set by hand below, from the
    // slider's own value because setValue limits it to the range.
    const QSignalBlocker b1(tbFsound);
    tbFsound->setValue(Sound.Fsin);
  }
  edFmod->setText(ToQ(orv::IntToStr(tbFsound->value())));
  Driver.SetTone(tbFsound->value());
  for (int i = 0; i < 5; ++i) {
    const QSignalBlocker b(TBar[i]);
    TBar[i]->setValue(Sound.EQ[i]);
  }
  Edit2->setText(ToQ(Sound.Fmin));
  Edit3->setText(ToQ(Sound.Fmax));
  edTlin->setText(ToQ(Sound.Fdlt));
  Edit5->setText(ToQ(orv::IntToStr(Sound.F1)));
  Edit6->setText(ToQ(orv::IntToStr(Sound.F2)));
  edT2f->setText(ToQ(Sound.Ftime));
  if (SignalsHooks.SetComPortIndex) SignalsHooks.SetComPortIndex(Sound.ComPort);
}

void TmForm::SaveSoundKeys() {
  // Starting from the loaded settings keeps the values of keys that have no control here.
  dsp::SoundSettings s = Sound;
  s.Left = x();
  s.Top = y();
  for (int i = 0; i < 5; ++i) s.EQ[i] = TBar[i]->value();
  s.Fsin = tbFsound->value();
  s.Fmin = FromQ(Edit2->text());
  s.Fmax = FromQ(Edit3->text());
  s.Fdlt = FromQ(edTlin->text());
  // A field without a whole number falls back to the value loaded earlier, and a number too large
  // for 32 bits is held at the limit.
  auto num = [](QLineEdit* e, int32_t def) {
    return int32_t(std::clamp<int64_t>(FieldInt(e, def), INT32_MIN, INT32_MAX));
  };
  s.F1 = num(Edit5, Sound.F1);
  s.F2 = num(Edit6, Sound.F2);
  s.Ftime = FromQ(edT2f->text());
  s.ComPort = ComPortIndex();
  // Taken over before writing, so the window goes on with the new values even when the file can't
  // be written.
  Sound = s;
  // Not written: told, except under the panel's exit, which tells of the file.
  if (!IniName.empty() && !dsp::SaveSoundSettings(IniName, s) && !PanelExiting())
    Error("Не удалось записать настройки генератора в файл " + IniName);
}

void TmForm::SetSine(int32_t hz) {
  // The tone sits on a bin of the current block.
  int32_t snapped = dsp::RoundToTimeGrid(hz, Station.blockTimeMs);
  // Rounding to the grid may step just outside the slider's range, so the limits are applied after
  // it.
  snapped = std::clamp(snapped, dsp::kSineMinHz, dsp::kSineMaxHz);
  if (tbFsound->value() != snapped) {
    tbFsound->setValue(snapped);  // runs tbFsoundChange
  } else {
    // Setting a slider to the value it already has emits nothing, so the text and the tone are
    // brought up to date here. Timer2 is not restarted on this path.
    edFmod->setText(ToQ(orv::IntToStr(snapped)));
    Driver.SetTone(snapped);
  }
}

// Each change pushes the start of the sound back a full second: changes at 0, 0.3 and 0.6 s lead
// to one Timer2Timer call at about 1.6 s. The timer is stopped before events are pumped so that it
// can't fire in between.
void TmForm::RestartTimer2() {
  Timer2->stop();
  orv::ProcessMessages();
  Timer2->start();
}

void TmForm::tbFsoundChange() {
  const int32_t pos = tbFsound->value();
  const int32_t snapped =
      std::clamp(dsp::RoundToTimeGrid(pos, Station.blockTimeMs), dsp::kSineMinHz, dsp::kSineMaxHz);
  if (snapped != pos) {
    // Without the blocker, moving the slider onto the grid would call this handler again from
    // inside itself.
    const QSignalBlocker b(tbFsound);
    tbFsound->setValue(snapped);
  }
  edFmod->setText(ToQ(orv::IntToStr(snapped)));
  Driver.SetTone(snapped);
  RestartTimer2();
}

void TmForm::TBarChange() { RestartTimer2(); }

void TmForm::SpeedButton1Click() {
  // An empty or negative step counts as 0. A step that would pass the minimum is dropped whole,
  // not cut to the limit; the 64-bit difference keeps a huge step from wrapping round.
  const int64_t f = int64_t(tbFsound->value()) - std::max<int64_t>(FieldInt(Edit1, 0), 0);
  if (f >= tbFsound->minimum()) tbFsound->setValue(int(f));
}

void TmForm::SpeedButton2Click() {
  const int64_t f = int64_t(tbFsound->value()) + std::max<int64_t>(FieldInt(Edit1, 0), 0);
  if (f <= tbFsound->maximum()) tbFsound->setValue(int(f));
}

void TmForm::cbSoundClick() {
  if (cbSound->isChecked()) {
    Timer2Timer();
    // Timer2Timer clears the box when a field is bad or the sound can't start, so it is tested
    // again before keying begins.
    if (cbSound->isChecked() && PageControl->currentIndex() == dsp::ttSine && rbOnOff->isChecked()) {
      keying_.Reset();
      Timer3->start();
    }
  } else {
    dsp::StopToneSound();
    Timer3->stop();
  }
}

void TmForm::RadioGroup1Click() {
  if (!cbSound->isChecked()) return;
  if (rbOnOff->isChecked()) {
    // Keying already under way keeps its phase; only a fresh start resets it.
    if (!Timer3->isActive()) {
      keying_.Reset();
      Timer3->start();
    }
  } else {
    // Keying may be stopped in its silent half, so the steady tone is asked for explicitly.
    Timer3->stop();
    SNX_Play(true);
  }
}

void TmForm::Timer3Timer() {
  // The timer repeats, so it ends itself on the first tick after the sound or the On/Off choice is
  // switched off.
  if (!cbSound->isChecked() || !rbOnOff->isChecked()) {
    Timer3->stop();
    return;
  }
  keyingPlays_ = keying_.Tick();
}

void TmForm::Timer2Timer() {
  // Stopping first turns the repeating timer into a single shot, and drops a pending restart when
  // cbSoundClick calls this directly.
  Timer2->stop();
  if (!cbSound->isChecked()) return;
  dsp::ToneRequest req;
  req.tab = PageControl->currentIndex();
  req.sineHz = tbFsound->value();
  std::string err;
  bool ok = true;
  if (req.tab == dsp::ttSweep) {
    // The chain ends at the first field that fails, so err describes that field and the later ones
    // are not parsed.
    ok = dsp::ParseToneHz(FromQ(Edit2->text()), req.sweepFrom, err) &&
         dsp::ParseToneHz(FromQ(Edit3->text()), req.sweepTo, err) &&
         dsp::ParseToneSeconds(FromQ(edTlin->text()), req.sweepSeconds, err);
  } else if (req.tab == dsp::ttTwoTones) {
    ok = dsp::ParseToneHz(FromQ(Edit5->text()), req.f1, err) &&
         dsp::ParseToneHz(FromQ(Edit6->text()), req.f2, err) &&
         dsp::ParseToneSeconds(FromQ(edT2f->text()), req.twoSeconds, err);
  }
  for (int i = 0; i < 5; ++i) req.eq[i] = TBar[i]->value();
  if (!ok) {
    Error(err);
    // Clearing the box from code does not run cbSoundClick, so the sound and the keying are
    // stopped here.
    cbSound->setChecked(false);
    dsp::StopToneSound();
    Timer3->stop();
    return;
  }
  if (dsp::PlayToneRequest(req, rng_) != dsp::ToneStart::Ok) {
    cbSound->setChecked(false);
    Timer3->stop();
  }
}
