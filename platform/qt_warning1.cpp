/*
 * Puts a two-line request to the operator and returns whether it was answered with OK. ShowWarning
 * fills one shared window, made on the first call, and either runs it modally or, in a scripted
 * run, passes the same texts and colour to the script. Both ways give a number, where 1 is OK and
 * anything else means stop.
 */
#include "warning1.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs.h"
#include "qtext.h"

TWarning1* Warning1 = nullptr;

namespace {
constexpr const char* kCaption = "В Н И М А Н И Е";

// A child widget paints its Window colour only with autoFillBackground on; without it the panel
// would show the form's colour.
void SetBackground(QWidget* w, uint32_t bgr) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, orv::WinColor(bgr));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}
}  // namespace

TWarning1::TWarning1(QWidget* parent) : TForm("TWarning1", kCaption, parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetColour(clRed);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 16, 16, 16);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  SetBackground(Panel1, 0x000080);  // maroon
  auto* pl = new QVBoxLayout(Panel1);
  Label1 = new QLabel(orv::ToQ("Подсоедините"), Panel1);
  Label4 = new QLabel(orv::ToQ("антенну: XXXXXX"), Panel1);
  int sizes[2] = {28, 20};
  int i = 0;
  for (QLabel* l : {Label1, Label4}) {
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    // The sizes go by the order of the list: Label1 gets 28 points, Label4 gets 20. Another label
    // in the list needs another size.
    f.setPointSize(sizes[i++]);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    l->setPalette(pal);
    pl->addWidget(l);
  }
  lay->addWidget(Panel1);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(orv::ToQ("OK"), this);
  Button2 = new QPushButton(orv::ToQ("Стоп"), this);
  Button1->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch();
  lay->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
  // Closing the window or pressing Esc ends it with 0, which ShowWarning treats like this 2.
  connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
  setMinimumSize(520, 260);
}

void TWarning1::SetColour(uint32_t bgr) {
  colour_ = bgr;
  SetBackground(this, bgr);
}

bool ShowWarning(const std::string& first, const std::string& second, uint32_t colour,
                 int32_t* stop) {
  if (!Warning1) Warning1 = new TWarning1;
  Warning1->Label1->setText(orv::ToQ(first));
  Warning1->Label4->setText(orv::ToQ(second));
  Warning1->SetColour(colour);
  int r;
  if (orv::dlg::Scripted()) {
    // Scripted runs log the prompt and take the scripted answer (OK by default).
    r = orv::dlg::OperatorPrompt(first + "\n" + second, kCaption, colour);
  } else {
    r = Warning1->exec();
  }
  if (r == 1) return true;
  // Written only when the answer is not OK, so the caller sets its own starting value; a null stop
  // is allowed.
  if (stop) *stop = 2;
  return false;
}
