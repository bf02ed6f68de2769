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
#include "initext.h"
#include "pnrm1.h"
#include "rpusettings.h"

void TPnrm1::LoadSettings(const std::string& path) {
  orv::TIniFile ini(path);
  orv::IniFileStore store(ini);
  orv::LoadRpuSettings(store, RPUdata, fmRPU ? fmRPU->Saved.Driver : std::string(),
                       DriverCaps.AttEnabled);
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
