// The one QApplication of a Qt test program (offscreen platform set by CTest).
#pragma once
#include <QApplication>

namespace orvtest {

inline void EnsureQtApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace orvtest
