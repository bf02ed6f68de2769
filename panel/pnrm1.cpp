/*
 * Draws the receiver's spectrum into an off-screen picture and turns mouse, button and menu
 * actions on it into new bands and sweep times. A spectrum arrives through PanoramaHooks at
 * DrawSpectrum, which copies the ready graticule, draws the trace from RpuLink and puts the
 * crosshair on top. Band changes go through TPnrm1::SetFreqSpan, which sends through LinkPort and
 * shows the texts that come back. Settings, levels and the restart flag sit in RPUdata, shared
 * with the rest of the program. Pixel positions become hertz and decibels through HzPerPixel and
 * DbPerPixel, so these must be renewed whenever the span, level range or plot changes.
 */
#include "pnrm1.h"
#include "pnrm1_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "acquisition.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "helpers.h"
#include "inifile.h"
#include "qtext.h"
#include "span1.h"
#include "tunedlg.h"

TPnrm1* Pnrm1 = nullptr;

// Red is in the lowest byte, the reverse of the usual RGB notation: 0xC00000 gives red 0, green 0,
// blue 192, so the filter edge lines are blue.
QColor FromTColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

namespace {

// Colours of the display.
const QColor kPlotBack(0, 0, 0);
const QColor kGrid(0, 110, 75);
const QColor kGridCentre(0, 160, 105);
constexpr uint32_t kTraceColour = 0xFFFFFF;
constexpr uint32_t kFilterEdgeColour = 0xC00000;

int32_t RoundHalfAway(double v) { return orv::RoundInt(v); }

// The link's driver sends.
struct LinkPort : orv::TBandPort {
  void SetParam(int32_t code, const std::string& text) override {
    // With no fmRPU the value is dropped quietly, so the band code can run without a driver.
    if (fmRPU) fmRPU->SetParam(code, text);
  }
};


}  // namespace

// Both sides are multiples of ten so that the graticule falls on whole pixels.
QSize PlotSizeFor(const QRect& screen) {
  // Dividing by ten and multiplying back cuts the size down to whole tens: a 1920 by 1080 screen
  // gives 1056, then 1050 wide, and 525, then 520 high.
  const int w = std::clamp(int(screen.width() * 0.55), 500, 1100) / 10 * 10;
  // The inner max keeps the upper limit from falling below 250 on a low screen; std::clamp needs
  // its limits in order.
  const int h = std::clamp(w / 2, 250, std::max(250, screen.height() - 300)) / 10 * 10;
  return QSize(w, h);
}

// A window position with the window off the screen on any side brought back: past the
// right or bottom edge it ends at that edge, past the left or top edge it starts there.
QPoint OnScreen(QPoint pos, QSize size, const QRect& screen) {
  // A window 600 wide saved at x = 2000 comes back to 1320 on a 1920-wide screen. One that is
  // still partly visible at the left or right stays where it is. The top is tested after the
  // bottom, so a window taller than the screen starts at the top edge with its title bar in reach.
  int l = pos.x(), t = pos.y();
  if (l >= screen.x() + screen.width()) l = screen.x() + screen.width() - size.width();
  if (t >= screen.y() + screen.height()) t = screen.y() + screen.height() - size.height();
  if (l + size.width() <= screen.x()) l = screen.x();
  if (t < screen.y()) t = screen.y();  // a title bar above the screen can't be grabbed
  return QPoint(l, t);
}

namespace {

// The read-outs are children of the plot and float over it, so moving them leaves the picture
// untouched. They stay hidden until SetCursorMode shows them.
QLabel* ReadOut(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAutoFillBackground(true);
  l->setStyleSheet("QLabel { background: rgb(255,255,180); color: black; padding: 0px 3px; }");
  l->hide();
  return l;
}

QToolButton* StepButton(const char* text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(orv::ToQ(text));
  b->setMinimumWidth(44);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- plot image

TPlotImage::TPlotImage(int width, int height, QWidget* parent)
    : QWidget(parent), picture_(width + 1, height + 1, QImage::Format_RGB32) {
  // The picture is one pixel larger each way than the nominal size, so lines at 0 and at the full
  // width both fall inside: a width of 500 has columns 0 to 500.
  picture_.fill(Qt::black);
  setFixedSize(picture_.size());
  // Without tracking Qt reports moves only while a button is held, and the cursor has to follow
  // the bare mouse too.
  setMouseTracking(true);
  // Qt need not clear the background first: the widget has the picture's fixed size, so paintEvent
  // covers it completely.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlotImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

void TPlotImage::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit pressed(pt.x(), pt.y(), e->button() == Qt::LeftButton);
}
void TPlotImage::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit moved(pt.x(), pt.y(), e->modifiers());
}
void TPlotImage::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit released(pt.x(), pt.y());
}
void TPlotImage::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit doubleClicked(pt.x(), pt.y());
}
void TPlotImage::leaveEvent(QEvent*) { emit left(); }

// ---------------------------------------------------------------- the form

TPnrm1::TPnrm1(QWidget* parent, QSize plot) : TForm("TPnrm1", "Анализатор", parent) {
  // No maximise button is asked for, since the plot keeps the size it is built with.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  setMouseTracking(true);
  // An empty size means that the plot is fitted to the primary screen. With no screen the 1024 by
  // 768 fallback gives a plot of 560 by 280.
  if (plot.isEmpty()) {
    QRect avail(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) avail = s->availableGeometry();
    plot = PlotSizeFor(avail);
  }

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(6, 6, 6, 6);
  top->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  top->addLayout(left, 1);

  // The plot has to exist before the layouts below, which place Panel1 and take the band row's
  // width from it.
  BuildPlot(plot.width(), plot.height());
  auto* plotRow = new QHBoxLayout;
  plotRow->setSpacing(4);
  // Level scale: La_1 at the top line, La_11 at the bottom line of the plot.
  auto* scale = new QWidget(this);
  scale->setMouseTracking(true);
  // Mouse moves over the scale go through eventFilter to FormMouseMove, which takes the cursor off
  // the plot.
  scale->installEventFilter(this);
  const QFontMetrics fm(font());
  // The width is taken from a long text with the unit, so the top label has room for "/м" when the
  // antenna correction is on.
  const int scaleW = fm.horizontalAdvance(orv::ToQ("-100 дБмкВ/м")) + 6;
  scale->setFixedSize(scaleW, plot.height() + 1 + fm.height());
  for (int k = 0; k < 11; ++k) {
    La[k] = new QLabel(scale);
    La[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int y = k * plot.height() / 10;
    La[k]->setGeometry(0, y - fm.height() / 2 + fm.height() / 2, scaleW - 2, fm.height());
  }
  plotRow->addWidget(scale, 0, Qt::AlignTop);
  auto* plotCol = new QVBoxLayout;
  plotCol->setSpacing(2);
  // A scale label starts at its line's y and is one text line high, so its middle is half a line
  // lower. Moving the plot down by the same half line brings each label level with its graticule
  // line.
  plotCol->addSpacing(fm.height() / 2);
  plotCol->addWidget(Panel1, 0, Qt::AlignLeft | Qt::AlignTop);
  // Band labels under the plot: left edge, centre, right edge.
  auto* bandRow = new QWidget(this);
  bandRow->setMouseTracking(true);
  bandRow->installEventFilter(this);
  bandRow->setFixedWidth(Panel1->width());
  auto* bl = new QHBoxLayout(bandRow);
  bl->setContentsMargins(0, 0, 0, 0);
  LbLeft = new QLabel(bandRow);
  LbCentr = new QLabel(bandRow);
  LbRight = new QLabel(bandRow);
  LbCentr->setAlignment(Qt::AlignCenter);
  LbRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bl->addWidget(LbLeft, 1);
  bl->addWidget(LbCentr, 1);
  bl->addWidget(LbRight, 1);
  plotCol->addWidget(bandRow);
  plotRow->addLayout(plotCol);
  left->addLayout(plotRow);

  // Usable frequency range; the antenna-path choice goes beside it.
  LbFRange = new QLabel(this);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(LbFRange);
  AfuRow = new QHBoxLayout;
  rangeRow->addLayout(AfuRow);
  left->addLayout(rangeRow);
  left->addStretch(1);

  EditEdit = new QLineEdit(this);
  EditEdit->hide();

  BuildReceiverGroup();
  top->addWidget(gbRPU, 0);
  Controls = new TRpuControlsView(this);
  BuildAfuControls();
  BuildAftControls();

  // FormCreate.
  FlagSet(RPUdata.Restart, 0);
  RPUdata.PlotHeight = PlotH();
  DrawBackground();
  // rgRazvClick ignores the index already in force; -1 matches neither button, so the next choice
  // takes effect whichever it is.
  RazvIndex = -1;
  UpdateLevelScale();
  // The hooks go in last: from here on other code can call into the form, and DrawSpectrum and
  // SetFreqSpan use the widgets built above.
  InstallHooks();
}

// The hooks capture this form and so must not outlive it; the destructor replaces them with empty
// ones. A band set from outside is applied even if it was trimmed, with messages shown.
void TPnrm1::InstallHooks() {
  PanoramaHooks.DrawSpectrum = [this] { RunGuarded("panorama", [this] { DrawSpectrum(); }); };
  PanoramaHooks.ForgetSentValues = [this] { ForgetSentValues(); };
  PanoramaHooks.SetFreqSpan = [this](int64_t f, int64_t s) { SetFreqSpan(f, s, true, true); };
  PanoramaHooks.ReapplyRbw = [this] { ReapplyRbw(); };
  PanoramaHooks.SetEnabled = [this](bool on) { SetPanoramaEnabled(on); };
}

TPnrm1::~TPnrm1() {
  // The flag drops before the hooks are emptied, so the panorama no longer counts as live while it
  // is being taken apart.
  FlagSet(PanoramaLive, 0);
  PanoramaHooks = TPanoramaHooks{};
}

void TPnrm1::BuildPlot(int width, int height) {
  Panel1 = new QWidget(this);
  Panel1->setMouseTracking(true);
  ImSpec = new TPlotImage(width, height, Panel1);
  Panel1->setFixedSize(ImSpec->size());
  ImSpec->setCursor(Qt::ArrowCursor);

  // The graticule: ten divisions each way, the centre lines brighter.
  picCLR = QImage(ImSpec->Picture().size(), QImage::Format_RGB32);
  picCLR.fill(kPlotBack);
  {
    QPainter p(&picCLR);
    // The outer lines are solid and form the frame. With a width of 560 the verticals stand
    // exactly 56 pixels apart.
    for (int k = 0; k <= 10; ++k) {
      p.setPen(QPen(k == 5 ? kGridCentre : kGrid, 1, k == 0 || k == 10 ? Qt::SolidLine : Qt::DotLine));
      const int x = k * width / 10, y = k * height / 10;
      p.drawLine(x, 0, x, height);
      p.drawLine(0, y, width, y);
    }
  }

  pnOver = new QLabel(orv::ToQ("Перегрузка"), ImSpec);
  pnOver->setAlignment(Qt::AlignCenter);
  pnOver->setAutoFillBackground(true);
  pnOver->setStyleSheet(
      "QLabel { background: rgb(200,0,0); color: white; font-weight: bold; padding: 2px 8px; }");
  pnOver->adjustSize();
  // Centring needs the label's final width, so adjustSize has to come first.
  pnOver->move((width - pnOver->width()) / 2, 6);
  pnOver->hide();

  pnFreq = ReadOut(ImSpec);
  pnLevel = ReadOut(ImSpec);
  LbDelta = ReadOut(ImSpec);
  LbDelta->setMouseTracking(true);
  // The label stands near the cursor at the top of the plot, so the mouse easily runs onto it; the
  // filter passes such moves on in plot coordinates.
  LbDelta->installEventFilter(this);

  connect(ImSpec, &TPlotImage::pressed, this, [this](int x, int y, bool l) {
    RunGuarded("panorama", [&] { ImSpecMouseDown(x, y, l); });
  });
  connect(ImSpec, &TPlotImage::moved, this, [this](int x, int y, Qt::KeyboardModifiers m) {
    // The modifier keys are stored before the move is handled, because ImSpecMouseMove is given
    // the position alone.
    LastShift = m;
    RunGuarded("panorama", [&] { ImSpecMouseMove(x, y); });
  });
  connect(ImSpec, &TPlotImage::released, this, [this](int x, int y) {
    RunGuarded("panorama", [&] { ImSpecMouseUp(x, y); });
  });
  connect(ImSpec, &TPlotImage::doubleClicked, this, [this](int, int) {
    RunGuarded("panorama", [&] { ImSpecDblClick(); });
  });
  connect(ImSpec, &TPlotImage::left, this, [this] { RunGuarded("panorama", [&] { FormMouseMove(); }); });

  PopupMenu1 = new QMenu(this);
  mnSetCenter = PopupMenu1->addAction(orv::ToQ("Сделать центральной"));
  mnSetFmin = PopupMenu1->addAction(orv::ToQ("Сделать начальной"));
  mnSetFmax = PopupMenu1->addAction(orv::ToQ("Сделать конечной"));
  PopupMenu1->addSeparator();
  mnCaptAFT = PopupMenu1->addAction(orv::ToQ("Захватить АПЧ"));
  PopupMenu1->addSeparator();
  mnOkrMode = PopupMenu1->addAction(orv::ToQ("Просмотреть окрестности"));
  // Qt flips the check mark by itself on a click; mnOkrModeClick sets it again from the mode that
  // was really entered or left.
  mnOkrMode->setCheckable(true);
  mnN3 = PopupMenu1->addAction(orv::ToQ("Настройка \"Просмотра окрестности\""));
  PopupMenu1->addSeparator();
  mnPorog = PopupMenu1->addAction(orv::ToQ("Показать порог"));
  mnPorog->setEnabled(false);
  // These items act on the cursor's frequency, so they stay grey until SetCursorMode finds a
  // cursor on the plot.
  for (QAction* a : {mnSetCenter, mnSetFmin, mnSetFmax, mnCaptAFT}) a->setEnabled(false);
  connect(mnSetCenter, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { mnSetCenterClick(); }); });
  connect(mnSetFmin, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { mnSetFminClick(); }); });
  connect(mnSetFmax, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { mnSetFmaxClick(); }); });
  connect(mnOkrMode, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { mnOkrModeClick(); }); });
  connect(mnN3, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { N3Click(); }); });
  ImSpec->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ImSpec, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
    if (ImSpec->contextMenuPolicy() == Qt::CustomContextMenu) PopupMenu1->popup(ImSpec->mapToGlobal(pt));
  });
}

void TPnrm1::BuildReceiverGroup() {
  gbRPU = new QGroupBox(orv::ToQ("Анализатор"), this);
  gbRPU->setMouseTracking(true);
  gbRPU->installEventFilter(this);
  auto* v = new QVBoxLayout(gbRPU);
  v->setSpacing(4);

  // Span.
  auto* spanRow = new QHBoxLayout;
  btSetSpan = new QPushButton(orv::ToQ("Span, Гц:"), gbRPU);
  EdSpan = new QLineEdit(gbRPU);
  EdSpan->setInputMask("99.999.999.999");
  // The span is entered in the dialog behind btSetSpan; ApplyBandView writes the text shown here.
  EdSpan->setReadOnly(true);
  spanRow->addWidget(btSetSpan);
  spanRow->addWidget(EdSpan, 1);
  v->addLayout(spanRow);

  // Centre and steps.
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  btSetFc = new QPushButton(orv::ToQ("F"), gbRPU);
  btFMinus = StepButton("F-", gbRPU);
  btFPlus = StepButton("F+", gbRPU);
  btStepIsF = StepButton("Шаг=F", gbRPU);
  btF2 = StepButton("F*2", gbRPU);
  btFHalf = StepButton("F/2", gbRPU);
  btS2 = StepButton("S*2", gbRPU);
  grid->addWidget(btSetFc, 0, 0);
  grid->addWidget(btFMinus, 0, 1);
  grid->addWidget(btFPlus, 0, 2);
  grid->addWidget(btStepIsF, 1, 0);
  grid->addWidget(btF2, 1, 1);
  grid->addWidget(btFHalf, 1, 2);
  grid->addWidget(btS2, 2, 0);
  v->addLayout(grid);
  cbDF1 = new QCheckBox(gbRPU);
  cbDF2 = new QCheckBox(gbRPU);
  edDF1 = new QLineEdit(gbRPU);
  edDF2 = new QLineEdit(gbRPU);
  for (QLineEdit* e : {edDF1, edDF2}) {
    e->setInputMask("99.999.999.999");
    e->setText("00000100000");
  }
  // One step has to be selected from the start; Step takes the second field whenever the first box
  // is clear.
  cbDF1->setChecked(true);
  auto* df = new QGridLayout;
  df->addWidget(new QLabel(orv::ToQ("Шаг, Гц:"), gbRPU), 0, 0, 1, 2);
  df->addWidget(cbDF1, 1, 0);
  df->addWidget(edDF1, 1, 1);
  df->addWidget(cbDF2, 2, 0);
  df->addWidget(edDF2, 2, 1);
  v->addLayout(df);

  // Sweep kind and time.
  auto* razv = new QGroupBox(orv::ToQ("Развертка"), gbRPU);
  auto* rl = new QHBoxLayout(razv);
  rbSweep = new QRadioButton(orv::ToQ("Частотная"), razv);
  rbEnvelope = new QRadioButton(orv::ToQ("Огибающая"), razv);
  rl->addWidget(rbSweep);
  rl->addWidget(rbEnvelope);
  v->addWidget(razv);
  auto* st = new QHBoxLayout;
  st->addWidget(new QLabel(orv::ToQ("Время:"), gbRPU));
  rpuEdST = new QLineEdit(orv::ToQ("50"), gbRPU);
  rpuEdST->setMaximumWidth(70);
  st->addWidget(rpuEdST);
  st->addWidget(new QLabel(orv::ToQ("мс"), gbRPU));
  btSetST = new QPushButton(orv::ToQ("OK"), gbRPU);
  btSetST->setEnabled(false);
  st->addWidget(btSetST);
  v->addLayout(st);
  cbAFT = new QCheckBox(orv::ToQ("АПЧ"), gbRPU);
  v->addWidget(cbAFT);

  // The receiver controls.
  ControlsArea = new QVBoxLayout;
  v->addLayout(ControlsArea);
  btARU = new QPushButton(orv::ToQ("АРУ"), gbRPU);
  btARU->setEnabled(false);
  ControlsArea->addWidget(btARU);
  v->addStretch(1);

  // The returned lambda keeps its own copy of fn, since the connection outlives this function. The
  // inner one may refer to it because RunGuarded runs it within the same call.
  auto guard = [this](auto fn) { return [this, fn] { RunGuarded("panorama", [&] { fn(); }); }; };
  connect(btFMinus, &QToolButton::clicked, this, guard([this] { StepClick("F-"); }));
  connect(btFPlus, &QToolButton::clicked, this, guard([this] { StepClick("F+"); }));
  connect(btF2, &QToolButton::clicked, this, guard([this] { StepClick("F*2"); }));
  connect(btFHalf, &QToolButton::clicked, this, guard([this] { StepClick("F/2"); }));
  connect(btS2, &QToolButton::clicked, this, guard([this] { StepClick("S*2"); }));
  connect(btStepIsF, &QToolButton::clicked, this, guard([this] { btStepIsFClick(); }));
  connect(btSetSpan, &QPushButton::clicked, this, guard([this] { btSetSpanClick(); }));
  connect(btSetFc, &QPushButton::clicked, this, guard([this] { btSetFcClick(); }));
  connect(btSetST, &QPushButton::clicked, this, guard([this] { btSetSTClick(); }));
  // The clicked signal answers the user alone, so the setChecked calls made by cbDFClick and
  // rgRazvClick do not start their handlers again.
  connect(cbDF1, &QCheckBox::clicked, this, guard([this] { cbDFClick(1); }));
  connect(cbDF2, &QCheckBox::clicked, this, guard([this] { cbDFClick(2); }));
  connect(rbSweep, &QRadioButton::clicked, this, guard([this] { rgRazvClick(0); }));
  connect(rbEnvelope, &QRadioButton::clicked, this, guard([this] { rgRazvClick(1); }));
  // textEdited is not sent for setText, so a time written by the program does not enable OK;
  // typing does.
  connect(rpuEdST, &QLineEdit::textEdited, this, [this] { btSetST->setEnabled(true); });
}

// ---------------------------------------------------------------- drawing

void TPnrm1::DrawBackground() {
  QImage& img = ImSpec->Picture();
  QPainter p(&img);
  // Source mode overwrites the pixels outright, so the old trace and the XOR lines are gone after
  // this one copy.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, picCLR);
}

void TPnrm1::DrawTrace(QPainter& p) {
  // The count is limited to the size of the point arrays, and a polyline needs at least two
  // points. DrawSpectrum limits it in the same way.
  const int32_t n = std::clamp<int32_t>(RPUdata.Points, 0, kMaxPoints);
  if (!RpuLink || n < 2) return;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QPen(FromTColor(kTraceColour), 1));
  static_assert(sizeof(TPointI) == sizeof(QPoint), "the link's points are drawn as they are");
  // The cast relies on TPointI holding x and then y as ints, like QPoint; the assert checks the
  // size alone.
  p.drawPolyline(reinterpret_cast<const QPoint*>(RpuLink->Polyline), n);
}

void TPnrm1::DrawSpectrum() {
  // 1. The plug-in learns of a new spectrum.
  if (Form1 && Form1->hPlugin && Form1->ExecCmd && FlagGet(RPUdata.StopAcq) == 0)
    Form1->ExecCmd(4, &RPUdata);
  // The visibility test comes after the plug-in call, so the plug-in still gets new spectra while
  // the window is hidden.
  if (!isVisible()) return;
  const int32_t n = std::clamp<int32_t>(RPUdata.Points, 0, kMaxPoints);
  // The hidden field gets the raw value from the middle of the trace.
  if (RpuLink && n > 0) EditEdit->setText(QString::number(RpuLink->RawTrace[n / 2]));
  DrawBackground();
  {
    // This painter must be finished before DrawCrosshair opens its own: Qt allows one active
    // painter on an image at a time, hence the block.
    QPainter p(&ImSpec->Picture());
    // Edges of the trace that the smoothing filter disturbs.
    const int32_t order = RPUdata.Settings.FilterOrder;
    if (order != 0 && RpuLink) {
      p.setPen(FromTColor(kFilterEdgeColour));
      // With 501 points on a plot 1000 wide PixelStep is 2; a filter order of 5 then puts the
      // lines at x = 10 and x = (501 - 5) * 2 = 992.
      const double px = RpuLink->PixelStep;
      for (int x : {RoundHalfAway(order * px), RoundHalfAway((n - order) * px)})
        p.drawLine(x, 0, x, RPUdata.PlotHeight);
    }
    // A frozen trace is drawn again from its levels.
    if (windowState_ == kFrozen && RpuLink) {
      // Both coordinates are rebuilt, x from the point number and y from the stored level, so the
      // trace fits the scale in force at this redraw.
      for (int32_t i = 0; i < n; ++i) {
        RpuLink->Polyline[i].x = RoundHalfAway(i * double(RpuLink->PixelStep));
        RpuLink->Polyline[i].y = LevelToY(RPUdata.Levels[i]);
      }
      HzPerPixel = double(RPUdata.Settings.Span) / std::max(1, PlotW());
      DbPerPixel = double(RPUdata.DynRange) / std::max(1, PlotH());
    }
    DrawTrace(p);
  }
  DrawCrosshair(LastX, LastY);
  // The bit of value 2 shows the overload sign, while any non-zero status enables the button: a
  // status of 1 enables the button alone, 2 does both.
  pnOver->setVisible((RPUdata.TraceStatus & 2) != 0);
  btARU->setEnabled(RPUdata.TraceStatus != 0);
  pnOver->raise();
  TrackFrequency();
  UpdateLevelScale();
  // The painting itself happens later from the event loop, so the picture has to be complete by
  // now.
  ImSpec->update();
}

void TPnrm1::DrawCrosshair(int x, int y) {
  // While the frequency is being tracked the crosshair stays on the plot even with the mouse away.
  // In zero span there is nothing to track, so the box has no effect there.
  const bool tracking = cbAFT->isChecked() && RPUdata.Settings.SweepMode == 0;
  if (CursorShown || tracking) {
    QPainter p(&ImSpec->Picture());
    // XOR keeps the lines visible over both the black ground and the trace. Drawing the same line
    // twice would remove it, so callers first restore the background and the trace.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(FromTColor(CrosshairColour));
    p.drawLine(x, 0, x, PlotH());
    p.drawLine(0, y, PlotW(), y);
    // The start mark appears for a drag to the right only, since ImSpecMouseUp takes no span from
    // a drag to the left.
    if (CursorShown && Dragging && DragStartX < LastX)
      p.drawLine(DragStartX, LastY - 45, DragStartX, LastY + 45);
  }
  int r = 0;
  if (Form1 && Form1->hPlugin && Form1->ExecCmd) {
    // The plug-in draws through the record's polyline command; the argument only
    // stands for this canvas.
    r = Form1->ExecCmd(7, &ImSpec->Picture());
  }
  // Without a plug-in r stays 0 and the threshold item is grey; otherwise the plug-in's answer to
  // the drawing command decides.
  mnPorog->setEnabled(r != 0);
}

void TPnrm1::UpdateLevelScale() {
  // A range of 80 dB on a plot 400 high gives 0.2 dB per pixel; the max guards the division
  // against a zero height.
  DbPerPixel = double(RPUdata.DynRange) / std::max(1, PlotH());
  const int32_t top = RPUdata.TopLevel;
  const double range = RPUdata.DynRange;
  std::string first = orv::IntToStr(top) + " дБмкВ";
  if (AfuOn) first += "/м";
  La[0]->setText(orv::ToQ(first));
  // k counts the labels from 1 while the array starts at 0. With a top of 80 and a range of 100
  // the second label reads 70 and the eleventh -20.
  for (int k = 2; k <= 11; ++k)
    La[k - 1]->setText(QString::number(RoundHalfAway(top - range * (k - 1) / 10.0)));
}

void TPnrm1::SetDriverCaps(const orv::TDriverCaps& caps) {
  DriverCaps = caps;
  if (Controls) Controls->SetDriverCaps(caps);
  UpdateLevelScale();
}

// repaint draws at once, unlike the update used elsewhere, which waits for the event loop.
void TPnrm1::RepaintPlot() { ImSpec->repaint(); }

void TPnrm1::UpdateScaleFactors() {
  const int32_t n = std::clamp<int32_t>(RPUdata.Points, 0, kMaxPoints);
  // n points have n - 1 gaps, so 501 points on a width of 1000 are 2 pixels apart and the last one
  // falls on the right edge. Fewer than two points give 1.0 and avoid a division by zero.
  if (RpuLink) RpuLink->PixelStep = n > 1 ? float(double(PlotW()) / (n - 1)) : 1.0f;
  DbPerPixel = double(RPUdata.DynRange) / std::max(1, PlotH());
  HzPerPixel = double(RPUdata.Settings.Span) / std::max(1, PlotW());
}

// ---------------------------------------------------------------- cursor

void TPnrm1::SetCursorMode(bool on) {
  ImSpec->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
  pnLevel->setVisible(on);
  pnFreq->setVisible(on);
  LbDelta->setVisible(on);
  // CursorShown must be set before the call. A crosshair shown without the user's cursor gets its
  // read-outs but leaves the menu items grey.
  for (QAction* a : {mnSetCenter, mnSetFmin, mnSetFmax, mnCaptAFT}) a->setEnabled(on && CursorShown);
}

// zoneHalf and filterHalf are half widths in pixels around x, and 0 leaves the marks out. The
// picture is rebuilt first, which removes the XOR lines of the previous position.
void TPnrm1::ShowCursor(int x, int y, int zoneHalf, int filterHalf) {
  SetCursorMode(true);
  DrawBackground();
  {
    QPainter p(&ImSpec->Picture());
    DrawTrace(p);
  }
  const int w = PlotW();
  const TRpuSettings& s = RPUdata.Settings;

  // Read-out texts.
  if (s.SweepMode == 1) {
    // In zero span x is a time: with a sweep of 50 ms and a width of 1000, x = 200 reads 10.00 ms,
    // and Delta, the distance from the middle, reads 15.00 ms.
    const double t = w > 0 ? double(x) * s.SweepTime / w : 0.0;
    pnFreq->setText(QString::number(t, 'f', 2) + orv::ToQ("мс"));
    LbDelta->setText(orv::ToQ("Delta=") + QString::number(std::fabs(s.SweepTime * 0.5 - t), 'f', 2) +
                     orv::ToQ("мс"));
    // The whole width is one frequency here, so the cursor's frequency is the centre wherever it
    // stands.
    CursorFreq = s.Freq;
  } else {
    // The offset is counted from the left edge: with a centre of 100 MHz, a half span of 100 kHz
    // and 200 Hz per pixel, x = 250 gives 50 000 + 100 000 000 - 100 000 = 99 950 000 Hz.
    CursorFreq = int64_t(std::llround(x * HzPerPixel)) + s.Freq - s.HalfSpan;
    pnFreq->setText(orv::ToQ(orv::FormatFreqGrouped(CursorFreq)));
    if (Dragging) {
      const int64_t f1 = int64_t(std::llround(DragStartX * HzPerPixel)) + s.Freq - s.HalfSpan;
      LbDelta->setText(orv::ToQ("Span=" + orv::FormatFreqGrouped(CursorFreq - f1)));
    } else {
      const int64_t d = s.Freq - CursorFreq;
      LbDelta->setText(orv::ToQ("Delta=" + orv::FormatFreqGrouped(d < 0 ? -d : d)));
    }
  }
  // Levels fall downwards from the top line: a top of 80 and 0.2 dB per pixel give 60.0 at y =
  // 100.
  pnLevel->setText(QString::number(RPUdata.TopLevel - y * DbPerPixel, 'f', 1));
  // The labels are fitted to their new texts now because the placing below goes by their widths
  // and heights.
  for (QLabel* l : {pnFreq, pnLevel, LbDelta}) l->adjustSize();

  // Read-out places.
  pnLevel->move(0, std::clamp(y - 1, 0, std::max(0, PlotH() - pnLevel->height())));
  // The label stands to the right of the cursor and changes to its left when it would pass the
  // plot's right edge.
  int dx = x + 35;
  if (dx + LbDelta->width() > w) dx = x - LbDelta->width() + 32;
  LbDelta->move(std::max(0, dx), 2);
  int fx = std::max(0, x - 8);
  if (x - 8 + pnFreq->width() > w) fx = std::max(0, w - pnFreq->width());
  pnFreq->move(fx, PlotH() - pnFreq->height());

  DrawCrosshair(x, y);
  if (zoneHalf != 0 || filterHalf != 0) {
    QPainter p(&ImSpec->Picture());
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(FromTColor(CrosshairColour));
    // The zone marks reach 10 pixels above and below the horizontal line; the filter marks stop 5
    // below it, which tells the two pairs apart.
    if (zoneHalf != 0)
      for (int xx : {x - zoneHalf, x + zoneHalf}) p.drawLine(xx, y - 10, xx, y + 10);
    if (filterHalf != 0)
      for (int xx : {x - filterHalf, x + filterHalf}) p.drawLine(xx, y - 10, xx, y + 5);
  }
  ImSpec->update();
}

// ---------------------------------------------------------------- mouse

void TPnrm1::ImSpecMouseDown(int x, int y, bool leftButton) {
  if (!leftButton) return;
  CursorShown = true;
  // The cursor is drawn before Dragging is set, so a mere press shows the distance from the
  // centre; the read-out changes to a span with the next move.
  ImSpecMouseMove(x, y);
  // A drag selects a new band, so it needs a live view, a frequency sweep and the receiver group
  // on show. Otherwise a press only places the cursor.
  if (windowState_ == kLive && rbSweep->isChecked() && gbRPU->isVisible()) {
    Dragging = true;
    DragStartX = x;
  }
}

void TPnrm1::ImSpecMouseMove(int x, int y) {
  // The position is kept even with no cursor shown, as DrawSpectrum draws the crosshair from it.
  LastX = x;
  LastY = y;
  if (CursorShown) ShowCursor(x, y, 0, 0);
}

void TPnrm1::ImSpecMouseUp(int x, int y) {
  if (!Dragging) return;
  // This last move brings CursorFreq to the point of release, from which f2 is taken below.
  ImSpecMouseMove(x, y);
  Dragging = false;
  const TRpuSettings& s = RPUdata.Settings;
  if (s.SweepMode == 1) return;
  // A drag shorter than 4 pixels counts as a click and leaves the band alone.
  if (x < DragStartX + 4) return;
  // At 200 Hz per pixel, centre 100 MHz and half span 100 kHz, a drag from x = 250 to 750 runs
  // from 99 950 000 to 100 050 000 Hz: the centre stays at 100 MHz and the span becomes 100 kHz.
  const int64_t f1 = int64_t(std::llround(DragStartX * HzPerPixel)) + s.Freq - s.HalfSpan;
  const int64_t f2 = CursorFreq;
  SetFreqSpan((f1 + f2) / 2, f2 - f1, true, true);
}

void TPnrm1::ImSpecDblClick() {
  // Only a frequency read-out is a frequency: in zero span the cursor shows a time.
  if (windowState_ != kLive || !gbRPU->isVisible() || RPUdata.Settings.SweepMode != 0) return;
  if (!CursorShown) return;
  // The span is kept and messages are off for this quick way to move the centre.
  SetFreqSpan(CursorFreq, RPUdata.Settings.Span, true, false);
}

void TPnrm1::FormMouseMove() {
  // Moves over the rest of the form arrive here constantly; once the cursor is gone there is
  // nothing to redraw.
  if (!CursorShown) return;
  ImSpec->setCursor(Qt::ArrowCursor);
  DrawBackground();
  {
    QPainter p(&ImSpec->Picture());
    DrawTrace(p);
  }
  // The flag is cleared before DrawCrosshair, which then draws the lines for tracking alone. In
  // that case the read-outs stay on as well.
  CursorShown = false;
  const bool tracking = cbAFT->isChecked() && rbSweep->isChecked();
  DrawCrosshair(LastX, LastY);
  if (!tracking) SetCursorMode(false);
  ImSpec->update();
}

void TPnrm1::mouseMoveEvent(QMouseEvent*) { RunGuarded("panorama", [this] { FormMouseMove(); }); }

bool TPnrm1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseMove) {
    if (o == LbDelta) {
      // Over the read-out the mouse is still over the plot.
      auto* me = static_cast<QMouseEvent*>(e);
      // The event's position is relative to the label, so it is mapped to its parent, the plot.
      const QPoint pt = LbDelta->mapToParent(me->position().toPoint());
      RunGuarded("panorama", [&] { ImSpecMouseMove(pt.x(), pt.y()); });
    } else {
      RunGuarded("panorama", [this] { FormMouseMove(); });
    }
  }
  return TForm::eventFilter(o, e);
}

void TPnrm1::mnSetCenterClick() { SetFreqSpan(CursorFreq, RPUdata.Settings.Span, true, true); }

void TPnrm1::mnSetFminClick() {
  // The right edge stays and the cursor becomes the left one: an edge at 100 100 000 Hz and a
  // cursor at 99 950 000 give a span of 150 000 around 100 025 000. mnSetFmaxClick mirrors this
  // with the left edge.
  const int64_t right = RPUdata.Settings.Freq + RPUdata.Settings.HalfSpan;
  SetFreqSpan((right + CursorFreq) / 2, right - CursorFreq, true, true);
}

void TPnrm1::mnSetFmaxClick() {
  const int64_t left = RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan;
  SetFreqSpan((left + CursorFreq) / 2, CursorFreq - left, true, true);
}

// The menu is taken away in zero span, where a place on the plot stands for a time and not for a
// frequency.
void TPnrm1::AttachPopup(bool on) {
  ImSpec->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

// ---------------------------------------------------------------- band

orv::TBandState TPnrm1::BandState() {
  orv::TBandState s;
  s.Rec = &RPUdata;
  // They are static because the returned state carries pointers to them, which must stay valid
  // after this function ends. -1 equals no real frequency or span.
  static int64_t noLinkFreq = -1, noLinkSpan = -1;
  s.LastFreq = RpuLink ? &RpuLink->LastFreq : &noLinkFreq;
  s.LastSpan = RpuLink ? &RpuLink->LastSpan : &noLinkSpan;
  if (RpuLink) {
    s.SpanDigits = RpuLink->SpanDigits;
    s.CentreDigits = RpuLink->CentreDigits;
  }
  s.Live = windowState_ == kLive;
  s.Enabled = isEnabled();
  return s;
}

void TPnrm1::ApplyBandView(const orv::TBandView& v) {
  // When nothing was applied the labels keep describing the old band. A span of 0 leaves
  // HzPerPixel alone, so it never becomes zero here.
  if (!v.Applied) return;
  if (v.SpanChanged && RPUdata.Settings.Span != 0)
    HzPerPixel = double(RPUdata.Settings.Span) / std::max(1, PlotW());
  EdSpan->setText(orv::ToQ(v.SpanText));
  LbLeft->setText(orv::ToQ(v.Left));
  LbCentr->setText(orv::ToQ(v.Centre));
  LbRight->setText(orv::ToQ(v.Right));
}

int TPnrm1::SetFreqSpan(int64_t centre, int64_t span, bool applyIfTrimmed, bool showMessages) {
  LinkPort port;
  orv::TBandView v;
  orv::SetFreqSpan(BandState(), port, centre, span, applyIfTrimmed, showMessages, v);
  ApplyBandView(v);
  // The frequency list's entry field follows the centre.
  if (FList1) FList1->SetShownText(orv::FormatFreqGrouped(RPUdata.Settings.Freq));
  return 0;
}

int64_t TPnrm1::Step() const {
  // The field's mask takes digits only; a position left blank counts as "0".
  const QLineEdit* e = cbDF1->isChecked() ? edDF1 : edDF2;
  std::string digits;
  for (char c : orv::FromQ(e->text()))
    if (c != '.') digits += c;
  return orv::StrToInt64NoDots(orv::DigitsOnly(digits));
}

// The new values are not checked here; limits are left to the band code behind SetFreqSpan. F/2 is
// an integer division and drops half a hertz, and an unknown name does nothing.
void TPnrm1::StepClick(const char* which) {
  const std::string w = which;
  const int64_t f = RPUdata.Settings.Freq, s = RPUdata.Settings.Span;
  if (w == "F+") SetFreqSpan(f + Step(), s, true, true);
  else if (w == "F-") SetFreqSpan(f - Step(), s, true, true);
  else if (w == "F*2") SetFreqSpan(f * 2, s, true, true);
  else if (w == "F/2") SetFreqSpan(f / 2, s, true, true);
  else if (w == "S*2") SetFreqSpan(f, s * 2, true, true);
}

void TPnrm1::btStepIsFClick() {
  QLineEdit* e = cbDF1->isChecked() ? edDF1 : edDF2;
  // The grouped text of the centre label has the same form as the field's mask, so it can be taken
  // as it is.
  e->setText(LbCentr->text());
}

void TPnrm1::cbDFClick(int which) {
  if (dfGuard_) return;
  dfGuard_ = true;
  // Clicking the box that is already checked makes Qt clear it; setting both from the number puts
  // it back, so exactly one step stays selected.
  cbDF1->setChecked(which == 1);
  cbDF2->setChecked(which == 2);
  dfGuard_ = false;
}

void TPnrm1::btSetSpanClick() {
  Span1->SetSpan(RPUdata.Settings.Span);
  const int r = orv::dlg::RunModal(*Span1);
  SpanDialogDone(r, Span1->Value());
}

void TPnrm1::SpanDialogDone(int result, int64_t span) {
  if (result != orv::dlg::mrOk) return;
  SetFreqSpan(RPUdata.Settings.Freq, span, true, true);
  // A band entered by hand ends the tracking of a signal. A cancelled dialog returns earlier and
  // leaves the box alone.
  cbAFT->setChecked(false);
}

void TPnrm1::btSetFcClick() {
  int64_t c = 0, a = 0, b = 0;
  int r = orv::dlg::mrCancel;
  // RunCentreDialog, when set, stands in for the form's dialog. With neither present the result
  // stays mrCancel.
  if (RunCentreDialog) {
    r = RunCentreDialog(c, a, b);
  } else if (Fcentr1) {
    r = orv::dlg::RunModal(*Fcentr1);
    c = Fcentr1->Centre();
    a = Fcentr1->Fmin();
    b = Fcentr1->Fmax();
  }
  CentreDialogDone(r, c, a, b);
}

void TPnrm1::CentreDialogDone(int result, int64_t centre, int64_t a, int64_t b) {
  int64_t f = 0, span = 0;
  // f and span are filled for use only when this returns true; otherwise the band and the АПЧ box
  // stay as they were.
  if (!orv::CentreDialogRequest(result, centre, a, b, RPUdata.Settings.Span, f, span)) return;
  SetFreqSpan(f, span, true, true);
  cbAFT->setChecked(false);
}

void TPnrm1::rgRazvClick(int index) {
  // The index in force is ignored, so choosing it again sends nothing; setting RazvIndex to -1
  // beforehand forces the change through.
  if (index < 0 || index == RazvIndex) return;
  RazvIndex = index;
  (index == 0 ? rbSweep : rbEnvelope)->setChecked(true);
  // The mode has to be in the record before the calls below, since btSetSTClick chooses its
  // minimum by it.
  RPUdata.Settings.SweepMode = index;
  cbAFT->setEnabled(index == 0);
  if (index == 1) {
    // The envelope is received at one frequency, which is a span of 0.
    SetFreqSpan(RPUdata.Settings.Freq, 0, true, true);
    AttachPopup(false);
  } else {
    // Going back passes -1 in place of a width, and only when a saved span exists.
    if (RPUdata.Settings.SavedSpan != 0) SetFreqSpan(RPUdata.Settings.Freq, -1, true, true);
    // Zero span may allow shorter times than a frequency sweep. The entry is read with a minimum
    // of 0 to see its own value: 5 with MinSweepFreq at 20 is raised to 20 and sent.
    if (orv::SweepTimeOf(orv::FromQ(rpuEdST->text()), 0) < RPUdata.MinSweepFreq) {
      rpuEdST->setText(QString::number(RPUdata.MinSweepFreq));
      btSetSTClick();
    }
    AttachPopup(windowState_ == kLive);
  }
  if (isEnabled() && gbRPU->isEnabled()) rbSweep->parentWidget()->setFocus();
}

void TPnrm1::btSetSTClick() {
  TRpuSettings& s = RPUdata.Settings;
  if (s.SweepMode == 2) return;
  btSetST->setEnabled(false);
  // The smallest time depends on the kind of sweep, so the same entry can give different values in
  // the two modes.
  const int32_t minimum = s.SweepMode != 0 ? RPUdata.MinSweepZero : RPUdata.MinSweepFreq;
  const int32_t value = orv::SweepTimeOf(orv::FromQ(rpuEdST->text()), minimum);
  // The entry shows, and the sweep uses, the time the receiver is given.
  rpuEdST->setText(QString::number(value));
  s.SweepTime = value;
  // The entry is in milliseconds and the parameter in seconds, so 50 is sent as 0.05. A set
  // NoSweepParam byte suppresses the send, while the record still takes the new time.
  if (windowState_ == kLive && fmRPU && (fmRPU->Saved.NoSweepParam & 0xFF) == 0)
    fmRPU->SetParamF(orv::kParamSweepTime, value * 0.001);
  if (FlagGet(RPUdata.StopAcq) == 0 && s.SweepMode == 1) {
    // In zero span the horizontal axis is time, so the edge labels run from 0 to the sweep time,
    // with the frequency in the middle.
    LbLeft->setText(orv::ToQ("0мс"));
    LbCentr->setText(orv::ToQ(orv::FormatFreqGrouped(s.Freq)));
    LbRight->setText(rpuEdST->text() + orv::ToQ("мс"));
  }
  // The restart is requested last, when the record already holds the new time.
  FlagSet(RPUdata.Restart, 1);
}

TRpuSettings TPnrm1::NeighbourhoodSettings() const {
  if (Mode1) return Mode1->NeighbourhoodBlock();
  // Without the dialog the block is read straight from the settings file. Freq stays 0, and
  // mnOkrModeClick fills it in.
  TRpuSettings b{};
  const std::string ini = fmRPU ? fmRPU->IniPath : std::string();
  orv::TIniFile f(ini);
  b.RefIdx = f.ReadInteger("Mode", "REF_Level", 7);
  b.AttIdx = f.ReadInteger("Mode", "Att", 0);
  b.Span = orv::StrToInt64NoDots(f.ReadString("Mode", "Span", "00.000.200.000"));
  // The file keeps bandwidths as values and the block needs list positions, so they are looked up
  // in the present lists.
  b.RBWIdx = orv::ValueListIndexOf(RPUdata.RbwList, f.ReadInteger("Mode", "RBW", 10000));
  b.VBWIdx = orv::ValueListIndexOf(RPUdata.VbwList, f.ReadInteger("Mode", "VBW", 3000));
  b.SweepTime = f.ReadInteger("Mode", "tSpan", 1000);
  b.SweepMode = 0;
  return b;
}

void TPnrm1::mnOkrModeClick() {
  if (RpuLink) {
    // Forgetting the last values makes the band count as changed even if the new block has the
    // same centre and span.
    RpuLink->LastFreq = -1;
    RpuLink->LastSpan = -1;
  }
  RazvIndex = -1;
  TRpuSettings source{};
  const bool entering = !okrMode_;
  const std::string name = RPUdata.AnalyzerName ? RPUdata.AnalyzerName : "";
  if (entering) {
    SetCaption("Анализатор - Режим Просмотра Окрестностей");
    QPalette pal = palette();
    // In this colour order 0x008080 is red 128 and green 128, an olive ground that marks the mode.
    pal.setColor(QPalette::Window, FromTColor(0x008080));
    setPalette(pal);
    setAutoFillBackground(true);
    // The whole block is saved before it is replaced below, so leaving the mode brings back the
    // earlier settings exactly.
    SavedBlock = RPUdata.Settings;
    source = NeighbourhoodSettings();
    orv::RecalcPanelBlock(source, RPUdata);
    // The view opens around the cursor if one is on the plot, otherwise around the present centre.
    // The frequency is set after the recalculation, as the block brings none of its own.
    source.Freq = CursorShown ? CursorFreq : RPUdata.Settings.Freq;
    source.SweepMode = 0;
  } else {
    SetCaption("Анализатор " + name);
    setPalette(QPalette());
    setAutoFillBackground(false);
    source = SavedBlock;
  }
  RPUdata.Settings = source;
  // Set_RPUClick works with the block just stored, so the assignment must come first. okrMode_
  // still has its old value during the call.
  Set_RPUClick();
  okrMode_ = entering;
  mnOkrMode->setChecked(entering);
}

void TPnrm1::N3Click() {
  // The neighbourhood settings dialog.
  if (Mode1) orv::dlg::RunModal(*Mode1);
}

// ---------------------------------------------------------------- window life

void TPnrm1::UpdateLive() {
  // The flag is worked out from the three conditions at once, so whatever changes one of them has
  // to call this again.
  FlagSet(PanoramaLive, uint8_t(isVisible() && isEnabled() && windowState_ == kLive ? 1 : 0));
}

void TPnrm1::SetWindowState(int32_t state) {
  windowState_ = state;
  UpdateLive();
}

void TPnrm1::SetPanoramaEnabled(bool on) {
  setEnabled(on);
  UpdateLive();
}

void TPnrm1::changeEvent(QEvent* e) {
  TForm::changeEvent(e);
  // This catches changes of the enabled state that do not come through SetPanoramaEnabled, such as
  // one passed down from a parent.
  if (e->type() == QEvent::EnabledChange) UpdateLive();
}

void TPnrm1::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  if (e->spontaneous()) return;  // a restore after a minimise is no new show
  RunGuarded("panorama", [this] { FormShow(); });
}

void TPnrm1::hideEvent(QHideEvent* e) {
  TForm::hideEvent(e);
  UpdateLive();
}

void TPnrm1::closeEvent(QCloseEvent* e) {
  // FormCloseQuery saves and tidies up but returns nothing, so it cannot refuse the close.
  RunGuarded("panorama", [this] { FormCloseQuery(); });
  e->accept();
}

void TPnrm1::FormShow() {
  cbAFT->setChecked(false);
  // The factors are needed before the first spectrum or cursor is drawn.
  UpdateScaleFactors();

  // Position from [RPU], brought back onto the screen on any side.
  if (fmRPU && !fmRPU->IniPath.empty()) {
    orv::TIniFile ini(fmRPU->IniPath);
    QRect scr(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) scr = s->geometry();
    // With no saved place the window's present position is the default. The frame's size is used,
    // so the borders and title bar count too.
    const QPoint p = OnScreen(QPoint(ini.ReadInteger("RPU", "Left", x()), ini.ReadInteger("RPU", "Top", y())),
                              frameGeometry().size(), scr);
    move(p);
    ini.WriteBool("RPU", "Show", true);
  }
  // The cursor flag is cleared first because SetCursorMode reads it for the menu items.
  CursorShown = false;
  SetCursorMode(false);
  FlagSet(HoldFlag, RPUdata.Settings.SpecMode == 1);
  // PanoramaLive has to tell the present state before the acquisition starts.
  UpdateLive();
  StartAcquisition();
  // What the antenna-path dialog's close does, without showing it: the box rebuilt from
  // the device names and the chosen correction read again from "AFU.ini". A shown file
  // or frozen trace keeps its own levels and scale.
  RebuildAfuBox();
  if (windowState_ == kLive) cbAFUChange();
}

void TPnrm1::FormCloseQuery() {
  // Sound goes off first: the receiver group and its bandwidths come back.
  if (Controls && Controls->gbSound->isVisible() && Controls->AUX_TrackBar1->isEnabled())
    Controls->btSoundOffClick();
  FlagSet(HoldFlag, true);
  if (fmRPU && !fmRPU->IniPath.empty()) {
    // The place reaches the file in one write, whole. While the panel exits, the exit
    // tells of the settings file once for all.
    orv::TIniFile ini(fmRPU->IniPath);
    ini.Hold();
    ini.WriteInteger("RPU", "Left", x());
    ini.WriteInteger("RPU", "Top", y());
    // The entry records whether the window was open: FormShow writes true and closing writes
    // false.
    ini.WriteBool("RPU", "Show", false);
    if (!ini.Commit() && !FlagGet(RPUdata.StopAcq))
      orv::dlg::MessageBox("Не удалось записать файл \"" + fmRPU->IniPath + "\"", "ОШИБКА",
                           orv::dlg::MB_ICONERROR);
  }
  // The window is still visible during the close event, so UpdateLive could leave the flag at 1;
  // it is cleared directly.
  FlagSet(PanoramaLive, 0);
}
