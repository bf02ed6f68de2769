// The record editor of "AFU.ini": adds, changes and deletes antenna, preamplifier and
// feeder records (passport and frequency table).
#pragma once
#include <string>
#include <vector>

#include "afu_edit.h"
#include "dialogs.h"
#include "tform.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TAFUedit : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  // kind 1 antenna, 2 preamplifier, 3 feeder; add: a new record, else change/delete.
  TAFUedit(int kind, bool add, std::string afuPath, QWidget* parent = nullptr);
  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;

  void FormShow();
  void cbNameChange();
  void btSaveClick();
  void btDelClick();
  void btAddRecClick();
  void btDelRecClick();
  // Enter, Shift+Enter and Shift+Delete in the grid; true when the key was taken.
  bool Tab1KeyDown(int key, bool shift);
  void AddOpenClick();
  void AddSaveClick();
  void edPoverChange();
  // Shows message when condition holds and moves the focus to the control.
  bool ShowInputError(bool condition, QWidget* control, const std::string& message);

  std::vector<orv::TAfuRow> Rows() const;
  void SetRows(const std::vector<orv::TAfuRow>& rows, int current);
  bool Closed() const { return closed_; }

  QLineEdit* edName;
  QComboBox* cbName;
  QLineEdit *edTyp, *edSN, *edPover;
  QGroupBox* rgTypAnt;
  QRadioButton* rbKind[3];
  QGroupBox* gbData;
  QTableWidget* Tab1;
  QPushButton *btLoad, *btExport, *btAddRec, *btDelRec, *btSave, *btDel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  orv::TAfuRecord Record() const;
  void Close(int result);
  int kind_;
  bool add_;
  std::string path_;
  bool closed_ = false;
};

// Runs the editor modally on "AFU.ini" at afuPath.
void ShowAFUedit(int kind, bool add, const std::string& afuPath);
