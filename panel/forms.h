// The panel's smaller windows. Each exists for the whole run; the panorama and the
// frequency list record on close that they are hidden.
#pragma once
#include <string>

#include "tform.h"
#include "wait1.h"

namespace orv { class TIniFile; }

class TPnrm1 : public TForm {
  Q_OBJECT
 public:
  explicit TPnrm1(QWidget* parent = nullptr);
  // Receiver settings into the main settings file.
  void SaveSettings(orv::TIniFile& ini);
  // The hourly calibration timer.
  void SetCalibrationTimer(bool enabled) { timer4Enabled_ = enabled; }
  bool CalibrationTimer() const { return timer4Enabled_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool timer4Enabled_ = false;
};

class TFList1 : public TForm {
  Q_OBJECT
 public:
  explicit TFList1(QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* e) override;
};

class TMode1 : public TForm {
  Q_OBJECT
 public:
  explicit TMode1(QWidget* parent = nullptr);
};
class TFcentr1 : public TForm {
  Q_OBJECT
 public:
  explicit TFcentr1(QWidget* parent = nullptr);
};
class TSpan1 : public TForm {
  Q_OBJECT
 public:
  explicit TSpan1(QWidget* parent = nullptr);
};
class TfmAFT : public TForm {
  Q_OBJECT
 public:
  explicit TfmAFT(QWidget* parent = nullptr);
};
class TCalibr1 : public TForm {
  Q_OBJECT
 public:
  explicit TCalibr1(QWidget* parent = nullptr);
};

extern TPnrm1* Pnrm1;
extern TFList1* FList1;
extern TMode1* Mode1;
extern TFcentr1* Fcentr1;
extern TSpan1* Span1;
extern TfmAFT* fmAFT;
extern TCalibr1* Calibr1;

