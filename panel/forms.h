// The panel's windows. Each exists for the whole run; the panorama and the frequency
// list record on close that they are hidden.
#pragma once
#include <string>

#include "pnrm1.h"
#include "span1.h"
#include "tform.h"
#include "wait1.h"

namespace orv { class TIniFile; }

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

extern TFList1* FList1;
extern TMode1* Mode1;
extern TFcentr1* Fcentr1;
extern TfmAFT* fmAFT;
extern TCalibr1* Calibr1;

