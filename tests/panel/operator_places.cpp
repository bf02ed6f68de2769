// Where the controls that an operator clicks stand in their windows, as the program's
// own layouts place them on the display this runs on. The script that drives the real
// program from outside reads its clicks from here rather than from numbers measured
// once by hand, so a layout that moves does not send its clicks astray.
//
// Usage: operator_places <program folder>   (a scratch copy of the program folder)
// The windows are brought up as in an operator's first session: the panel started
// from the loading window, the first plug-in chosen in the combo, the panorama, the
// frequency list, a job and a sub-job made in the job editor and the job made
// current, the results window.
// One line per window (its class as the control class, its title as the text) and per
// visible control of it, fields separated by tabs:
//   window class, control class, object name, text, x, y, left, top, width, height
// (x, y) is where a click lands on the control (on the mark of a check box or radio
// button, else its middle); all coordinates are in the window's own.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app.h"
#include "dialogs.h"
#include "flist1.h"
#include "form1.h"
#include "forms.h"
#include "main1.h"
#include "pnrm1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"

namespace {

using orvtest::ShownWindow;
using orvtest::WaitFor;

void Settle() {
  WaitFor([] { return false; }, 300);
}

QString Text(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

void Dump(QWidget* top) {
  if (!top) return;
  const char* window = top->metaObject()->className();
  // The window itself first: its size.
  std::printf("%s\t%s\t\t%s\t%d\t%d\t0\t0\t%d\t%d\n", window, window,
              top->windowTitle().toUtf8().constData(), top->width() / 2, top->height() / 2, top->width(),
              top->height());
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(top)) continue;
    QString text = Text(w).simplified();
    text.remove(QLatin1Char('&'));
    const QPoint at = w->mapTo(top, orvtest::ClickSpot(w));
    const QPoint corner = w->mapTo(top, QPoint(0, 0));
    const std::string name = w->objectName().toStdString();
    std::printf("%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", window, w->metaObject()->className(),
                name.c_str(), text.toUtf8().constData(), at.x(), at.y(), corner.x(), corner.y(), w->width(),
                w->height());
  }
}

template <class T>
T* Child(QWidget* top, const char* name) {
  return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: operator_places <program folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  orv::InstallQtPlatform();
  const std::string folder = argv[1];
  orv::SetProgramFolder(folder);
  // Every box and prompt takes its default answer, into a log beside the copy.
  orv::dlg::SetScript(folder + "/operator_places.log", "");
  CreateForms();

  Main1->show();
  if (!WaitFor([] { return Main1->btStart->isVisible(); }, 20000)) {
    std::fprintf(stderr, "operator_places: the loading window offers no start\n");
    return 1;
  }
  Dump(Main1);

  Form1->show();
  WaitFor([] { return Form1->isVisible(); });
  if (Form1->cbSubSys->count() > 0) {
    Form1->cbSubSys->setCurrentIndex(0);
    Form1->cbSubSysChange();
  }
  Settle();
  Dump(Form1);

  Form1->btRPUClick();
  WaitFor([] { return Pnrm1->isVisible(); });
  Settle();
  Dump(Pnrm1);

  Form1->btFListClick();
  WaitFor([] { return FList1->isVisible(); });
  Dump(FList1);

  Form1->btTasksClick();
  QWidget* jbf = nullptr;
  WaitFor([&] { return (jbf = ShownWindow("TJBF1")) != nullptr; });
  if (jbf) {
    if (auto* b = Child<QPushButton>(jbf, "btNewJob")) b->click();
    if (auto* b = Child<QPushButton>(jbf, "btNewSubJob")) b->click();
    Settle();
    Dump(jbf);
    auto* tree = Child<QTreeWidget>(jbf, "Tv");
    if (tree && tree->currentItem() && tree->currentItem()->parent())
      tree->setCurrentItem(tree->currentItem()->parent());
    if (auto* b = Child<QPushButton>(jbf, "btSelect")) b->click();
  }
  QWidget* res = nullptr;
  if (!WaitFor([&] { return (res = ShownWindow("TResult1")) != nullptr; }, 3000)) {
    Form1->btTaskClick();
    WaitFor([&] { return (res = ShownWindow("TResult1")) != nullptr; });
  }
  Settle();
  Dump(res);
  std::fflush(stdout);
  // What the session left (settings, the plug-in's windows) belongs to the scratch
  // copy: no orderly exit is owed to it.
  ::_exit(jbf && res ? 0 : 1);
}
