// The centre-frequency dialog of the panorama's "F" button: either a centre
// frequency (mrOk) or a range Fмин...Fмакс (mrYes).
#pragma once
#include <cstdint>
#include <string>

#include "dialogs.h"
#include "tform.h"

class QLineEdit;
class QPushButton;

class TFcentr1 : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TFcentr1(QWidget* parent = nullptr);

  void FormShow();
  // The change rule of one of the three fields.
  void edFcChange(QLineEdit* field);
  void btSetFcClick();
  void btSetFFClick();
  void btCancelClick();

  // The value texts (eleven digits) and their numbers (-1 when not one).
  static std::string ValueText(const QLineEdit* field);
  static void SetValueText(QLineEdit* field, const std::string& digits);
  int64_t Centre() const;
  int64_t Fmin() const;
  int64_t Fmax() const;

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  // Scripted: the dialog is shown (fields from the live block); mrOk is "Установить F
  // центр", mrYes "Установить Fмин...Fмакс", anything else "Отмена".
  int RunScripted(int answer) override;

  int ModalResult = 0;
  QLineEdit* edFc;
  QLineEdit* edFmin;
  QLineEdit* edFmax;
  QPushButton* btSetFc;
  QPushButton* btSetFF;
  QPushButton* btCancel;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool changing_ = false;
};

extern TFcentr1* Fcentr1;
