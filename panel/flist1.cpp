/*
 * Keeps an operator's sorted list of frequencies in a tool window and tunes the receiver to the
 * entry that is double-clicked. Showing the window restores its place from the main settings file
 * and loads the list from its own file; closing it writes both back. In between, the list widget
 * itself is the only store, and the entries are copied out of it when they are needed. The flag
 * keepRefusedFile_ links load and save: it is set when the file is refused and cleared by the
 * first change to the list, and while it is set the file is not written.
 */
#include "flist1.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dialogs.h"
#include "flist.h"
#include "fmrpu.h"
#include "form1.h"
#include "helpers.h"
#include "inifile.h"
#include "pnrm1.h"
#include "progdir.h"
#include "qtext.h"

TFList1* FList1 = nullptr;

namespace {
// Empty while the main form does not exist; the callers then skip the window place.
std::string MainIni() { return fmRPU ? fmRPU->IniPath : std::string(); }
constexpr int kDeleteKey = 46;  // the Delete key's code in the list's key handler
}  // namespace

TFList1::TFList1(QWidget* parent) : TForm("TFList1", "Список частот", parent) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(200, 263);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(4);
  auto* row = new QHBoxLayout;
  edFreq = new QLineEdit(this);
  edFreq->setInputMask("99.999.999.999");
  QFont bold = edFreq->font();
  bold.setBold(true);
  bold.setPixelSize(19);
  edFreq->setFont(bold);
  edFreq->setMinimumWidth(QFontMetrics(bold).horizontalAdvance("00.000.000.000") + 14);
  edFreq->setText("99999999999");
  BitBtn1 = new QPushButton(this);
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  BitBtn1->setToolTip(orv::ToQ("Добавить в список"));
  BitBtn1->setDefault(true);
  BitBtn1->setAutoDefault(true);
  row->addWidget(edFreq, 1);
  row->addWidget(BitBtn1);
  v->addLayout(row);
  ListBox1 = new QListWidget(this);
  QFont lf = ListBox1->font();
  lf.setBold(true);
  ListBox1->setFont(lf);
  ListBox1->setStyleSheet("QListWidget::item { height: 20px; }");
  // Key presses in the list go to the list widget, not to this window, so Delete has to be caught
  // by a filter.
  ListBox1->installEventFilter(this);
  v->addWidget(ListBox1, 1);
  // Form1 must have been created earlier for the window to get the button's icon.
  if (Form1 && Form1->btFList) setWindowIcon(Form1->btFList->icon());

  connect(edFreq, &QLineEdit::textChanged, this,
          [this] { RunGuarded("frequency list", [this] { edFreqChange(); }); });
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { RunGuarded("frequency list", [this] { BitBtn1Click(); }); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this] { RunGuarded("frequency list", [this] { ListBox1DblClick(); }); });
}

std::string TFList1::ListPath() { return orv::ProgramFolder() + "flist.ini"; }

std::vector<std::string> TFList1::Entries() const {
  std::vector<std::string> v;
  v.reserve(size_t(ListBox1->count()));
  for (int i = 0; i < ListBox1->count(); ++i) v.push_back(orv::FromQ(ListBox1->item(i)->text()));
  return v;
}

void TFList1::SetEntries(const std::vector<std::string>& entries) {
  ListBox1->clear();
  for (const std::string& e : entries) ListBox1->addItem(orv::ToQ(e));
}

// The text with its dots, which is also the form in which entries are listed and saved.
// ValueText() derives the bare digits from it.
std::string TFList1::ShownText() const { return orv::FromQ(edFreq->displayText()); }
std::string TFList1::ValueText() const { return orv::EntryValueText(ShownText()); }
void TFList1::SetShownText(const std::string& shown) { edFreq->setText(orv::ToQ(shown)); }

void TFList1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded("frequency list", [this] { FormShow(); });
}

// The base handler is not called: QDialog's own calls reject(), which here calls close() again.
void TFList1::closeEvent(QCloseEvent* e) {
  RunGuarded("frequency list", [this] { FormCloseQuery(); });
  e->accept();
}

// QDialog's reject() would only hide the window without a close event, and FormCloseQuery would
// not run.
void TFList1::reject() { close(); }

void TFList1::mousePressEvent(QMouseEvent* e) {
  TForm::mousePressEvent(e);
  RunGuarded("frequency list", [this] { FormClick(); });
}

bool TFList1::eventFilter(QObject* o, QEvent* e) {
  // Translates Qt's key code into the one the handler expects. Returning true stops the list
  // widget from seeing the key; other keys and events take the normal path.
  if (o == ListBox1 && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    bool taken = false;
    RunGuarded("frequency list", [&] { taken = ListBox1KeyDown(kDeleteKey); });
    if (taken) return true;
  }
  return TForm::eventFilter(o, e);
}

void TFList1::FormShow() {
  const std::string ini = MainIni();
  if (!ini.empty()) {
    orv::TIniFile f(ini);
    // The current position is the default, so without saved keys the window stays where it is.
    int left = f.ReadInteger("F-List", "Left", x());
    int top = f.ReadInteger("F-List", "Top", y());
    QRect scr(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) scr = s->geometry();
    // A place saved on a larger screen is pulled back to the edge: with a screen 1024 wide and a
    // window 200 wide, a saved 1500 becomes 824.
    if (left >= scr.width()) left = scr.width() - width();
    if (top >= scr.height()) top = scr.height() - height();
    move(left, top);
    f.WriteBool("F-List", "Show", true);
  }
  std::vector<std::string> entries;
  std::string error;
  // Reset at each show, since the file may have been replaced since the last one.
  keepRefusedFile_ = false;
  switch (orv::LoadFList(ListPath(), entries, error)) {
    // With no file, the entries already in the widget stay as they are.
    case orv::FListLoad::Missing:
      break;
    case orv::FListLoad::Loaded:
      SetEntries(entries);
      break;
    case orv::FListLoad::Refused:
      SetEntries({});
      keepRefusedFile_ = true;
      orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_ICONERROR);
      break;
  }
}

void TFList1::FormCloseQuery() {
  const std::string ini = MainIni();
  if (!ini.empty()) {
    // The place reaches the file in one write, whole. While the panel exits, the exit
    // tells of the settings file once for all.
    orv::TIniFile f(ini);
    // Holds the three writes back until Commit(), whose result covers them together.
    f.Hold();
    f.WriteInteger("F-List", "Left", x());
    f.WriteInteger("F-List", "Top", y());
    f.WriteBool("F-List", "Show", false);
    // Commit() stands first in the condition, so the write happens even when StopAcq is set; the
    // flag only silences the message.
    if (!f.Commit() && !FlagGet(RPUdata.StopAcq))
      orv::dlg::MessageBox("Не удалось записать файл \"" + ini + "\"", "ОШИБКА",
                           orv::dlg::MB_ICONERROR);
  }
  // Independent of the settings file above: the list is saved even if that write failed or had no
  // path.
  if (!keepRefusedFile_ && !orv::SaveFList(ListPath(), Entries()))
    orv::dlg::MessageBox("Не удалось записать файл \"" + ListPath() + "\"", "ОШИБКА",
                         orv::dlg::MB_ICONERROR);
}

void TFList1::FormClick() { ListBox1->setFocus(); }

void TFList1::BitBtn1Click() {
  // The checks and the sorted insert work on a copy. The index they return fits the widget because
  // Entries() keeps its order.
  std::vector<std::string> entries = Entries();
  const std::string entry = ShownText();
  if (const std::string error = orv::FListAddError(entries, entry); !error.empty()) {
    orv::dlg::MessageBox(error, "ВНИМАНИЕ!", orv::dlg::MB_ICONWARNING);
    return;
  }
  const size_t at = orv::FListInsertSorted(entries, entry);
  ListBox1->insertItem(int(at), orv::ToQ(entry));
  // From here on the list holds the operator's own work, so the close may replace the refused
  // file.
  keepRefusedFile_ = false;
}

bool TFList1::ListBox1KeyDown(int key) {
  if (key != kDeleteKey) return false;
  // Delete counts as taken even when there is nothing to remove, so it never reaches the list
  // widget.
  if (ListBox1->count() == 0) return true;
  const int row = ListBox1->currentRow();
  QListWidgetItem* item = ListBox1->currentItem();
  // The current row can be one that is not selected; only a row visibly selected is deleted.
  if (row < 0 || !item || !item->isSelected()) return true;
  // takeItem() hands the item over to the caller, so it must be deleted here.
  delete ListBox1->takeItem(row);
  keepRefusedFile_ = false;
  return true;
}

void TFList1::ListBox1DblClick() {
  // While a plug-in holds the panel (a job runs) the receiver is its: the list's
  // window may be open, but it tunes nothing.
  if (Form1 && Form1->btExit && !Form1->btExit->isEnabled()) return;
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item || !item->isSelected()) return;
  const std::string text = orv::FromQ(item->text());
  if (text.empty() || !Pnrm1) return;
  Pnrm1->SetFreqSpan(orv::StrToInt64NoDots(text), RPUdata.Settings.Span, true, true);
}

void TFList1::edFreqChange() {
  // Stops the nested call that setText below causes through textChanged.
  if (changing_) return;
  const std::string value = ValueText();
  const std::string fixed = orv::FreqEntryAfterChange(value);
  if (fixed == value) return;
  changing_ = true;
  const int pos = edFreq->cursorPosition();
  edFreq->setText(orv::ToQ(fixed));
  edFreq->setCursorPosition(pos);
  changing_ = false;
}
