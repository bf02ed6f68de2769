/*
 * Shows the loading window, runs the receiver link dialog once from a timer, then offers settings,
 * exit and, after a successful link, the start button. A dialog result of 1 copies fmRPU's Cur
 * settings to Saved, which is what ShowConfig displays. Hovering swaps a plain picture for the
 * highlighted one at the same place, and that one takes the click. Start runs Form1 until it
 * closes, after which this window closes too and ends the program.
 */
#include "main1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "qtext.h"
#include "setup_form.h"

TMain1* Main1 = nullptr;
// Global rather than a member, and cleared at the first run, so showing the window again does not
// repeat the link step.
bool LinkStepPending = true;

namespace {

// One picture of a picture button: the plain or the highlighted look of its text.
TPicture* ButtonPicture(QWidget* parent, const char* text, bool highlighted, int left,
                        const char* hint) {
  QPixmap pm(150, 40);
  pm.fill(highlighted ? QColor(70, 110, 180) : QColor(40, 60, 100));
  {
    // The inner scope ends the painter before the pixmap is copied into the label.
    QPainter p(&pm);
    p.setPen(highlighted ? Qt::yellow : Qt::white);
    p.drawRect(0, 0, 149, 39);
    p.drawText(pm.rect(), Qt::AlignCenter, orv::ToQ(text));
  }
  auto* pic = new TPicture(parent);
  pic->setPixmap(pm);
  pic->setGeometry(left, 225, 150, 40);
  // Without tracking, moves would arrive only while a button is held, and hovering would go
  // unnoticed.
  pic->setMouseTracking(true);
  if (hint) pic->setToolTip(orv::ToQ(hint));
  // The plain pictures stay hidden until the link step has run.
  if (!highlighted) pic->hide();
  return pic;
}

}  // namespace

TMain1::TMain1(QWidget* parent) : TForm("TMain1", "Ждите, идет загрузка программы ...", parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(350, 280);
  setMouseTracking(true);

  // Created first, so it lies beneath the pictures, label and button that follow.
  Image3 = new TPicture(this);
  Image3->setGeometry(0, 0, 350, 280);
  QPixmap bg(350, 280);
  {
    QPainter p(&bg);
    QLinearGradient g(0, 0, 0, 280);
    g.setColorAt(0, QColor(10, 20, 60));
    g.setColorAt(1, QColor(30, 70, 130));
    p.fillRect(bg.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 10, 350, 40), Qt::AlignCenter, orv::ToQ("ОРВАНТ-Интерфейс"));
  }
  Image3->setPixmap(bg);
  Image3->setMouseTracking(true);

  Im2 = ButtonPicture(this, "Настройки", false, 20, nullptr);
  // Created after its plain twin at the same position, so it covers that one whenever it is shown.
  Im2_1 = ButtonPicture(this, "Настройки", true, 20, "Настройка оборудования");
  Im3 = ButtonPicture(this, "Выход", false, 180, nullptr);
  Im3_1 = ButtonPicture(this, "Выход", true, 180, "Выход");

  LbConfig = new QLabel(this);
  LbConfig->setGeometry(20, 60, 310, 120);
  LbConfig->setStyleSheet("color: yellow; background: transparent;");
  LbConfig->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LbConfig->hide();

  btStart = new QPushButton(orv::ToQ("СТАРТ"), this);
  btStart->setGeometry(125, 185, 100, 32);
  btStart->hide();

  Timer1 = new QTimer(this);
  // The short delay lets showEvent return first; the modal link dialog then starts from the event
  // loop.
  Timer1->setInterval(1);
  Timer1->setSingleShot(false);

  connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded("loading window", [this] { Timer1Timer(); }); });
  // Clicks are wired to the highlighted pictures alone, since hovering has already put them on
  // top.
  connect(Im2_1, &TPicture::clicked, this, [this] { RunGuarded("loading window", [this] { Im2_1Click(); }); });
  connect(Im3_1, &TPicture::clicked, this, [this] { RunGuarded("loading window", [this] { Im3_1Click(); }); });
  connect(btStart, &QPushButton::clicked, this, [this] { RunGuarded("loading window", [this] { btStartClick(); }); });
  connect(Image3, &TPicture::mouseMoved, this, [this] { Image3MouseMove(); });
  connect(Im2, &TPicture::mouseMoved, this, [this] { Im2MouseMove(); });
  connect(Im3, &TPicture::mouseMoved, this, [this] { Im3MouseMove(); });
}

void TMain1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  FormShow();
}

void TMain1::mouseMoveEvent(QMouseEvent*) { FormMouseMove(); }

// The loading window is the main form: closing it ends the program.
void TMain1::closeEvent(QCloseEvent* e) {
  e->accept();
  QCoreApplication::quit();
}

void TMain1::FormShow() { Timer1->start(); }

void TMain1::Timer1Timer() {
  // The timer repeats, so it must stop before the dialog's own event loop could deliver another
  // tick.
  Timer1->stop();
  if (!LinkStepPending) return;
  // Cleared before the dialog opens, so a new show during it cannot start a second link step.
  LinkStepPending = false;
  // Under the loading window's frame, frame to frame, with the same left edge and width.
  const QRect frame = frameGeometry();
  fmRPU->resize(width(), fmRPU->height());
  // QRect::bottom() is top + height - 1: a frame at 100 with height 300 has bottom 399, so the
  // dialog starts at 400.
  fmRPU->move(frame.left(), frame.bottom() + 1);
  // The dialog starts from the saved settings; unless it returns 1, Saved keeps its old values.
  fmRPU->Cur = fmRPU->Saved;
  int r = orv::dlg::RunModal(*fmRPU);
  if (r == 1) {
    SetCaption("Загрузка выполнена!");
    fmRPU->Saved = fmRPU->Cur;
    ShowConfig(true);
  } else {
    SetCaption("");
    // The window system shows the program's name for an empty title: a blank shows none.
    setWindowTitle(QStringLiteral(" "));
    ShowConfig(false);
  }
  Im2->show();
  Im3->show();
}

// The argument controls only the start button. The text comes from Saved, so callers must update
// Saved before calling this.
void TMain1::ShowConfig(bool ok) {
  btStart->setVisible(ok);
  const TLinkSettings& s = fmRPU->Saved;
  std::string t = "Драйвер: " + s.Driver + "\nРПУ: " + s.Analyzer;
  if (s.COM) {
    t += "\nСвязь: COM" + std::to_string(s.COMport) + "\nБод: " + std::to_string(s.COMbit);
  } else {
    t += "\nСвязь: IEEE-488";
    t += s.Type != 0 ? "\nТип: HP-IB" : "\nТип: GPIB";
    t += "\nПлата: " + std::to_string(s.Board) + "\nАдрес: " + std::to_string(s.Device);
  }
  LbConfig->setText(orv::ToQ(t));
  LbConfig->show();
}

void TMain1::Im2_1Click() {
  int r = orv::dlg::RunModal(*frmSetUp);
  if (r != 1) {
    // Leaving the settings without a result of 1 hides the start button, even if an earlier link
    // had succeeded.
    ShowConfig(false);
    return;
  }
  SetCaption("Загрузка выполнена!");
  fmRPU->Saved = fmRPU->Cur;
  ShowConfig(true);
}

// Goes through closeEvent, which ends the program.
void TMain1::Im3_1Click() { close(); }

void TMain1::btStartClick() {
  Wait1->ShowNow();
  // A second click while the panel is open must not start a nested wait.
  if (Form1->isVisible()) return;
  // The panel runs until it closes; the windows it opens meanwhile take input.
  Form1->ShowAndWait();
  close();
}

void TMain1::FormMouseMove() {
  // Hides the highlights once; the flag keeps further moves from repeating it until a move over a
  // picture clears it.
  if (MouseOutside) return;
  Im2_1->hide();
  Im3_1->hide();
  MouseOutside = true;
}

void TMain1::Image3MouseMove() {
  MouseOutside = false;
  Im2_1->hide();
  Im3_1->hide();
}

void TMain1::Im2MouseMove() {
  MouseOutside = false;
  // Acts on the first move only. The highlighted picture then covers this one and takes the later
  // moves, so it stays until the pointer reaches the background or the other button.
  if (Im2_1->isHidden()) {
    Im2_1->show();
    Im3_1->hide();
  }
}

void TMain1::Im3MouseMove() {
  MouseOutside = false;
  if (Im3_1->isHidden()) {
    Im3_1->show();
    Im2_1->hide();
  }
}
