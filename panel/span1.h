// The span entry dialog: eleven digits of a span in Hz, "Да" and "Нет".
#pragma once
#include <cstdint>
#include <string>

#include "dialogs.h"
#include "tform.h"

class QLineEdit;
class QPushButton;

class TSpan1 : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TSpan1(QWidget* parent = nullptr);

  // The span shown when the dialog opens.
  void SetSpan(int64_t span);
  // The entered span; -1 when the text is not a number.
  int64_t Value() const;
  // The entry text: 11 digits.
  std::string Text() const;
  void SetText(const std::string& text);

  void MaskEdit1Change();
  void btYesClick();  // "Да": mrOk, or a message and the dialog stays
  void btNoClick();   // "Нет": mrCancel
  int ModalResult = 0;

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  // Scripted: 1 is "Да" with the text as it stands, anything else "Нет".
  int RunScripted(int answer) override;

  QLineEdit* MaskEdit1;
  QPushButton* btYes;
  QPushButton* btNo;

 private:
  bool changing_ = false;
};

extern TSpan1* Span1;
