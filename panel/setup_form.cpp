/*
 * Builds the modal dialog in which the operator picks an analyzer, edits its passport and sets the
 * link. A run starts with Open, which disables "Да" and loads the link fields from fmRPU->Cur, and
 * then FormShow, which fills the list and the passport. The test button unlocks "Да" and the
 * passport fields. "Да" moves the fields into Cur, writes the settings file and "AFU.ini", and
 * copies Cur to Saved if the settings were written. "Нет" copies Saved back over Cur and runs
 * fmRPU as a modal step.
 */
#include "setup_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>

#include "fmrpu.h"
#include "helpers.h"
#include "inifile.h"
#include "qtext.h"

TfrmSetUp* frmSetUp = nullptr;

namespace {

// Runs the body of a signal handler and turns whatever it throws into an error box, because Qt
// does not support exceptions that leave a slot and pass through its event loop.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    orv::dlg::MessageBox(e.what(), "ОШИБКА", orv::dlg::MB_ICONERROR);
  } catch (...) {
    orv::dlg::MessageBox("Непредвиденная ошибка", "ОШИБКА", orv::dlg::MB_ICONERROR);
  }
}

// The date as DD.MM.YYYY in local time. tm_mon counts from 0 and tm_year from 1900, hence the two
// additions; 48 bytes are enough for three ints of any size.
std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

void WriteFailed(const std::string& path) {
  orv::dlg::MessageBox("Не удалось записать файл \"" + path + "\"", "ОШИБКА",
                       orv::dlg::MB_ICONERROR);
}

// A link number field takes every value the settings file may hold (any 32-bit
// integer), so that showing and saving the dialog never changes a stored value.
QSpinBox* Spin(QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return s;
}

}  // namespace

TfrmSetUp::TfrmSetUp(QWidget* parent) : TForm("TfrmSetUp", "Настройки", parent) {
  // Only a title bar is asked for, without a close button, which goes together with the empty
  // reject().
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* lay = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  lay->addWidget(PageControl1);

  // Analyzer and its passport.
  auto* page1 = new QWidget(PageControl1);
  auto* p1 = new QHBoxLayout(page1);
  clbRPU = new QListWidget(page1);
  p1->addWidget(clbRPU);
  auto* pass = new QGroupBox(orv::ToQ("Паспорт"), page1);
  auto* form = new QFormLayout(pass);
  edRPUid = new QLineEdit(pass);
  // Read-only because btYesClick takes the "AFU.ini" section name from this field; an edit here
  // would save the passport under another analyzer.
  edRPUid->setReadOnly(true);
  edName = new QLineEdit(pass);
  edTyp = new QLineEdit(pass);
  edSN = new QLineEdit(pass);
  edPover = new QLineEdit(pass);
  form->addRow(orv::ToQ("Анализатор:"), edRPUid);
  form->addRow(orv::ToQ("Наименование:"), edName);
  form->addRow(orv::ToQ("Тип:"), edTyp);
  form->addRow(orv::ToQ("Заводской номер:"), edSN);
  form->addRow(orv::ToQ("Дата поверки:"), edPover);
  btTest = new QPushButton(orv::ToQ("Тест"), pass);
  form->addRow(btTest);
  p1->addWidget(pass);
  PageControl1->addTab(page1, orv::ToQ("Анализатор"));

  // Link.
  auto* page2 = new QWidget(PageControl1);
  auto* p2 = new QFormLayout(page2);
  cbCOM = new QCheckBox(orv::ToQ("COM-порт"), page2);
  edCOMport = Spin(page2);
  edCOMbit = Spin(page2);
  cbType = new QComboBox(page2);
  // The item order matters: the index is what TakeLinkFields stores as Type, so GPIB must stay 0
  // and HP-IB 1.
  cbType->addItem(orv::ToQ("GPIB"));
  cbType->addItem(orv::ToQ("HP-IB"));
  edBoard = Spin(page2);
  edDevice = Spin(page2);
  p2->addRow(cbCOM);
  p2->addRow(orv::ToQ("Порт:"), edCOMport);
  p2->addRow(orv::ToQ("Бод:"), edCOMbit);
  p2->addRow(orv::ToQ("Тип:"), cbType);
  p2->addRow(orv::ToQ("Плата:"), edBoard);
  p2->addRow(orv::ToQ("Адрес:"), edDevice);
  PageControl1->addTab(page2, orv::ToQ("Связь"));

  lbWarning = new QLabel(
      orv::ToQ("Неправильно заданные значения могут привести к некорректной работе программы. "
               "Для их проверки нажмите кнопку \"ТЕСТ\"."),
      this);
  lbWarning->setWordWrap(true);
  lay->addWidget(lbWarning);
  auto* buttons = new QHBoxLayout;
  btYes = new QPushButton(orv::ToQ("Да"), this);
  btNo = new QPushButton(orv::ToQ("Нет"), this);
  buttons->addStretch();
  buttons->addWidget(btYes);
  buttons->addWidget(btNo);
  lay->addLayout(buttons);

  connect(btYes, &QPushButton::clicked, this, [this] { Guarded([this] { btYesClick(); }); });
  connect(btNo, &QPushButton::clicked, this, [this] { Guarded([this] { btNoClick(); }); });
  connect(btTest, &QPushButton::clicked, this, [this] { Guarded([this] { btTestClick(); }); });
  connect(clbRPU, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
    Guarded([this, it] { clbRPUClick(clbRPU->row(it)); });
  });
  // Fires for changes to an item's check mark made in the list. The handlers that set marks
  // themselves block the list's signals first, otherwise they would re-enter here.
  connect(clbRPU, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
    if (it->checkState() == Qt::Checked) Guarded([this, it] { clbRPUClickCheck(clbRPU->row(it)); });
  });
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { PageControl1Change(); }); });
  connect(edPover, &QLineEdit::textChanged, this, [this] { Guarded([this] { edPoverChange(); }); });
  btYes->setEnabled(false);
}

// Must run before FormShow: ShowPassport copies the enabled state of btYes to the passport fields,
// so disabling the button here also locks them until the test is run.
void TfrmSetUp::Open() {
  btYes->setEnabled(false);
  result_ = 0;
  if (!fmRPU) return;
  const TLinkSettings& l = fmRPU->Cur;
  cbCOM->setChecked(l.COM);
  edCOMport->setValue(l.COMport);
  edCOMbit->setValue(l.COMbit);
  // Any nonzero Type shows as the second entry, so a stored 5 becomes 1 when the fields are taken
  // back.
  cbType->setCurrentIndex(l.Type != 0 ? 1 : 0);
  edBoard->setValue(l.Board);
  edDevice->setValue(l.Device);
}

// Needs a non-null fmRPU; btYesClick checks that before the call.
void TfrmSetUp::TakeLinkFields() {
  TLinkSettings& l = fmRPU->Cur;
  l.COM = cbCOM->isChecked();
  l.COMport = edCOMport->value();
  l.COMbit = edCOMbit->value();
  l.Type = cbType->currentIndex();
  l.Board = edBoard->value();
  l.Device = edDevice->value();
}

// Keeps the result in result_ first, because a scripted run never shows the form and has no event
// loop for done() to end.
void TfrmSetUp::Finish(int result) {
  result_ = result;
  if (isVisible()) done(result);
}

// QDialog sends Escape and close requests here; doing nothing keeps the dialog open.
void TfrmSetUp::reject() {}

int TfrmSetUp::ExecModal() {
  Open();
  FormShow();
  const int r = exec();
  // exec() returns the value given to done(). If that is 0, result_ is used, and failing that
  // mrOk, so the caller never gets 0.
  return r ? r : (result_ ? result_ : orv::dlg::mrOk);
}

// Makes the same calls a user would cause, in the same order, without showing the form. With a
// null fmRPU the "Да" path returns early from btYesClick, and the result stays 0.
int TfrmSetUp::RunScripted(int answer) {
  Open();
  FormShow();
  if (answer == orv::dlg::mrYes || answer == orv::dlg::mrOk) {
    btTestClick();
    btYesClick();
  } else {
    btNoClick();
  }
  return result_;
}

void TfrmSetUp::FillAnalyzerList() {
  // The list is built afresh on every show, so page changes don't repeat its entries.
  const QSignalBlocker block(clbRPU);
  clbRPU->clear();
  DriverList.clear();
  auto* it = new QListWidgetItem(orv::ToQ("Имитатор"), clbRPU);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Checked);
  // DriverList runs parallel to the rows of clbRPU: a row number is used as the index into both,
  // so every added item needs its driver pushed here.
  DriverList.push_back("Debug.dev");
  // The checked entry is the analyzer in use: without a stored name it is the saved
  // (and, unless the operator picked another, the current) analyzer.
  if (fmRPU && fmRPU->Saved.Analyzer.empty()) {
    fmRPU->Saved.Analyzer = orv::FromQ(it->text());
    if (fmRPU->Cur.Analyzer.empty()) fmRPU->Cur.Analyzer = fmRPU->Saved.Analyzer;
  }
}

void TfrmSetUp::FormShow() {
  FillAnalyzerList();
  // The dialog opens on the saved analyzer's passport; btTestClick switches to that of the current
  // choice.
  ShowPassport(fmRPU ? fmRPU->Saved.Analyzer : std::string());
}

void TfrmSetUp::ShowPassport(const std::string& n) {
  edRPUid->setText(orv::ToQ(n));
  const std::string dir = fmRPU ? fmRPU->ProgDir : std::string();
  orv::TIniFile afu(dir + "AFU.ini");
  const std::string sec = "Analyzer:" + n;
  // edPoverChange replaces a single space with today's date. Blocking the signal shows the stored
  // date as it is, even if it is one space.
  const QSignalBlocker block(edPover);
  edName->setText(orv::ToQ(afu.ReadString(sec, "Name", "Нет")));
  edTyp->setText(orv::ToQ(afu.ReadString(sec, "Type", "Нет")));
  edSN->setText(orv::ToQ(afu.ReadString(sec, "FN", "Нет")));
  edPover->setText(orv::ToQ(afu.ReadString(sec, "Date", "Нет")));
  const bool on = btYes->isEnabled();
  for (QLineEdit* e : {edName, edTyp, edSN, edPover}) e->setEnabled(on);
}

// Makes the clicked row the only checked one, wherever in the row the click fell, and takes both
// its driver and its name into Cur. The passport on show does not change until the next test.
void TfrmSetUp::clbRPUClick(int index) {
  if (index < 0 || index >= clbRPU->count()) return;
  const QSignalBlocker block(clbRPU);
  clbRPU->item(index)->setCheckState(Qt::Checked);
  if (fmRPU) {
    if (size_t(index) < DriverList.size()) fmRPU->Cur.Driver = DriverList[size_t(index)];
    fmRPU->Cur.Analyzer = orv::FromQ(clbRPU->item(index)->text());
  }
  for (int i = 0; i < clbRPU->count(); ++i)
    if (i != index) clbRPU->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmSetUp::clbRPUClickCheck(int index) {
  if (index < 0 || index >= clbRPU->count()) return;
  const QSignalBlocker block(clbRPU);
  if (fmRPU && size_t(index) < DriverList.size()) fmRPU->Cur.Driver = DriverList[size_t(index)];
  for (int i = 0; i < clbRPU->count(); ++i)
    if (i != index) clbRPU->item(i)->setCheckState(Qt::Unchecked);
}

// The list is rebuilt, but the passport keeps what the operator has typed so far.
void TfrmSetUp::PageControl1Change() { FillAnalyzerList(); }

// Enables "Да" before ShowPassport, which reads that state to decide whether the passport fields
// can be edited.
void TfrmSetUp::btTestClick() {
  btYes->setEnabled(true);
  ShowPassport(fmRPU ? fmRPU->Cur.Analyzer : std::string());
}

// Typing one space into an empty date field enters today's date. setText emits textChanged again,
// but the new text is no longer a space, so the second call does nothing.
void TfrmSetUp::edPoverChange() {
  if (orv::FromQ(edPover->text()) == " ") edPover->setText(orv::ToQ(Today()));
}

void TfrmSetUp::btYesClick() {
  if (!fmRPU) return;
  // The fields must be in Cur before l is written out below; l is a reference to that same object.
  TakeLinkFields();
  TLinkSettings& l = fmRPU->Cur;
  // The link keys reach the file in one write, whole; so do the passport's below.
  orv::TIniFile ini(fmRPU->IniPath);
  ini.Hold();
  if (ini.ValueExists("Panorama", "tSpan")) ini.DeleteKey("Panorama", "tSpan");
  ini.WriteBool("IEEE488", "COM", l.COM);
  ini.WriteString("IEEE488", "COMport", orv::IntToStr(l.COMport));
  ini.WriteInteger("IEEE488", "COMbit", l.COMbit);
  ini.WriteInteger("IEEE488", "Type", l.Type);
  ini.WriteInteger("IEEE488", "Board", l.Board);
  ini.WriteInteger("IEEE488", "Device", l.Device);
  ini.WriteString("IEEE488", "Use", l.Driver);
  const bool ok = ini.Commit();
  if (!ok) WriteFailed(fmRPU->IniPath);
  if (l.COM) {
    l.Board = l.COMbit;
    l.Device = l.COMport;
  }
  // After a failed write Saved keeps its old values, so a later "Нет" still returns to them.
  if (ok) fmRPU->Saved = l;  // what the file now holds
  // The passport shown belongs to the analyzer chosen; without one nothing is written.
  const std::string name = orv::FromQ(edRPUid->text());
  if (!name.empty()) {
    const std::string afuPath = fmRPU->ProgDir + "AFU.ini";
    orv::TIniFile afu(afuPath);
    const std::string sec = "Analyzer:" + name;
    afu.Hold();
    afu.WriteString(sec, "Name", orv::FromQ(edName->text()));
    afu.WriteString(sec, "Type", orv::FromQ(edTyp->text()));
    afu.WriteString(sec, "FN", orv::FromQ(edSN->text()));
    afu.WriteString(sec, "Date", orv::FromQ(edPover->text()));
    if (!afu.Commit()) WriteFailed(afuPath);
  }
  Finish(orv::dlg::mrOk);
}

void TfrmSetUp::btNoClick() {
  if (!fmRPU) {
    Finish(orv::dlg::mrOk);
    return;
  }
  // Drops driver, analyzer and link choices made since the last save before fmRPU runs with Cur;
  // the result of that run becomes this dialog's result.
  fmRPU->Cur = fmRPU->Saved;
  Finish(orv::dlg::RunModal(*fmRPU));
}
