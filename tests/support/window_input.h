// Mouse and keys as the window system delivers them to a top-level window (QTest on
// its window handle), so that what a test does an operator can do as well. Link
// Qt6::Test.
#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

#include "qtext.h"

namespace orvtest {

// A left click at a point of a control, in the control's own coordinates.
inline void ClickAt(QWidget* w, QPoint at) {
  QWidget* top = w->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
}
inline void ClickOn(QWidget* w) { ClickAt(w, w->rect().center()); }

// A click on a check box's square.
inline void Tick(QCheckBox* c) {
  QStyleOptionButton opt;
  opt.initFrom(c);
  ClickAt(c, c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c).center());
}

// An item chosen from a combo box: its list opened with a click, the item reached
// with the keys and taken with Enter.
inline void Choose(QComboBox* c, int index) {
  ClickOn(c);
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return;
  QWindow* w = popup->window()->windowHandle();
  QTest::keyClick(w, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(w, Qt::Key_Down);
  QTest::keyClick(w, Qt::Key_Return);
  QCoreApplication::processEvents();
}

// A field's text replaced by typing: a click into it, everything selected, the new
// text typed (cp1251).
inline void TypeInto(QLineEdit* e, const std::string& text) {
  ClickOn(e);
  QWindow* w = e->window()->windowHandle();
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  for (QChar ch : orv::ToQ(text)) {
    if (ch.unicode() < 128) QTest::keyClick(w, char(ch.unicode()));
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

}  // namespace orvtest
