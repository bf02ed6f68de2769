// The panorama's receiver settings: [RPU] of the main settings file and the applying
// of a settings block. The receiver controls (levels, bandwidths, spectrum modes)
// extend these; here they keep the band, the sweep time and the sweep kind.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "acquisition.h"
#include "fmrpu.h"
#include "helpers.h"
#include "inifile.h"
#include "pnrm1.h"

void TPnrm1::LoadSettings(const std::string& path) {
  orv::TIniFile ini(path);
  TRpuSettings& s = RPUdata.Settings;
  s.SweepTime = ini.ReadInteger("RPU", "SweepTime", 50);
  s.Span = orv::StrToInt64NoDots(ini.ReadString("RPU", "Span", "00.005.000.000"));
  s.Freq = orv::StrToInt64NoDots(ini.ReadString("RPU", "Frequency", "00.037.000.000"));
  s.AttIdx = ini.ReadInteger("RPU", "Att", 0);
  s.RefIdx = ini.ReadInteger("RPU", "REF_Level", 5);
  s.RBWIdx = orv::ValueListIndexOf(RPUdata.RbwList, ini.ReadInteger("RPU", "RBW", 10000));
  s.VBWIdx = orv::ValueListIndexOf(RPUdata.VbwList, ini.ReadInteger("RPU", "VBW", 3000));
  s.SpecMode = ini.ReadInteger("RPU", "typSpec", 0);
  s.SweepMode = ini.ReadInteger("RPU", "razv", 0);
  s.FilterOrder = ini.ReadBool("RPU", "Filtr", false) ? 9 : 0;
  orv::RecalcReceiverValues(s);
  s.SweepCount = 0;
  RPUdata.TopLevel = s.RefLevel;
}

void TPnrm1::SaveSettings(orv::TIniFile&) {}

void TPnrm1::Set_RPUClick() {
  TRpuSettings& s = RPUdata.Settings;
  const int32_t mode = s.SweepMode;
  // The band, in zero span when the block asks for it.
  SetFreqSpan(s.Freq, mode == 1 ? 0 : int64_t(s.Span), true, false);
  if (mode == 0 || mode == 1) {
    s.SweepMode = mode;
    RazvIndex = mode;
    (mode == 0 ? rbSweep : rbEnvelope)->setChecked(true);
    cbAFT->setEnabled(mode == 0);
    ImSpec->setContextMenuPolicy(mode == 0 && WindowState() == kLive ? Qt::CustomContextMenu
                                                                     : Qt::NoContextMenu);
  }
  rpuEdST->setText(QString::number(s.SweepTime));
  btSetSTClick();
}

void TPnrm1::ForgetSentValues() {}

void TPnrm1::ReapplyRbw() {}
