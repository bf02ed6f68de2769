#include "tform.h"

#include "qtext.h"

TForm::TForm(const char* className, const std::string& caption, QWidget* parent)
    : QDialog(parent), className_(className) {
  SetCaption(caption);
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  setWindowTitle(orv::ToQ(caption));
  if (reg_.Registered()) reg_.SetTitle(caption);
  else reg_.Register(className_, caption);
}
