// Mouse and keys as the window system delivers them to a top-level window (QTest on
// its window handle), so that what a test does an operator can do as well: input to
// a window that a modal dialog blocks is dropped, as a person's would be. The windows
// must be shown. Link Qt6::Test.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

#include "qt_test_app.h"
#include "qtext.h"

namespace orvtest {

// The window of w made the active one, as a click into it makes it, unless a modal
// dialog blocks it (then the input that follows is dropped, as a person's would be).
inline QWindow* WindowOf(QWidget* w) {
  QWidget* top = w->window();
  QWindow* h = top->windowHandle();
  if (!h || !top->isVisible()) return h;
  QWidget* modal = QApplication::activeModalWidget();
  if ((!modal || modal == top) && !top->isActiveWindow()) {
    top->activateWindow();
    (void)QTest::qWaitForWindowActive(h, 1000);  // refused: the input goes where a person's would
  }
  return h;
}

// A left click at a point of a control, in the control's own coordinates.
inline void ClickAt(QWidget* w, QPoint at) {
  ASSERT_NE(w, nullptr);
  QWidget* top = w->window();
  ASSERT_NE(top->windowHandle(), nullptr) << "a click on a window that is not shown";
  QTest::mouseClick(WindowOf(w), Qt::LeftButton, {}, w->mapTo(top, at));
}
inline void ClickOn(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ClickAt(w, w->rect().center());
}

// A click where the operator would press: a check box or radio button on its mark,
// anything else in its middle.
inline void OperatorClick(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ClickAt(w, ClickSpot(w));
}
inline void Tick(QCheckBox* c) { OperatorClick(c); }

// A key pressed and released in w's window.
inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(WindowOf(w), key, mods);
}

// Text typed into w's window, key by key (cp1251).
inline void Type(QWidget* w, const std::string& text) {
  QWindow* win = WindowOf(w);
  for (QChar ch : orv::ToQ(text)) {
    if (ch.unicode() < 128) QTest::keyClick(win, char(ch.unicode()));
    else QTest::sendKeyEvent(QTest::Click, win, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// An item chosen from a combo box: its list opened with a click, the item reached
// with the keys and taken with Enter.
inline void Choose(QComboBox* c, int index) {
  ClickOn(c);
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return;
  Key(popup, Qt::Key_Home);
  for (int i = 0; i < index; ++i) Key(popup, Qt::Key_Down);
  Key(popup, Qt::Key_Return);
  QCoreApplication::processEvents();
}

// A field's text replaced by typing: a click into it, everything selected, the new
// text typed (cp1251).
inline void TypeInto(QLineEdit* e, const std::string& text) {
  ClickOn(e);
  Key(e, Qt::Key_A, Qt::ControlModifier);
  Type(e, text);
}

// A menu of the menu bar opened with a click and one of its items clicked.
inline void ChooseMenuItem(QMenuBar* bar, const char* menu, const char* item) {
  QMenu* m = nullptr;
  for (QAction* a : bar->actions())
    if (a->menu() && a->text() == orv::ToQ(menu)) m = a->menu();
  ASSERT_NE(m, nullptr) << menu;
  ClickAt(bar, bar->actionGeometry(m->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
  QAction* target = nullptr;
  for (QAction* a : m->actions())
    if (a->text() == orv::ToQ(item)) target = a;
  ASSERT_NE(target, nullptr) << item;
  QTest::mouseClick(m->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    m->actionGeometry(target).center());
}

}  // namespace orvtest
