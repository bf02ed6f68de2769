/*
 * Edits the neighbourhood-view settings, keeps them in the main settings file and restarts the
 * view with them. ModeSettings holds the block with list indexes, while created_ holds the same
 * choice with bandwidths in Hz, so indexes can be found later when the receiver's lists were empty
 * at creation. FormShow refills the fields from the file, and Apply carries them back into the
 * block, the file and the panorama. RunScripted takes the same path without opening the window.
 */
#include "mode1.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "flist.h"
#include "fmrpu.h"
#include "freqspan.h"
#include "helpers.h"
#include "inifile.h"
#include "pnrm1.h"
#include "qtext.h"
#include "rpuvalue.h"

TMode1* Mode1 = nullptr;

namespace {
// Empty while fmRPU does not exist; callers then skip the file and work with defaults or the
// values in memory.
std::string MainIni() { return fmRPU ? fmRPU->IniPath : std::string(); }

void Fill(QComboBox* box, std::initializer_list<const char*> items) {
  box->clear();
  for (const char* s : items) box->addItem(orv::ToQ(s));
}

void CopyItems(const QComboBox* from, QComboBox* to) {
  const int keep = to->currentIndex();
  to->clear();
  for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i));
  // Keeps the selection by position: index 12 in a new list of 8 items becomes 7, and no selection
  // (-1) stays none.
  to->setCurrentIndex(std::min(keep, to->count() - 1));
}

void SetIndex(QComboBox* box, int index) {
  // Unlike SetLevelIndex, a bad index clears the selection, so a bandwidth that was not found does
  // not appear as some other one.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// A level index beyond the items takes the last one, as the receiver would.
void SetLevelIndex(QComboBox* box, int index) {
  // An empty box is handled apart because std::clamp requires its upper bound not to be below the
  // lower one.
  box->setCurrentIndex(box->count() == 0 ? -1 : std::clamp(index, 0, box->count() - 1));
}

// The value of a list at an index; the fallback while the list is empty.
int32_t ListValue(const TRpuList& list, int32_t index, int32_t fallback) {
  if (list.count <= 0 || !list.values) return fallback;
  // Passing copies keeps changes to the list's own fields or to the index away from the caller;
  // the values array is still shared.
  TRpuList copy = list;
  int32_t i = index;
  return orv::ValueListGet(copy, i, false);
}
}  // namespace

TMode1::TMode1(QWidget* parent)
    : TForm("TMode1", "Настройка Режима Просмотра Окрестности", parent),
      RefBox(nullptr),
      AttBox(nullptr) {
  resize(358, 190);
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(orv::ToQ("Текущие Установки"), this);
  auto* g = new QGridLayout(group);
  cbREF = new QComboBox(group);
  cbATT = new QComboBox(group);
  cbRBW = new QComboBox(group);
  cbVBW = new QComboBox(group);
  rpuEdit4 = new QLineEdit(orv::ToQ("LOG10"), group);
  rpuEdit4->setReadOnly(true);
  edSpan = new QLineEdit(group);
  edSpan->setInputMask("99.999.999.999");
  // The mask is set first, so these eleven digits spread over its groups and show as
  // 00.000.000.000.
  edSpan->setText("00000000000");
  edSpan->setMinimumWidth(edSpan->fontMetrics().horizontalAdvance("00.000.000.000") + 14);
  edST = new QLineEdit(orv::ToQ("2000"), group);
  Fill(cbREF, {"10 dBuV", "20 dBuV", "30 dBuV", "40 dBuV", "50 dBuV", "60 dBuV", "70 dBuV",
               "80 dBuV", "90 dBuV", "100 dBuV", "110 dBuV", "120 dBuV", "130 dBuV"});
  Fill(cbATT, {"0 dB", "10 dB", "20 dB", "30 dB", "40 dB", "50 dB"});
  Fill(cbRBW, {"300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz", "1 MHz"});
  Fill(cbVBW, {"10 Hz", "30 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz",
               "100 kHz", "300 kHz", "1 MHz"});
  // The combo boxes did not exist in the initialiser list, so the wrappers began with null and are
  // bound here, before anything uses them.
  RefBox = TComboListBox(cbREF);
  AttBox = TComboListBox(cbATT);
  RefBox.SetTag(-1);
  AttBox.SetTag(0);
  auto label = [&](const char* t, int row, int col) {
    g->addWidget(new QLabel(orv::ToQ(t), group), row, col);
  };
  label("REF Level:", 0, 0);
  g->addWidget(cbREF, 0, 1);
  label("ATT:", 1, 0);
  g->addWidget(cbATT, 1, 1);
  label("Level:", 2, 0);
  g->addWidget(rpuEdit4, 2, 1);
  label("RBW:", 0, 2);
  g->addWidget(cbRBW, 0, 3);
  label("VBW:", 1, 2);
  g->addWidget(cbVBW, 1, 3);
  label("Span:", 2, 2);
  g->addWidget(edSpan, 2, 3);
  label("Время развертки:", 3, 0);
  auto* st = new QHBoxLayout;
  st->addWidget(edST);
  st->addWidget(new QLabel(orv::ToQ("mc"), group));
  g->addLayout(st, 3, 1);
  v->addWidget(group);
  auto* buttons = new QHBoxLayout;
  btYes = new QPushButton(orv::ToQ("Да"), this);
  BitBtn2 = new QPushButton(orv::ToQ("Нет"), this);
  Button1 = new QPushButton(this);
  Button1->hide();
  buttons->addStretch(1);
  buttons->addWidget(btYes);
  buttons->addWidget(BitBtn2);
  v->addLayout(buttons);

  // Connected after the fields are filled, so building the form does not run the change handlers.
  connect(edSpan, &QLineEdit::textChanged, this,
          [this] { RunGuarded("neighbourhood dialog", [this] { edSpanChange(); }); });
  connect(edST, &QLineEdit::textChanged, this,
          [this] { RunGuarded("neighbourhood dialog", [this] { edSTChange(); }); });
  // activated comes from a user's choice, not from setCurrentIndex, so FormShow has to refill the
  // REF list itself.
  connect(cbATT, &QComboBox::activated, this,
          [this] { RunGuarded("neighbourhood dialog", [this] { cbATTChange(); }); });
  connect(btYes, &QPushButton::clicked, this,
          [this] { RunGuarded("neighbourhood dialog", [this] { btYesClick(); }); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { RunGuarded("neighbourhood dialog", [this] { BitBtn2Click(); }); });
  FormCreate();
}

void TMode1::FormCreate() {
  const std::string ini = MainIni();
  if (ini.empty()) return;
  orv::TIniFile f(ini);
  orv::IniFileStore store(f);
  // Kept beside the block because ModeBlock gives -1 for bandwidths while the record's lists are
  // empty; NeighbourhoodBlock needs the Hz values then.
  created_ = orv::LoadModeIni(store);
  ModeSettings = orv::ModeBlock(created_, RPUdata);
}

TRpuSettings TMode1::NeighbourhoodBlock() const {
  TRpuSettings b = ModeSettings;
  // Fills in an index left at -1 once the list has arrived. This works on a copy, so ModeSettings
  // stays as it was and the lookup runs again on the next call.
  if (b.RBWIdx < 0 && RPUdata.RbwList.count > 0)
    b.RBWIdx = orv::ValueListIndexOf(RPUdata.RbwList, created_.RBW);
  if (b.VBWIdx < 0 && RPUdata.VbwList.count > 0)
    b.VBWIdx = orv::ValueListIndexOf(RPUdata.VbwList, created_.VBW);
  return b;
}

void TMode1::TakePanoramaLists() {
  if (!Pnrm1 || !Pnrm1->Controls) return;
  const TRpuControlsView& c = *Pnrm1->Controls;
  // An empty panorama box is skipped, so the items set in the constructor remain.
  if (c.cbREF->count() > 0) CopyItems(c.cbREF, cbREF);
  if (c.cbRBW->count() > 0) CopyItems(c.cbRBW, cbRBW);
  if (c.cbVBW->count() > 0) CopyItems(c.cbVBW, cbVBW);
  // Copied even when no items are; FormShow uses this state to choose between the stored
  // attenuation and the first entry.
  cbATT->setEnabled(c.cbATT->isEnabled());
}

std::string TMode1::SpanValueText() const {
  return orv::EntryValueText(orv::FromQ(edSpan->displayText()));
}

void TMode1::SetSpanText(const std::string& shown) { edSpan->setText(orv::ToQ(shown)); }

void TMode1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded("neighbourhood dialog", [this] { FormShow(); });
}

void TMode1::FormShow() {
  // Must come first: the index setters below check against the number of items, and the
  // attenuation box takes its enabled state here.
  TakePanoramaLists();
  orv::TModeIni m;
  const std::string ini = MainIni();
  if (!ini.empty()) {
    orv::TIniFile f(ini);
    orv::IniFileStore store(f);
    m = orv::LoadModeIni(store);
  }
  // The REF list of the stored attenuation first, then the stored level in it.
  SetLevelIndex(cbATT, cbATT->isEnabled() ? m.AttIdx : 0);
  if (RPUdata.RefList.count > 0) {
    AttBox.SetTag(-1);
    orv::FillREFList(RefBox, AttBox, RPUdata, cbATT->currentIndex());
  }
  SetLevelIndex(cbREF, m.RefIdx);
  SetSpanText(m.Span);
  // The index is found in the record's list but applied to the box, so both must hold the
  // bandwidths in the same order. A value not found leaves the box without a selection.
  SetIndex(cbRBW, orv::ValueListIndexOf(RPUdata.RbwList, m.RBW));
  SetIndex(cbVBW, orv::ValueListIndexOf(RPUdata.VbwList, m.VBW));
  edST->setText(QString::number(m.SweepTime));
}

void TMode1::edSpanChange() {
  // The field keeps digits only and never more than the ceiling; the view takes the
  // span only through "Да".
  if (changing_) return;
  const std::string value = SpanValueText();
  const std::string fixed = orv::FreqEntryAfterChange(value);
  if (fixed == value) return;
  // setText emits textChanged again; the flag makes that nested call return at once.
  changing_ = true;
  // setText moves the cursor to the end, so its position is put back for continued typing.
  const int pos = edSpan->cursorPosition();
  edSpan->setText(orv::ToQ(fixed));
  edSpan->setCursorPosition(pos);
  changing_ = false;
}

void TMode1::edSTChange() {
  const std::string t = orv::FromQ(edST->text());
  const std::string fixed = orv::ModeSweepTimeText(t);
  // This re-enters the handler, but "2000" passes the check unchanged, so the nested call ends
  // there. Typing "12a" gives 2000.
  if (fixed != t) edST->setText(orv::ToQ(fixed));
}

void TMode1::cbATTChange() { orv::FillREFList(RefBox, AttBox, RPUdata, cbATT->currentIndex()); }

void TMode1::Apply() {
  TRpuSettings& b = ModeSettings;
  b.RefIdx = cbREF->currentIndex();
  b.AttIdx = cbATT->currentIndex();
  b.RBWIdx = cbRBW->currentIndex();
  b.VBWIdx = cbVBW->currentIndex();
  // The entry is first brought to its span form, then read as a number without the dots, the same
  // way ModeBlock reads the stored text.
  b.Span = orv::StrToInt64NoDots(orv::SpanEntryText(SpanValueText()));
  b.HalfSpan = b.Span / 2;
  b.SweepTime = orv::ModeSweepTimeOf(orv::FromQ(edST->text()));
  b.SweepMode = 0;

  orv::TModeIni m;
  m.RefIdx = b.RefIdx;
  m.AttIdx = b.AttIdx;
  m.Span = orv::FormatFreqGrouped(b.Span);
  // Bandwidths are stored in Hz, not as indexes, so they can be found again in another list. While
  // the list is empty, the earlier value is kept.
  m.RBW = ListValue(RPUdata.RbwList, b.RBWIdx, created_.RBW);
  m.VBW = ListValue(RPUdata.VbwList, b.VBWIdx, created_.VBW);
  m.SweepTime = b.SweepTime;
  // Replaced after the fallbacks above have read it and before the write, so a failed write still
  // leaves the new choice in memory.
  created_ = m;
  const std::string ini = MainIni();
  if (!ini.empty()) {
    // The keys reach the file in one write, whole.
    orv::TIniFile f(ini);
    orv::IniFileStore store(f);
    // Hold must precede SaveModeIni and Commit follow it. If Commit fails, a message appears and
    // the view still restarts below.
    f.Hold();
    orv::SaveModeIni(store, m);
    if (!f.Commit())
      orv::dlg::MessageBox("Не удалось записать файл \"" + ini + "\"", "ОШИБКА",
                           orv::dlg::MB_ICONERROR);
  }
  // The view starts again with the new block; a view already shown is left first, so
  // the live settings it keeps stay those of before the view.
  if (Pnrm1) {
    // The same handler leaves a shown view and enters it otherwise, so a shown view needs two
    // calls to restart.
    if (Pnrm1->NeighbourhoodShown()) Pnrm1->mnOkrModeClick();
    Pnrm1->mnOkrModeClick();
  }
}

void TMode1::btYesClick() {
  // Runs before the dialog closes, since it reads the values from the fields.
  Apply();
  ModalResult = orv::dlg::mrYes;
  done(ModalResult);
}

void TMode1::BitBtn2Click() {
  ModalResult = orv::dlg::mrNo;
  done(ModalResult);
}

int TMode1::ExecModal() {
  // Preset so that closing the window by other means than its buttons counts as "no"; the result
  // of exec() is not used.
  ModalResult = orv::dlg::mrNo;
  exec();
  return ModalResult;
}

int TMode1::RunScripted(int answer) {
  // Fills the fields as a real show would, so Apply takes the stored settings, limited to what the
  // lists offer. Any answer but mrYes leaves the block and the file alone.
  FormShow();
  if (answer != orv::dlg::mrYes) return orv::dlg::mrNo;
  Apply();
  return orv::dlg::mrYes;
}
