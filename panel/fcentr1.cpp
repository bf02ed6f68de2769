/*
 * Lets the operator type a centre frequency or a lower and upper limit, and ends with a result
 * code that tells which of the two was confirmed. Each show fills the three fields from
 * RPUdata.Settings, and each edit passes through one correction rule. The buttons check the texts
 * and close only when they are valid. The dialog tunes nothing itself: a caller reads ModalResult
 * first and then the numbers from the fields through Centre(), Fmin() and Fmax().
 */
#include "fcentr1.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QShowEvent>
#include <QVBoxLayout>

#include "flist.h"
#include "freqspan.h"
#include "helpers.h"
#include "fmrpu_link.h"
#include "qtext.h"
#include "rpudata.h"
#include "tunedlg.h"

TFcentr1* Fcentr1 = nullptr;

namespace {
constexpr const char* kWhere = "centre dialog";

QLineEdit* FreqField(QGroupBox* group, const char* title, QVBoxLayout* v) {
  auto* g = new QGridLayout(group);
  const char* const units[] = {"GHz", "MHz", "kHz", "Hz"};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(orv::ToQ(units[i]), group);
    l->setAlignment(Qt::AlignCenter);
    g->addWidget(l, 0, i);
  }
  auto* e = new QLineEdit(group);
  e->setInputMask("99.999.999.999");
  e->setText("99999999999");
  QFont f = e->font();
  f.setBold(true);
  f.setPixelSize(27);
  e->setFont(f);
  e->setMinimumWidth(QFontMetrics(f).horizontalAdvance("00.000.000.000") + 14);
  e->setStyleSheet("QLineEdit { background: black; color: lime; }");
  g->addWidget(e, 1, 0, 1, 4);
  group->setTitle(orv::ToQ(title));
  v->addWidget(group);
  return e;
}
}  // namespace

TFcentr1::TFcentr1(QWidget* parent) : TForm("TFcentr1", "Введите частоту или диапазон", parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(252, 341);
  auto* v = new QVBoxLayout(this);
  edFc = FreqField(new QGroupBox(this), "F центр", v);
  btSetFc = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                            orv::ToQ("Установить F центр"), this);
  v->addWidget(btSetFc);
  edFmin = FreqField(new QGroupBox(this), "F мин", v);
  edFmax = FreqField(new QGroupBox(this), "F макс", v);
  btSetFF = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                            orv::ToQ("Установить Fмин...Fмакс"), this);
  v->addWidget(btSetFF);
  btCancel = new QPushButton(orv::ToQ("Отмена"), this);
  v->addWidget(btCancel);
  btSetFc->setDefault(true);

  // All three fields share one handler, so the lambda captures which field changed.
  for (QLineEdit* e : {edFc, edFmin, edFmax})
    connect(e, &QLineEdit::textChanged, this,
            [this, e] { RunGuarded(kWhere, [this, e] { edFcChange(e); }); });
  connect(btSetFc, &QPushButton::clicked, this, [this] { RunGuarded(kWhere, [this] { btSetFcClick(); }); });
  connect(btSetFF, &QPushButton::clicked, this, [this] { RunGuarded(kWhere, [this] { btSetFFClick(); }); });
  connect(btCancel, &QPushButton::clicked, this, [this] { RunGuarded(kWhere, [this] { btCancelClick(); }); });
}

// Reads displayText() because it keeps the mask's separators and the blanks of digits not typed,
// so every digit stays at its place.
std::string TFcentr1::ValueText(const QLineEdit* field) {
  return orv::EntryValueText(orv::FromQ(field->displayText()));
}

void TFcentr1::SetValueText(QLineEdit* field, const std::string& digits) {
  field->setText(orv::ToQ(digits));
}

int64_t TFcentr1::Centre() const { return orv::DialogFieldValue(ValueText(edFc)); }
int64_t TFcentr1::Fmin() const { return orv::DialogFieldValue(ValueText(edFmin)); }
int64_t TFcentr1::Fmax() const { return orv::DialogFieldValue(ValueText(edFmax)); }

void TFcentr1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  // Without this test, restoring the window would reload the fields and wipe what the operator had
  // typed.
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded(kWhere, [this] { FormShow(); });
}

void TFcentr1::FormShow() {
  const TRpuSettings& s = RPUdata.Settings;
  SetValueText(edFc, orv::FormatInt64Padded(s.Freq));
  // The limits lie half a span to each side: with Freq 100000000 and HalfSpan 5000000 the fields
  // get 95000000 and 105000000.
  SetValueText(edFmin, orv::FormatInt64Padded(s.Freq - s.HalfSpan));
  SetValueText(edFmax, orv::FormatInt64Padded(s.Freq + s.HalfSpan));
}

void TFcentr1::edFcChange(QLineEdit* field) {
  // SetValueText below emits textChanged again and re-enters this handler; the flag ends that
  // inner call at once.
  if (changing_) return;
  const std::string value = ValueText(field);
  const std::string fixed = orv::SpanEntryText(value);
  if (fixed == value) return;
  changing_ = true;
  // setText moves the cursor to the end, so the position is taken before and put back after;
  // typing then goes on where it was.
  const int pos = field->cursorPosition();
  SetValueText(field, fixed);
  field->setCursorPosition(pos);
  changing_ = false;
}

void TFcentr1::btSetFcClick() {
  // The parsed number serves only the check. After mrOk the caller gets the value from the field
  // through Centre().
  int64_t centre = 0;
  const std::string msg = orv::CheckCentreField(ValueText(edFc), centre);
  if (!msg.empty()) {
    orv::dlg::MessageBox(msg, "ОШИБКА ВВОДА", orv::dlg::MB_ICONERROR);
    return;
  }
  ModalResult = orv::dlg::mrOk;
  done(ModalResult);
}

void TFcentr1::btSetFFClick() {
  int64_t a = 0, b = 0;
  const std::string msg = orv::CheckRangeFields(ValueText(edFmin), ValueText(edFmax), a, b);
  if (!msg.empty()) {
    orv::dlg::MessageBox(msg, "ОШИБКА ВВОДА", orv::dlg::MB_ICONERROR);
    return;
  }
  ModalResult = orv::dlg::mrYes;
  done(ModalResult);
}

void TFcentr1::btCancelClick() {
  ModalResult = orv::dlg::mrCancel;
  done(ModalResult);
}

int TFcentr1::ExecModal() {
  // Preset so that closing the dialog by any way other than its buttons counts as a cancel.
  ModalResult = orv::dlg::mrCancel;
  exec();
  return ModalResult;
}

int TFcentr1::RunScripted(int answer) {
  FormShow();
  ModalResult = orv::dlg::mrCancel;
  // The real click handlers run, so the same checks apply: if a field is refused, the message
  // appears and the result stays mrCancel.
  if (answer == orv::dlg::mrOk) btSetFcClick();
  else if (answer == orv::dlg::mrYes) btSetFFClick();
  return ModalResult;
}
