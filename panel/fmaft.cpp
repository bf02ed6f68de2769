/*
 * Edits the frequency tracking parameters with two sliders and a pair of radio buttons, which are
 * themselves the only copy of the values in the dialog. FormCreate loads them from the settings
 * file, "Да" writes them back, and "Нет" loads the file again so that unsaved changes are dropped.
 * Params() and SetParams() translate between the controls and the parameter record, and both
 * loading and saving go through them.
 */
#include "fmaft.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "fmrpu.h"
#include "inifile.h"
#include "initext.h"
#include "qtext.h"

TfmAFT* fmAFT = nullptr;

namespace {
constexpr const char* kWhere = "tracking dialog";
std::string MainIni() { return fmRPU ? fmRPU->IniPath : std::string(); }

// Both sliders run from 0 to the same upper limit, so their values are positions and not Hz.
QSlider* Bar(QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(0, orv::TAftParams::kBarMax);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(5);
  return s;
}
}  // namespace

TfmAFT::TfmAFT(QWidget* parent) : TForm("TfmAFT", "Параметры АПЧ", parent) {
  auto* v = new QVBoxLayout(this);
  auto* gf = new QGroupBox(orv::ToQ("Фильтр АПЧ"), this);
  auto* fl = new QVBoxLayout(gf);
  tbFilter = Bar(gf);
  // This position and the other start values below last only if there is no settings path;
  // otherwise FormCreate replaces them at the end of the constructor.
  tbFilter->setValue(1);
  fl->addWidget(tbFilter);
  v->addWidget(gf);

  auto* gz = new QGroupBox(orv::ToQ("Полоса АПЧ, Гц"), this);
  auto* zl = new QGridLayout(gz);
  tbZona = Bar(gz);
  tbZona->setValue(10);
  zl->addWidget(tbZona, 0, 0, 1, 2);
  zl->addWidget(new QLabel(orv::ToQ("RBW"), gz), 1, 0);
  auto* right = new QLabel(orv::ToQ("1/2 SPAN"), gz);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  zl->addWidget(right, 1, 1);
  meZona = new QLineEdit(gz);
  meZona->setInputMask("999.999.999");
  // Display only: ShowZone fills it, and Params() does not read it.
  meZona->setReadOnly(true);
  meZona->setText("000000000");
  zl->addWidget(meZona, 2, 0, 1, 2);
  v->addWidget(gz);

  auto* gm = new QGroupBox(orv::ToQ("Режим"), this);
  auto* ml = new QHBoxLayout(gm);
  rbAnalyzer = new QRadioButton(orv::ToQ("Анализатор"), gm);
  rbMarker = new QRadioButton(orv::ToQ("Маркер"), gm);
  rbMarker->setChecked(true);
  ml->addWidget(rbAnalyzer);
  ml->addWidget(rbMarker);
  v->addWidget(gm);

  auto* buttons = new QHBoxLayout;
  btYes = new QPushButton(orv::ToQ("Да"), this);
  btNo = new QPushButton(orv::ToQ("Нет"), this);
  btYes->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(btYes);
  buttons->addWidget(btNo);
  v->addLayout(buttons);
  connect(btYes, &QPushButton::clicked, this, [this] { RunGuarded(kWhere, [this] { btYesClick(); }); });
  connect(btNo, &QPushButton::clicked, this, [this] { RunGuarded(kWhere, [this] { btNoClick(); }); });
  // Stays last, because it sets controls that must exist by then. The settings path comes from
  // fmRPU, so that form has to be created and set up first.
  FormCreate();
}

orv::TAftParams TfmAFT::Params() const {
  orv::TAftParams p;
  p.Filter = tbFilter->value();
  p.Zona = tbZona->value();
  p.Mode = rbAnalyzer->isChecked() ? 0 : 1;
  return p;
}

// QSlider limits a value outside its range to the nearest end. Any mode other than 0 selects the
// marker, so a Mode of 5 comes back from Params() as 1. Checking one radio button clears the
// other, since they share a parent.
void TfmAFT::SetParams(const orv::TAftParams& p) {
  tbFilter->setValue(p.Filter);
  tbZona->setValue(p.Zona);
  (p.Mode == 0 ? rbAnalyzer : rbMarker)->setChecked(true);
}

void TfmAFT::FormCreate() {
  const std::string ini = MainIni();
  // Without a path the controls keep what they show, so "Нет" then reverts nothing.
  if (ini.empty()) return;
  orv::TIniFile f(ini);
  orv::IniFileStore store(f);
  SetParams(orv::LoadAftParams(store));
}

void TfmAFT::btYesClick() {
  const std::string ini = MainIni();
  if (!ini.empty()) {
    // The keys reach the file in one write, whole.
    orv::TIniFile f(ini);
    orv::IniFileStore store(f);
    // Has to come before the save, so that the keys wait for Commit().
    f.Hold();
    orv::SaveAftParams(store, Params());
    if (!f.Commit())
      orv::dlg::MessageBox("Не удалось записать файл \"" + ini + "\"", "ОШИБКА",
                           orv::dlg::MB_ICONERROR);
  }
  // Reached after a failed write too: the message is shown, the dialog still closes with mrYes,
  // and the controls keep the new values.
  ModalResult = orv::dlg::mrYes;
  done(ModalResult);
}

void TfmAFT::btNoClick() {
  // The form object lives on between uses, so a rejected change would otherwise still be in the
  // controls, and in Params(), next time.
  FormCreate();
  ModalResult = orv::dlg::mrNo;
  done(ModalResult);
}

void TfmAFT::reject() { RunGuarded(kWhere, [this] { btNoClick(); }); }

void TfmAFT::ShowZone(int64_t hz) { meZona->setText(orv::ToQ(orv::AftZoneText(hz))); }

int TfmAFT::ExecModal() {
  // The controls are not reloaded here; the dialog opens with what they last held.
  ModalResult = orv::dlg::mrNo;
  exec();
  return ModalResult;
}

int TfmAFT::RunScripted(int answer) {
  if (answer == orv::dlg::mrYes) btYesClick();
  else btNoClick();
  return ModalResult;
}
