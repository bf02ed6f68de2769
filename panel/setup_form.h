// The equipment-settings dialog: link settings and the analyzer passport.
#pragma once
#include "dialogs.h"
#include "tform.h"

class TfrmSetUp : public TForm, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfrmSetUp(QWidget* parent = nullptr);
  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override;
  int RunScripted(int answer) override;
};

extern TfrmSetUp* frmSetUp;
