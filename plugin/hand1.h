// The manual verification "Ручная верификация": marks, edits, adds or deletes one
// signal of the results window's shown component. The checks and the stored rows live
// in manual_entry.h; this is the view.
#pragma once
#include <functional>

#include "dialogs.h"
#include "manual_entry.h"
#include "tform.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TResult1;

class THand1 : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit THand1(QWidget* parent = nullptr);

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override { return exec(); }
  // Without a window: the dialog is filled as on show, OnScripted may type into it,
  // and a Yes runs the "OK" button (a refused entry gives Cancel after its message).
  int RunScripted(int answer) override;
  std::function<void(THand1&)> OnScripted;

  // What the dialog works on: the results window's lists and the panel's record.
  orv::TResultsModel* Model = nullptr;
  TRPUdata* Rec = nullptr;

  // The choice of rgHand (-1: none).
  int Choice() const;
  void SetChoice(int choice);
  orv::THandFields Fields() const;
  void SetFields(const orv::THandFields& f);
  // Whether the four field groups take input.
  bool FieldsEnabled() const;

  // Handlers.
  void FormShow();
  void rgHandClick();
  // "OK": for an edit or an add the fields are checked and stored; a refusal keeps the
  // dialog open. True when the dialog closed with Yes.
  bool BitBtn1Click();

  QGroupBox* rgHand;
  QRadioButton* rbChoice[5];
  QButtonGroup* group;
  QGroupBox* gbF;
  QGroupBox* gbLvl;
  QGroupBox* gbNoise;
  QGroupBox* gbRBW;
  QLineEdit* edF;
  QLineEdit* edLvl;
  QLineEdit* edNoise;
  QComboBox* cbRBW;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 protected:
  void showEvent(QShowEvent* e) override;
  // Closing the window is a cancel.
  void reject() override { done(orv::dlg::mrCancel); }

 private:
  void Fill(int choice);
  void EnableFields(bool on);
  int result_ = orv::dlg::mrCancel;
};

// The results window's "Руч.Вер." (reset: the choice starts at none) and the popup's
// "Добавить / Изменить" (the choice is edit): the dialog, then the chosen action.
void ManualVerification(TResult1& form, bool reset);
// The manual button next to "Удалить", the signal list's and the tone list's menus.
void AttachManualCommands(TResult1& form);
