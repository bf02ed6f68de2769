// The signals window "Сигналы": the analyzer's IF signal as the DSP module digitises
// it, in five views, acquired block by block by its own thread, with snapshot dump
// and load, WAV save, and the test-tone generator panel.
#pragma once
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "dsp_module.h"
#include "dsp_sim.h"
#include "dsp_thread.h"
#include "signal_pipeline.h"
#include "tform.h"
#include "tone_gen.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;

// What the signals window needs of other windows; empty until they are there.
struct TSignalsHooks {
  // The job run's device-power switch (1 on, 0 off).
  std::function<void(int on)> SetDevicePower;
  // The results form's noise-meter COM-port choice: read and set its item index, and
  // enable it.
  std::function<int()> ComPortIndex;
  std::function<void(int)> SetComPortIndex;
  std::function<void(bool)> EnableComPort;
  // The results form's "Dump ReIm" box.
  std::function<bool()> DumpChecked;
};
extern TSignalsHooks SignalsHooks;

// Whole number of a field, or def when it holds none.
int64_t FieldInt(const QLineEdit* e, int64_t def);

// The plot image: shows the picture the window draws, reports clicks.
class TPlotImage : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotImage(QWidget* parent = nullptr);
  QImage Image;
  std::function<void(int x, int y)> OnClick;
  std::function<void()> OnResize;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
};

class TmForm : public TForm, public orv::dlg::ModalForm, public dsp::DspUi {
  Q_OBJECT
 public:
  explicit TmForm(QWidget* parent = nullptr);
  ~TmForm() override;

  std::string ModalCaption() const override { return Caption(); }
  int ExecModal() override { return exec(); }

  // The signals command: initialises the DSP module, then brings the window up
  // (modally when it is not shown yet). False when the module can't be used.
  bool OpenSignals();
  // Stops everything the window runs (thread, timers, tone); the steps of closing.
  void Shutdown();

  // Handlers.
  void FormShow();
  void FormClose();
  void btSetTClick();
  void cbPauseClick();
  void btSetFmClick();
  void btScaleXMouseDown(bool leftButton);
  void SBChange();
  void ImMouseDown(int x, int y);
  void tmThreadTimer();
  void btLoadClick();
  void btSaveClick();
  void cbPowerONClick();
  // Generator.
  void tbFsoundChange();
  void TBarChange();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void cbSoundClick();
  void RadioGroup1Click();
  void Timer2Timer();
  void Timer3Timer();
  // Draws the current view again.
  void Redraw();

  // DspUi.
  void ShowWait(const std::string& caption, const std::string& line1,
                const std::string& line2) override;
  void HideWait() override;
  int32_t ComPortIndex() override;
  void EnableComPort(bool enabled) override;
  void SetBandwidthItems(const std::vector<std::string>& items, int32_t selected) override;
  void SetCaption(const std::string& caption) override;
  void SetBlockTime(int32_t ms) override;
  bool PauseChecked() override;
  bool DumpChecked() override;
  void ShowModulation(const std::string& status) override;

  dsp::SimDspDriver Driver;
  dsp::DspStation Station{Driver, *this};
  dsp::SignalPipeline Pipeline{Station};
  std::unique_ptr<dsp::TDSP_Thread> Thread;
  std::vector<uint32_t> Loaded;    // a loaded snapshot; empty for live data
  int32_t SweepModeRequest = 1;    // the receiver mode this window asks for
  int32_t ViewOffset = 0;          // samples (frequency views: bins) skipped at the left
  float XScale = 1;                // samples per pixel of the time and spectrum views
  dsp::BlockOutcome LastOutcome;
  int32_t ProcessedBlocks = 0;
  dsp::SoundSettings Sound;        // the [Sound] keys as read at creation

  // Controls.
  QComboBox* cbMode;
  QComboBox* cbBW;
  QLineEdit* edTime;
  QPushButton* btSetT;
  QLabel* lbBlockTime;
  QCheckBox* cbPause;
  QCheckBox* cbDemo;
  QCheckBox* cbKih;
  QCheckBox* cbDump;
  QCheckBox* cbFilter;
  QLineEdit* edFfilt;
  QLineEdit* edDFfilt;
  QCheckBox* cbLogSpec;
  QCheckBox* cbAvgSpec;
  QCheckBox* cbLockSc;
  QCheckBox* cbHiPass;
  QCheckBox* cbSync;
  QToolButton* btScaleX;
  QScrollBar* SB;
  QCheckBox* cbPowerON;
  QCheckBox* cbAFT;
  QSpinBox* edFo;
  QPushButton* btLoad;
  QPushButton* btSave;
  TPlotImage* Im;
  QLabel* LbVizir;
  QLabel* LbVisir;
  QLabel* LbStatus;
  QTimer* tmThread;
  // Generator panel.
  QGroupBox* gbGen;
  QTabWidget* PageControl;
  QSlider* tbFsound;
  QLineEdit* edFmod;
  QPushButton* btSetFm;
  QLineEdit* Edit1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QRadioButton* rbTone;
  QRadioButton* rbOnOff;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* edTlin;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* edT2f;
  QSlider* TBar[5];
  QCheckBox* cbSound;
  QTimer* Timer2;
  QTimer* Timer3;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildGenerator(QWidget* host);
  void LoadSoundKeys();
  void SaveSoundKeys();
  void RestartTimer2();
  void SetSine(int32_t hz);
  void AftRetune(int32_t fo);
  dsp::BlockOptions Options() const;
  int32_t BandHz() const;
  int32_t ToneHz() const;
  std::atomic<bool> cbDemoChecked_{true};
  bool shown_ = false;        // shown since the last close
  int32_t lastView_ = -1;     // view of the last processed block
  int32_t lastCount_ = 0;     // samples the x scale was fitted to
  int32_t fittedView_ = -1;   // and their view
  bool keyingPlays_ = false;
  dsp::TToneKeying keying_;
  orv::Rng rng_;
  std::string wavDir_;        // folder of the last saved WAV file
  wavelib::ComplexVector binPair_;  // the modulation bins as drawn
};

extern TmForm* mForm;
