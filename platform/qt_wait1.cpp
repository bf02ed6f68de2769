/*
 * Shows the operator that the program is at work: one shared topmost window with two lines of text
 * and a small animation, and plain text boxes that belong to their callers. ShowWait makes the
 * shared window on its first call, fills it and has it painted before it returns, so the caller
 * can start long work at once. The animation runs on a timer, so it moves only while events are
 * being handled, and the show, hide and close events switch it on and off.
 */
#include "wait1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "pump.h"
#include "qtext.h"

TWait1* Wait1 = nullptr;

TAnimate::TAnimate(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(80, 50);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Sixteen frames of 100 ms make one turn in 1.6 s; frame 15 is followed by 0, so the circle
    // closes without a jump.
    frame_ = (frame_ + 1) % 16;
    update();
  });
}

void TAnimate::SetActive(bool on) {
  if (on) timer_->start();
  else timer_->stop();
}

bool TAnimate::Active() const { return timer_->isActive(); }

void TAnimate::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The computer: a screen on a stand.
  QRectF screen(14, 4, 52, 34);
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(QColor(0, 0, 128));
  p.drawRect(screen);
  p.setBrush(Qt::gray);
  p.drawRect(QRectF(32, 38, 16, 4));
  p.drawRect(QRectF(24, 42, 32, 4));
  // The magnifier circles over the screen.
  const double kPi = 3.14159265358979;
  // Frame 0 puts the lens centre at (54, 21), frame 4 (a quarter turn) at (40, 30). The handle
  // then ends 13 pixels further right and down, still inside the fixed 80 by 50.
  double a = frame_ * 2 * kPi / 16;
  QPointF c(40 + 14 * std::cos(a), 21 + 9 * std::sin(a));
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(c + QPointF(6, 6), c + QPointF(13, 13));
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(QColor(200, 230, 255, 160));
  p.drawEllipse(c, 8, 8);
}

TWait1::TWait1(QWidget* parent) : TForm("TWait1", "Ж Д И Т Е ...", parent) {
  // Set before the first show, because changing the flags of a visible window hides it. The flag
  // also makes TForm::showEvent leave out its own raising.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, orv::WinColor(0x80FF80));
  setPalette(pal);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 12, 16, 12);
  Label1 = new QLabel(orv::ToQ("ИЗМЕНЕНИЕ НАСТРОЕК"), this);
  Label2 = new QLabel(orv::ToQ("Анализатора Спектра"), this);
  for (QLabel* l : {Label1, Label2}) {
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
  }
  Animate1 = new TAnimate(this);
  lay->addWidget(Label1);
  lay->addWidget(Label2);
  lay->addWidget(Animate1, 0, Qt::AlignCenter);
  setMinimumWidth(300);
  adjustSize();
}

void TWait1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  // Centred across, its top edge 100 pixels below the middle of the screen.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect g = s->geometry();
    // On a 1920 by 1080 screen at the origin, a window 300 wide goes to (810, 640). Adding g.x()
    // and g.y() keeps it on its own screen when there are several.
    move(g.x() + (g.width() - width()) / 2, g.y() + g.height() / 2 + 100);
  }
  Animate1->SetActive(true);
}

void TWait1::closeEvent(QCloseEvent* e) {
  Animate1->SetActive(false);
  TForm::closeEvent(e);
}

// A plain hide() sends no close event, so the timer has to be stopped here as well.
void TWait1::hideEvent(QHideEvent* e) {
  Animate1->SetActive(false);
  TForm::hideEvent(e);
}

void TWait1::ShowNow() {
  show();
  raise();
  // repaint() paints now, where update() would only post a request that waits for the event loop,
  // which a busy caller does not reach.
  repaint();
  orv::ProcessMessages();
}

void ShowWait(const std::string& caption, const std::string& line1, const std::string& line2) {
  if (!Wait1) Wait1 = new TWait1;
  Wait1->SetCaption(caption);
  Wait1->Label1->setText(orv::ToQ(line1));
  Wait1->Label2->setText(orv::ToQ(line2));
  Wait1->ShowNow();
}

QDialog* ShowBusyBox(const std::string& text, const std::string& caption) {
  // These flags ask for a title bar without a close button. The box is shown, not executed, so the
  // call returns at once and the caller owns the box until CloseBusyBox.
  auto* box = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  box->setWindowTitle(orv::ToQ(caption));
  auto* lay = new QVBoxLayout(box);
  auto* label = new QLabel(orv::ToQ(text));
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  lay->addWidget(label);
  box->adjustSize();
  box->show();
  box->repaint();
  return box;
}

// Takes the pointer by reference to null it, so a second call does nothing. The box is deleted at
// once, so this must not be called from one of its own event handlers.
void CloseBusyBox(QDialog*& box) {
  if (!box) return;
  box->close();
  delete box;
  box = nullptr;
}
