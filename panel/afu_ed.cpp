/*
 * Modal editor for device records kept as sections of an INI file, where a section's name is the
 * prefix of the device kind followed by the device name. One form serves two modes: adding takes
 * the name from a text field, editing picks it from a list filled from the file, and a pick loads
 * that section into the fields and the two-column table. The widgets hold the working copy: saving
 * gathers them into a record, checks it, asks for confirmation and then writes. Row edits copy the
 * table out, change the copy and put it back whole.
 */
#include "afu_ed.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "afu_panel.h"
#include "inifile.h"
#include "qtext.h"

namespace {

constexpr const char* kInputError = "ОШИБКА ВВОДА!";
constexpr const char* kTextFilter = "Данные (*.txt)|*.txt|Все файлы (*.*)|*.*";
// 4 << 20 is 4194304 bytes, the limit handed to the file reader when a table is imported from
// text.
constexpr uint64_t kMaxImportBytes = uint64_t(4) << 20;

// The button belongs to parent, which deletes it, so callers keep a plain pointer.
QPushButton* SmallButton(QWidget* parent, const char* text, const char* hint) {
  auto* b = new QPushButton(orv::ToQ(text), parent);
  b->setToolTip(orv::ToQ(hint));
  b->setFixedWidth(32);
  return b;
}

}  // namespace

// A kind outside 1 to 3 is taken as 1, so the later lookups by kind_ get a number in that range.
// The controls are built once here; their contents are set by FormShow, which has to run before
// the dialog is shown.
TAFUedit::TAFUedit(int kind, bool add, std::string afuPath, QWidget* parent)
    : TForm("TAFUedit", add ? "Добавить данные" : "Изменить/Удалить данные", parent),
      kind_(kind >= 1 && kind <= 3 ? kind : 1),
      add_(add),
      path_(std::move(afuPath)) {
  const orv::TAfuKind& k = orv::AfuKind(kind_);
  auto* lay = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* pass = new QGroupBox(orv::ToQ(k.group), this);
  auto* f = new QFormLayout(pass);
  edName = new QLineEdit(pass);
  cbName = new QComboBox(pass);
  cbName->setMinimumContentsLength(20);
  edTyp = new QLineEdit(pass);
  edSN = new QLineEdit(pass);
  edPover = new QLineEdit(pass);
  // Both name controls exist in either mode, but one of them goes into the form and the other is
  // hidden. Code shared by the modes can therefore touch both, as btSaveClick does when it asks
  // for the list's index while adding.
  f->addRow(orv::ToQ("Наименование:"), add_ ? static_cast<QWidget*>(edName) : cbName);
  (add_ ? cbName : static_cast<QWidget*>(edName))->hide();
  f->addRow(orv::ToQ("Модель (тип):"), edTyp);
  f->addRow(orv::ToQ("Заводской номер:"), edSN);
  f->addRow(orv::ToQ("Дата следующей поверки:"), edPover);
  left->addWidget(pass);
  rgTypAnt = new QGroupBox(orv::ToQ("Вид антенны"), this);
  auto* kl = new QHBoxLayout(rgTypAnt);
  const char* kinds[3] = {"Рамка", "Диполь", "Штырь"};
  for (int i = 0; i < 3; ++i) {
    rbKind[i] = new QRadioButton(orv::ToQ(kinds[i]), rgTypAnt);
    kl->addWidget(rbKind[i]);
  }
  // The group is hidden, not left out, for kinds without an antenna type, so the loops over rbKind
  // need no test for the kind.
  rgTypAnt->setVisible(k.antennaKind);
  left->addWidget(rgTypAnt);
  auto* bl = new QHBoxLayout;
  btSave = new QPushButton(orv::ToQ(add_ ? "Добавить" : "Сохранить изменения"), this);
  btDel = new QPushButton(orv::ToQ("Удалить устройство"), this);
  btDel->setVisible(!add_);
  bl->addWidget(btSave);
  bl->addWidget(btDel);
  left->addLayout(bl);
  left->addStretch();
  lay->addLayout(left);

  gbData = new QGroupBox(orv::ToQ("Данные"), this);
  auto* dl = new QVBoxLayout(gbData);
  auto* tools = new QHBoxLayout;
  btLoad = SmallButton(gbData, "1", "Загрузить таблицу из текста с табуляцией");
  btExport = SmallButton(gbData, "<", "Сохранить таблицу в текст");
  btAddRec = SmallButton(gbData, "+", "Добавить строку (Shift+Enter)");
  btDelRec = SmallButton(gbData, "–", "Удалить строку (Shift+Del)");
  for (QPushButton* b : {btLoad, btExport, btAddRec, btDelRec}) tools->addWidget(b);
  tools->addStretch();
  dl->addLayout(tools);
  Tab1 = new QTableWidget(0, 2, gbData);
  Tab1->setHorizontalHeaderLabels({orv::ToQ("Частота, МГц"), orv::ToQ(k.levelTitle)});
  Tab1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Tab1->setMinimumWidth(260);
  // Lets eventFilter see the table's key presses before the table acts on them.
  Tab1->installEventFilter(this);
  dl->addWidget(Tab1);
  lay->addWidget(gbData);

  // Wraps a handler so that it runs inside RunGuarded. The inner lambda takes no parameters, so
  // signals that carry an index, a text or a checked state can all be connected to it.
  auto guard = [this](void (TAFUedit::*h)()) {
    return [this, h] { RunGuarded("TAFUedit", [&] { (this->*h)(); }); };
  };
  connect(cbName, &QComboBox::currentIndexChanged, this, guard(&TAFUedit::cbNameChange));
  connect(btSave, &QPushButton::clicked, this, guard(&TAFUedit::btSaveClick));
  connect(btDel, &QPushButton::clicked, this, guard(&TAFUedit::btDelClick));
  connect(btAddRec, &QPushButton::clicked, this, guard(&TAFUedit::btAddRecClick));
  connect(btDelRec, &QPushButton::clicked, this, guard(&TAFUedit::btDelRecClick));
  connect(btLoad, &QPushButton::clicked, this, guard(&TAFUedit::AddOpenClick));
  connect(btExport, &QPushButton::clicked, this, guard(&TAFUedit::AddSaveClick));
  connect(edPover, &QLineEdit::textChanged, this, guard(&TAFUedit::edPoverChange));
}

void TAFUedit::FormShow() {
  const orv::TAfuKind& k = orv::AfuKind(kind_);
  // A combo box selects its first item when one is added to an empty list. With signals on, that
  // would run cbNameChange and load a device nobody picked; the index is put back to -1 before
  // they are turned on again.
  cbName->blockSignals(true);
  cbName->clear();
  // Sections of other kinds are passed over. The list shows names without the prefix, so
  // cbNameChange and btDelClick put it back to get the section name.
  for (std::string s : orv::TIniFile(path_).ReadSections())
    if (orv::StripPrefix(s, k.prefix)) cbName->addItem(orv::ToQ(s));
  cbName->setCurrentIndex(-1);
  cbName->blockSignals(false);
  for (QRadioButton* b : rbKind) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted around
    // the change.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
  edName->clear();
  edTyp->clear();
  edSN->clear();
  // Going through zero rows discards the old cells; the single row added next starts blank and
  // gives the user a place to type.
  SetRows({}, 0);
  Tab1->setRowCount(1);
  Tab1->setCurrentCell(0, 0);
}

void TAFUedit::cbNameChange() {
  // An index of -1 means that no device is selected, so the fields stay as they are.
  if (cbName->currentIndex() < 0) return;
  const std::string section = std::string(orv::AfuKind(kind_).prefix) + orv::FromQ(cbName->currentText());
  const orv::TIniFile ini(path_);
  edTyp->setText(orv::ToQ(ini.ReadString(section, "Type", "")));
  edSN->setText(orv::ToQ(ini.ReadString(section, "FN", "")));
  edPover->setText(orv::ToQ(ini.ReadString(section, "Date", "")));
  // A section without Dest gives -1, which matches no button, so all three end up unchecked.
  const int dest = ini.ReadInteger(section, "Dest", -1);
  for (int i = 0; i < 3; ++i) {
    rbKind[i]->setAutoExclusive(false);
    rbKind[i]->setChecked(i == dest);
    rbKind[i]->setAutoExclusive(true);
  }
  // The table comes from the file's lines and not from the INI object. If they can't be read, the
  // rows are sought in an empty list, while the fields set above keep their values.
  std::vector<std::string> lines;
  if (!orv::ReadAfuLines(path_, lines)) lines.clear();
  SetRows(orv::ReadAfuRows(lines, section), 0);
}

// Copies the controls as they stand, without judging them; btSaveClick passes the result to
// CheckAfuRecord. With no antenna button checked, dest keeps the default of the record type.
orv::TAfuRecord TAFUedit::Record() const {
  orv::TAfuRecord r;
  r.kind = kind_;
  r.name = orv::FromQ(add_ ? edName->text() : cbName->currentText());
  r.type = orv::FromQ(edTyp->text());
  r.fn = orv::FromQ(edSN->text());
  r.date = orv::FromQ(edPover->text());
  for (int i = 0; i < 3; ++i)
    if (rbKind[i]->isChecked()) r.dest = i;
  r.rows = Rows();
  return r;
}

// Returns the condition it was given, so a caller can test and report in one step. Focus moves
// after the message box has closed, which leaves the user at the control to correct; a null
// control leaves focus alone.
bool TAFUedit::ShowInputError(bool condition, QWidget* control, const std::string& message) {
  if (!condition) return false;
  orv::dlg::MessageBox(message, kInputError, orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  if (control) control->setFocus();
  return true;
}

// The order is check, confirm, write. A failed check, a refusal or a write error returns with the
// dialog open and the typed data intact; the form closes with mrOk once the record is saved.
void TAFUedit::btSaveClick() {
  const orv::TAfuRecord rec = Record();
  const orv::TAfuCheck chk = orv::CheckAfuRecord(rec, add_, cbName->currentIndex() >= 0);
  if (!chk.ok()) {
    QWidget* at = nullptr;
    switch (chk.field) {
      case orv::TAfuField::Name: at = add_ ? static_cast<QWidget*>(edName) : cbName; break;
      case orv::TAfuField::Type: at = edTyp; break;
      case orv::TAfuField::FN: at = edSN; break;
      case orv::TAfuField::Dest: at = rgTypAnt; break;
      case orv::TAfuField::Date: at = edPover; break;
      default: at = Tab1; break;
    }
    // A row of -1 or below means the error is not tied to a cell, so the table's selection is left
    // alone.
    if (chk.row >= 0) Tab1->setCurrentCell(chk.row, chk.col);
    ShowInputError(true, at, chk.message);
    return;
  }
  if (orv::dlg::MessageBox("Вы уверены, что хотите сохранить изменения?", "ВНИМАНИЕ!",
                           orv::dlg::MB_YESNO | orv::dlg::MB_ICONQUESTION) != orv::dlg::mrYes)
    return;
  std::string err;
  if (!orv::SaveAfuRecord(path_, rec, err)) {
    orv::dlg::MessageBox(err, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  Close(orv::dlg::mrOk);
}

// Deletes by the name selected in the list, not by the text fields, so unsaved edits there have no
// effect on which section goes.
void TAFUedit::btDelClick() {
  if (cbName->currentIndex() < 0) {
    orv::dlg::MessageBox("Не выбрано устройство!", "О Ш И Б К А!", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    cbName->setFocus();
    return;
  }
  if (orv::dlg::MessageBox("Вы уверены, что хотите удалить информацию?", "ВНИМАНИЕ!",
                           orv::dlg::MB_YESNO | orv::dlg::MB_ICONQUESTION) != orv::dlg::mrYes)
    return;
  std::string err;
  const std::string section = std::string(orv::AfuKind(kind_).prefix) + orv::FromQ(cbName->currentText());
  if (!orv::DeleteAfuSection(path_, section, err)) {
    orv::dlg::MessageBox(err, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  Close(orv::dlg::mrOk);
}

std::vector<orv::TAfuRow> TAFUedit::Rows() const {
  std::vector<orv::TAfuRow> rows;
  for (int r = 0; r < Tab1->rowCount(); ++r) {
    auto cell = [&](int c) {
      // A cell that has not been filled has no item and yields a null pointer; it is read as empty
      // text, so each row still gives a pair.
      const QTableWidgetItem* it = Tab1->item(r, c);
      return it ? orv::FromQ(it->text()) : std::string();
    };
    rows.emplace_back(cell(0), cell(1));
  }
  return rows;
}

// Replaces the whole table. The table owns the new items and deletes those they displace.
void TAFUedit::SetRows(const std::vector<orv::TAfuRow>& rows, int current) {
  Tab1->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    Tab1->setItem(r, 0, new QTableWidgetItem(orv::ToQ(rows[size_t(r)].first)));
    Tab1->setItem(r, 1, new QTableWidgetItem(orv::ToQ(rows[size_t(r)].second)));
  }
  // The wanted row is held to the table: row 5 of 3 becomes 2. Empty input is skipped because the
  // upper bound would be -1, below the lower one, which std::clamp does not allow.
  if (!rows.empty()) Tab1->setCurrentCell(std::clamp(current, 0, int(rows.size()) - 1), 0);
}

void TAFUedit::btAddRecClick() {
  // currentRow is -1 when no cell is current; the insertion then works from row 0.
  orv::TAfuGrid g{Rows(), std::max(0, Tab1->currentRow())};
  g.InsertRow();
  SetRows(g.rows, g.current);
  Tab1->setFocus();
}

void TAFUedit::btDelRecClick() {
  orv::TAfuGrid g{Rows(), Tab1->currentRow()};
  // The grid decides whether a row may go. On refusal the table has not been touched, since the
  // work was done on a copy.
  if (!g.DeleteRow()) {
    orv::dlg::MessageBox("Должно быть не менее двух строк в таблице!", kInputError,
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  SetRows(g.rows, g.current);
  Tab1->setFocus();
}

// Returns true when the key has been dealt with, which makes eventFilter withhold it from the
// table. Enter moves from the first column to the second, then on to a new row, so pairs can be
// typed in sequence.
bool TAFUedit::Tab1KeyDown(int key, bool shift) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter && shift) {
    btAddRecClick();
    return true;
  }
  if (key == Qt::Key_Delete && shift) {
    btDelRecClick();
    return true;
  }
  if (!enter) return false;
  const int row = std::max(0, Tab1->currentRow());
  // Also true for -1, when no cell is current: Enter then goes to the second column of row 0.
  if (Tab1->currentColumn() < 1) {
    Tab1->setCurrentCell(row, 1);
  } else {
    // From the last column: a new row below, at its first column.
    orv::TAfuGrid g{Rows(), row + 1};
    g.InsertRow();
    SetRows(g.rows, g.current);
    Tab1->setCurrentCell(g.current, 0);
  }
  return true;
}

bool TAFUedit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Tab1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    bool taken = false;
    RunGuarded("TAFUedit", [&] { taken = Tab1KeyDown(k->key(), k->modifiers() & Qt::ShiftModifier); });
    // Returning true ends the event here; other keys go on to the base class and keep their usual
    // effect in the table.
    if (taken) return true;
  }
  return TForm::eventFilter(watched, event);
}

void TAFUedit::AddOpenClick() {
  std::string path;
  if (!orv::dlg::OpenFileDialog("Загрузить данные?", kTextFilter, "", path)) return;
  std::string text;
  if (!orv::ReadWholeFile(path, text, kMaxImportBytes)) {
    orv::dlg::MessageBox("Не удалось прочитать файл '" + path + "'!", kInputError,
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  // The import fills a local list, so a file with a bad line is reported by its number and the
  // table keeps its present rows.
  std::vector<orv::TAfuRow> rows;
  int bad = 0;
  if (!orv::ImportAfuRows(text, rows, bad)) {
    orv::dlg::MessageBox("Ошибка в данных (строка " + std::to_string(bad) + ")!", kInputError,
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  SetRows(rows, 0);
  Tab1->setCurrentCell(0, 0);
}

void TAFUedit::AddSaveClick() {
  const std::vector<orv::TAfuRow> rows = Rows();
  // Checked before a file name is asked for, so a faulty table is not exported and the first thing
  // the user sees is the cell at fault.
  const orv::TAfuCheck chk = orv::CheckAfuRows(rows);
  if (!chk.ok()) {
    Tab1->setCurrentCell(chk.row, chk.col);
    ShowInputError(true, Tab1, chk.message);
    return;
  }
  std::string path;
  if (!orv::dlg::SaveFileDialog("Сохранить данные?", kTextFilter, "", path)) return;
  // The search for a dot starts at the last slash, so a dot in a folder name doesn't count:
  // /a.b/data becomes /a.b/data.txt, while /a.b/data.csv is kept.
  const size_t slash = path.find_last_of('/');
  if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".txt";
  if (!orv::AtomicWriteFile(path, orv::ExportAfuRows(rows)))
    orv::dlg::MessageBox("Не удалось записать файл \"" + path + "\"", "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
}

void TAFUedit::edPoverChange() {
  // A single space typed into the empty field is a shortcut for today's date. setText fires
  // textChanged again, but the text is then a date and the nested call does nothing.
  if (edPover->text() == QStringLiteral(" "))
    edPover->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void TAFUedit::Close(int result) {
  // Set even when the form is not visible; done, which ends the modal loop with the result, is
  // called just for a visible one.
  closed_ = true;
  if (isVisible()) done(result);
}

int TAFUedit::ExecModal() {
  // Filled before the loop starts, so each run begins with a fresh device list and an empty table.
  FormShow();
  return exec();
}

// The editor lives on the stack for the length of the modal run. Its result is not passed on, so
// the caller isn't told whether anything was saved.
void ShowAFUedit(int kind, bool add, const std::string& afuPath) {
  TAFUedit ed(kind, add, afuPath);
  orv::dlg::RunModal(ed);
}
