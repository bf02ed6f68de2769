// The link window: link settings, main settings file, raw-trace buffers and the
// receiver driver binding (here always the built-in simulator).
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "dialogs.h"
#include "rpudata.h"

class QTimer;

// Link settings (two copies in the link window: current and saved).
struct TLinkSettings {
  int32_t Reserved0 = 0;
  bool COM = false;         // serial link instead of IEEE-488
  int32_t COMport = 1;
  int32_t COMbit = 19200;   // baud
  int32_t Device = 7;       // bus address
  int32_t Board = 0;        // bus board
  int32_t Reserved1 = 0;
  int32_t Type = 0;         // 0 GPIB, 1 HP-IB
  int32_t NoSweepParam = 0; // low byte non-zero: sweep-time entry sends no parameter 19
  std::string Driver = "None";
  std::string Analyzer;
};

// The one shared receiver record of the program.
extern TRPUdata RPUdata;

class TfmRPU : public QDialog, public orv::dlg::ModalForm {
  Q_OBJECT
 public:
  explicit TfmRPU(QWidget* parent = nullptr);
  ~TfmRPU() override;

  // Creation handler: program folder, settings file, shared record, simulator.
  void FormCreate();

  // The link step run modally from the loading window: 1 when the driver is bound.
  std::string ModalCaption() const override;
  int ExecModal() override;
  int RunScripted(int answer) override;

  TLinkSettings Cur;    // current link settings
  TLinkSettings Saved;  // saved link settings
  int32_t CmdDelay = 0;    // ms
  int32_t SweepDelay = 0;  // ms
  std::string ProgDir;     // with trailing "/"
  std::string IniPath;     // ProgDir + "orvant.ini"

 private:
  bool LinkStep();
};

extern TfmRPU* fmRPU;
