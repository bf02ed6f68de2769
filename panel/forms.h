// The panel's windows. Each exists for the whole run; the panorama and the frequency
// list record on close that they are hidden.
#pragma once
#include <string>

#include "fcentr1.h"
#include "flist1.h"
#include "fmaft.h"
#include "mode1.h"
#include "pnrm1.h"
#include "span1.h"
#include "tform.h"
#include "wait1.h"

class TCalibr1 : public TForm {
  Q_OBJECT
 public:
  explicit TCalibr1(QWidget* parent = nullptr);
};

extern TCalibr1* Calibr1;
