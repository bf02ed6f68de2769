// The operator's mouse through the window system's path (Qt Test on the window), for
// tests that must show what an operator can do. Link Qt6::Test to use it.
#pragma once
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

namespace orvtest {

// A left click where the operator would press: a check box on its box and caption,
// anything else in its middle.
inline void OperatorClick(QWidget* w) {
  QPoint at = w->rect().center();
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(box);
    opt.text = box->text();
    at = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &opt, box).center();
  }
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

}  // namespace orvtest
