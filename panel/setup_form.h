// The equipment-settings dialog: the link settings and the analyzer's passport in
// "AFU.ini".
#pragma once
#include <string>
#include <vector>

#include "dialogs.h"
#include "tform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TfrmSetUp : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfrmSetUp(QWidget* parent = nullptr);
  std::string ModalCaption() const override { return Caption(); }
  // Always ends with 1: "Да" saves, "Нет" repeats the link step with the saved link.
  int ExecModal() override;
  // Scripted: answer 6 (or 1) tests and saves, anything else is "Нет".
  int RunScripted(int answer) override;

  void FormShow();  // also on every page change
  void btYesClick();
  void btNoClick();
  void btTestClick();
  void clbRPUClick(int index);
  void clbRPUClickCheck(int index);
  void PageControl1Change();
  void edPoverChange();
  // Passport of analyzer name n from "AFU.ini".
  void ShowPassport(const std::string& n);

  QTabWidget* PageControl1;
  QListWidget* clbRPU;                 // analyzers
  std::vector<std::string> DriverList;  // hidden: driver file of each analyzer
  QLineEdit *edRPUid, *edName, *edTyp, *edSN, *edPover;
  QCheckBox* cbCOM;
  QSpinBox *edCOMport, *edCOMbit, *edBoard, *edDevice;
  QComboBox* cbType;
  QLabel* lbWarning;
  QPushButton *btYes, *btNo, *btTest;

 protected:
  void reject() override;  // no way out but "Да" and "Нет"

 private:
  void Open();            // start of a modal run: link fields from the current link
  void FillAnalyzerList();
  void TakeLinkFields();  // link fields into the current link
  void Finish(int result);
  int result_ = 0;
};

extern TfrmSetUp* frmSetUp;
