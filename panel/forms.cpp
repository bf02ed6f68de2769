/*
 * Defines one captioned window class and its global pointer, initially null.
 */
#include "forms.h"

TCalibr1* Calibr1 = nullptr;

TCalibr1::TCalibr1(QWidget* parent) : TForm("TCalibr1", "Ж Д И Т Е . . .", parent) {}
