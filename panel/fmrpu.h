// The link window: link settings, main settings file, raw-trace buffers and the
// receiver driver binding (here always the built-in simulator).
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "dialogs.h"
#include "fmrpu_link.h"
#include "rpudata.h"

class QLabel;
class QTimer;

class TfmRPU : public QDialog, public TRpuLink, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfmRPU(QWidget* parent = nullptr);
  ~TfmRPU() override;  // runs FormDestroy

  // Creation handler: program folder, settings file, shared record, simulator.
  void FormCreate();
  void FormShow();      // starts the link timer
  void Timer1Timer();   // the link step; ends the modal run
  void FormDestroy();

  // Senders: every setting is accepted.
  bool SetParam(int32_t code, const std::string& text);
  bool SetParamF(int32_t code, double value);
  bool SendCmd(const std::string& text);
  // Forget what was sent, so that the next apply sends everything.
  void ResetSentCache();
  // Frees the value arrays of the record's four lists and clears the sweep buffers.
  void FreeTraceBuffers();
  // Receiver mode of an analyzer that has one; 1 when switched on.
  int SetESPIMode(bool on);

  // The link step run modally from the loading window: 1 when the driver is bound.
  std::string ModalCaption() const override;
  int ExecModal() override;
  int RunScripted(int answer) override;

  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  int LinkStep();
  QLabel* lbInfo;
  bool destroyed_ = false;
};

extern TfmRPU* fmRPU;
