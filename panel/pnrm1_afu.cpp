// The panorama's antenna path: the choice of the corrected field component, the
// working limits and level correction that follow from it, and the menu of the
// selection dialog and the record editor.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <memory>

#include "acquisition.h"
#include "afu_ed.h"
#include "afu_panel.h"
#include "dialogs.h"
#include "fmafu.h"
#include "fmrpu_link.h"
#include "pnrm1.h"
#include "qtext.h"
#include "rpucmd.h"

namespace {

// The sweep's view of the panel's correction tables.
class TAfuLevelCorrection : public TLevelCorrection {
 public:
  explicit TAfuLevelCorrection(orv::TAfuState& st)
      : corr_(std::move(st.ant), std::move(st.amp), std::move(st.fdr)) {}
  double At(int64_t hz) const override { return corr_.At(hz); }

 private:
  orv::TAfuCorrection corr_;
};

std::string AfuPath() { return (RpuLink ? RpuLink->ProgDir : std::string()) + "AFU.ini"; }

}  // namespace

void TPnrm1::BuildAfuControls() {
  cbAFU = new QComboBox(this);
  cbAFU->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* bt = new QToolButton(this);
  bt->setText(orv::ToQ("Параметры АФУ"));
  bt->setPopupMode(QToolButton::InstantPopup);
  mnAFU = new QMenu(bt);
  auto guard = [this](std::function<void()> f) {
    return [f] { RunGuarded("panorama", f); };
  };
  QObject::connect(mnAFU->addAction(orv::ToQ("Выбрать")), &QAction::triggered, this, guard([this] {
                     if (!fmAFU) return;
                     // The dialog is made after the panorama: its close is wired to the
                     // box here, so the choice shows as soon as it is made.
                     fmAFU->OnClosed = [this] {
                       RebuildAfuBox();
                       cbAFUChange();
                     };
                     orv::dlg::RunModal(*fmAFU);
                   }));
  const char* kinds[3] = {"Антенна...", "Предусилитель...", "Фидер..."};
  for (int kind = 1; kind <= 3; ++kind) {
    QMenu* sub = mnAFU->addMenu(orv::ToQ(kinds[kind - 1]));
    QObject::connect(sub->addAction(orv::ToQ("Добавить")), &QAction::triggered, this,
                     guard([this, kind] { ShowAfuEditor(kind, true); }));
    QObject::connect(sub->addAction(orv::ToQ("Изменить/Удалить")), &QAction::triggered, this,
                     guard([this, kind] { ShowAfuEditor(kind, false); }));
  }
  bt->setMenu(mnAFU);
  AfuRow->addWidget(cbAFU);
  AfuRow->addWidget(bt);
  AfuRow->addStretch(1);
  RebuildAfuBox();
  QObject::connect(cbAFU, &QComboBox::activated, this, guard([this] { cbAFUChange(); }));
  RpuCmdHooks.SelectAfuSet = [this](int32_t set) {
    cbAFU->setCurrentIndex(set == 1 || set == 2 ? set : 0);
    return cbAFUChange(true);
  };
}

void TPnrm1::RebuildAfuBox() {
  const int index = std::max(0, cbAFU->currentIndex());
  const TRpuLink empty{};
  const TRpuLink& l = RpuLink ? *RpuLink : empty;
  cbAFU->clear();
  cbAFU->addItem(orv::ToQ("Без учета АФУ"));
  cbAFU->addItem(orv::ToQ("E-компонента: " + l.AntE + "; " + l.AmpE + "; " + l.FdrE));
  cbAFU->addItem(orv::ToQ("H-компонента: " + l.AntH + "; " + l.AmpH + "; " + l.FdrH));
  cbAFU->setCurrentIndex(index);
}

void TPnrm1::ShowAfuEditor(int kind, bool add) {
  ShowAFUedit(kind, add, AfuPath());
  // The edited devices may be the chosen ones: apply the choice again.
  RebuildAfuBox();
  cbAFUChange();
}

bool TPnrm1::cbAFUChange(bool fromHost) {
  int index = cbAFU->currentIndex();
  if (index < 0 || index > 2) index = 0;
  const TRpuLink empty{};
  const TRpuLink& l = RpuLink ? *RpuLink : empty;
  const std::string key = std::to_string(index) + "|" + l.AntE + "|" + l.AmpE + "|" + l.FdrE +
                          "|" + l.AntH + "|" + l.AmpH + "|" + l.FdrH;
  // The plug-in asks before every sweep: a failure of the same choice is told once.
  const bool quiet = afuSilent_ || (fromHost && key == afuFailedKey_);
  std::vector<std::string> lines;
  if (!orv::ReadAfuLines(AfuPath(), lines) && !quiet)
    orv::dlg::MessageBox("Не удалось прочитать файл '" + AfuPath() + "'!", "О Ш И Б К А",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  orv::TAfuState st =
      orv::ApplyAfuChoice(index, lines, {l.AntE, l.AmpE, l.FdrE}, {l.AntH, l.AmpH, l.FdrH},
                          RPUdata.AfuE, RPUdata.AfuH, RPUdata.AnalyzerLow, RPUdata.AnalyzerHigh,
                          !quiet);
  if (!afuSilent_) afuFailedKey_ = st.loadFailed || !st.overlap ? key : std::string();
  // A set that can't be read whole was told by its box: no correction instead.
  if (st.loadFailed) return FallBackToNoCorrection(fromHost);

  AfuOn = st.on;
  if (!AfuOn) RPUdata.TopLevel = RPUdata.Settings.RefLevel;
  UpdateLevelScale();
  SetLevelCorrection(AfuOn ? std::make_shared<TAfuLevelCorrection>(st) : nullptr);

  if (st.overlap) {
    RPUdata.FLow = st.fLow;
    RPUdata.FHigh = st.fHigh;
    LbFRange->setText(orv::ToQ(st.rangeLabel));
    SetFreqSpan(RPUdata.Settings.Freq, RPUdata.Settings.Span, true, true);
    return true;
  }
  // Without devices there is nothing to choose otherwise: the analyzer's range stands
  // (even before the driver has told it), and nothing runs again.
  if (index == 0) {
    RPUdata.FLow = RPUdata.AnalyzerLow;
    RPUdata.FHigh = RPUdata.AnalyzerHigh;
    return true;
  }
  if (!quiet)
    orv::dlg::MessageBox("Выбранные АФУ не перекрываются по диапазону частот!\nВыберите другие.",
                         "ОШИБКА!", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return FallBackToNoCorrection(fromHost);
}

bool TPnrm1::FallBackToNoCorrection(bool fromHost) {
  // That choice runs once more and ends there.
  cbAFU->setCurrentIndex(0);
  afuSilent_ = true;  // what fails there was just told
  cbAFUChange(fromHost);
  afuSilent_ = false;
  return false;
}
