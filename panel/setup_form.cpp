#include "setup_form.h"

TfrmSetUp* frmSetUp = nullptr;

TfrmSetUp::TfrmSetUp(QWidget* parent) : TForm("TfrmSetUp", "Настройка оборудования", parent) {}

int TfrmSetUp::ExecModal() {
  exec();
  return 1;  // the dialog always ends with a bound link
}

int TfrmSetUp::RunScripted(int) { return 1; }
