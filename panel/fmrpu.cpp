#include "fmrpu.h"

#include <sys/stat.h>

#include "progdir.h"

TfmRPU* fmRPU = nullptr;

TfmRPU::TfmRPU(QWidget* parent) : QDialog(parent) {}
TfmRPU::~TfmRPU() = default;

void TfmRPU::FormCreate() {
  ProgDir = orv::ProgramFolder();
  IniPath = ProgDir + "orvant.ini";
  RPUdata.ProgDir = ProgDir.c_str();
  RPUdata.IniPath = IniPath.c_str();
  ::mkdir((ProgDir + "WND").c_str(), 0755);
}

std::string TfmRPU::ModalCaption() const { return "Связь с анализатором"; }

bool TfmRPU::LinkStep() { return true; }

int TfmRPU::ExecModal() { return LinkStep() ? 1 : 2; }

int TfmRPU::RunScripted(int) { return LinkStep() ? 1 : 2; }
