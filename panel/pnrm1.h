// The panorama: the spectrum window of the control panel. A black plot with its
// graticule, the trace of the last sweep, the level scale, the band labels, cursor
// read-outs with a crosshair, drag zoom, and the frequency and span controls of the
// receiver group.
#pragma once
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "drivercaps.h"
#include "rpuvalue.h"
#include "freqspan.h"
#include "rpudata.h"
#include "tform.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TRpuControlsView;
namespace orv { class TIniFile; }

// The plot image of the panorama: shows its picture 1:1 and reports the mouse in
// picture coordinates.
class TPlotImage : public QWidget {
  Q_OBJECT
 public:
  TPlotImage(int width, int height, QWidget* parent);
  QImage& Picture() { return picture_; }
  int PlotWidth() const { return picture_.width() - 1; }    // x of the last point
  int PlotHeight() const { return picture_.height() - 1; }  // y of the bottom level

 signals:
  void pressed(int x, int y, bool left);
  void moved(int x, int y, Qt::KeyboardModifiers shift);
  void released(int x, int y);
  void doubleClicked(int x, int y);
  void left();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QImage picture_;
};

class TPnrm1 : public TForm {
  Q_OBJECT
 public:
  // plot: the plot size in pixels; empty: sized for the screen.
  explicit TPnrm1(QWidget* parent = nullptr, QSize plot = QSize());
  ~TPnrm1() override;
  // Points the link's and the sweep's panorama hooks at this window.
  void InstallHooks();

  // Window states.
  enum : int32_t { kLive = 0, kWindowFile = 1, kFrozen = 2 };

  // --- Drawing
  void DrawSpectrum();
  void DrawCrosshair(int x, int y);
  void ShowCursor(int x, int y, int zoneHalf, int filterHalf);
  void SetCursorMode(bool on);
  void DrawBackground();
  void UpdateLevelScale();
  // Pixels per trace point and the scale factors from Points, Span and DynRange.
  void UpdateScaleFactors();

  // --- Frequency and span. Always 0.
  int SetFreqSpan(int64_t centre, int64_t span, bool applyIfTrimmed, bool showMessages);
  void StepClick(const char* which);  // "F-", "F+", "F*2", "F/2", "S*2"
  void btStepIsFClick();              // "Шаг=F"
  void cbDFClick(int which);          // 1 or 2: the chosen step field
  int64_t Step() const;
  void btSetSpanClick();
  // After the span dialog: mrOk applies the entered span.
  void SpanDialogDone(int result, int64_t span);
  // After the centre dialog: mrOk a centre, mrYes a range a..b.
  void CentreDialogDone(int result, int64_t centre, int64_t a, int64_t b);
  void btSetFcClick();
  void rgRazvClick(int index);
  void btSetSTClick();
  void mnOkrModeClick();
  void N3Click();

  // --- Automatic frequency tracking (pnrm1_aft.cpp).
  // After each drawn trace: in a frequency sweep of the live, unlocked panorama with
  // "АПЧ" checked, the strongest point near the target retunes the receiver or moves
  // the marker.
  void TrackFrequency();
  void cbAFTClick();
  void mnCaptAFTClick();
  void mnAFTClick();
  void BuildAftControls();
  int64_t AftTarget = 0;  // Hz
  QAction* mnAFT = nullptr;  // "Настройки" -> "АПЧ"
  void mnSetCenterClick();
  void mnSetFminClick();
  void mnSetFmaxClick();

  // --- Mouse on the plot and the form.
  void ImSpecMouseDown(int x, int y, bool leftButton);
  void ImSpecMouseMove(int x, int y);
  void ImSpecMouseUp(int x, int y);
  void ImSpecDblClick();
  void FormMouseMove();

  // --- Window life.
  void FormShow();
  void FormCloseQuery();
  // Window state (live, window file, frozen); the acquisition runs only when live.
  int32_t WindowState() const { return windowState_; }
  void SetWindowState(int32_t state);
  // Enabled by the plug-in or the receiver mode.
  void SetPanoramaEnabled(bool on);
  // The plot's popup menu: attached in a live frequency sweep only.
  void AttachPopup(bool on);

  // --- Receiver settings (the receiver controls complete these).
  void LoadSettings(const std::string& path);
  // The live settings, also while a window file, a frozen trace or the neighbourhood
  // is shown, in one write of the file. False when the file could not be written (the
  // caller reports it).
  bool SaveSettings(orv::TIniFile& ini);
  void Set_RPUClick();
  void ForgetSentValues();
  void ReapplyRbw();
  // The hourly calibration timer.
  void SetCalibrationTimer(bool enabled);
  bool CalibrationTimer() const;

  // --- Receiver controls and window files (pnrm1_controls.cpp, pnrm1_wnd.cpp).
  TRpuControlsView* Controls = nullptr;
  // The boxes of the four value lists, for value steps of the plug-in.
  orv::RpuValueBoxes* ValueBoxes();
  // Spectrum mode box: index (-1 none), its handler when the index changes; the index shown.
  void SetSpecMode(int32_t mode);
  int32_t SpecModeIndex() const;
  int32_t GetSweepTime() const;
  void mnCalibrClick();
  // [RPU] again keeping the centre, then applied.
  void ReloadSettings();
  void mnSaveSETClick();
  void mnSaveClick();
  // Saves a window file of the current trace; false (after a message) on failure.
  bool SaveWindowFile(const std::string& path);
  // With a sender: asks for a window file and shows it; without: freezes the trace.
  void mnOpenClick(bool sender);
  void OpenWindowFile(const std::string& path);
  void mnCloseClick();
  bool NeighbourhoodShown() const { return okrMode_; }

  // What the driver offers (lists for the receiver controls, optional functions).
  void SetDriverCaps(const orv::TDriverCaps& caps);
  orv::TDriverCaps DriverCaps;

  // The settings used while the neighbourhood is viewed.
  TRpuSettings NeighbourhoodSettings() const;

  // The plot picture, for what the plug-in draws over the trace.
  QImage& PlotCanvas() { return ImSpec->Picture(); }
  void RepaintPlot();

  // Components.
  QWidget* Panel1;
  TPlotImage* ImSpec;
  QImage picCLR;  // background with the graticule
  QLabel* La[11];  // La_1 (top) .. La_11 (bottom)
  QLabel* LbLeft;
  QLabel* LbCentr;
  QLabel* LbRight;
  QLabel* pnFreq;
  QLabel* pnLevel;
  QLabel* LbDelta;
  QLabel* pnOver;
  QLabel* LbFRange;
  // --- Antenna path (pnrm1_afu.cpp): the corrected component and its menu.
  QHBoxLayout* AfuRow = nullptr;  // beside the range label
  QComboBox* cbAFU = nullptr;
  QMenu* mnAFU = nullptr;
  void BuildAfuControls();
  // Rebuilds the items from the link's device names, keeping the index.
  void RebuildAfuBox();
  // 0 no correction, 1 the E set, 2 the H set: tables, working limits, scale, band.
  // fromHost: asked by the plug-in before its sweeps; a failure already reported
  // for the same choice is not reported again. False when the chosen set can't be
  // applied (a device of it is missing or damaged, or they share no band): the panel
  // falls back to no correction.
  bool cbAFUChange(bool fromHost = false);
  void ShowAfuEditor(int kind, bool add);
  QLineEdit* EditEdit;
  QGroupBox* gbRPU;
  // Where the receiver controls (levels, bandwidths, spectrum modes, sound) go.
  QVBoxLayout* ControlsArea;
  QPushButton* btARU;
  QCheckBox* cbAFT;  // "АПЧ"
  QLineEdit* EdSpan;
  QPushButton* btSetSpan;
  QPushButton* btSetFc;
  QLineEdit* edDF1;
  QLineEdit* edDF2;
  QCheckBox* cbDF1;
  QCheckBox* cbDF2;
  QToolButton* btFMinus;
  QToolButton* btFPlus;
  QToolButton* btStepIsF;
  QToolButton* btF2;
  QToolButton* btFHalf;
  QToolButton* btS2;
  QRadioButton* rbSweep;     // rgRazv 0 "Частотная"
  QRadioButton* rbEnvelope;  // rgRazv 1 "Огибающая"
  QLineEdit* rpuEdST;
  QPushButton* btSetST;
  QMenu* PopupMenu1;
  QAction* mnSetCenter;
  QAction* mnSetFmin;
  QAction* mnSetFmax;
  QAction* mnCaptAFT;
  QAction* mnOkrMode;
  QAction* mnN3;
  QAction* mnPorog;

  // State.
  int64_t CursorFreq = 0;
  int32_t DragStartX = 0;
  int32_t LastX = 0, LastY = 0;
  Qt::KeyboardModifiers LastShift;
  bool CursorShown = false;
  bool Dragging = false;
  double HzPerPixel = 1.0;
  double DbPerPixel = 1.0;
  uint32_t CrosshairColour = 0x00FFFF;
  int32_t RazvIndex = -1;   // the sweep kind last chosen
  bool AfuOn = false;
  std::string afuFailedKey_;  // choice whose failure was last reported
  bool afuSilent_ = false;    // the fallback after a reported failure
  TRpuSettings SavedBlock{};
  // Replaces the centre dialog (tests): fills centre or the range a..b and returns its
  // modal result. Unset: the dialog Fcentr1 runs.
  std::function<int(int64_t& centre, int64_t& a, int64_t& b)> RunCentreDialog;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildPlot(int width, int height);
  // After a choice that can't be applied (already told): no correction; false.
  bool FallBackToNoCorrection(bool fromHost);
  void BuildReceiverGroup();
  void ApplyBandView(const orv::TBandView& v);
  void DrawTrace(QPainter& p);
  void UpdateLive();
  orv::TBandState BandState();
  int PlotW() const { return ImSpec->PlotWidth(); }
  int PlotH() const { return ImSpec->PlotHeight(); }

  int32_t windowState_ = kLive;
  bool dfGuard_ = false;
  bool okrMode_ = false;  // the neighbourhood is viewed
};

extern TPnrm1* Pnrm1;

// The plot size for a screen: about half its width, twice as wide as high.
QSize PlotSizeFor(const QRect& screen);

// A saved window position, brought back onto the screen when the window would lie
// wholly off it on any side.
QPoint OnScreen(QPoint pos, QSize size, const QRect& screen);

// Windows colour value 0x00BBGGRR as a Qt colour.
QColor FromTColor(uint32_t c);
