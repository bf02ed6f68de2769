#include "forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "fmrpu.h"
#include "inifile.h"
#include "qtext.h"

TFList1* FList1 = nullptr;
TMode1* Mode1 = nullptr;
TFcentr1* Fcentr1 = nullptr;
TfmAFT* fmAFT = nullptr;
TCalibr1* Calibr1 = nullptr;

namespace {
std::string MainIni() { return fmRPU ? fmRPU->IniPath : std::string(); }
}  // namespace

TFList1::TFList1(QWidget* parent) : TForm("TFList1", "Список частот", parent) {
  resize(200, 263);
}

void TFList1::closeEvent(QCloseEvent* e) {
  if (!MainIni().empty()) orv::TIniFile(MainIni()).WriteBool("F-List", "Show", false);
  e->accept();
}

TMode1::TMode1(QWidget* parent)
    : TForm("TMode1", "Настройка Режима Просмотра Окрестности", parent) {
  resize(358, 190);
}
TFcentr1::TFcentr1(QWidget* parent) : TForm("TFcentr1", "Введите частоту или диапазон", parent) {
  resize(252, 341);
}
TfmAFT::TfmAFT(QWidget* parent) : TForm("TfmAFT", "Параметры АПЧ", parent) {}
TCalibr1::TCalibr1(QWidget* parent) : TForm("TCalibr1", "Ж Д И Т Е . . .", parent) {}
