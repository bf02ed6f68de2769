/*
 * Builds the program's forms, shows the main one, runs the Qt event loop and tears the forms down
 * in reverse order. An instance that finds the panel's window already open warns and returns 0
 * before any form exists.
 */
#include "app.h"

#include <QApplication>
#include <cstdio>
#include <exception>

#include "clock.h"
#include "dialogs.h"
#include "fmafu.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "help.h"
#include "main1.h"
#include "pnrm1.h"
#include "progdir.h"
#include "qtext.h"
#include "setup_form.h"
#include "window_lookup.h"

void CreateForms() {
  Main1 = new TMain1;
  fmRPU = new TfmRPU;
  // Must run before the forms below: TfmAFT's constructor already reads fmRPU->IniPath, and
  // TFList1's takes its icon from Form1.
  fmRPU->FormCreate();
  Form1 = new TForm1;
  Pnrm1 = new TPnrm1;
  FList1 = new TFList1;
  Wait1 = new TWait1;
  Mode1 = new TMode1;
  Fcentr1 = new TFcentr1;
  frmSetUp = new TfrmSetUp;
  Span1 = new TSpan1;
  fmAFT = new TfmAFT;
  Calibr1 = new TCalibr1;
  fmAFU = new TfmAFU;
}

// Nulling matters because other forms test these globals before use. Deleting null does nothing,
// so DestroyForms also works after CreateForms threw halfway.
template <class T>
static void Destroy(T*& p) {
  delete p;
  p = nullptr;
}

void DestroyForms() {
  Destroy(fmAFU);
  Destroy(Calibr1);
  Destroy(fmAFT);
  Destroy(Span1);
  Destroy(frmSetUp);
  Destroy(Fcentr1);
  Destroy(Mode1);
  Destroy(Wait1);
  Destroy(FList1);
  Destroy(Pnrm1);
  Destroy(Form1);
  Destroy(fmRPU);
  Destroy(Main1);
}

int RunPanel() {
  orv::InstallQtPlatform();
  if (orv::FindWindowA("TForm1", "Панель управления (Демо версия)")) {
    orv::Sleep(100);
    orv::dlg::MessageBox("Программа 'ОРВАНТ-Интерфейс' уже выполняется!", "ВНИМАНИЕ",
                         orv::dlg::MB_ICONWARNING);
    return 0;
  }
  orv::SetHelpFile(orv::ProgramFolder() + "Orvant.hlp");
  int code = 0;
  try {
    CreateForms();
    Main1->show();
    code = QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Orvant-I: %s\n", e.what());
    code = 1;
  } catch (...) {
    std::fprintf(stderr, "Orvant-I: unknown error\n");
    code = 1;
  }
  try {
    DestroyForms();
  } catch (...) {
    code = code ? code : 1;
  }
  return code;
}
