#include "forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "fmrpu.h"
#include "inifile.h"
#include "qtext.h"

TPnrm1* Pnrm1 = nullptr;
TFList1* FList1 = nullptr;
TMode1* Mode1 = nullptr;
TFcentr1* Fcentr1 = nullptr;
TSpan1* Span1 = nullptr;
TfmAFT* fmAFT = nullptr;
TCalibr1* Calibr1 = nullptr;

namespace {
std::string MainIni() { return fmRPU ? fmRPU->IniPath : std::string(); }
}  // namespace

TPnrm1::TPnrm1(QWidget* parent) : TForm("TPnrm1", "Анализатор", parent) { resize(640, 420); }

void TPnrm1::SaveSettings(orv::TIniFile&) {}

void TPnrm1::closeEvent(QCloseEvent* e) {
  if (!MainIni().empty()) orv::TIniFile(MainIni()).WriteBool("RPU", "Show", false);
  e->accept();
}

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
TSpan1::TSpan1(QWidget* parent) : TForm("TSpan1", "Введите ширину развертки", parent) {}
TfmAFT::TfmAFT(QWidget* parent) : TForm("TfmAFT", "Параметры АПЧ", parent) {}
TCalibr1::TCalibr1(QWidget* parent) : TForm("TCalibr1", "Ж Д И Т Е . . .", parent) {}
