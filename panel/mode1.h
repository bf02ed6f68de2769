// The neighbourhood-view settings dialog: the receiver settings used while the
// panorama shows the neighbourhood of a frequency, kept in [Mode] of the main
// settings file. The dialog edits its own fields; only "Да" takes them into the
// block and the settings file and (re)starts the view with them.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs.h"
#include "pnrm1_controls.h"
#include "rpudata.h"
#include "tform.h"
#include "tunedlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TMode1 : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TMode1(QWidget* parent = nullptr);

  void FormCreate();
  void FormShow();
  void edSpanChange();
  void edSTChange();
  void cbATTChange();
  void btYesClick();
  void BitBtn2Click();

  // The block of the view; bandwidth indexes not yet known when the form was created
  // are looked up in the lists as they are now.
  TRpuSettings NeighbourhoodBlock() const;
  // The panorama's REF, RBW and VBW items and whether it has an attenuator.
  void TakePanoramaLists();

  std::string SpanValueText() const;
  void SetSpanText(const std::string& shown);

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  // Scripted: the dialog is shown (fields from the settings file); mrYes is "Да",
  // anything else "Нет".
  int RunScripted(int answer) override;

  TRpuSettings ModeSettings{};
  int ModalResult = 0;

  QComboBox* cbREF;
  QComboBox* cbATT;
  QComboBox* cbRBW;
  QComboBox* cbVBW;
  QLineEdit* rpuEdit4;
  QLineEdit* edSpan;
  QLineEdit* edST;
  QPushButton* btYes;
  QPushButton* BitBtn2;
  QPushButton* Button1;
  TComboListBox RefBox, AttBox;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Apply();
  orv::TModeIni created_;  // [Mode] as it was at creation
  bool changing_ = false;
};

extern TMode1* Mode1;
