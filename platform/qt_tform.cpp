#include "tform.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "qtext.h"

TForm::TForm(const char* className, const std::string& caption, QWidget* parent)
    : QDialog(parent), className_(className) {
  SetCaption(caption);
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  setWindowTitle(orv::ToQ(caption));
  if (reg_.Registered()) reg_.SetTitle(caption);
  else reg_.Register(className_, caption);
}

namespace {

// Ends a nested loop when the watched form goes out of sight (a minimise is no hide).
class HideWatch : public QObject {
 public:
  HideWatch(QWidget* form, QEventLoop* loop) : form_(form), loop_(loop) { form->installEventFilter(this); }
  ~HideWatch() override {
    if (form_) form_->removeEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == form_ && e->type() == QEvent::Hide && !form_->isVisible()) loop_->quit();
    return false;
  }

 private:
  QPointer<QWidget> form_;
  QEventLoop* loop_;
};

}  // namespace

void TForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Once the window is up (a window system places a new window on top of all others),
  // the windows that stay on top are put above it again. A modal dialog stays above
  // everything while it runs.
  if (!(windowFlags() & Qt::WindowStaysOnTopHint) && windowModality() == Qt::NonModal)
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) RaiseUnderStayOnTop(this);
    });
}

int TForm::ShowAndWait() {
  setWindowModality(Qt::NonModal);
  setResult(0);
  QPointer<TForm> self(this);
  QEventLoop loop;
  HideWatch watch(this, &loop);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  if (isVisible()) loop.exec();
  return self ? result() : 0;
}

void RaiseUnderStayOnTop(QWidget* w) {
  if (!w) return;
  w->raise();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != w && top->isVisible() && (top->windowFlags() & Qt::WindowStaysOnTopHint)) top->raise();
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) modal->raise();
}
