// The settings dialog of automatic frequency tracking ("Параметры АПЧ"): filter
// length, search window width and mode, kept in [AFT] of the main settings file.
#pragma once
#include <cstdint>

#include "aft.h"
#include "dialogs.h"
#include "tform.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class TfmAFT : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfmAFT(QWidget* parent = nullptr);

  void FormCreate();  // [AFT] into the controls
  void btYesClick();  // "Да": the controls into [AFT]
  void btNoClick();   // "Нет": [AFT] back into the controls
  // The window width in Hz, as nine digits.
  void ShowZone(int64_t hz);
  // What the controls hold now.
  orv::TAftParams Params() const;
  void SetParams(const orv::TAftParams& p);

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  // Scripted: mrYes is "Да", anything else "Нет".
  int RunScripted(int answer) override;

  // Escape is "Нет".
  void reject() override;

  int ModalResult = 0;
  QSlider* tbFilter;
  QSlider* tbZona;
  QLineEdit* meZona;
  QRadioButton* rbAnalyzer;  // rgMode 0 "Анализатор"
  QRadioButton* rbMarker;    // rgMode 1 "Маркер"
  QPushButton* btYes;
  QPushButton* btNo;
};

extern TfmAFT* fmAFT;
