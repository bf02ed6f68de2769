// The one QApplication of a Qt test program (offscreen platform set by CTest).
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvtest {

inline void EnsureQtApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Runs f from the event loop once w is shown (checked every 20 ms; after `tries`
// checks it runs anyway, so a test never waits for ever). A modal window shown by the
// caller right after this call may take a while to come up on a loaded machine.
inline void WhenShown(QWidget* w, std::function<void()> f, int tries = 1000) {
  auto* t = new QTimer;
  auto n = std::make_shared<int>(0);
  QObject::connect(t, &QTimer::timeout, [=] {
    if (!w->isVisible() && ++*n < tries) return;
    t->stop();
    t->deleteLater();
    f();
  });
  t->start(20);
}

}  // namespace orvtest
