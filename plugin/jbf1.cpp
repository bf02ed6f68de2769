/*
 * Shows the jobs and their sub-jobs as a tree and edits their parameters on pages beside it. The
 * bound job list owns the nodes, the names, the modified flags and the button states; it calls
 * back here to load, check and save, and Sync copies its state into the widgets. An edit only sets
 * a modified flag; changing the page, closing the form or selecting a job saves, and a Veto stops
 * that step. The members loading_, syncing_ and renaming_ keep changes made by code from being
 * taken for the operator's. Selecting a job also moves the results window to it, after the old
 * results are written.
 */
#include "jbf1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "dialogs.h"
#include "helpers.h"
#include "jobfile.h"
#include "jobrules.h"
#include "jobvalidate.h"
#include "plugin_cmd.h"
#include "plugin_forms.h"
#include "qtext.h"
#include "text.h"

using orv::FromQ;
using orv::ToQ;

// A group of radio buttons addressed by index: the ids count from 0 in the order of the items, and
// -1 means that none is checked.
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const char* title, std::initializer_list<const char*> items, QWidget* parent)
      : QGroupBox(ToQ(title), parent), group_(new QButtonGroup(this)) {
    auto* l = new QVBoxLayout(this);
    int id = 0;
    for (const char* t : items) {
      auto* b = new QRadioButton(ToQ(t), this);
      group_->addButton(b, id++);
      l->addWidget(b);
    }
  }
  int ItemIndex() const { return group_->checkedId(); }
  // An index without a button, such as -1, clears the choice. The group must stop being exclusive
  // for that moment, because an exclusive group does not let its checked button go.
  void SetItemIndex(int i) {
    if (QAbstractButton* b = group_->button(i)) {
      b->setChecked(true);
    } else if (QAbstractButton* c = group_->checkedButton()) {
      group_->setExclusive(false);
      c->setChecked(false);
      group_->setExclusive(true);
    }
  }
  QButtonGroup* Group() const { return group_; }

 private:
  QButtonGroup* group_;
};

namespace {

constexpr const char* kWarningCaption = "Предупреждение";
constexpr const char* kErrorCaption = "ОШИБКА";
// Each 9 is a place for a digit and the dots are fixed, so a field has eleven digits: 100 MHz
// stands as 00.100.000.000.
constexpr const char* kMask = "99.999.999.999";

// The record the form works on before the panel has handed over its own.
TRPUdata& Record() {
  // Static, so that the reference handed out stays valid. Callers ask again on each use instead of
  // keeping it, as RPU may be set later.
  static TRPUdata none{};
  return RPU ? *RPU : none;
}

void SetName(QObject* o, const char* name) { o->setObjectName(QString::fromLatin1(name)); }

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  SetName(e, name);
  e->setReadOnly(readOnly);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
  auto* c = new QCheckBox(ToQ(text), parent);
  SetName(c, name);
  return c;
}

QComboBox* Combo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  SetName(c, name);
  return c;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(ToQ(text), parent);
  SetName(b, name);
  return b;
}

// The list value at a combo's index, or def without one.
int32_t ListValue(const TRpuList& list, int index, int32_t def) {
  // A combo without a choice has index -1, so it gives def, as do a missing list and an index past
  // its end.
  if (!list.values || index < 0 || index >= list.count) return def;
  return list.values[index];
}

// With 5 items a stored 9 becomes 4 and -3 becomes 0. An empty list has no index to clamp to and
// gives -1, which clears the combo.
int ClampIndex(int32_t v, int count) {
  if (count <= 0) return -1;
  return int(std::clamp<int64_t>(v, 0, count - 1));
}

// Unlike ClampIndex, an index past the end clears the combo instead of choosing its last item.
void SetIndex(QComboBox* c, int i) { c->setCurrentIndex(i < c->count() ? i : -1); }

// A frequency field as typed: blanks of the mask kept, so a field that is not filled
// is not read as another number.
std::string FieldText(const QLineEdit* e) {
  std::string s = FromQ(e->displayText());
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

int64_t FieldHz(const QLineEdit* e, int64_t def) {
  std::string digits;
  for (char c : FieldText(e))
    if (c != '.') digits += c;
  int64_t v = 0;
  return orv::TryStrToInt64(digits, v) && v >= 0 && v <= orv::kJobMaxFreq ? v : def;
}

int32_t IntText(const QLineEdit* e, int32_t def) { return orv::StrToIntDef(FromQ(e->text()), def); }

QIcon StateIcon(int32_t state) {
  QColor c;
  switch (state) {
    case orv::kJobStateRun: c = QColor(0, 160, 0); break;
    case orv::kJobStateNotRun: c = QColor(150, 150, 150); break;
    case orv::kJobStateLocked: c = QColor(200, 0, 0); break;
    // A state without a colour of its own gets no icon.
    default: return QIcon();
  }
  QPixmap p(12, 12);
  // A new pixmap has undefined contents, so it is cleared before the disc is drawn.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(c);
  g.setPen(Qt::NoPen);
  g.drawEllipse(1, 1, 10, 10);
  return QIcon(p);
}

// Climbs from the node to the root and puts each name in front: B under A under R gives "R/A/B/".
// Sync deletes and rebuilds the tree's items, so this text, not a pointer, is the key under which
// an entry's open state is kept.
std::string NodePath(const orv::TJobNode* n) {
  std::string p;
  for (; n; n = n->Parent) p = n->Text + "/" + p;
  return p;
}

}  // namespace

// ---------------------------------------------------------------- building

TJBF1::TJBF1(QWidget* parent) : TForm("TJBF1", "Параметры заданий АЭП", parent) {
  setModal(false);
  auto* top = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  Tv = new QTreeWidget(this);
  SetName(Tv, "Tv");
  Tv->setHeaderHidden(true);
  Tv->setMinimumWidth(330);
  left->addWidget(Tv, 1);
  auto* buttons = new QGridLayout;
  btSave = Button(this, "btSave", "Сохранить задание");
  btNewJob = Button(this, "btNewJob", "Новое задание");
  btDelete = Button(this, "btDelete", "Удалить");
  btSelect = Button(this, "btSelect", "Выбрать текущее задание");
  btNewSubJob = Button(this, "btNewSubJob", "Новое Подзадание");
  btCopy = Button(this, "btCopy", "Копировать");
  buttons->addWidget(btSave, 0, 0);
  buttons->addWidget(btNewJob, 0, 1);
  buttons->addWidget(btDelete, 1, 0);
  buttons->addWidget(btNewSubJob, 1, 1);
  buttons->addWidget(btCopy, 2, 0);
  buttons->addWidget(btSelect, 2, 1);
  // Sync replaces the captions while the form is in use, so the width is measured from a long one
  // and not from the texts given above.
  const int buttonWidth = fontMetrics().horizontalAdvance(ToQ("Копировать подзадание")) + 24;
  for (QPushButton* b : {btSave, btNewJob, btDelete, btSelect, btNewSubJob, btCopy}) b->setMinimumWidth(buttonWidth);
  left->addLayout(buttons);
  top->addLayout(left, 2);

  PageControl1 = new QTabWidget(this);
  SetName(PageControl1, "PageControl1");
  top->addWidget(PageControl1, 3);
  BuildParamPage();
  BuildSubJobPage();
  BuildModulationPage();
  // Needs the combos of both the sub-job page and the modulation page, so it follows the builders.
  // Coming before Connect, it sets off none of the handlers.
  FillValueCombos();
  // Frequency fields wide enough for their whole text.
  const int freqWidth = fontMetrics().horizontalAdvance(QString::fromLatin1("000.000.000.0000")) + 16;
  for (QLineEdit* e : {edFmin, edFmax, edSpanScan, edSpanCorr}) e->setMinimumWidth(freqWidth);
  Connect();
  // A counter, not a flag: ClearEditor raises and lowers it as well, and changes count as edits
  // again only when the outermost level is back at 0.
  ++loading_;
  ClearEditor();
  --loading_;
  // Until a job list is bound there is nothing for these to act on; Sync then sets them from the
  // list's controls.
  for (QPushButton* b : {btSave, btDelete, btSelect, btNewSubJob, btCopy}) b->setEnabled(false);
  resize(860, 600);
  // Above the panorama (which comes up after every drawn sweep), at the bottom left:
  // clear of the panel's tool bar and of the results window at the right.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // On a low screen the height left above the form can fall below kBelowToolBar; that limit then
  // wins, and the form reaches further down instead.
  if (QScreen* scr = QGuiApplication::primaryScreen())
    move(0, std::max(kBelowToolBar, scr->availableGeometry().height() - height() - kFrameAllowance));
}

// Undoes Bind: the callbacks set there capture this form, so one added there has to be cleared
// here too.
TJBF1::~TJBF1() {
  if (list_) {
    // The job list may outlive the form for a moment: nothing of it points here.
    list_->OnShowJob = nullptr;
    list_->OnShowSubJob = nullptr;
    list_->OnSaveJob = nullptr;
    list_->OnSaveSubJob = nullptr;
    list_->OnValidate = nullptr;
    list_->OnSelect = nullptr;
    list_->OldOnChange = nullptr;
    list_->OnFocus = nullptr;
    list_->OnUpdate = nullptr;
  }
}

void TJBF1::BuildParamPage() {
  tsParam = new QWidget;
  SetName(tsParam, "tsParam");
  auto* l = new QVBoxLayout(tsParam);
  auto* f = new QFormLayout;
  edJobName = Edit(tsParam, "edJobName");
  edJobName->setEnabled(false);
  f->addRow(ToQ("Имя задания"), edJobName);
  cbUseDB = Combo(tsParam, "cbUseDB");
  f->addRow(ToQ("Использовать БД фоновой радиозагрузки"), cbUseDB);
  l->addLayout(f);
  cbCalib = Check(tsParam, "cbCalib", "Калибровка перед выполнением задания");
  cbEkomp = Check(tsParam, "cbEkomp", "Электрическая составляющая (E)");
  cbHkomp = Check(tsParam, "cbHkomp", "Магнитная составляющая (H)");
  cbPause = Check(tsParam, "cbPause", "Пауза перед выполнением подзадания");
  for (QWidget* w : {static_cast<QWidget*>(cbCalib), static_cast<QWidget*>(cbEkomp),
                     static_cast<QWidget*>(cbHkomp), static_cast<QWidget*>(cbPause)})
    l->addWidget(w);

  auto* db = new QGroupBox(ToQ("Базы данных фоновой радиозагрузки"), tsParam);
  auto* dl = new QGridLayout(db);
  // Read-only: the paths come from the job file or from btLoadDBClick, not from typing.
  edEDB = Edit(db, "edEDB", true);
  edHDB = Edit(db, "edHDB", true);
  btCreateDB = Button(db, "btCreateDB", "Создать");
  btLoadDB = Button(db, "btLoadDB", "Загрузить");
  dl->addWidget(new QLabel("E:", db), 0, 0);
  dl->addWidget(edEDB, 0, 1, 1, 2);
  dl->addWidget(new QLabel("H:", db), 1, 0);
  dl->addWidget(edHDB, 1, 1, 1, 2);
  dl->addWidget(btCreateDB, 2, 1);
  dl->addWidget(btLoadDB, 2, 2);
  l->addWidget(db);

  auto* sw = new QGroupBox(ToQ("Управление коммутатором при поиске и верификации сигналов"), tsParam);
  auto* sl = new QGridLayout(sw);
  edON = Edit(sw, "edON");
  edOFF = Edit(sw, "edOFF");
  // The validator limits what can be typed, but a field can still be left empty; SaveJob reads the
  // number with the job's default to fall back on.
  for (QLineEdit* e : {edON, edOFF}) e->setValidator(new QIntValidator(0, orv::kJobMaxMs, e));
  sl->addWidget(new QLabel(ToQ("Пауза после включения, мс"), sw), 0, 0);
  sl->addWidget(edON, 0, 1);
  sl->addWidget(new QLabel(ToQ("Пауза после выключения, мс"), sw), 1, 0);
  sl->addWidget(edOFF, 1, 1);
  rgComOrder = new TRadioGroup("Порядок", {"Коммутатор, Частота", "Частота, Коммутатор"}, sw);
  SetName(rgComOrder, "rgComOrder");
  sl->addWidget(rgComOrder, 0, 2, 3, 1);
  cbManual = Check(sw, "cbManual", "Ручное переключение (без коммутатора)");
  sl->addWidget(cbManual, 2, 0, 1, 2);
  cbComm = Combo(sw, "cbComm");
  // The item's index is the channel number stored in the job: CH3 is index 3, so the items must
  // start at 0 without gaps.
  for (int i = 0; i <= 6; ++i) cbComm->addItem(ToQ("CH" + orv::IntToStr(i)));
  sl->addWidget(new QLabel(ToQ("Канал коммутатора"), sw), 3, 0);
  sl->addWidget(cbComm, 3, 1);
  // Hidden, yet still loaded and saved with the job, so its value goes through an edit of the
  // other fields. The range holds it to 1 to 5.
  edNcom = new QSpinBox(sw);
  SetName(edNcom, "edNcom");
  edNcom->setRange(1, 5);
  edNcom->hide();
  cbAutoDel = Check(sw, "cbAutoDel", "Удалить отсеянные после верификации");
  sl->addWidget(cbAutoDel, 4, 0, 1, 3);
  l->addWidget(sw);
  l->addStretch();
  PageControl1->addTab(tsParam, ToQ("Параметры задания"));
}

void TJBF1::BuildSubJobPage() {
  tsSubTask = new QWidget;
  SetName(tsSubTask, "tsSubTask");
  auto* l = new QVBoxLayout(tsSubTask);
  auto* f = new QFormLayout;
  edSubName = Edit(tsSubTask, "edSubName");
  edPorog = Edit(tsSubTask, "edPorog");
  edFmin = Edit(tsSubTask, "edFmin");
  edFmax = Edit(tsSubTask, "edFmax");
  for (QLineEdit* e : {edFmin, edFmax}) e->setInputMask(QString::fromLatin1(kMask));
  f->addRow(ToQ("Имя подзадания"), edSubName);
  f->addRow(ToQ("Порог обнаружения, дБ"), edPorog);
  f->addRow(ToQ("Fmin, Гц"), edFmin);
  f->addRow(ToQ("Fmax, Гц"), edFmax);
  l->addLayout(f);

  auto* groups = new QHBoxLayout;
  // The search and the correction take the same settings, each in its own group.
  struct Mode {
    const char* title;
    const char *rbw, *vbw, *span, *count, *time, *spectrum, *filter;
    QComboBox **rbwBox, **vbwBox;
    QLineEdit **spanEdit, **countEdit, **timeEdit;
    TRadioGroup** spectrumGroup;
    QCheckBox** filterBox;
  };
  // Builds one group and stores each new widget in a member of the form through the pointers to
  // pointers in Mode. The members are not set before this has run, so nothing may use them
  // earlier.
  auto mode = [&](const Mode& m) {
    auto* g = new QGroupBox(ToQ(m.title), tsSubTask);
    auto* gf = new QFormLayout(g);
    *m.rbwBox = Combo(g, m.rbw);
    *m.vbwBox = Combo(g, m.vbw);
    *m.spanEdit = Edit(g, m.span, true);
    *m.countEdit = Edit(g, m.count);
    *m.timeEdit = Edit(g, m.time);
    gf->addRow("RBW", *m.rbwBox);
    gf->addRow("VBW", *m.vbwBox);
    gf->addRow("SPAN", *m.spanEdit);
    gf->addRow(ToQ("Накоплений"), *m.countEdit);
    gf->addRow(ToQ("Sweep time, мс"), *m.timeEdit);
    *m.spectrumGroup = new TRadioGroup("Спектр", {"MAX", "Среднее", "MIN"}, g);
    SetName(*m.spectrumGroup, m.spectrum);
    gf->addRow(*m.spectrumGroup);
    *m.filterBox = Check(g, m.filter, "Вейвлет-фильтр");
    gf->addRow(*m.filterBox);
    return g;
  };
  groups->addWidget(mode({"Режим поиска", "rpuRBWscan", "rpuVBWscan", "edSpanScan", "edNumScan", "Edit6",
                          "rgSearch", "CheckBox4", &rpuRBWscan, &rpuVBWscan, &edSpanScan, &edNumScan, &Edit6,
                          &rgSearch, &CheckBox4}));

  auto* common = new QGroupBox(ToQ("Общие"), tsSubTask);
  auto* cf = new QFormLayout(common);
  rpuREFscan = Combo(common, "rpuREFscan");
  rpuATTscan = Combo(common, "rpuATTscan");
  edLevelScan = Edit(common, "edLevelScan", true);
  // For display only: neither ShowSubJob nor SaveSubJob touches this field.
  edLevelScan->setText("LOG10");
  cf->addRow("REF Level", rpuREFscan);
  cf->addRow("ATT", rpuATTscan);
  cf->addRow(ToQ("Шкала"), edLevelScan);
  groups->addWidget(common);

  // The entries follow the order of Mode, the count before the time: Edit12 is the number of
  // sweeps and Edit11 the sweep time. ShowSubJob, SaveSubJob and ValidateSubJob depend on this
  // pairing.
  groups->addWidget(mode({"Режим коррекции", "rpuRBWcorr", "rpuVBWcorr", "edSpanCorr", "Edit12", "Edit11",
                          "rgCorr", "CheckBox5", &rpuRBWcorr, &rpuVBWcorr, &edSpanCorr, &Edit12, &Edit11,
                          &rgCorr, &CheckBox5}));
  l->addLayout(groups);
  l->addStretch();
  PageControl1->addTab(tsSubTask, ToQ("Параметры подзадания"));
}

void TJBF1::BuildModulationPage() {
  tsVerIzm = new QWidget;
  SetName(tsVerIzm, "tsVerIzm");
  auto* l = new QVBoxLayout(tsVerIzm);
  auto* f = new QFormLayout;
  rpuREFizm = Combo(tsVerIzm, "rpuREFizm");
  rpuATTizm = Combo(tsVerIzm, "rpuATTizm");
  rpuRBWizm = Combo(tsVerIzm, "rpuRBWizm");
  rpuVBWizm = Combo(tsVerIzm, "rpuVBWizm");
  // Not for the operator: it follows the RBW beside it through the handler in Connect, and
  // FillValueCombos leaves it disabled as well.
  rpuVBWizm->setEnabled(false);
  edIzmTime = Edit(tsVerIzm, "edIzmTime");
  edIzmTime->setValidator(new QIntValidator(0, orv::kJobMaxMs, edIzmTime));
  edSTizm = Edit(tsVerIzm, "edSTizm");
  // Only mirrors edIzmTime, from which Connect copies each change.
  edSTizm->setEnabled(false);
  f->addRow("REF Level", rpuREFizm);
  f->addRow("ATT", rpuATTizm);
  f->addRow("RBW", rpuRBWizm);
  f->addRow("VBW", rpuVBWizm);
  f->addRow(ToQ("Время измерения, мс"), edIzmTime);
  f->addRow(ToQ("Время развертки, мс"), edSTizm);
  l->addLayout(f);
  cbCorrIzm = Check(tsVerIzm, "cbCorrIzm", "Коррекция перед каждым измерением");
  cbIzmSnd = Check(tsVerIzm, "cbIzmSnd", "Измерять звук только для 1-го сигнала");
  l->addWidget(cbCorrIzm);
  l->addWidget(cbIzmSnd);

  auto* gen = new QGroupBox(ToQ("Параметры генератора звука"), tsVerIzm);
  auto* gl = new QGridLayout(gen);
  MemFList = new QPlainTextEdit(gen);
  SetName(MemFList, "MemFList");
  edFfrom = Edit(gen, "edFfrom");
  edFto = Edit(gen, "edFto");
  // The limits, the count per octave and cbGOST are only the input of btFListClick. They are not
  // saved; the job keeps the finished list in MemFList.
  edFfrom->setText("300");
  edFto->setText("3500");
  edNoktav = new QSpinBox(gen);
  SetName(edNoktav, "edNoktav");
  edNoktav->setRange(1, 6);
  edNoktav->setValue(1);
  cbGOST = Check(gen, "cbGOST", "Из стандартного ряда по ГОСТ 12090-80");
  btFList = Button(gen, "btFList", "Создать список");
  gl->addWidget(MemFList, 0, 0, 6, 1);
  gl->addWidget(new QLabel(ToQ("От"), gen), 0, 1);
  gl->addWidget(edFfrom, 0, 2);
  gl->addWidget(new QLabel(ToQ("до"), gen), 1, 1);
  gl->addWidget(edFto, 1, 2);
  gl->addWidget(new QLabel(ToQ("Частот на октаву"), gen), 2, 1);
  gl->addWidget(edNoktav, 2, 2);
  gl->addWidget(cbGOST, 3, 1, 1, 2);
  gl->addWidget(btFList, 4, 1, 1, 2);
  l->addWidget(gen);
  l->addStretch();
  PageControl1->addTab(tsVerIzm, ToQ("Измерение модуляции"));
}

void TJBF1::FillValueCombos() {
  const TRPUdata& rec = Record();
  // Each row joins a combo of the modulation page with its copies on the sub-job page: all of them
  // offer the same receiver list, so an index means the same value in each.
  struct Fill {
    QComboBox* izm;
    std::initializer_list<QComboBox*> copies;
    const TRpuList& list;
    orv::ValueUnit unit;
  } fills[] = {
      {rpuRBWizm, {rpuRBWscan, rpuRBWcorr}, rec.RbwList, orv::ValueUnit::Hz},
      {rpuVBWizm, {rpuVBWscan, rpuVBWcorr}, rec.VbwList, orv::ValueUnit::Hz},
      {rpuREFizm, {rpuREFscan}, rec.RefList, orv::ValueUnit::DbMicroVolt},
      {rpuATTizm, {rpuATTscan}, rec.AttList, orv::ValueUnit::Db},
  };
  ++loading_;
  for (const Fill& f : fills) {
    QStringList items;
    for (const std::string& s : orv::ValueItems(f.list, f.unit)) items << ToQ(s);
    for (QComboBox* c : {f.izm}) {
      c->clear();
      c->addItems(items);
      // The receiver's present setting is chosen to begin with: in a list of 4 a cur of 6 is held
      // to index 3. The copies then take the index from here.
      SetIndex(c, f.list.count > 0 ? ClampIndex(f.list.cur, f.list.count) : -1);
      if (c != rpuVBWizm) c->setEnabled(orv::ValueComboEnabled(f.list));
    }
    for (QComboBox* c : f.copies) {
      c->clear();
      c->addItems(items);
      SetIndex(c, f.izm->currentIndex());
      c->setEnabled(orv::ValueComboEnabled(f.list));
    }
  }
  rpuATTscan->setEnabled(rpuATTizm->isEnabled());
  --loading_;
}

void TJBF1::Connect() {
  // These handlers run on changes made by code too. MarkJob and MarkSubJob sort those out
  // themselves, so a new field can be wired without a check of its own.
  auto job = [this] { MarkJob(); };
  auto sub = [this] { MarkSubJob(); };
  // Every edit of a job-level value marks the job, typed or clicked alike.
  for (QLineEdit* e : {edON, edOFF, edIzmTime})
    connect(e, &QLineEdit::textChanged, this, job);
  for (QCheckBox* c : {cbCalib, cbEkomp, cbHkomp, cbPause, cbManual, cbAutoDel, cbCorrIzm, cbIzmSnd})
    connect(c, &QCheckBox::toggled, this, job);
  for (QComboBox* c : {cbUseDB, cbComm})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, job);
  connect(edNcom, qOverload<int>(&QSpinBox::valueChanged), this, job);
  // Moving the choice toggles two buttons, the old one off and the new one on; only the second is
  // counted.
  connect(rgComOrder->Group(), &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) MarkJob();
  });
  connect(MemFList, &QPlainTextEdit::textChanged, this, job);
  connect(edIzmTime, &QLineEdit::textChanged, this, [this](const QString& t) { edSTizm->setText(t); });

  for (QLineEdit* e : {edPorog, edFmin, edFmax, edNumScan, Edit6, Edit11, Edit12})
    connect(e, &QLineEdit::textChanged, this, sub);
  for (QCheckBox* c : {CheckBox4, CheckBox5}) connect(c, &QCheckBox::toggled, this, sub);
  for (TRadioGroup* g : {rgSearch, rgCorr})
    connect(g->Group(), &QButtonGroup::idToggled, this, [this](int, bool on) {
      if (on) MarkSubJob();
    });
  connect(rpuRBWscan, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    // In a load the fields are still half set at this point. ShowSubJob applies the rule itself
    // once they are all in place.
    if (loading_) return;
    // The rule sets other combos with loading_ raised, so their handlers mark nothing; the one
    // mark that follows stands for the whole change.
    ApplySearchRbwRule();
    MarkSubJob();
  });
  // REF follows the attenuation as the operator changes either; a load couples once
  // when both are set, never against what the other box held before.
  for (QComboBox* c : {rpuVBWscan, rpuVBWcorr, rpuRBWcorr})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, c] {
      // The RBW of the correction has no part in the coupling of REF and ATT, so it only marks the
      // sub-job.
      if (c != rpuRBWcorr && !loading_) CoupleSearch();
      MarkSubJob();
    });
  for (QComboBox* c : {rpuREFscan, rpuATTscan})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
      if (!loading_) CoupleSearch();
      MarkSubJob();
    });
  for (QComboBox* c : {rpuREFizm, rpuATTizm})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
      if (!loading_) CoupleMeasure();
      MarkJob();
    });
  connect(rpuRBWizm, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
    const TRPUdata& rec = Record();
    // Derived only when the operator changes the RBW; in a load the VBW from the job file is put
    // in by itself.
    if (!loading_) SetIndex(rpuVBWizm, orv::MeasureVbwIndex(i, rec.RbwList, rec.VbwList));
    MarkJob();
  });

  connect(cbGOST, &QCheckBox::toggled, this, [this](bool on) {
    // Switching to the standard row may need another count. toneTag_ then takes the count as it
    // ended up, as the value the next change is compared with.
    if (on) edNoktav->setValue(orv::StandardToneCount(edNoktav->value()));
    toneTag_ = edNoktav->value();
  });
  connect(edNoktav, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    const int32_t now = orv::ToneCountAfterChange(toneTag_, v, cbGOST->isChecked());
    // Set before the box is corrected: setValue calls this handler again, and that call has to
    // start from the new count.
    toneTag_ = now;
    if (now != v) edNoktav->setValue(now);
  });
  // Turns a handler into a slot that runs under RunGuarded with the form's name. The handler is
  // copied into the slot, because the local one is gone when Connect returns.
  auto guarded = [this](auto f) { return [this, f] { RunGuarded("TJBF1", [&] { f(); }); }; };
  connect(btFList, &QPushButton::clicked, this, guarded([this] { btFListClick(); }));
  connect(btLoadDB, &QPushButton::clicked, this, guarded([this] { btLoadDBClick(); }));
  connect(btCreateDB, &QPushButton::clicked, this, guarded([this] { btCreateDBClick(); }));
  connect(btSelect, &QPushButton::clicked, this, guarded([this] { btSelectClick(true); }));

  // The job list's commands.
  connect(btSave, &QPushButton::clicked, this, guarded([this] {
            if (list_) list_->SaveChanges(true);
          }));
  connect(btNewJob, &QPushButton::clicked, this, guarded([this] {
            if (list_) list_->NewJobClick();
          }));
  connect(btNewSubJob, &QPushButton::clicked, this, guarded([this] {
            // RunningJobRefused shows its own message, so a refused command simply ends here.
            if (list_ && !RunningJobRefused()) list_->NewSubJobClick();
          }));
  connect(btDelete, &QPushButton::clicked, this, guarded([this] {
            if (!list_ || RunningJobRefused()) return;
            list_->DeleteClick();
            resultsWereShown_ = false;  // a deleted job does not come back
          }));
  connect(btCopy, &QPushButton::clicked, this, guarded([this] {
            if (list_) list_->CopyClick();
          }));

  // Names: what is typed is the job list's name field; leaving the field renames.
  connect(edJobName, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Sync writes to this field too; syncing_ stops that text from being sent back to the list it
    // came from.
    if (!syncing_ && list_) list_->Controls.edJobName.Text = FromQ(t);
  });
  connect(edJobName, &QLineEdit::editingFinished, this, guarded([this] {
            if (!list_ || renaming_ || syncing_) return;
            // The running job keeps its name: the old one goes back into the list's control, and
            // Sync brings it from there into the field. A name left unchanged is not refused.
            if (FromQ(edJobName->text()) != list_->JobName && RunningJobRefused()) {
              list_->Controls.edJobName.Text = list_->JobName;
              Sync();
              return;
            }
            // A message box or a move of the focus during the rename makes the field finish its
            // edit again; the flag stops a second rename inside the first.
            renaming_ = true;
            list_->Controls.edJobName.Text = FromQ(edJobName->text());
            list_->RenameJob();
            renaming_ = false;
          }));
  connect(edSubName, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (syncing_ || !list_) return;
    list_->Controls.edSubName.Text = FromQ(t);
    // The node shows the name while it is typed.
    if (QTreeWidgetItem* it = Tv->currentItem())
      if (list_->CurNode && list_->CurNode->Level() == 2) it->setText(0, t);
  });
  connect(edSubName, &QLineEdit::editingFinished, this, guarded([this] {
            if (!list_ || renaming_ || syncing_) return;
            renaming_ = true;
            list_->Controls.edSubName.Text = FromQ(edSubName->text());
            list_->RenameSubJob();
            renaming_ = false;
          }));
  connect(edSubName, &QLineEdit::returnPressed, this, [this] { Tv->setFocus(); });

  connect(Tv, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (syncing_ || !item) return;
    inTreeSignal_ = true;
    RunGuarded("TJBF1", [&] { TreeClicked(item); });
    inTreeSignal_ = false;
  });
  connect(Tv, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
    // The path stored with the item is the key. Sync opens and closes entries as well, and
    // syncing_ keeps that from being recorded as the operator's wish.
    if (!syncing_) expanded_[FromQ(it->data(0, Qt::UserRole + 1).toString())] = true;
  });
  connect(Tv, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
    if (!syncing_) expanded_[FromQ(it->data(0, Qt::UserRole + 1).toString())] = false;
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    RunGuarded("TJBF1", [&] { PageChanged(i); });
  });
  // This signal covers the whole application, so FocusChanged first sorts out moves that don't
  // concern this form.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { FocusChanged(o, n); });
}

// ---------------------------------------------------------------- the job list

void TJBF1::Bind(orv::TJobList* list) {
  list_ = list;
  if (!list) return;
  list->OnShowJob = [this](orv::TIniFile* f) { return ShowJob(f); };
  list->OnShowSubJob = [this](orv::TIniFile& f) { return ShowSubJob(f); };
  list->OnSaveJob = [this](orv::TIniFile& f) { return SaveJob(f); };
  list->OnSaveSubJob = [this](orv::TIniFile& f) { return SaveSubJob(f); };
  list->OnValidate = [this] { return ValidateSubJob(); };
  // The job list makes a job current after a rename and at the start: the results
  // window takes it without coming up.
  list->OnSelect = [this](bool withSender) { return btSelectClick(withSender, false); };
  list->OldOnChange = [this](orv::TJobNode* n) { TvChange(n); };
  list->OnFocus = [this](orv::TJobFocus f) {
    QWidget* w = f == orv::TJobFocus::Tree ? static_cast<QWidget*>(Tv)
                 : f == orv::TJobFocus::JobName ? static_cast<QWidget*>(edJobName)
                                                : static_cast<QWidget*>(edSubName);
    // A request that comes while the form is hidden is dropped; showEvent puts the focus on the
    // tree anyway.
    if (isVisible()) w->setFocus();
  };
  list->OnUpdate = [this] { Sync(); };
  // The list may already have a tree and a selection, so its state is taken over at once.
  Sync();
}

// A change counts as an edit only when no load or sync is under way and a list is there to keep
// the flag; otherwise merely showing a job would mark it as modified.
void TJBF1::MarkJob() {
  if (loading_ || syncing_ || !list_) return;
  list_->SetJobModified(true);
}

void TJBF1::MarkSubJob() {
  if (loading_ || syncing_ || !list_) return;
  list_->SetSubJobModified(true);
}

// Copies the job list's state into the widgets, in this direction only. It may be called at any
// time: syncing_ holds off the handlers meanwhile, fields are touched only where they differ, and
// the tree is rebuilt only when it has changed.
void TJBF1::Sync() {
  if (!list_) return;
  syncing_ = true;
  const orv::TJobControls& c = list_->Controls;
  struct B {
    QPushButton* b;
    const orv::TJobButton& s;
    const char* def;
  } bs[] = {{btNewSubJob, c.btNewSubJob, "Новое Подзадание"}, {btNewJob, c.btNewJob, "Новое задание"},
            {btSelect, c.btSelect, "Выбрать текущее задание"}, {btCopy, c.btCopy, "Копировать"},
            {btSave, c.btSave, "Сохранить задание"},         {btDelete, c.btDelete, "Удалить"}};
  for (const B& b : bs) {
    b.b->setEnabled(b.s.Enabled);
    // A caption left empty by the list means the button's usual text.
    b.b->setText(ToQ(b.s.Caption.empty() ? b.def : b.s.Caption));
  }
  const bool select = c.btSelect.Enabled;
  // Creating a database starts by making the job current, so it also needs what btSelect needs.
  btCreateDB->setEnabled(c.btCreateDB.Enabled && select);
  btLoadDB->setEnabled(select);
  // setText moves the cursor to the end even when the text is the same, which would disturb the
  // operator while typing.
  if (FromQ(edJobName->text()) != c.edJobName.Text) edJobName->setText(ToQ(c.edJobName.Text));
  edJobName->setEnabled(c.edJobName.Enabled);
  if (FromQ(edSubName->text()) != c.edSubName.Text) edSubName->setText(ToQ(c.edSubName.Text));
  edSubName->setEnabled(c.edSubName.Enabled);

  // The tree again when it changed.
  std::string shape;
  // The shape has one line for each node: its path, a separator byte, its state, and a star on the
  // selected one. A new name, state, order or selection thus gives another text, and comparing
  // texts is enough to tell whether to rebuild.
  const orv::TJobNode* sel = list_->Tree.Selected();
  for (const orv::TJobNode* n : list_->Tree.Nodes())
    shape += NodePath(n) + char(1) + orv::IntToStr(n->State) + (n == sel ? "*" : "") + "\n";
  if (inTreeSignal_) {
    // The tree's items are not replaced under its own signal: once it has returned.
    if (!syncQueued_) {
      syncQueued_ = true;
      // However many syncs are asked for under the signal, one is queued. The form is the timer's
      // context, so nothing runs once it has been destroyed.
      QTimer::singleShot(0, this, [this] {
        syncQueued_ = false;
        Sync();
      });
    }
  } else if (shape != treeShape_ || Tv->topLevelItemCount() == 0) {
    treeShape_ = shape;
    Tv->clear();
    QTreeWidgetItem* current = nullptr;
    std::map<const orv::TJobNode*, QTreeWidgetItem*> items;
    for (orv::TJobNode* n : list_->Tree.Nodes()) {
      // This relies on the list giving a parent before its children, since the parent's item has
      // to be in the map already.
      QTreeWidgetItem* it = n->Parent ? new QTreeWidgetItem(items[n->Parent]) : new QTreeWidgetItem(Tv);
      items[n] = it;
      it->setText(0, ToQ(n->Text));
      it->setIcon(0, StateIcon(n->State));
      // The node's address travels with the item as a plain number. It may be out of date by the
      // time of a click, so TreeClicked checks it against the tree before using it.
      it->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(n)));
      it->setData(0, Qt::UserRole + 1, ToQ(NodePath(n)));
      if (n == sel) current = it;
    }
    for (auto& [n, it] : items) {
      auto e = expanded_.find(NodePath(n));
      // A root is always open; another entry is open only if its path was recorded as open, so one
      // not seen before starts closed.
      it->setExpanded(!n->Parent || (e != expanded_.end() && e->second));
    }
    if (current) {
      // The selected entry's job stays open with its sub-jobs.
      for (const orv::TJobNode* n = sel->Level() == 1 ? sel : sel->Parent; n; n = n->Parent)
        expanded_[NodePath(n)] = true;
      for (QTreeWidgetItem* p = current; p; p = p->parent())
        if (p->childCount() > 0) p->setExpanded(true);
      Tv->setCurrentItem(current);
    }
  }
  syncing_ = false;
}

// Carries a click in the tree over to the job list. A name still being typed is settled first,
// then the list is asked to select the node, and Sync shows what the list has decided.
void TJBF1::TreeClicked(QTreeWidgetItem* item) {
  if (!list_) return;
  auto* node = reinterpret_cast<orv::TJobNode*>(item->data(0, Qt::UserRole).value<quintptr>());
  if (!list_->Tree.Contains(node)) return;
  // A name typed and not yet left goes first.
  orv::TJobNode* cur = list_->CurNode;
  if (cur && list_->Tree.Contains(cur) && !renaming_) {
    renaming_ = true;
    if (cur->Level() == 1 && FromQ(edJobName->text()) != list_->JobName) {
      // The running job can't be renamed: it gets its stored name back, so the rename that follows
      // finds nothing new.
      list_->Controls.edJobName.Text = RunningJobRefused() ? list_->JobName : FromQ(edJobName->text());
      list_->RenameJob();
    } else if (cur->Level() == 2 && FromQ(edSubName->text()) != list_->SubJobName) {
      list_->Controls.edSubName.Text = FromQ(edSubName->text());
      list_->RenameSubJob();
    }
    renaming_ = false;
  }
  // The rename may have changed the tree, so the node is looked up a second time before it is
  // selected.
  if (list_->Tree.Contains(node)) list_->Tree.Select(node);
  // After a refused switch the list's selection is the old one and the shape is unchanged, so the
  // tree would keep showing the clicked entry. Clearing the shape forces the rebuild.
  treeShape_.clear();
  Sync();  // back on the old entry when the switch was refused
}

// A sub-job has one page and a job has two. Hiding a tab can make another one current; syncing_
// keeps PageChanged from taking that for the operator's move and saving, so page_ is set here by
// hand.
void TJBF1::ShowPages(bool subJob) {
  syncing_ = true;
  PageControl1->setTabVisible(PageControl1->indexOf(tsSubTask), subJob);
  PageControl1->setTabVisible(PageControl1->indexOf(tsParam), !subJob);
  PageControl1->setTabVisible(PageControl1->indexOf(tsVerIzm), !subJob);
  PageControl1->setCurrentWidget(subJob ? tsSubTask : tsParam);
  page_ = PageControl1->currentIndex();
  syncing_ = false;
}

void TJBF1::TvChange(orv::TJobNode* node) {
  if (!node) return;
  // Level 0 is the root, 1 a job and 2 a sub-job. The root shows a job's pages, but they are
  // disabled as a whole below.
  const int level = node->Level();
  ShowPages(level == 2);
  for (QWidget* w : std::initializer_list<QWidget*>{edSubName, edFmin, edFmax, edPorog, edNumScan, Edit6,
                                                    Edit11, Edit12, rgSearch, rgCorr})
    w->setEnabled(level > 0);
  // The loop above has enabled the name for jobs as well; it belongs to a sub-job alone.
  edSubName->setEnabled(level == 2);
  const TRPUdata& rec = Record();
  rpuREFscan->setEnabled(level > 0 && orv::ValueComboEnabled(rec.RefList));
  rpuRBWscan->setEnabled(level > 0 && orv::ValueComboEnabled(rec.RbwList));
  // A sub-job of a locked job (running, refused or unreadable) is locked with it.
  const bool locked = node->State == orv::kJobStateLocked ||
                      (level == 2 && node->Parent && node->Parent->State == orv::kJobStateLocked);
  PageControl1->setEnabled(level > 0 && !locked);
}

void TJBF1::PageChanged(int index) {
  if (syncing_ || !list_) {
    page_ = index;
    return;
  }
  // What was edited is saved before another page shows; a refusal keeps the page.
  list_->Veto = 0;
  list_->SaveChanges(false);
  if (list_->Veto) {
    syncing_ = true;
    // The signal comes after the switch, so a refusal has to go back. page_ still holds the page
    // whose edits were not saved, and syncing_ keeps the return from starting another save.
    PageControl1->setCurrentIndex(page_);
    syncing_ = false;
    return;
  }
  page_ = index;
}

void TJBF1::FocusChanged(QWidget* old, QWidget* now) {
  // Only the operator's move into the pages counts (not the window coming up).
  if (!list_ || !old || !now || !PageControl1->isAncestorOf(now) || PageControl1->isAncestorOf(old) ||
      !isAncestorOf(old))
    return;
  // Editing values: copy and delete wait until the tree is used again.
  list_->Controls.btCopy.Enabled = false;
  list_->Controls.btDelete.Enabled = false;
  // Saving is offered only while something is unsaved; Sync carries the three states to the
  // buttons.
  list_->Controls.btSave.Enabled = list_->JobModified || list_->SubJobModified;
  Sync();
}

void TJBF1::closeEvent(QCloseEvent* e) {
  // Ignored before anything else, so Qt never closes the window by itself. It goes away only
  // through hide() below, once the edits are saved.
  e->ignore();
  RunGuarded("TJBF1", [&] {
    if (list_) {
      // Cleared first, so that a veto left over from an earlier save is not read as a refusal of
      // this one.
      list_->Veto = 0;
      list_->SaveChanges(false);
      if (list_->Veto) return;  // the edits stay on screen to be mended
    }
    hide();
  });
}

// Escape ends up here. The dialog's own reject would hide the form without a save; close() leads
// through closeEvent and its check.
void TJBF1::reject() { close(); }

void TJBF1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  Tv->setFocus();
  // A job's pages start again at the first one. With a sub-job shown that page is hidden and the
  // present one stays. The switch saves nothing, so page_ has to be kept in step here.
  if (PageControl1->isTabVisible(PageControl1->indexOf(tsParam))) {
    syncing_ = true;
    PageControl1->setCurrentWidget(tsParam);
    page_ = PageControl1->currentIndex();
    syncing_ = false;
  }
}

// ---------------------------------------------------------------- loading and saving

void TJBF1::ClearEditor() {
  ++loading_;
  for (QComboBox* c : {rpuREFscan, rpuATTscan, rpuRBWscan, rpuVBWscan, rpuRBWcorr, rpuVBWcorr, rpuREFizm,
                       rpuATTizm, rpuRBWizm, rpuVBWizm, cbUseDB})
    c->setCurrentIndex(-1);
  // A blank editor starts with the band from 100 MHz to 1 GHz.
  edFmin->setText("00.100.000.000");
  edFmax->setText("01.000.000.000");
  edSpanScan->setText("00.000.000.000");
  for (QLineEdit* e : {edPorog, Edit6, edEDB, edHDB, edNumScan, Edit11, Edit12}) e->clear();
  for (QCheckBox* c : {cbEkomp, cbHkomp, cbCalib}) c->setChecked(false);
  rgSearch->SetItemIndex(0);
  rgCorr->SetItemIndex(0);
  --loading_;
}

void TJBF1::SetUseDbItems(bool withYes) {
  // The order matters: index 0 is "Нет" and 1 is "Да", and SaveJob stores the database as used
  // when the index is 1. "Да" is offered only while the job names a database file.
  if (cbUseDB->count() == 0) cbUseDB->addItem(ToQ("Нет"));
  const int yes = cbUseDB->findText(ToQ("Да"));
  if (withYes && yes < 0) cbUseDB->addItem(ToQ("Да"));
  if (!withYes && yes >= 0) cbUseDB->removeItem(yes);
}

void TJBF1::ReadDatabaseKeys(const orv::TIniFile& ini) {
  ++loading_;
  const std::string e = ini.ReadString(orv::kJobMainSection, "EDataBaseFile", "");
  const std::string h = ini.ReadString(orv::kJobMainSection, "HDataBaseFile", "");
  edEDB->setText(ToQ(e));
  edHDB->setText(ToQ(h));
  SetUseDbItems(!e.empty() || !h.empty());
  // Any number but 0 counts as yes. When the job names no file there is only one item, so a stored
  // 1 falls back to index 0.
  const int db = ini.ReadInteger(orv::kJobMainSection, "DataBase", 0) != 0 ? 1 : 0;
  cbUseDB->setCurrentIndex(db < cbUseDB->count() ? db : 0);
  --loading_;
}

// Looks among the jobs only, so a sub-job of the same name is not taken for one. False leaves
// state as the caller set it.
bool TJBF1::JobNodeState(const std::string& job, int32_t& state) const {
  if (!list_) return false;
  for (const orv::TJobNode* n : list_->Tree.Nodes()) {
    if (n->Level() == 1 && n->Text == job) {
      state = n->State;
      return true;
    }
  }
  return false;
}

bool TJBF1::ShowJob(orv::TIniFile* file) {
  // No file means that there is no job to show: the fields are cleared and disabled, the controls
  // get the text for no job, and the answer is true, as there is nothing to refuse.
  if (!file) {
    ++loading_;
    if (list_) {
      list_->Controls.btCopy = {false, "Копировать"};
      list_->Controls.btDelete = {false, "Удалить"};
      list_->Controls.edJobName.Text = orv::kNoJobText;
      list_->Controls.edSubName.Text = orv::kNoJobText;
      list_->Controls.btSave.Enabled = false;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edSubName, edFmin, edFmax, edPorog, edNumScan, Edit6,
                                                      Edit11, Edit12, rpuREFscan, rpuRBWscan, rgSearch,
                                                      rgCorr, edJobName, cbUseDB, edEDB, edHDB})
      w->setEnabled(false);
    ShowPages(false);
    // ShowPages has just brought this page up with the job page; without a job only the first one
    // stays.
    PageControl1->setTabVisible(PageControl1->indexOf(tsVerIzm), false);
    ClearEditor();
    --loading_;
    return true;
  }
  const std::string job = std::filesystem::path(file->FileName()).stem().string();
  int32_t state = orv::kJobStateNone;
  const bool known = JobNodeState(job, state);
  // A new job shown for the first time is a job that has not been run.
  if (known && list_ && list_->Controls.edJobName.Text == job && state == orv::kJobStateNone) {
    for (orv::TJobNode* n : list_->Tree.Nodes())
      if (n->Level() == 1 && n->Text == job) n->State = state = orv::kJobStateNotRun;
  }
  // The running job is shown as it is: not checked (nor corrected under the run), and
  // it stays locked.
  const bool running = Result1 && Result1->Running && list_ && job == list_->CurrentJob();
  // The check against the receiver is left out for the running job and for a job in the tree
  // marked as not run, which includes one given that state just above. A job not in the tree is
  // checked.
  const bool result = LoadJobParams(*file, !running && (!known || state != orv::kJobStateNotRun));
  ReadDatabaseKeys(*file);
  ++loading_;
  cbUseDB->setEnabled(true);
  cbCalib->setChecked(file->ReadBool(orv::kJobMainSection, "Calibration", false));
  edEDB->setEnabled(true);
  edHDB->setEnabled(true);
  --loading_;
  if (list_) list_->JobModified = 0;
  // The node takes its state from the file only when the load was accepted. A refused job keeps
  // the state it had, and the running one stays locked.
  if (result && list_ && !running) {
    // The node of the job shown (a new job is shown before it is selected).
    const int32_t s = orv::JobHasRun(*file) ? orv::kJobStateRun : orv::kJobStateNotRun;
    for (orv::TJobNode* n : list_->Tree.Nodes())
      if (n->Level() == 1 && n->Text == job) n->State = s;
  }
  return result;
}

// Fills the job pages from the file and, when asked, compares the job with what the receiver can
// do. If it does not fit, the operator decides: No gives false and leaves the file alone, Yes
// corrects the file and loads it again.
bool TJBF1::LoadJobParams(orv::TIniFile& file, bool check) {
  const TRPUdata& rec = Record();
  auto fill = [&](const orv::JobMain& j) {
    ++loading_;
    // ATT and REF are stored as indexes, RBW and VBW as values, hence the two ways of finding an
    // entry. ATT and REF are both set before they are coupled, so the rule does not see the
    // previous job's setting.
    SetIndex(rpuATTizm, ClampIndex(j.AttIzm, rec.AttList.count));
    SetIndex(rpuREFizm, ClampIndex(j.RefIzm, rpuREFizm->count()));
    CoupleMeasure();
    SetIndex(rpuRBWizm, orv::FirstIndexNotBelow(rec.RbwList, j.RbwIzm));
    SetIndex(rpuVBWizm, orv::FirstIndexNotBelow(rec.VbwList, j.VbwIzm));
    cbPause->setChecked(j.Pause);
    edEDB->setText(ToQ(j.EDataBaseFile));
    edHDB->setText(ToQ(j.HDataBaseFile));
    SetUseDbItems(!j.EDataBaseFile.empty() || !j.HDataBaseFile.empty());
    cbUseDB->setCurrentIndex(j.DataBase != 0 && cbUseDB->count() > 1 ? 1 : 0);
    cbEkomp->setChecked(j.EComp);
    cbHkomp->setChecked(j.HComp);
    cbCalib->setChecked(j.Calibration);
    MemFList->setPlainText(ToQ(orv::ToneListText(j.FList)));
    cbCorrIzm->setChecked(j.CorrIzm);
    cbIzmSnd->setChecked(j.IzmSnd);
    cbManual->setChecked(j.ManComm);
    cbAutoDel->setChecked(j.AutoDel);
    edIzmTime->setText(ToQ(orv::IntToStr(j.IzmTime)));
    rgComOrder->SetItemIndex(j.ComOrder);
    // A channel number without an item leaves the combo without a choice.
    cbComm->setCurrentIndex(j.ComChan >= 0 && j.ComChan < cbComm->count() ? j.ComChan : -1);
    edON->setText(ToQ(orv::IntToStr(j.TimeOn)));
    edOFF->setText(ToQ(orv::IntToStr(j.TimeOff)));
    edNcom->setValue(j.Ncom);
    --loading_;
  };
  orv::JobMain job = orv::ReadJobMain(file, orv::JobReader::Editor);
  fill(job);
  bool result = true;
  if (check) {
    const std::string name = std::filesystem::path(file.FileName()).stem().string();
    const std::vector<std::string> subs = orv::ListSubJobSections(file);
    const orv::CapabilityCheck c = orv::CheckJobCapability(file, job, subs, rec);
    if (!c.Fits()) {
      if (orv::dlg::MessageBox(orv::CapabilityQuestion(name, c), kWarningCaption,
                               orv::dlg::MB_YESNO | orv::dlg::MB_ICONWARNING) != orv::dlg::mrYes) {
        result = false;
      } else {
        if (!orv::CorrectJobCapability(file, c)) {
          orv::dlg::MessageBox("Не удалось сохранить задание '" + name + "'", kErrorCaption,
                               orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
        }
        // Read from the file again, so that the form shows what is stored there and not what the
        // correction was meant to do.
        fill(orv::ReadJobMain(file, orv::JobReader::Editor));
      }
    }
  }
  // The form now shows the file, so nothing counts as edited.
  if (list_) list_->JobModified = list_->SubJobModified = 0;
  return result;
}

bool TJBF1::ShowSubJob(orv::TIniFile& file) {
  if (!list_) return false;
  const TRPUdata& rec = Record();
  const orv::SubJob s = orv::ReadSubJob(file, list_->Controls.edSubName.Text, orv::JobReader::Editor);
  ++loading_;
  edFmin->setText(ToQ(orv::FormatFreqGrouped(s.Fmin)));
  edFmax->setText(ToQ(orv::FormatFreqGrouped(s.Fmax)));
  edPorog->setText(ToQ(s.Squelch));
  SetIndex(rpuREFscan, ClampIndex(s.RefLevelScan, rpuREFscan->count()));
  // With fewer than two attenuations there is nothing to choose, so the stored index is not looked
  // at: 0 is the only entry, and SetIndex clears the combo when there is none.
  SetIndex(rpuATTscan, rec.AttList.count < 2 ? 0 : ClampIndex(s.AttScan, rec.AttList.count));
  SetIndex(rpuRBWscan, orv::FirstIndexNotBelow(rec.RbwList, s.RbwScan));
  SetIndex(rpuVBWscan, orv::FirstIndexNotBelow(rec.VbwList, s.VbwScan));
  Edit6->setText(ToQ(orv::IntToStr(s.SweepTimeScan)));
  edNumScan->setText(ToQ(orv::IntToStr(s.MaxCountScan)));
  rgSearch->SetItemIndex(s.IndexScan);
  CheckBox4->setChecked(s.FiltrScan);
  SetIndex(rpuRBWcorr, orv::FirstIndexNotBelow(rec.RbwList, s.RbwMode));
  SetIndex(rpuVBWcorr, orv::FirstIndexNotBelow(rec.VbwList, s.VbwMode));
  Edit11->setText(ToQ(orv::IntToStr(s.SweepTimeMode)));
  Edit12->setText(ToQ(orv::IntToStr(s.MaxCountMode)));
  edSpanCorr->setText(ToQ(orv::FormatFreqGrouped(s.SpanMode)));
  rgCorr->SetItemIndex(s.IndexMode);
  CheckBox5->setChecked(s.FiltrMode);
  // What follows the search RBW; REF is coupled to ATT there, both being set now.
  ApplySearchRbwRule();
  --loading_;
  list_->SubJobModified = 0;
  return true;
}

bool TJBF1::SaveJob(orv::TIniFile& file) {
  const TRPUdata& rec = Record();
  const orv::JobMain def = orv::JobMainDefaults(orv::JobReader::Editor);
  // Starts from the defaults, so a member that no line below sets still has a proper value.
  orv::JobMain j = def;
  j.Pause = cbPause->isChecked();
  // A combo without a choice has index -1, which is stored as 0; the same holds for the other
  // indexes limited like this.
  j.RefIzm = std::max(0, rpuREFizm->currentIndex());
  j.AttIzm = std::max(0, rpuATTizm->currentIndex());
  // Stored as a value, not an index, so the entry can be found again in a receiver list with other
  // items.
  j.RbwIzm = ListValue(rec.RbwList, rpuRBWizm->currentIndex(), def.RbwIzm);
  j.VbwIzm = ListValue(rec.VbwList, rpuVBWizm->currentIndex(), def.VbwIzm);
  j.DataBase = cbUseDB->currentIndex() == 1 ? 1 : 0;
  j.EDataBaseFile = FromQ(edEDB->text());
  j.HDataBaseFile = FromQ(edHDB->text());
  j.EComp = cbEkomp->isChecked();
  j.HComp = cbHkomp->isChecked();
  j.Calibration = cbCalib->isChecked();
  j.FList = FromQ(MemFList->toPlainText());  // one line in the file, "|" for each break
  j.CorrIzm = cbCorrIzm->isChecked();
  j.IzmSnd = cbIzmSnd->isChecked();
  j.ManComm = cbManual->isChecked();
  j.AutoDel = cbAutoDel->isChecked();
  j.IzmTime = IntText(edIzmTime, def.IzmTime);
  j.ComOrder = std::max(0, rgComOrder->ItemIndex());
  j.ComChan = cbComm->currentIndex();
  j.TimeOn = IntText(edON, def.TimeOn);
  j.TimeOff = IntText(edOFF, def.TimeOff);
  j.Ncom = edNcom->value();
  // A failed write returns here, before the setting of the run is touched.
  if (!orv::WriteJobMain(file, j, orv::JobRecordInfoOf(rec))) return false;
  // The run calibrates as the current job's box says.
  const std::string job = std::filesystem::path(file.FileName()).stem().string();
  // Editing another job must not change how the current one runs, so the name of the file saved is
  // compared with it.
  if (Result1 && Result1->Run && list_ && !job.empty() && job == list_->CurrentJob())
    Result1->Run->Ops.Calibrate = j.Calibration;
  return true;
}

bool TJBF1::SaveSubJob(orv::TIniFile& file) {
  if (!list_) return false;
  const TRPUdata& rec = Record();
  const orv::SubJob def = orv::SubJobDefaults(orv::JobReader::Editor);
  orv::SubJob s = def;
  // A field that is not filled in, or is out of range, falls back to the default here; refusing
  // such input is the task of ValidateSubJob.
  s.Fmin = FieldHz(edFmin, def.Fmin);
  s.Fmax = FieldHz(edFmax, def.Fmax);
  s.Squelch = FromQ(edPorog->text());
  s.SpanScan = FieldHz(edSpanScan, def.SpanScan);
  s.RefLevelScan = std::max(0, rpuREFscan->currentIndex());
  s.AttScan = std::max(0, rpuATTscan->currentIndex());
  s.VbwScan = ListValue(rec.VbwList, rpuVBWscan->currentIndex(), def.VbwScan);
  s.RbwScan = ListValue(rec.RbwList, rpuRBWscan->currentIndex(), def.RbwScan);
  s.MaxCountScan = IntText(edNumScan, def.MaxCountScan);
  s.SweepTimeScan = IntText(Edit6, def.SweepTimeScan);
  s.IndexScan = std::max(0, rgSearch->ItemIndex());
  s.FiltrScan = CheckBox4->isChecked();
  s.VbwMode = ListValue(rec.VbwList, rpuVBWcorr->currentIndex(), def.VbwMode);
  s.RbwMode = ListValue(rec.RbwList, rpuRBWcorr->currentIndex(), def.RbwMode);
  s.SweepTimeMode = IntText(Edit11, def.SweepTimeMode);
  s.MaxCountMode = IntText(Edit12, def.MaxCountMode);
  s.SpanMode = FieldHz(edSpanCorr, def.SpanMode);
  s.IndexMode = std::max(0, rgCorr->ItemIndex());
  s.FiltrMode = CheckBox5->isChecked();
  // The section is named by the list's control, as it is when ShowSubJob reads it, and not by the
  // text of the field.
  return orv::WriteSubJob(file, list_->Controls.edSubName.Text, s);
}

// Finds the field that a refused check wants the operator to correct. A value outside the list
// leads to the threshold, so the caller always has a widget to focus.
QWidget* TJBF1::SubJobControlWidget(int control) const {
  using C = orv::SubJobControl;
  switch (static_cast<C>(control)) {
    case C::edPorog: return edPorog;
    case C::edFmin: return edFmin;
    case C::edFmax: return edFmax;
    case C::rpuRBWscan: return rpuRBWscan;
    case C::edNumScan: return edNumScan;
    case C::Edit6: return Edit6;
    case C::Edit12: return Edit12;
    case C::Edit11: return Edit11;
  }
  return edPorog;
}

// Checks the fields on screen against the receiver's limits and the bands of the other sub-jobs of
// the same job. True without a selected sub-job, as there is nothing to check; on a refusal the
// message is shown and the field at fault gets the focus.
bool TJBF1::ValidateSubJob() {
  if (!list_) return true;
  orv::TJobNode* node = list_->Tree.Selected();
  if (!node || node->Level() != 2) return true;
  orv::SubJobFields f;
  f.Threshold = FromQ(edPorog->text());
  // Passed with its blanks, so the check can tell a frequency that is not filled in from a shorter
  // number.
  f.Fmin = FieldText(edFmin);
  f.Fmax = FieldText(edFmax);
  f.SpanScan = FromQ(edSpanScan->text());
  f.SweepCountScan = FromQ(edNumScan->text());
  f.SweepTimeScan = FromQ(Edit6->text());
  f.SpanCorr = FromQ(edSpanCorr->text());
  f.SweepCountCorr = FromQ(Edit12->text());
  f.SweepTimeCorr = FromQ(Edit11->text());
  std::vector<std::string> names;
  // Level 2 means that there is a parent, so it is used without a test. The names include the
  // sub-job's own; node->Text goes along below to tell it from the others.
  for (auto& c : node->Parent->Children) names.push_back(c->Text);
  orv::TIniFile ini(list_->JobPath(node->Parent->Text));
  const TRPUdata& rec = Record();
  const auto refusal = orv::ValidateSubJobFields(f, orv::SiblingBands(ini, names, node->Text), rec.FLow,
                                                 rec.FHigh, rec.MinSweepFreq);
  if (!refusal) return true;
  orv::dlg::MessageBox(refusal->Message, orv::kInvalidValueCaption,
                       orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  // Without the flag this switch would run PageChanged, which starts a save while the present one
  // is being refused.
  syncing_ = true;
  PageControl1->setCurrentWidget(tsSubTask);
  page_ = PageControl1->currentIndex();
  syncing_ = false;
  SubJobControlWidget(int(refusal->Focus))->setFocus();
  return false;
}

// ---------------------------------------------------------------- receiver rules

void TJBF1::ApplySearchRbwRule() {
  const TRPUdata& rec = Record();
  // Raised so that the combos set below do not call their handlers, which would couple REF between
  // two steps and mark the sub-job in a mere load.
  ++loading_;
  // Without a chosen RBW or a receiver list nothing is derived, and the fields keep what they
  // show.
  if (rpuRBWscan->currentIndex() >= 0 && rec.RbwList.count > 0) {
    const orv::SearchRbwDerived d =
        orv::DeriveFromSearchRbw(rpuRBWscan->currentIndex(), rec.Points, rec.RbwList, rec.VbwList);
    edSpanScan->setText(ToQ(orv::FormatFreqGrouped(d.SpanScan)));
    edSpanCorr->setText(ToQ(orv::FormatFreqGrouped(d.SpanCorr)));
    SetIndex(rpuVBWscan, d.VbwScan);
    SetIndex(rpuRBWcorr, d.RbwCorr);
    SetIndex(rpuVBWcorr, d.VbwCorr);
  }
  CoupleSearch();
  --loading_;
}

void TJBF1::CoupleMeasure() {
  const int ref = orv::CoupleRefToAtt(rpuREFizm->currentIndex(), rpuATTizm->currentIndex(), Record().AttList);
  // Setting the index calls the combo's handler, which leads back here; since only a different
  // index is set, this ends once the rule returns the one shown.
  if (ref != rpuREFizm->currentIndex()) SetIndex(rpuREFizm, ref);
}

void TJBF1::CoupleSearch() {
  const int ref = orv::CoupleRefToAtt(rpuREFscan->currentIndex(), rpuATTscan->currentIndex(), Record().AttList);
  if (ref != rpuREFscan->currentIndex()) SetIndex(rpuREFscan, ref);
}

void TJBF1::btFListClick() {
  std::vector<int32_t> tones;
  std::string error;
  // The limits go in as typed, and the error comes back as a text for the operator. On a refusal
  // the old list stays in the field.
  if (!orv::BuildToneList(FromQ(edFfrom->text()), FromQ(edFto->text()), edNoktav->value(),
                          cbGOST->isChecked(), tones, error)) {
    orv::dlg::MessageBox(error, orv::kInvalidValueCaption, orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    return;
  }
  // Each tone a line of its own, ended as every line of the list is.
  QString text;
  for (int32_t t : tones) text += QString::number(t) + '\n';
  // The change of text reaches MarkJob through the signal, so the job needs no mark here.
  MemFList->setPlainText(text);
}

// ---------------------------------------------------------------- current job and databases

bool TJBF1::RunningJobRefused() {
  // Refuses only when the job open in the editor is the one that runs; other jobs can be worked on
  // during a run. It shows the message itself, so callers just stop on true.
  if (!list_ || !Result1 || !Result1->Running || list_->CurrentJob().empty() ||
      list_->JobName != list_->CurrentJob())
    return false;
  // The running job's files stay where the run reads and writes them.
  orv::dlg::MessageBox("Остановите задание или дождитесь его окончания!", "ВНИМАНИЕ!",
                       orv::dlg::MB_OK | orv::dlg::MB_ICONWARNING);
  return true;
}

// Does one of two things. Without a sender it takes the current job out of the results window, for
// example before a rename; with one it makes the selected job current. False means that the old
// job is still in place. With showResults the edits are saved first and the results window comes
// up; the job list's own calls leave it off.
bool TJBF1::btSelectClick(bool withSender, bool showResults) {
  if (!withSender) {
    // The results window lets its job go: what it holds is written first (or it keeps
    // them, when they can't be), and nothing is written under the old name afterwards.
    if (!Result1) return true;
    // Both refusals come before anything is cleared, so a window that can't let go keeps its job
    // whole.
    if (Result1->Running || !Result1->LetGoOfResults()) return false;
    Result1->Model.Tables.Define();
    Result1->Model.SwitchComponent(orv::kCompE, false);
    Result1->Run->CurJob.clear();
    Result1->Run->SubJobs.clear();
    Result1->CurJob.clear();
    Result1->Refresh();
    // A renamed job comes back into the window it was shown in.
    resultsWereShown_ = Result1->isVisible();
    // Only now, since the line above has to see whether the window was visible before it is
    // hidden.
    Result1->hide();
    if (list_) list_->SetCurrentJob("");
    return true;
  }
  if (!list_ || !Result1) return false;
  if (Result1->Running) {
    // The running job's tables are not swapped under it.
    if (showResults)
      orv::dlg::MessageBox("Остановите задание или дождитесь его окончания!", "ВНИМАНИЕ!",
                           orv::dlg::MB_OK | orv::dlg::MB_ICONWARNING);
    return false;
  }
  if (showResults) {
    list_->Veto = 0;
    list_->SaveChanges(true);
    if (list_->Veto) return false;
  }
  orv::TJobNode* node = list_->Tree.Selected();
  const std::string job = list_->Controls.edJobName.Text;
  // Only a job can become current: the root, a sub-job and the placeholder for no job end here.
  if (!node || node->Level() != 1 || job == orv::kNoJobText) return false;
  // The results of the job shown so far are written before another one is made
  // current; when they can't be, that job stays current with them.
  const bool other = !Result1->Model.ResultsPath.empty() && Result1->Run->CurJob != job;
  // Done only for a change from one job to another. Choosing the same job again neither writes its
  // results here nor clears their path below.
  if (other && !Result1->Model.SaveResults()) return false;
  if (!IniName.empty()) {
    orv::TIniFile ini(IniName);
    // Written before CurJob and the list are changed, so a failure returns with the old job still
    // current in both.
    if (!ini.WriteString("Brena", "Select", job)) {
      // A run loads the job the settings name: the results window stays with it.
      orv::dlg::MessageBox("Не удалось записать файл " + IniName, kErrorCaption,
                           orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
      return false;
    }
  }
  // Written once: nothing is written under the old name afterwards.
  if (other) Result1->Model.ResultsPath.clear();
  Result1->CurJob = job;
  list_->SetCurrentJob(job);
  list_->AttachedNode = node;
  Result1->Run->Ops.Calibrate =
      orv::ReadJobMain(orv::TIniFile(JobDir + job + orv::kJobExt), orv::JobReader::Editor).Calibration;
  // Only the antenna-path check of this job's load may lock its node.
  Result1->Model.SaveState = 1;
  // Both calls load the job; this one also brings the window up, either because the operator asked
  // for it or because the window was visible when its job was let go.
  if (showResults || resultsWereShown_) {
    resultsWereShown_ = false;
    Result1->OpenJob();
  } else {
    Result1->LoadJob(job);
  }
  // SaveState was set to 1 before the load. If it is now neither that nor 6, the load has reported
  // trouble, and the node is locked; the tree is asked first, as the node must still be there.
  if (Result1->Model.SaveState != 1 && Result1->Model.SaveState != 6 && list_->Tree.Contains(node)) {
    node->State = orv::kJobStateLocked;
    Sync();
  }
  if (showResults && Result1->isVisible()) {
    hide();
    Result1->ListView1->show();
    Result1->ListView1->setFocus();
    Result1->ListView1DblClick();
  }
  return true;
}

void TJBF1::btCreateDBClick() {
  if (orv::dlg::MessageBox("Создать базу данных радиочастотной загрузки диапазона?", "ВНИМАНИЕ!",
                           orv::dlg::MB_YESNO | orv::dlg::MB_ICONWARNING) != orv::dlg::mrYes)
    return;
  if (!list_ || !Result1) return;
  const std::string job = list_->Controls.edJobName.Text;
  // Its answer is not used: the test below looks at the state that resulted, which also covers a
  // window that did not come up and a node that became locked.
  btSelectClick(true);
  // Only a job that has become current and loaded is run.
  orv::TJobNode* node = list_->Tree.Selected();
  if (Result1->Running || Result1->CurJob != job || list_->CurrentJob() != job || !Result1->isVisible() ||
      !node || node->State == orv::kJobStateLocked)
    return;
  // A local object holds the flags, so they are cleared on each way out, an exception included.
  // Its destructor tests Result1 again because the run lies between the two.
  struct Flag {
    TJBF1& f;
    Flag(TJBF1& form) : f(form) {
      f.CreatingDB = 1;
      Result1->Run->Ops.CreatingDB = true;
    }
    // However the run ends, the next start is an ordinary one again.
    ~Flag() {
      f.CreatingDB = 0;
      if (Result1 && Result1->Run) Result1->Run->Ops.CreatingDB = false;
    }
  } flag(*this);
  hide();
  if (!Result1->isVisible()) Result1->show();
  Result1->btStartClick();
  // The editor shows the new databases when it still shows that job: the operator may
  // have moved on to another one meanwhile.
  if (list_ && list_->JobName == job) ReadDatabaseKeys(orv::TIniFile(JobDir + job + orv::kJobExt));
}

void TJBF1::btLoadDBClick() {
  std::string path;
  if (!orv::dlg::OpenFileDialog("Открыть файл?",
                                "Эталонные БД для 'E'-компоненты (*.edb*)|*.edb*|Эталонные БД для "
                                "'H'=компоненты (*.hdb*)|*.hdb*",
                                "", path))
    return;
  std::string ext = std::filesystem::path(path).extension().string();
  // Lowered first, so that an extension in capitals is recognised too.
  for (char& c : ext) c = char(orv::LoCase1251(static_cast<unsigned char>(c)));
  // The extension decides which component the file serves, not the filter picked in the dialog.
  // Those filters end in an asterisk and let other extensions through; such a file changes
  // nothing.
  if (ext == ".edb") edEDB->setText(ToQ(path));
  else if (ext == ".hdb") edHDB->setText(ToQ(path));
  else return;
  // Connect does not wire the two path fields to MarkJob, so without this call the new path would
  // not count as an edit.
  MarkJob();
}
