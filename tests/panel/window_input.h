// Input to the panel's windows the way the window system delivers it: mouse clicks and
// keys go to the top-level window (QTest on its window handle), so Qt's own routing
// (focus, shortcuts, modal blocking, popups) decides which widget gets them.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <string>

#include "qtext.h"

namespace orvtest {

// The window of w shown and active, as after the operator has clicked into it.
inline QWindow* ActiveWindowOf(QWidget* w) {
  QWidget* top = w->window();
  if (!top->isVisible()) top->show();
  top->activateWindow();
  QWindow* h = top->windowHandle();
  EXPECT_NE(h, nullptr);
  if (h) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(h));
  }
  return h;
}

// A left click at the middle of w (or at pos in w's coordinates).
inline void ClickWidget(QWidget* w, QPoint pos = QPoint(-1, -1)) {
  if (pos.x() < 0) pos = w->rect().center();
  QWindow* h = ActiveWindowOf(w);
  if (!h) return;
  QTest::mouseClick(h, Qt::LeftButton, Qt::NoModifier, w->mapTo(w->window(), pos));
}

// Where a check box or radio button takes a click whatever its width: on its mark.
inline QPoint OnIndicator(const QWidget* w) { return QPoint(std::min(8, w->width() / 2), w->height() / 2); }

// A key pressed and released in the window of w.
inline void KeyInWindow(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  if (QWindow* h = ActiveWindowOf(w)) QTest::keyClick(h, key, mods);
}

// Text typed into the widget with the focus in the window of w.
inline void TypeInWindow(QWidget* w, const std::string& cp1251) {
  QWindow* h = ActiveWindowOf(w);
  if (!h) return;
  for (QChar c : orv::ToQ(cp1251)) QTest::keyClick(h, c.toLatin1());
}

// A menu of the menu bar opened with a click and one of its items clicked.
inline void ChooseMenuItem(QMenuBar* bar, const char* menu, const char* item) {
  QMenu* m = nullptr;
  for (QAction* a : bar->actions())
    if (a->menu() && a->text() == orv::ToQ(menu)) m = a->menu();
  ASSERT_NE(m, nullptr) << menu;
  ClickWidget(bar, bar->actionGeometry(m->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
  QAction* target = nullptr;
  for (QAction* a : m->actions())
    if (a->text() == orv::ToQ(item)) target = a;
  ASSERT_NE(target, nullptr) << item;
  QTest::mouseClick(m->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    m->actionGeometry(target).center());
}

}  // namespace orvtest
