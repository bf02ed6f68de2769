// The one QApplication of a Qt test program (offscreen platform set by CTest).
#pragma once
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWidget>
#include <cstring>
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

// Runs the event loop until done() holds, for at most ms milliseconds of real time;
// returns done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(1000);
  }
  return done();
}

// Where an operator's click on w lands, in w's coordinates: a check box or radio
// button on its mark, anything else in its middle.
inline QPoint ClickSpot(QWidget* w) {
  QStyle::SubElement mark = QStyle::SE_CustomBase;
  if (qobject_cast<QCheckBox*>(w)) mark = QStyle::SE_CheckBoxIndicator;
  if (qobject_cast<QRadioButton*>(w)) mark = QStyle::SE_RadioButtonIndicator;
  if (mark == QStyle::SE_CustomBase) return w->rect().center();
  QStyleOptionButton opt;
  opt.initFrom(w);
  return w->style()->subElementRect(mark, &opt, w).center();
}

// The shown top-level window of a form class ("TJBF1", "TResult1"), or null.
inline QWidget* ShownWindow(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (std::strcmp(w->metaObject()->className(), className) == 0 && w->isVisible()) return w;
  return nullptr;
}

}  // namespace orvtest
