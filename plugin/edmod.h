// The tone-result editor "Результат измерения модуляции": edits the selected row of the
// selected signal's tone table, or adds a row (also the first one).
#pragma once
#include <functional>

#include "dialogs.h"
#include "manual_entry.h"
#include "tform.h"

class QLineEdit;
class QPushButton;

class TfrmEdMod : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfrmEdMod(orv::TResultsModel& model, QWidget* parent = nullptr);

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override { return exec(); }
  // Without a window: filled as on show, OnScripted may type, then OK adds and Yes
  // edits (a refused entry gives Cancel after its message).
  int RunScripted(int answer) override;
  static std::function<void(TfrmEdMod&)> OnScripted;

  orv::TModFields Fields() const;
  void SetFields(const orv::TModFields& f);

  void FormShow();
  // "Добавить" and "Изменить": false when the fields were refused (the editor stays).
  bool btAddClick();
  bool btEditClick();

  QLineEdit* edF;
  QLineEdit* edU;
  QLineEdit* edAM;
  QLineEdit* edAMN;
  QLineEdit* edFM;
  QLineEdit* edFMN;
  QPushButton* btAdd;
  QPushButton* btEdit;
  QPushButton* btCancel;

 protected:
  void showEvent(QShowEvent* e) override;
  // Closing the window is a cancel.
  void reject() override { done(orv::dlg::mrCancel); }

 private:
  bool Store(bool add);
  orv::TResultsModel& model_;
};

// Opens the editor on the selected signal's tone table; its modal result: 1 added,
// 6 changed, 2 cancelled or nothing to edit (no signal selected).
int EditModResult(orv::TResultsModel& model);
