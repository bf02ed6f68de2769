/*
 * Runs a job from its window and shows the signals it finds. The constructor joins the receiver
 * port, the operator prompts, the data and the signal model to one TJobRun, which reports back
 * through View. Handlers change Model or Run and then call Refresh, which rebuilds both lists from
 * the model, so the widgets hold no results of their own. Running marks a job or a single
 * measurement in progress; both let window events in while they work, and the flag keeps most
 * handlers from acting under them. OpenJob loads a job and its results before a start, and results
 * of another job are written before they are replaced.
 */
#include "result1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QHeaderView>
#include <QLabel>
#include <QAction>
#include <QShortcut>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "clock.h"
#include "dialogs.h"
#include "hand1.h"
#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"
#include "joblist.h"
#include "plugin_cmd.h"
#include "plugin_forms.h"
#include "proc_overlay.h"
#include "pump.h"
#include "qtext.h"
#include "wait1.h"
#include "warning1.h"

using orv::ToQ;

namespace {

// The record the window works on before the panel has handed over its own.
TRPUdata& Record() {
  // Static, because the constructor keeps the address of this record in Model.Rec and port_.
  static TRPUdata none{};
  return RPU ? *RPU : none;
}

QCheckBox* Box(const char* text, QWidget* parent) { return new QCheckBox(ToQ(text), parent); }

}  // namespace

// What the run shows in the window.
class TResult1::View : public orv::TRunView {
 public:
  explicit View(TResult1& f) : f_(f) {}
  // The current job's node in the job editor's tree: locked while it runs, run after.
  static void MarkJobNode(int32_t state) {
    // Without a job list or an attached node there is nothing to mark, and the run goes on all the
    // same.
    if (!::JobList || !::JobList->AttachedNode) return;
    ::JobList->AttachedNode->State = state;
    ::JobList->AttachedNode->Image = state;
    if (::JobList->OnUpdate) ::JobList->OnUpdate();
  }
  void EnterRunState() override {
    MarkJobNode(orv::kJobStateLocked);
    // Set before the Refresh below, which enables the delete buttons only while Running is 0.
    f_.Running = 1;
    f_.btStart->hide();
    f_.btnStop->show();
    for (QWidget* w : f_.opBoxes()) w->setEnabled(false);
    f_.btDelete->setEnabled(false);
    f_.btDelRec->setEnabled(false);
    if (auto* b = f_.findChild<QPushButton*>("btManual")) b->setEnabled(false);
    f_.LbTime->setText(ToQ("0 сек"));
    f_.LbTime->show();
    f_.Timer2->start(1000);
    f_.Refresh();
  }
  // Running stays set here: btStartClick clears it once Run->Start has returned, and refreshes
  // again to free the delete buttons.
  void LeaveRunState() override {
    MarkJobNode(orv::kJobStateRun);
    for (QWidget* w : f_.opBoxes()) w->setEnabled(true);
    // All boxes were just enabled, so the component choice is narrowed again: only a job from
    // component 0 up to end 2 lets the user switch, while one starting at 1 keeps both buttons
    // disabled.
    const bool both = f_.Run->CompFirst == 0 && f_.Run->CompEnd == 2;
    f_.rbE->setEnabled(both);
    f_.rbH->setEnabled(both);
    if (auto* b = f_.findChild<QPushButton*>("btManual")) b->setEnabled(true);
    f_.Timer2->stop();
    f_.Refresh();
  }
  void MarkOperation(orv::TRunOperation op) override { f_.MarkBox(op); }
  void ShowState(const std::string& text) override {
    f_.LbState->setText(ToQ(text));
    // Painted at once, since the run may hold the event loop for a while after this call.
    f_.LbState->repaint();
  }
  void SetCaption(const std::string& text) override { f_.SetCaption(text); }
  // Setting the box from code emits no clicked signal, so the power command is not sent a second
  // time.
  void SetPower(int on) override { f_.cbPowerON->setChecked(on == 1); }
  void ShowSubJob(int i) override {
    // An index past the end of the list is ignored; the box may not be filled to match yet.
    if (i < f_.Load_PodJOB->count()) f_.Load_PodJOB->setCurrentIndex(i);
  }
  void ShowProgress(int position, int maximum) override {
    // Nothing to count shows an empty bar, never the busy animation of a 0..0 range.
    const int top = std::max(maximum, 1);
    f_.ProgressBar1->setRange(0, top);
    // A position past the end shows as full: 12 of 10 is set as 10.
    f_.ProgressBar1->setValue(std::clamp(position, 0, top));
  }
  void ShowProgressText(const std::string& text) override {
    f_.Label1->setText(ToQ(text));
    f_.Label1->repaint();
  }
  void ShowReceiverMode(int mode) override {
    // Setting the index from code emits no activated signal, so this does not call cbRPUmodeChange
    // and set the receiver again.
    if (mode >= 0 && mode < f_.cbRPUmode->count()) f_.cbRPUmode->setCurrentIndex(mode);
  }
  void ShowPauseAfterMeasure(bool on) override { f_.cbPause->setChecked(on); }

 private:
  TResult1& f_;
};

// Prompts and the wait notice of the plug-in.
class TResult1::Operator : public orv::TOperatorPort {
 public:
  bool ShowWarning(const std::string& text, const std::string& second, uint32_t colour) override {
    // The stop value is taken only to satisfy the call; the run gets the returned answer alone.
    int32_t stop = 0;
    return ::ShowWarning(text, second, colour, &stop);
  }
  void ShowWait(const std::string& caption, const std::string& l1, const std::string& l2) override {
    ::ShowWait(caption, l1, l2);
  }
  void HideWait() override {
    // The notice window exists only between creation and release of the plug-in's windows.
    if (Wait1) Wait1->hide();
  }
  void ProcessMessages() override { orv::ProcessMessages(); }
};

namespace {

// A state image of the signal list: mark 0 none, 1 a tick, 3 a cross, on a frame.
QIcon StateImage(int mark) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  if (mark == orv::kStatDangerous) {
    p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11.5), QPointF(12.5, 4)}));
  } else if (mark == orv::kStatRejected) {
    p.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
  }
  // The painter has to let go of the pixmap before the icon is made from it.
  p.end();
  return QIcon(pm);
}

}  // namespace

// The order matters: first the controls, then the record, port and data, then Run, which is built
// on them, then the saved place, and the connections last. The model must be set up before the
// first Refresh reads it.
TResult1::TResult1(QWidget* parent) : TForm("TResult1", "Задание", parent) {
  // Above the panorama, whose raise after every drawn sweep must not hide "Стоп задание".
  setWindowFlag(Qt::WindowStaysOnTopHint);
  resize(720, 520);
  stateNew_ = StateImage(orv::kStatNew);
  stateDangerous_ = StateImage(orv::kStatDangerous);
  stateRejected_ = StateImage(orv::kStatRejected);
  auto* top = new QVBoxLayout(this);

  auto* row1 = new QHBoxLayout;
  auto* sostav = new QGroupBox(ToQ("Составляющая"), this);
  auto* sl = new QVBoxLayout(sostav);
  rbE = new QRadioButton(ToQ("Электрическая"), sostav);
  rbH = new QRadioButton(ToQ("Магнитная"), sostav);
  sl->addWidget(rbE);
  sl->addWidget(rbH);
  row1->addWidget(sostav);

  auto* ops = new QGroupBox(ToQ("Операции"), this);
  auto* ol = new QVBoxLayout(ops);
  cbFind = Box("Поиск", ops);
  cbVer = Box("Верификация", ops);
  cbCorr = Box("Коррекция", ops);
  cbIzmer = Box("Измерение сигн.", ops);
  cbIzmN = Box("Измерение шума", ops);
  cbCalc = Box("Расчет зон", ops);
  for (QCheckBox* b : {cbFind, cbVer, cbCorr, cbIzmer, cbIzmN, cbCalc}) {
    // Needed for MarkBox, whose yellow is the box's Window colour and shows only when the
    // background is filled.
    b->setAutoFillBackground(true);
    ol->addWidget(b);
  }
  row1->addWidget(ops);

  auto* side = new QVBoxLayout;
  cbPause = Box("Пауза после измерения", this);
  cbPowerON = Box("Коммутатор Вкл.", this);
  Load_PodJOB = new QComboBox(this);
  btStart = new QPushButton(ToQ("Старт задания"), this);
  btnStop = new QPushButton(ToQ("Стоп задание"), this);
  // Start and stop take turns in the layout: one is hidden whenever the other is shown.
  btnStop->hide();
  LbTime = new QLabel(this);
  LbTime->hide();
  cbRPUmode = new QComboBox(this);
  for (const char* m : {"Текущие настройки", "Поиск, верификация", "Коррекцию", "Измерение"})
    cbRPUmode->addItem(ToQ(m));
  cbComPort = new QComboBox(this);
  // Item index n stands for COM(n+1), so the index 2 set below is COM3. The signals window later
  // reads and sets this index through its hooks.
  for (int i = 1; i <= 9; ++i) cbComPort->addItem(QString("COM%1").arg(i));
  cbComPort->setCurrentIndex(2);
  cbRcvMode = Box("Use RCV mode", this);
  cbDump = Box("Dump ReIm", this);
  for (QWidget* w : std::initializer_list<QWidget*>{cbPause, cbPowerON, Load_PodJOB, cbRPUmode, cbComPort,
                                                     cbRcvMode, cbDump, btStart, btnStop, LbTime})
    side->addWidget(w);
  side->addStretch();
  row1->addLayout(side);
  top->addLayout(row1);

  ListView1 = new QTreeWidget(this);
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnCount(3);
  top->addWidget(ListView1, 3);
  LvMod = new QTreeWidget(this);
  LvMod->setRootIsDecorated(false);
  LvMod->setColumnCount(7);
  QStringList modHead;
  for (const char* h : {"Ч-та, Гц", "Звук, дБ", "АМ, %", "Шам,%", "ФМ,рад", "Шфм", "ЧМ, Гц"}) modHead << ToQ(h);
  LvMod->setHeaderLabels(modHead);
  top->addWidget(LvMod, 1);

  auto* row2 = new QHBoxLayout;
  btYes = new QPushButton(ToQ("Галка"), this);
  btNo = new QPushButton(ToQ("Крест"), this);
  btDelRec = new QPushButton(ToQ("Удалить"), this);
  btDelete = new QPushButton(ToQ("Удалить отсеянные"), this);
  btDelete->setEnabled(false);
  btNoise = new QPushButton(ToQ("изм.Шум"), this);
  LbCount = new QLabel(this);
  for (QWidget* w : std::initializer_list<QWidget*>{btYes, btNo, btDelRec, btDelete, btNoise, LbCount})
    row2->addWidget(w);
  top->addLayout(row2);
  LbState = new QLabel(this);
  top->addWidget(LbState);
  auto* row3 = new QHBoxLayout;
  ProgressBar1 = new QProgressBar(this);
  // 0..1 at 0: an empty bar (a range of 0..0 would be a busy animation while idle).
  ProgressBar1->setRange(0, 1);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Label1 = new QLabel(this);
  row3->addWidget(ProgressBar1, 1);
  row3->addWidget(Label1);
  top->addLayout(row3);
  Timer2 = new QTimer(this);
  setObjectName("TResult1");
  const std::pair<QObject*, const char*> names[] = {
      {rbE, "rbE"},           {rbH, "rbH"},         {cbFind, "cbFind"},   {cbVer, "cbVer"},
      {cbCorr, "cbCorr"},     {cbIzmer, "cbIzmer"}, {cbIzmN, "cbIzmN"},   {cbCalc, "cbCalc"},
      {cbPause, "cbPause"},   {cbPowerON, "cbPowerON"}, {btStart, "btStart"}, {btnStop, "btnStop"},
      {btYes, "btYes"},       {btNo, "btNo"},       {btDelRec, "btDelRec"}, {btDelete, "btDelete"},
      {Load_PodJOB, "Load_PodJOB"}, {ListView1, "ListView1"}, {LvMod, "LvMod"},
      {LbState, "LbState"},   {LbTime, "LbTime"},   {LbCount, "LbCount"}, {cbRPUmode, "cbRPUmode"},
      {cbComPort, "cbComPort"}, {cbRcvMode, "cbRcvMode"}, {cbDump, "cbDump"}, {btNoise, "btNoise"},
      {ProgressBar1, "ProgressBar1"}, {Label1, "Label1"}};
  // The names let controls be found by findChild, as is done for "btManual", which has no member
  // here and is tested for null at each use.
  for (const auto& [w, name] : names) w->setObjectName(name);

  TRPUdata& rec = Record();
  // A helper record set earlier is left in place.
  if (rec.ProgDir && !orv::HelperRecord()) orv::SetHelperRecord(&rec);
  port_ = std::make_unique<orv::TRpuCmdPort>(&rec, RpuCmd);
  operator_ = std::make_unique<Operator>();
  view_ = std::make_unique<View>(*this);
  const std::string prog = rec.ProgDir ? rec.ProgDir : "";
  data_ = std::make_unique<orv::TOrvantData>(prog + "AFU.INI", &rec);
  // Model keeps plain pointers; the window owns the data through data_, so the two must go
  // together.
  Model.SignalData = data_.get();
  Model.Rec = &rec;
  Model.OnTune = [this](int64_t f) { port_->SetFreq(f); };
  // While a job runs, what it finds shows in the list at once.
  Model.OnRows = [this] {
    if (!Running) return;
    Refresh();
    // Repainted at once because the run is still working inside its own call. Outside a run the
    // handlers refresh the list themselves.
    ListView1->repaint();
    LbCount->repaint();
  };
  Run = std::make_unique<orv::TJobRun>(*port_, *operator_, Model);
  Run->View = view_.get();
  // SetProcedures writes into Run, and the overlay is built on Run and data_, so both follow them.
  SetProcedures(MakeRunProcedures(*this));
  Overlay = std::make_unique<orv::TSearchOverlay>(*Run, *data_);
  Run->ProgDir = prog;
  Run->JobDir = JobDir;
  Run->IniPath = IniName;

  if (!IniName.empty()) {
    orv::TIniFile ini(IniName);
    CurJob = orv::ReadCurrentJob(ini);
    // Without a screen from Qt the place is worked out for 1024 by 768; a window 720 wide then
    // starts at 304 less the frame allowance.
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                     : QRect(0, 0, 1024, 768);
    // The form's own place: at the right edge under the panel's tool bar, clear of the
    // job editor at the bottom left.
    const orv::TResultsPlace own{std::max(0, screen.width() - width() - kFrameAllowance), kBelowToolBar};
    orv::TResultsPlace p = orv::ReadResultsPlace(ini, own, width(), height(), screen.width(), screen.height());
    move(p.Left, p.Top);
    // The job editor comes up with the plug-in when it was up when this window last closed.
    if (orv::ReadShowJobs(ini) && JBF1) JBF1->show();
  }
  Model.Tables.Define();
  Model.SwitchComponent(orv::kCompE, false);
  Refresh();

  connect(btStart, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btStartClick(); }); });
  // Acts on the press, not on the release, so a stop is taken as early as the run lets events in.
  connect(btnStop, &QPushButton::pressed, this, [this] { btnStopMouseDown(); });
  connect(rbE, &QRadioButton::clicked, this, [this] { RunGuarded("TResult1", [this] { rgSostavClick(orv::kCompE); }); });
  connect(rbH, &QRadioButton::clicked, this, [this] { RunGuarded("TResult1", [this] { rgSostavClick(orv::kCompH); }); });
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Refresh clears and reselects the list, which emits this signal too. Without the test each
    // refresh would select a row and start another refresh.
    if (filling_) return;
    auto* it = ListView1->currentItem();
    RunGuarded("TResult1", [&] { ListView1SelectItem(it ? ListView1->indexOfTopLevelItem(it) : -1); });
  });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded("TResult1", [this] { ListView1DblClick(); }); });
  connect(btYes, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btYesClick(); }); });
  connect(btNo, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btNoClick(); }); });
  connect(btDelRec, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btDelRecClick(); }); });
  connect(btDelete, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btDeleteClick(); }); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(cbPowerON, &QCheckBox::clicked, this, [this](bool on) {
    RunGuarded("TResult1", [&] { Run->SetDevicePower(on ? 1 : 0, true); });
  });
  // The signal list's menu (nothing of it acts while a job runs) and Enter on the list;
  // the manual verification and the measurements join it below.
  auto item = [this](QWidget* w, const char* text, std::function<void()> f) {
    auto* a = new QAction(ToQ(text), w);
    w->addAction(a);
    // The action keeps its own copy of f, as the parameter is gone once item returns. Running is
    // tested when the entry is chosen, not when the menu is built.
    connect(a, &QAction::triggered, this, [this, f] {
      if (!Running) RunGuarded("TResult1", f);
    });
  };
  ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  item(ListView1, "Пометить как опасный", [this] { btYesClick(); });
  item(ListView1, "Пометить как неопасный", [this] { btNoClick(); });
  item(ListView1, "Удалить", [this] { btDelRecClick(); });
  item(ListView1, "Удалить все", [this] { DeleteAllClick(); });
  // Qt treats the main Return key and the keypad Enter as two keys. The widget context limits both
  // to the time the list has the focus.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* enter = new QShortcut(QKeySequence(key), ListView1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { RunGuarded("TResult1", [this] { ListView1DblClick(); }); });
  }

  connect(btNoise, &QPushButton::clicked, this, [this] { RunGuarded("TResult1", [this] { btNoiseClick(); }); });
  // The activated signal comes from the user's choice only, unlike currentIndexChanged, which
  // ShowReceiverMode would set off as well.
  connect(cbRPUmode, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { RunGuarded("TResult1", [&] { cbRPUmodeChange(i); }); });
  for (QCheckBox* b : {cbIzmer, cbCalc, cbIzmN})
    connect(b, &QCheckBox::clicked, this, [this] { RunGuarded("TResult1", [this] { cbIzmerClick(); }); });
  // Another sub-job from the list: its settings for the receiver modes.
  connect(Load_PodJOB, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    RunGuarded("TResult1", [&] {
      if (!Running) Run->SelectSubJob(i);
    });
  });
  connect(cbRcvMode, &QCheckBox::clicked, this, [this] { RunGuarded("TResult1", [this] { cbRcvModeClick(); }); });
  // A run pauses after its measurements as the box stands, also when it changes meanwhile.
  connect(cbPause, &QCheckBox::clicked, this, [this](bool on) { Run->PauseAfterMeasure = on; });
  cbPowerON->setEnabled(SwitchState == 1);
  AttachManualCommands(*this);
}

TResult1::~TResult1() {
  // The run lets go of its procedures before they go.
  if (Run) Run->Procedures = nullptr;
}

void TResult1::SetProcedures(std::unique_ptr<orv::TRunProcedures> p) {
  // Run gets the new pointer before the move frees the old set, so it does not point to freed
  // procedures in between.
  Run->Procedures = p.get();
  Procedures = std::move(p);
}

void TResult1::DrawThreshold() {
  RunGuarded("TResult1", [this] { Run->DrawThreshold(*Overlay); });
}

int TResult1::DrawPanoramaOverlay() {
  // The result stays 0 when the guarded call does not get as far as returning one.
  int r = 0;
  RunGuarded("TResult1", [&] { r = Run->DrawPanoramaOverlay(*Overlay); });
  return r;
}

std::vector<QWidget*> TResult1::opBoxes() const {
  // These are the controls locked for the length of a run. The pause box is left out because it
  // may be changed while the job works.
  return {cbFind, cbVer, cbCorr, cbIzmer, cbIzmN, cbCalc, rbE, rbH, Load_PodJOB};
}

void TResult1::TakeOps() {
  // The choice is copied once at the start; the boxes are disabled during the run, so the copy and
  // the window agree. The pause flag is the exception and follows its box later too.
  orv::TRunOps& o = Run->Ops;
  o.Find = cbFind->isChecked();
  o.Ver = cbVer->isChecked();
  o.Corr = cbCorr->isChecked();
  o.Izmer = cbIzmer->isChecked();
  o.IzmN = cbIzmN->isChecked();
  o.Calc = cbCalc->isChecked();
  Run->PauseAfterMeasure = cbPause->isChecked();
}

void TResult1::MarkBox(orv::TRunOperation op) {
  // The order must match the values of TRunOperation, since the index is compared with op: value 0
  // marks the search box and 5 the zone calculation. A value outside 0 to 5 matches no box and
  // clears every mark.
  QCheckBox* boxes[] = {cbFind, cbVer, cbCorr, cbIzmer, cbIzmN, cbCalc};
  for (int i = 0; i < 6; ++i) {
    QFont f = boxes[i]->font();
    f.setBold(i == int(op));
    boxes[i]->setFont(f);
    QPalette p = boxes[i]->palette();
    p.setColor(QPalette::Window, i == int(op) ? QColor(255, 255, 0) : palette().color(QPalette::Button));
    boxes[i]->setPalette(p);
  }
}

void TResult1::Refresh() {
  // Keeps the selection handler quiet while the rows are rebuilt; it is cleared only after the
  // selection is restored.
  filling_ = true;
  ListView1->clear();
  ListView1->setHeaderLabels({ToQ("Частота, Гц"), ToQ(Model.Units), ToQ(Model.Units)});
  for (const orv::TSignalRow& r : Model.Rows) {
    auto* it = new QTreeWidgetItem(ListView1, {ToQ(r.Caption), ToQ(r.Level), ToQ(r.Noise)});
    it->setIcon(0, r.State == orv::kStatDangerous  ? stateDangerous_
                   : r.State == orv::kStatRejected ? stateRejected_
                                                   : stateNew_);
    if (r.State == orv::kStatDangerous) it->setForeground(0, QColor(200, 0, 0));
    if (r.State == orv::kStatRejected) it->setForeground(0, QColor(128, 128, 128));
    it->setData(0, Qt::UserRole, r.State);
  }
  ListView1->resizeColumnToContents(0);
  // Selected may be -1 for no row, or lie outside the rows now in the model; the list then has no
  // current row.
  if (Model.Selected >= 0 && Model.Selected < ListView1->topLevelItemCount())
    ListView1->setCurrentItem(ListView1->topLevelItem(Model.Selected));
  LvMod->clear();
  for (const orv::TModRow& r : Model.ModRows)
    new QTreeWidgetItem(LvMod, {ToQ(r.Caption), ToQ(r.Usnd), ToQ(r.Am), ToQ(r.Amn), ToQ(r.Fm),
                                ToQ(r.Fmn), ToQ(r.Fdev)});
  LbCount->setText(ToQ(Model.CountText));
  // The model says whether there is something to delete, and a run or measurement overrules it.
  btDelete->setEnabled(Model.DeleteEnabled && !Running);
  btDelRec->setEnabled(Model.DelRecEnabled && !Running);
  // Checking a button from code emits no clicked signal, so showing the component does not switch
  // it again.
  rbE->setChecked(Model.Component == orv::kCompE);
  rbH->setChecked(Model.Component == orv::kCompH);
  filling_ = false;
}

// Takes the job name from the settings file, writes the results of another job still held, loads
// the new one and fills the controls. Each failure before the load leaves without changing the
// rows.
void TResult1::OpenJob() {
  if (!IniName.empty()) CurJob = orv::ReadCurrentJob(orv::TIniFile(IniName));
  // No job, or the job editor's selected job can't be run (it failed its check).
  const orv::TJobNode* sel = ::JobList ? ::JobList->Tree.Selected() : nullptr;
  if (CurJob.empty() || (sel && sel->State == orv::kJobStateLocked)) {
    hide();
    return;
  }
  const std::string path = JobDir + CurJob + ".jbf";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    orv::dlg::MessageBox("Файл задания не найден!", "");
    hide();
    return;
  }
  // Another job's results that can't be written keep the window with that job.
  if (!HoldsJob(CurJob) && !LetGoOfResults()) {
    // The name goes back to the job Run still holds, so it matches the results that stay in the
    // model.
    CurJob = Run->CurJob;
    return;
  }
  // For another job the results were let go of just above, so LoadJob finds no path and does not
  // write them twice.
  if (!LoadJob(CurJob)) {
    orv::dlg::MessageBox("Ошибка загрузки файла задания!", "", orv::dlg::MB_ICONERROR);
    hide();
    return;
  }
  Load_PodJOB->clear();
  for (const std::string& s : Run->SubJobs) Load_PodJOB->addItem(ToQ(s));
  // This only shows the first sub-job; it emits no activated signal, so SelectSubJob is not called
  // from here.
  Load_PodJOB->setCurrentIndex(0);
  const bool both = Run->CompFirst == 0 && Run->CompEnd == 2;
  rbE->setEnabled(both);
  rbH->setEnabled(both);
  cbPowerON->setEnabled(SwitchState == 1);
  // Must follow the load, as it reads CorrIzm of the job just loaded.
  cbIzmerClick();
  Refresh();
  if (isVisible()) {
    raise();
    activateWindow();
  } else {
    show();
  }
}

bool TResult1::HoldsJob(const std::string& job) const {
  // Both the results path and Run's job name must agree. For a job "A1" the path is JobDir plus
  // "A1.brn"; an empty path means that no results are held, whatever name Run has.
  return !Model.ResultsPath.empty() && Model.ResultsPath == JobDir + job + ".brn" && Run->CurJob == job;
}

// True means the model may be filled with another job's results. With no path there is nothing to
// write. The path is cleared only after a successful save, so after a failure the results are
// still held and can be written later.
bool TResult1::LetGoOfResults() {
  if (Model.ResultsPath.empty()) return true;
  if (!Model.SaveResults()) return false;
  Model.ResultsPath.clear();
  return true;
}

bool TResult1::LoadJob(const std::string& job) {
  // The job held already keeps its tables as they stand (marks and edits not yet
  // written included); another job's are written first, and the new job goes on with
  // what its results file holds.
  const bool same = HoldsJob(job);
  if (!same && !LetGoOfResults()) return false;
  Run->CurJob = job;
  Run->JobDir = JobDir;
  Run->IniPath = IniName;
  // The second argument is true only for a job not held already.
  if (!Run->LoadJobFile(JobDir + job + orv::kJobExt, !same)) return false;
  Model.SwitchComponent(Run->CompFirst, false);
  // Reading the file again for the same job would replace marks and edits that are not written
  // yet.
  if (!same) Model.LoadResults();
  return true;
}

void TResult1::btStartClick() {
  if (Running) return;
  TakeOps();
  // The whole run takes place inside this call. EnterRunState sets Running on the way, and the
  // stop button and the timer work through the events the run pumps.
  Run->Start();
  // Cleared here for every way Start can return, since LeaveRunState does not do it. The Refresh
  // at the end needs the 0 to enable the delete buttons.
  Running = 0;
  btnStop->hide();
  btStart->show();
  // Out of the run state, "Коррекция" is judged as before the run.
  cbIzmerClick();
  Refresh();
}

// Arrives through pumped events while btStartClick is still inside Run->Start; the buttons change
// back only when that call returns.
void TResult1::btnStopMouseDown() { Run->Stop(); }

void TResult1::rgSostavClick(int comp) {
  if (Running) return;  // the run switches the component itself
  Model.SwitchComponent(comp, true);
  Refresh();
  if (isVisible()) ListView1->setFocus();
  // After the switch the receiver is tuned to the row selected in the new component's list.
  ListView1DblClick();
}

void TResult1::ListView1SelectItem(int row) {
  if (Running) return;
  // A row of -1, sent when the list has no current item, is passed on as no selection.
  Model.Select(row);
  Refresh();
}

void TResult1::ListView1DblClick() {
  if (Running) return;
  Model.TuneSelected();
}

void TResult1::btYesClick() {
  if (Model.Selected < 0) return;
  Model.Mark(Model.Selected, orv::kStatDangerous);
  Refresh();
}

void TResult1::btNoClick() {
  if (Model.Selected < 0) return;
  Model.Mark(Model.Selected, orv::kStatRejected);
  Refresh();
}

void TResult1::btDelRecClick() {
  // Has no test of Running itself: Refresh disables the button during a run, and the menu entry
  // checks the flag.
  Model.DeleteSelected();
  Refresh();
}

void TResult1::btDeleteClick() {
  Model.DeleteRejected();
  Refresh();
  if (!Model.Rows.empty()) ListView1->setFocus();
}

void TResult1::btNoiseClick() { MeasureClick(false, true); }

void TResult1::MeasureClick(bool signal, bool noise) {
  if (Running) return;
  // The measurement lets the window's events in while it works on the selected signal:
  // until it ends the window is busy as in a run, so nothing deletes or switches the
  // rows under it, starts a job or releases the plug-in beneath it.
  Running = 1;
  QPushButton* manual = findChild<QPushButton*>("btManual");
  struct Busy {
    TResult1& f;
    QPushButton* manual;
    // The destructor frees the window even when the measurement leaves by an exception, which
    // would otherwise lock the window and stop it from closing.
    ~Busy() {
      f.Running = 0;
      if (manual) manual->setEnabled(true);
    }
  } busy{*this, manual};
  if (manual) manual->setEnabled(false);
  Refresh();
  // A signal alone tells its end; with the noise after it only the noise does.
  Run->MeasureSelected(signal, noise, !noise);
  // Cleared ahead of the destructor so that the Refresh below already sees the window as free.
  Running = 0;
  Refresh();
}

void TResult1::DeleteAllClick() {
  if (Running) return;
  Model.DeleteAll();
  Refresh();
}

void TResult1::cbRPUmodeChange(int mode) {
  if (Running) return;
  Run->ReceiverMode(mode);
}

void TResult1::cbIzmerClick() {
  // Correction is a separate choice unless measuring is ticked and the job has CorrIzm set. In
  // that case the box is unticked and disabled; when measuring is unticked later it becomes free
  // again but stays unticked.
  const bool free = !(cbIzmer->isChecked() && Run->Job.CorrIzm);
  cbCorr->setEnabled(free && !Running);
  if (!free) cbCorr->setChecked(false);
}

void TResult1::cbRcvModeClick() {
  if (mForm) mForm->SweepModeRequest = cbRcvMode->isChecked() ? 2 : 1;
}

void TResult1::showEvent(QShowEvent* e) {
  // Read again at each showing, because SwitchState may have changed since the window was built.
  cbPowerON->setEnabled(SwitchState == 1);
  TForm::showEvent(e);
}

void TResult1::Timer2Timer() { LbTime->setText(ToQ(orv::ElapsedText(Run->StartTime, orv::Now()))); }

void TResult1::closeEvent(QCloseEvent* e) {
  if (Running) {
    // Closing is refused while a job or a measurement is under way, as its call is still working
    // on this window and its rows.
    e->ignore();
    return;
  }
  RunGuarded("TResult1", [&] {
    if (!IniName.empty()) {
      // A place not written is told, except under the panel's exit, which tells of the file.
      orv::TIniFile ini(IniName);
      // isVisible still tells whether the window was open, since it is hidden only after this
      // event is accepted.
      if (!orv::WriteResultsPlace(ini, {x(), y()}, isVisible(), JBF1 != nullptr, JBF1 && JBF1->isVisible()) &&
          !PanelExiting())
        orv::dlg::MessageBox("Не удалось записать файл " + IniName, "ОШИБКА",
                             orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    }
    // The results are kept when the window closes.
    if (!Model.ResultsPath.empty()) Model.SaveResults();
  });
  TForm::closeEvent(e);
}
