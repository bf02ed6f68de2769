// The antenna-path selection dialog "Выбор АФУ": antenna, preamplifier and feeder of
// the E and of the H field component, chosen from the devices of "AFU.ini".
#pragma once
#include <functional>
#include <string>

#include "dialogs.h"
#include "tform.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfmAFU : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfmAFU(QWidget* parent = nullptr);
  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  // Scripted: "Да" (1 or 6) takes the names as shown, anything else discards.
  int RunScripted(int answer) override;

  void FormShow();  // also on a change of the component
  void cbANTChange();
  void cbAMPChange();
  void cbFDRChange();
  void rgEHcompClick();
  void btYesClick();
  void btNoClick();
  // After the dialog: the owner rebuilds its choice of the corrected component.
  std::function<void()> OnClosed;

  QRadioButton *rbE, *rbH;
  QComboBox *cbANT, *cbAMP, *cbFDR;
  QGroupBox *gbANT, *gbAMP, *gbFDR;
  QLineEdit *edAntTyp, *edAntSN, *edAntPover;
  QLineEdit *edAmpTyp, *edAmpSN, *edAmpPover;
  QLineEdit *edFdrTyp, *edFdrSN, *edFdrPover;
  QPushButton *btYes, *btNo;
  // The six names as chosen here (the link's are changed only by "Да").
  std::string AntE, AntH, AmpE, AmpH, FdrE, FdrH;

 private:
  void Open();  // names from the link
  void Passport(const char* prefix, QComboBox* box, QLineEdit* typ, QLineEdit* sn,
                QLineEdit* pover, std::string& eName, std::string& hName);
  std::string AfuPath() const;
  bool filling_ = false;
};

extern TfmAFU* fmAFU;
