// The panel's windows. Each exists for the whole run; the panorama and the frequency
// list record on close that they are hidden.
#pragma once
#include <string>

#include "pnrm1.h"
#include "span1.h"
#include "tform.h"

namespace orv { class TIniFile; }

class TFList1 : public TForm {
  Q_OBJECT
 public:
  explicit TFList1(QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// "Ж Д И Т Е ..." notice: modeless, on top.
class TWait1 : public TForm {
  Q_OBJECT
 public:
  explicit TWait1(QWidget* parent = nullptr);
  void ShowNow();  // show and repaint at once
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
class TfmAFU : public TForm {
  Q_OBJECT
 public:
  explicit TfmAFU(QWidget* parent = nullptr);
};

extern TFList1* FList1;
extern TWait1* Wait1;
extern TMode1* Mode1;
extern TFcentr1* Fcentr1;
extern TfmAFT* fmAFT;
extern TCalibr1* Calibr1;
extern TfmAFU* fmAFU;

// A box without buttons ("Ж Д И Т Е") shown while the panel works.
class QDialog;
QDialog* ShowBusyBox(const std::string& text, const std::string& caption);
void CloseBusyBox(QDialog*& box);
