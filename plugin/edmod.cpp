/*
 * Edits one row of the selected signal's tone table, or adds one, through a form that holds the
 * values as text. A show fills the fields from the model's current row; a button then sends the
 * text through one check, and only a record that passes it goes to the model. A run without a
 * window uses the same handlers, so there too a refused entry leaves the stored rows as they were.
 */
#include "edmod.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "qtext.h"

using orv::FromQ;
using orv::ToQ;

// Static, because EditModResult makes its form on the stack: a caller has no instance to set a
// hook on beforehand.
std::function<void(TfrmEdMod&)> TfrmEdMod::OnScripted;

TfrmEdMod::TfrmEdMod(orv::TResultsModel& model, QWidget* parent)
    : TForm("TfrmEdMod", "Результат измерения модуляции", parent), model_(model) {
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto field = [&](const char* label) {
    auto* e = new QLineEdit(this);
    form->addRow(ToQ(label), e);
    return e;
  };
  edF = field("Частота звука, Гц");
  edU = field("Уровень звука, дБ");
  edAM = field("Амплит. модуляция, %");
  edAMN = field("Шум ампл. модуляции, %");
  edFM = field("Девиация фазы (ФМ), рад");
  edFMN = field("Фазовый шум, рад");
  top->addLayout(form);
  auto* buttons = new QHBoxLayout;
  btAdd = new QPushButton(ToQ("Добавить"), this);
  btEdit = new QPushButton(ToQ("Изменить"), this);
  btCancel = new QPushButton(ToQ("Отмена"), this);
  for (QPushButton* b : {btAdd, btEdit, btCancel}) buttons->addWidget(b);
  top->addLayout(buttons);
  btAdd->setDefault(false);
  btEdit->setDefault(true);

  connect(btAdd, &QPushButton::clicked, this, [this] {
    RunGuarded("TfrmEdMod", [this] {
      // The form closes only on true, so a refused entry leaves it open with the typed text.
      if (btAddClick()) done(orv::dlg::mrOk);
    });
  });
  connect(btEdit, &QPushButton::clicked, this, [this] {
    RunGuarded("TfrmEdMod", [this] {
      if (btEditClick()) done(orv::dlg::mrYes);
    });
  });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(orv::dlg::mrCancel); });
}

orv::TModFields TfrmEdMod::Fields() const {
  orv::TModFields f;
  f.F = FromQ(edF->text());
  f.Usnd = FromQ(edU->text());
  f.AM = FromQ(edAM->text());
  f.AMN = FromQ(edAMN->text());
  f.FM = FromQ(edFM->text());
  f.FMN = FromQ(edFMN->text());
  return f;
}

void TfrmEdMod::SetFields(const orv::TModFields& f) {
  edF->setText(ToQ(f.F));
  edU->setText(ToQ(f.Usnd));
  edAM->setText(ToQ(f.AM));
  edAMN->setText(ToQ(f.AMN));
  edFM->setText(ToQ(f.FM));
  edFMN->setText(ToQ(f.FMN));
}

void TfrmEdMod::FormShow() {
  const int k = model_.ModSelected;
  std::vector<orv::TModRec> mods;
  if (model_.Selected >= 0)
    orv::GuardTables([&] { mods = model_.Tables.Mods(model_.Component, model_.Selected); });
  // The row number may be -1 or outlast the rows it was taken from, so it is held against the rows
  // just read: with 3 rows only 0 to 2 are current.
  const bool current = k >= 0 && k < int(mods.size());
  orv::TModFields f = orv::ModFieldsOf(current ? mods[size_t(k)] : orv::TModRec{});
  // A first row starts with the tone to be typed.
  if (!current) f.F.clear();
  SetFields(f);
  // Without a current row there is nothing to change: only an added row.
  btEdit->setEnabled(current);
}

void TfrmEdMod::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded("TfrmEdMod", [this] { FormShow(); });
}

// The text is checked into a fresh record first; an empty message means it passed, and only then
// does the model see it.
bool TfrmEdMod::Store(bool add) {
  orv::TModRec r;
  const std::string error = orv::CheckModFields(Fields(), r);
  if (!error.empty()) {
    orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_ICONERROR);
    return false;
  }
  return orv::StoreModEntry(model_, add, r);
}

bool TfrmEdMod::btAddClick() { return Store(true); }

bool TfrmEdMod::btEditClick() {
  // With no current row (the button is disabled then) the entry is added.
  return Store(!btEdit->isEnabled());
}

// FormShow has to run first: besides filling the fields it sets whether btEdit is enabled, by
// which btEditClick chooses between changing and adding.
int TfrmEdMod::RunScripted(int answer) {
  FormShow();
  if (OnScripted) OnScripted(*this);
  if (answer == orv::dlg::mrOk) return btAddClick() ? orv::dlg::mrOk : orv::dlg::mrCancel;
  if (answer == orv::dlg::mrYes) return btEditClick() ? orv::dlg::mrYes : orv::dlg::mrCancel;
  return orv::dlg::mrCancel;
}

int EditModResult(orv::TResultsModel& model) {
  // No signal selected: there is no tone table to edit.
  if (model.Selected < 0) return orv::dlg::mrCancel;
  TfrmEdMod form(model);
  return orv::dlg::RunModal(form);
}
