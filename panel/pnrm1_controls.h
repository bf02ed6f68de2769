// The receiver controls of the panorama: REF level, attenuator, bandwidths, spectrum
// modes, the wavelet filter, automatic range, sound, calibration, the program delay,
// the manual command entry and the menus of window files and settings. The rules
// live in orv::TRpuControls; this is the view over them.
#pragma once
#include <QObject>
#include <cstdint>
#include <string>

#include "drivercaps.h"
#include "rpucontrols.h"
#include "rpuvalue.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class TPnrm1;

// A combo box as the value-list rules see it. Its selection never points past its
// items, so a box with items never shows an empty selection.
class TComboListBox : public orv::ListBox {
 public:
  explicit TComboListBox(QComboBox* box) : box_(box) {}
  int Count() const override;
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  void AddItem(const std::string& text) override;
  void DeleteItem(int index) override;
  int Tag() const override { return tag_; }
  void SetTag(int tag) override { tag_ = tag; }

 private:
  QComboBox* box_;
  int tag_ = -1;
};

class TRpuControlsView : public QObject {
  Q_OBJECT
 public:
  explicit TRpuControlsView(TPnrm1* form);
  ~TRpuControlsView() override;

  // Points the host callback's panorama hooks at this window.
  void InstallHostHooks();
  // The lists and optional functions the driver offers.
  void SetDriverCaps(const orv::TDriverCaps& caps);

  // Handlers; sender = an operator's action or a handler that passes itself on.
  void rpuREFChange(bool sender);
  void rpuATTChange(bool sender);
  void rpuRBWChange();
  void rpuVBWChange();
  void rgSpectrClick(int index);
  void cbFiltrClick();
  void mnPorogClick();
  void mnDelayClick();
  void btDelayClick();
  void btARUClick();
  void btSoundClick();
  void btSoundOffClick();
  void rgDemodClick();
  void cbSndRBWChange();
  void AUX_TrackBar1Change();
  void TsTimer();
  void Timer4Timer();
  void Button6Click();

  orv::TRpuControls Logic;
  TComboListBox RefBox, AttBox, RbwBox, VbwBox;

  // Components.
  QComboBox* cbREF;
  QComboBox* cbATT;
  QComboBox* cbRBW;
  QComboBox* cbVBW;
  QButtonGroup* rgSpectr;
  QRadioButton* rbSpectr[5];
  QCheckBox* cbFiltr;
  QPushButton* btSound;
  QGroupBox* gbSound;  // "Звук"
  QSlider* AUX_TrackBar1;  // "Громкость": 0 top .. 5 bottom
  QRadioButton* rbAM;
  QRadioButton* rbFM;
  QComboBox* cbSndRBW;
  QPushButton* btSoundOff;
  QGroupBox* gbDelay;  // "Задержка"
  QLineEdit* edDelay;
  QPushButton* btDelay;
  QPushButton* Button6;  // "РучнаяКнопка", hidden
  QMenuBar* MainMenu;
  QAction* mnOpen;
  QAction* mnSave;
  QAction* mnClose;
  QMenu* mnSettings;
  QAction* mnSaveSET;
  QAction* mnLoadSET;
  QAction* mnDelay;
  QAction* mnCalibr;
  QTimer* Ts;      // volume debounce, 400 ms
  QTimer* Timer4;  // hourly calibration

  // Volume range of the driver and the last volume sent.
  int32_t VolumeMin = 0, VolumeMax = 0, LastVolume = -1;
  // What sound on keeps to give back.
  std::string SoundSweepText;
  int SoundRbwIndex = -1, SoundVbwIndex = -1;
  bool SoundHold = false;
  int SoundBarPosition = 5;

  // The live state kept while a window file is shown or the trace is frozen.
  TRpuSettings LiveBlock{};
  int32_t LivePoints = 0;
  float LiveFullScale = 1000.0f;
  int32_t LiveRange = 100;
  int32_t LiveDelay = 0;   // the operator's program delay, ms

 private:
  TPnrm1* form_;
  bool settingMode_ = false;
};
