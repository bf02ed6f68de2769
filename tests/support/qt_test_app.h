// The one QApplication of a Qt test program (offscreen platform set by CTest).
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orvtest {

inline void EnsureQtApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Runs f on the GUI thread as soon as w is shown (for a modal window: once its own
// event loop runs it), whatever else the event loop does before that.
inline void WhenShown(QWidget* w, std::function<void()> f) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, w, f] {
    if (!w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    f();
  });
  poll->start();
}

}  // namespace orvtest
