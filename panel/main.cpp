// Orvant-I: the control panel program.
#include <QApplication>

#include "app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program ends with its loading window, whether or not other windows are open.
  app.setQuitOnLastWindowClosed(false);
  return RunPanel();
}
