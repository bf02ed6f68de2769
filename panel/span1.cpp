/*
 * Builds a modal dialog that takes a span in Hz through a masked line edit. Edits go through
 * MaskEdit1Change, which writes back the text SpanEntryText returns; Value parses the same digits
 * when an answer is due. Both buttons leave their result in ModalResult, which ExecModal returns,
 * while RunScripted reaches a result without opening the window.
 */
#include "span1.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "freqspan.h"
#include "helpers.h"
#include "qtext.h"

TSpan1* Span1 = nullptr;

TSpan1::TSpan1(QWidget* parent) : TForm("TSpan1", "Введите ширину развертки", parent) {
  auto* v = new QVBoxLayout(this);
  auto* units = new QGridLayout;
  MaskEdit1 = new QLineEdit(this);
  MaskEdit1->setInputMask("99.999.999.999");
  QFont big = MaskEdit1->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  MaskEdit1->setFont(big);
  const char* const names[] = {"GHz", "MHz", "kHz", "Hz"};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(orv::ToQ(names[i]), this);
    l->setAlignment(Qt::AlignCenter);
    units->addWidget(l, 0, i);
  }
  units->addWidget(MaskEdit1, 1, 0, 1, 4);
  v->addLayout(units);
  auto* buttons = new QHBoxLayout;
  btYes = new QPushButton(orv::ToQ("Да"), this);
  btNo = new QPushButton(orv::ToQ("Нет"), this);
  btYes->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(btYes);
  buttons->addWidget(btNo);
  v->addLayout(buttons);

  connect(MaskEdit1, &QLineEdit::textChanged, this, [this] { RunGuarded("span dialog", [this] { MaskEdit1Change(); }); });
  connect(btYes, &QPushButton::clicked, this, [this] { RunGuarded("span dialog", [this] { btYesClick(); }); });
  connect(btNo, &QPushButton::clicked, this, [this] { RunGuarded("span dialog", [this] { btNoClick(); }); });
}

std::string TSpan1::Text() const {
  std::string t = orv::FromQ(MaskEdit1->text());
  std::string digits;
  for (char c : t)
    if (c != '.') digits += c;
  return digits;
}

void TSpan1::SetText(const std::string& text) { MaskEdit1->setText(orv::ToQ(text)); }

void TSpan1::SetSpan(int64_t span) { SetText(orv::FormatInt64Padded(span)); }

int64_t TSpan1::Value() const {
  int64_t v = -1;
  return orv::TryStrToInt64(Text(), v) ? v : -1;
}

void TSpan1::MaskEdit1Change() {
  if (changing_) return;
  const std::string t = Text();
  const std::string fixed = orv::SpanEntryText(t);
  if (fixed == t) return;
  // setText emits textChanged and so re-enters this slot; the flag ends that nested call at once.
  changing_ = true;
  const int pos = MaskEdit1->cursorPosition();
  SetText(fixed);
  // setText moves the cursor, so the position is put back to let typing go on in place.
  MaskEdit1->setCursorPosition(pos);
  changing_ = false;
}

void TSpan1::btYesClick() {
  if (Value() < 0) {
    orv::dlg::MessageBox("Неправильный ввод!", "ОШИБКА ВВОДА", orv::dlg::MB_ICONERROR);
    return;
  }
  ModalResult = orv::dlg::mrOk;
  done(ModalResult);
}

void TSpan1::btNoClick() {
  ModalResult = orv::dlg::mrCancel;
  done(ModalResult);
}

int TSpan1::ExecModal() {
  // Preset so that closing the window without either button counts as a cancel.
  ModalResult = orv::dlg::mrCancel;
  exec();
  return ModalResult;
}

int TSpan1::RunScripted(int answer) {
  if (answer != orv::dlg::mrOk) return orv::dlg::mrCancel;
  // An entry that btYesClick would refuse gives mrCancel here, with no message box.
  return Value() < 0 ? orv::dlg::mrCancel : orv::dlg::mrOk;
}
