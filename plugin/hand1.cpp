/*
 * Lets the operator correct the results by hand: mark a signal, change it, add one or delete it.
 * The dialog checks and stores an edited or added entry itself while it is still open; marks and
 * deletions are carried out by ManualVerification after the dialog has closed with Yes. The choice
 * of the radio buttons decides which fields are filled and whether they take input. The last part
 * hooks these commands, and those of the tone table, into the results window's button row and
 * menus.
 */
#include "hand1.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "edmod.h"
#include "plugin_cmd.h"
#include "plugin_forms.h"
#include "qtext.h"
#include "result1.h"

using orv::FromQ;
using orv::ToQ;

namespace {

// The layout and the field are children of the group, so Qt frees them with it.
QLineEdit* FieldIn(QGroupBox* g) {
  auto* l = new QVBoxLayout(g);
  auto* e = new QLineEdit(g);
  l->addWidget(e);
  return e;
}

// The layout (at any depth under l) that holds w.
QBoxLayout* LayoutOf(QLayout* l, QWidget* w) {
  // An item that holds a widget has no layout, so the recursion below often passes null.
  if (!l) return nullptr;
  // indexOf looks at direct items only, so the layout returned is the one in which an index can be
  // used to insert beside w.
  if (auto* b = qobject_cast<QBoxLayout*>(l); b && b->indexOf(w) >= 0) return b;
  for (int i = 0; i < l->count(); ++i)
    if (QBoxLayout* found = LayoutOf(l->itemAt(i)->layout(), w)) return found;
  return nullptr;
}

}  // namespace

THand1::THand1(QWidget* parent) : TForm("THand1", "Ручная верификация", parent) {
  auto* top = new QVBoxLayout(this);
  rgHand = new QGroupBox(this);
  auto* rl = new QVBoxLayout(rgHand);
  group = new QButtonGroup(this);
  const char* names[5] = {"Пометить как опасный", "Пометить как неопасный", "Изменить", "Добавить",
                          "Удалить"};
  for (int i = 0; i < 5; ++i) {
    rbChoice[i] = new QRadioButton(ToQ(names[i]), rgHand);
    // The id is what Choice returns, and it is compared with the orv::hc constants, so the order
    // of the names can't change on its own.
    group->addButton(rbChoice[i], i);
    rl->addWidget(rbChoice[i]);
  }
  top->addWidget(rgHand);
  gbF = new QGroupBox(ToQ("Частота"), this);
  edF = FieldIn(gbF);
  // In a Qt mask each 0 is a digit that may be left out, and an empty place shows as an
  // underscore.
  edF->setInputMask("00.000.000.000;_");
  gbLvl = new QGroupBox(ToQ("Уровень"), this);
  edLvl = FieldIn(gbLvl);
  gbNoise = new QGroupBox(ToQ("Шум"), this);
  edNoise = FieldIn(gbNoise);
  gbRBW = new QGroupBox(ToQ("RBW"), this);
  auto* bl = new QVBoxLayout(gbRBW);
  cbRBW = new QComboBox(gbRBW);
  bl->addWidget(cbRBW);
  for (QGroupBox* g : {gbF, gbLvl, gbNoise, gbRBW}) top->addWidget(g);
  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(ToQ("OK"), this);
  BitBtn2 = new QPushButton(ToQ("Отмена"), this);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  top->addLayout(buttons);

  // idClicked comes from the operator's click and not from setChecked, so the SetChoice inside
  // rgHandClick does not call the handler again.
  connect(group, &QButtonGroup::idClicked, this, [this](int) {
    RunGuarded("THand1", [this] { rgHandClick(); });
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    RunGuarded("THand1", [this] { BitBtn1Click(); });
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { done(orv::dlg::mrCancel); });
}

int THand1::Choice() const { return group->checkedId(); }

void THand1::SetChoice(int choice) {
  if (choice >= 0 && choice < 5) {
    rbChoice[choice]->setChecked(true);
    return;
  }
  // No choice: the group lets every button go only while it is not exclusive.
  group->setExclusive(false);
  for (QRadioButton* b : rbChoice) b->setChecked(false);
  group->setExclusive(true);
}

orv::THandFields THand1::Fields() const {
  orv::THandFields f;
  f.F = FromQ(edF->text());
  f.Level = FromQ(edLvl->text());
  f.Noise = FromQ(edNoise->text());
  f.RbwIndex = cbRBW->currentIndex();
  return f;
}

void THand1::SetFields(const orv::THandFields& f) {
  edF->setText(ToQ(f.F));
  edLvl->setText(ToQ(f.Level));
  edNoise->setText(ToQ(f.Noise));
  // An index past the end falls on the last item: 7 with 5 items gives 4. With an empty list the
  // result is -1, no choice.
  cbRBW->setCurrentIndex(f.RbwIndex < cbRBW->count() ? f.RbwIndex : cbRBW->count() - 1);
}

bool THand1::FieldsEnabled() const { return gbF->isEnabled(); }

void THand1::EnableFields(bool on) {
  for (QGroupBox* g : {gbF, gbLvl, gbNoise, gbRBW}) g->setEnabled(on);
  // Fields that take no input have the colour of a button's face.
  for (QWidget* w : std::initializer_list<QWidget*>{edF, edLvl, edNoise, cbRBW}) {
    QPalette p = w->palette();
    // Both colours come from the dialog's palette, not the field's own: the field may still hold
    // the button colour from an earlier call, and enabling it could not bring the normal one back.
    p.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    w->setPalette(p);
  }
}

// Only an add and an edit fill the fields. With another choice, or when the signal can't be read,
// they keep what they show.
void THand1::Fill(int choice) {
  if (choice == orv::hcAdd && Rec) {
    SetFields(orv::HandFieldsForAdd(*Rec));
  } else if (choice == orv::hcEdit && Model && Model->Selected >= 0) {
    orv::TSignal s;
    bool got = false;
    orv::GuardTables([&] { got = Model->Tables.GetSignal(Model->Component, Model->Selected, s); });
    const TRpuList rbw = Rec ? Rec->RbwList : TRpuList{};
    if (got) SetFields(orv::HandFieldsForEdit(s, rbw));
  }
}

void THand1::FormShow() {
  // The items are built anew on each show, since ManualVerification sets Rec before each run of
  // the dialog. Fill comes after this, as SetFields limits its index by the number of items.
  cbRBW->clear();
  if (Rec) {
    const TRpuList rbw = Rec->RbwList;
    for (const std::string& item : orv::RbwItems(rbw)) cbRBW->addItem(ToQ(item));
  }
  cbRBW->setCurrentIndex(-1);
  // Whether a signal is selected can change the choice, so the buttons are brought in line before
  // the fields are filled for it.
  const int choice = orv::EffectiveHandChoice(Choice(), Model && Model->Selected >= 0);
  if (choice != Choice()) SetChoice(choice);
  Fill(choice);
  EnableFields(orv::HandChoiceEdits(choice));
}

void THand1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded("THand1", [this] { FormShow(); });
}

void THand1::rgHandClick() {
  const int choice = orv::EffectiveHandChoice(Choice(), Model && Model->Selected >= 0);
  if (choice != Choice()) SetChoice(choice);
  Fill(choice);
  EnableFields(orv::HandChoiceEdits(choice));
  if (rgHand->isVisible()) group->checkedButton() ? group->checkedButton()->setFocus() : rgHand->setFocus();
}

bool THand1::BitBtn1Click() {
  const int choice = Choice();
  const bool selected = Model && Model->Selected >= 0;
  // Marks and deletions store nothing here; they only close with Yes, and ManualVerification does
  // the work from the choice left in the buttons.
  if (Model && (choice == orv::hcAdd || (choice == orv::hcEdit && selected))) {
    const TRpuList rbw = Rec ? Rec->RbwList : TRpuList{};
    orv::THandEntry e;
    const std::string error = orv::CheckHandFields(Fields(), rbw, e);
    if (!error.empty()) {
      orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_ICONERROR);
      return false;
    }
    orv::StoreHandEntry(*Model, choice == orv::hcAdd, e);
  }
  done(orv::dlg::mrYes);
  return true;
}

int THand1::RunScripted(int answer) {
  FormShow();
  if (OnScripted) OnScripted(*this);
  if (answer == orv::dlg::mrYes) return BitBtn1Click() ? orv::dlg::mrYes : orv::dlg::mrCancel;
  // Other answers are returned as they came; a negative one counts as a cancel.
  return answer >= 0 ? answer : orv::dlg::mrCancel;
}

// ---------------------------------------------------------------- the results window

void ManualVerification(TResult1& f, bool reset) {
  if (f.Running || !Hand1) return;
  orv::TResultsModel& m = f.Model;
  Hand1->Model = &m;
  Hand1->Rec = RPU;
  if (reset) Hand1->SetChoice(orv::hcNone);
  // Any other result leaves the lists and the view as they are.
  if (orv::dlg::RunModal(*Hand1) != orv::dlg::mrYes) return;
  switch (Hand1->Choice()) {
    case orv::hcDangerous:
      if (m.Selected >= 0) m.Mark(m.Selected, orv::kStatDangerous);
      break;
    case orv::hcRejected:
      if (m.Selected >= 0) m.Mark(m.Selected, orv::kStatRejected);
      break;
    case orv::hcEdit:
    case orv::hcAdd:
      // BitBtn1Click has stored the entry by now, so only the pass over duplicates is left.
      m.RemoveDuplicates(true);
      break;
    case orv::hcDelete:
      m.DeleteSelected();
      break;
    default:
      break;
  }
  f.Refresh();
}

void AttachManualCommands(TResult1& f) {
  auto* btManual = new QPushButton(ToQ("Руч.Вер."), &f);
  btManual->setObjectName("btManual");
  if (QBoxLayout* row = LayoutOf(f.layout(), f.btDelRec))
    row->insertWidget(row->indexOf(f.btDelRec), btManual);
  QObject::connect(btManual, &QPushButton::clicked, &f, [&f] {
    RunGuarded("TResult1", [&f] { ManualVerification(f, true); });
  });

  auto action = [&f](QWidget* w, const char* text, std::function<void()> act) {
    auto* a = new QAction(ToQ(text), w);
    w->addAction(a);
    // The form is the receiver of the connection, so Qt drops it with the form and the captured
    // reference does not outlive it. Whether a run is on is asked at the click, not when the menu
    // is built.
    QObject::connect(a, &QAction::triggered, &f, [&f, act] {
      if (f.Running) return;
      RunGuarded("TResult1", act);
    });
  };
  f.ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  action(f.ListView1, "Добавить / Изменить", [&f] {
    // The choice is set before the call, and reset is false so that it is kept.
    if (Hand1) Hand1->SetChoice(orv::hcEdit);
    ManualVerification(f, false);
  });
  auto measure = [&f](bool signal, bool noise) {
    if (f.Model.Selected < 0 || !f.Run) return;
    f.MeasureClick(signal, noise);
  };
  action(f.ListView1, "Измерить сигнал", [measure] { measure(true, false); });
  action(f.ListView1, "Измерить шум", [measure] { measure(false, true); });
  action(f.ListView1, "Измерить сигнал и шум", [measure] { measure(true, true); });

  f.LvMod->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto edit = [&f] {
    // An added row and a changed one both need the lists drawn again; only a cancel does not.
    if (EditModResult(f.Model) != orv::dlg::mrCancel) f.Refresh();
  };
  // Both entries open the same editor, where the button pressed decides between adding and
  // changing.
  action(f.LvMod, "Добавить", edit);
  action(f.LvMod, "Изменить", edit);
  action(f.LvMod, "Удалить", [&f] {
    f.Model.DeleteSelectedMod();
    f.Refresh();
  });
  action(f.LvMod, "Удалить ВСЕ", [&f] {
    f.Model.DeleteAllMods();
    f.Refresh();
  });
  QObject::connect(f.LvMod, &QTreeWidget::itemSelectionChanged, &f, [&f] {
    QTreeWidgetItem* it = f.LvMod->currentItem();
    // An item can stay current after it was deselected, so both are asked. The -1 tells the tone
    // editor that there is no row to change.
    f.Model.ModSelected = it && it->isSelected() ? f.LvMod->indexOfTopLevelItem(it) : -1;
  });
}
