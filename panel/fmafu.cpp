/*
 * Lets the operator choose an antenna, a preamplifier and a feeder, separately for the E and the H
 * component, and shows the passport of each choice. Open() copies the six chosen names from
 * RpuLink into this form, and FormShow() fills the boxes from "AFU.ini" and selects the names of
 * the component picked by the radio buttons. Each change of a box stores its name in that working
 * set. Only "Да" copies the set back to RpuLink and writes it to the settings file, so a cancel
 * leaves both untouched.
 */
#include "fmafu.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "afu_panel.h"
#include "fmrpu_link.h"
#include "inifile.h"
#include "qtext.h"

TfmAFU* fmAFU = nullptr;

namespace {

// The box and the three fields are returned through the reference parameters; the group owns them.
// The passport fields are read-only because they only mirror the file.
QGroupBox* DeviceGroup(QWidget* parent, const char* caption, QComboBox*& box, QLineEdit*& typ,
                       QLineEdit*& sn, QLineEdit*& pover) {
  auto* g = new QGroupBox(orv::ToQ(caption), parent);
  auto* f = new QFormLayout(g);
  box = new QComboBox(g);
  box->setMinimumContentsLength(24);
  typ = new QLineEdit(g);
  sn = new QLineEdit(g);
  pover = new QLineEdit(g);
  for (QLineEdit* e : {typ, sn, pover}) e->setReadOnly(true);
  f->addRow(orv::ToQ("Наименование:"), box);
  f->addRow(orv::ToQ("Модель (тип):"), typ);
  f->addRow(orv::ToQ("Заводской номер:"), sn);
  f->addRow(orv::ToQ("Дата следующей поверки:"), pover);
  return g;
}

// Selects the item of that text, or nothing.
void SelectName(QComboBox* box, const std::string& name) {
  // MatchFixedString alone ignores case, hence the second flag. A text that is not found gives -1,
  // which clears the selection.
  box->setCurrentIndex(box->findText(orv::ToQ(name), Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

std::string Current(QComboBox* box) { return box->currentIndex() < 0 ? std::string() : orv::FromQ(box->currentText()); }

}  // namespace

TfmAFU::TfmAFU(QWidget* parent) : TForm("TfmAFU", "Выбор АФУ", parent) {
  auto* lay = new QVBoxLayout(this);
  auto* comp = new QGroupBox(orv::ToQ("АФУ"), this);
  auto* cl = new QHBoxLayout(comp);
  rbE = new QRadioButton(orv::ToQ("Е - компоненты"), comp);
  rbH = new QRadioButton(orv::ToQ("Н - компоненты"), comp);
  rbE->setChecked(true);
  cl->addWidget(rbE);
  cl->addWidget(rbH);
  lay->addWidget(comp);
  gbANT = DeviceGroup(this, "Антенна", cbANT, edAntTyp, edAntSN, edAntPover);
  gbAMP = DeviceGroup(this, "Предусилитель", cbAMP, edAmpTyp, edAmpSN, edAmpPover);
  gbFDR = DeviceGroup(this, "Фидерный тракт", cbFDR, edFdrTyp, edFdrSN, edFdrPover);
  lay->addWidget(gbANT);
  lay->addWidget(gbAMP);
  lay->addWidget(gbFDR);
  auto* buttons = new QHBoxLayout;
  btYes = new QPushButton(orv::ToQ("Да"), this);
  btNo = new QPushButton(orv::ToQ("Отмена"), this);
  buttons->addStretch();
  buttons->addWidget(btYes);
  buttons->addWidget(btNo);
  lay->addLayout(buttons);

  // One connection is enough: rbE toggles both when it is chosen and when rbH takes over.
  connect(rbE, &QRadioButton::toggled, this, [this](bool) { RunGuarded("TfmAFU", [&] { rgEHcompClick(); }); });
  connect(cbANT, &QComboBox::currentIndexChanged, this, [this](int) { RunGuarded("TfmAFU", [&] { cbANTChange(); }); });
  connect(cbAMP, &QComboBox::currentIndexChanged, this, [this](int) { RunGuarded("TfmAFU", [&] { cbAMPChange(); }); });
  connect(cbFDR, &QComboBox::currentIndexChanged, this, [this](int) { RunGuarded("TfmAFU", [&] { cbFDRChange(); }); });
  connect(btYes, &QPushButton::clicked, this, [this] { RunGuarded("TfmAFU", [&] { btYesClick(); }); });
  connect(btNo, &QPushButton::clicked, this, [this] { RunGuarded("TfmAFU", [&] { btNoClick(); }); });
}

std::string TfmAFU::AfuPath() const {
  // No separator is added, so ProgDir has to end with one. Without a link the path is relative to
  // the current directory.
  return (RpuLink ? RpuLink->ProgDir : std::string()) + "AFU.ini";
}

void TfmAFU::Open() {
  if (!RpuLink) return;
  // Starts again from the names in force, which drops whatever an earlier cancelled session left
  // in the working set.
  AntE = RpuLink->AntE, AntH = RpuLink->AntH;
  AmpE = RpuLink->AmpE, AmpH = RpuLink->AmpH;
  FdrE = RpuLink->FdrE, FdrH = RpuLink->FdrH;
}

void TfmAFU::FormShow() {
  // Clearing and filling a box fires its change signal. Unless the handlers are held off, they
  // would store the passing selection over the chosen names before these are read below.
  filling_ = true;
  for (QComboBox* b : {cbANT, cbAMP, cbFDR}) {
    b->clear();
    // Always item 0; cbANTChange relies on that to recognise "no device".
    b->addItem(orv::ToQ(orv::kAfuNone));
  }
  const orv::TIniFile ini(AfuPath());
  // A copy of each section name, because StripPrefix cuts the prefix off it. The boxes show the
  // bare name, and Passport() puts the prefix back to find the section.
  for (std::string s : ini.ReadSections()) {
    if (orv::StripPrefix(s, orv::kAfuAntenna)) cbANT->addItem(orv::ToQ(s));
    else if (orv::StripPrefix(s, orv::kAfuAmplifier)) cbAMP->addItem(orv::ToQ(s));
    else if (orv::StripPrefix(s, orv::kAfuFeeder)) cbFDR->addItem(orv::ToQ(s));
  }
  const bool e = rbE->isChecked();
  // Copies: selecting fires the change handlers, which store into the names.
  const std::string ant = e ? AntE : AntH, amp = e ? AmpE : AmpH, fdr = e ? FdrE : FdrH;
  SelectName(cbANT, ant);
  SelectName(cbAMP, amp);
  SelectName(cbFDR, fdr);
  filling_ = false;
  // Called by hand, since the signals during the fill did nothing. A stored name that is missing
  // from the file has selected nothing, and these calls replace it with an empty text.
  cbANTChange();
  cbAMPChange();
  cbFDRChange();
}

// Shows the record of the selected device and stores its name for the current component only: with
// rbE checked, a new preamplifier changes AmpE and leaves AmpH alone. Missing keys show as empty
// fields.
void TfmAFU::Passport(const char* prefix, QComboBox* box, QLineEdit* typ, QLineEdit* sn,
                      QLineEdit* pover, std::string& eName, std::string& hName) {
  if (filling_) return;
  const std::string name = Current(box);
  const orv::TIniFile ini(AfuPath());
  const std::string section = prefix + name;
  typ->setText(orv::ToQ(ini.ReadString(section, "Type", "")));
  sn->setText(orv::ToQ(ini.ReadString(section, "FN", "")));
  pover->setText(orv::ToQ(ini.ReadString(section, "Date", "")));
  (rbE->isChecked() ? eName : hName) = name;
}

void TfmAFU::cbANTChange() {
  Passport(orv::kAfuAntenna, cbANT, edAntTyp, edAntSN, edAntPover, AntE, AntH);
  if (filling_) return;
  // Covers both item 0 and -1, where nothing is selected.
  const bool none = cbANT->currentIndex() <= 0;
  if (none) {
    cbAMP->setCurrentIndex(0);
    cbFDR->setCurrentIndex(0);
    // setCurrentIndex(0) sends no signal if the box is already at 0, so the handlers are called
    // directly to bring the passport and the stored name up to date.
    cbAMPChange();
    cbFDRChange();
  }
  gbAMP->setEnabled(!none);
  gbFDR->setEnabled(!none);
}

void TfmAFU::cbAMPChange() {
  Passport(orv::kAfuAmplifier, cbAMP, edAmpTyp, edAmpSN, edAmpPover, AmpE, AmpH);
}

void TfmAFU::cbFDRChange() {
  Passport(orv::kAfuFeeder, cbFDR, edFdrTyp, edFdrSN, edFdrPover, FdrE, FdrH);
}

// Nothing is lost by the refill: the names of the component being left were stored as they were
// chosen.
void TfmAFU::rgEHcompClick() { FormShow(); }

void TfmAFU::btYesClick() {
  if (RpuLink) {
    RpuLink->AntE = AntE, RpuLink->AntH = AntH;
    RpuLink->AmpE = AmpE, RpuLink->AmpH = AmpH;
    RpuLink->FdrE = FdrE, RpuLink->FdrH = FdrH;
    // Comes after the six assignments, so that it works with the new names.
    RpuLink->PointAfuNames(RPUdata);
    orv::TIniFile ini(RpuLink->IniPath);
    const std::pair<const char*, const std::string*> keys[] = {
        {"AntE", &AntE}, {"AntH", &AntH}, {"AmpE", &AmpE},
        {"AmpH", &AmpH}, {"FdrE", &FdrE}, {"FdrH", &FdrH}};
    // The six names reach the file in one write, whole.
    ini.Hold();
    for (const auto& [key, value] : keys) ini.WriteString("AFU", key, *value);
    if (!ini.Commit())
      orv::dlg::MessageBox("Не удалось записать файл \"" + RpuLink->IniPath + "\"", "ОШИБКА",
                           orv::dlg::MB_ICONERROR);
  }
  // In a scripted run the form was never shown, so there is no dialog to end.
  if (isVisible()) done(orv::dlg::mrOk);
}

void TfmAFU::btNoClick() {
  if (isVisible()) done(orv::dlg::mrCancel);
}

int TfmAFU::ExecModal() {
  Open();
  FormShow();
  const int r = exec();
  // Called after a cancel as well as after "Да".
  if (OnClosed) OnClosed();
  return r == orv::dlg::mrOk ? r : orv::dlg::mrCancel;
}

int TfmAFU::RunScripted(int answer) {
  Open();
  FormShow();
  // Both affirmative answers are accepted and reported as mrOk. For any other answer nothing is
  // written, and the next Open() overwrites the working set.
  const bool yes = answer == orv::dlg::mrOk || answer == orv::dlg::mrYes;
  if (yes) btYesClick();
  if (OnClosed) OnClosed();
  return yes ? orv::dlg::mrOk : orv::dlg::mrCancel;
}
