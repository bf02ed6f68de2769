// The signals window of the real plug-in in the running panel: the panel's "Сигналы"
// button opens it modally, it runs live on the simulated DSP module in all five views
// and closes cleanly; the panel exits with the plug-in released.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition.h"
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "main1.h"
#include "plugin_panel.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

QWidget* TopLevel(const char* caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && orv::FromQ(w->windowTitle()) == caption) return w;
  return nullptr;
}

class SignalsLive : public orvtest::PluginPanel {
 protected:
  SignalsLive() : PluginPanel({"demo.tab", "demo.dsp"}) {}
};

TEST_F(SignalsLive, FiveViewsLiveFromThePanelsButton) {
  Main1->FormShow();
  Main1->Timer1Timer();  // the receiver link is bound
  orvtest::WriteFile(dir / "orvant.ini", "[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_NE(Form1->hPlugin, nullptr);
  ASSERT_FALSE(Form1->btSound->isHidden());
  ASSERT_NE(RPUdata.IFFreq, 0);

  // While the window runs modally: each view for a while, its picture, then close.
  std::vector<std::string> statuses;
  int view = -1;
  bool found = false;
  const auto start = std::chrono::steady_clock::now();
  auto stepAt = start;
  QTimer t;
  QObject::connect(&t, &QTimer::timeout, [&] {
    QWidget* w = TopLevel("Сигналы");
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(60)) {
      if (w) w->close();
      t.stop();
      return;
    }
    if (!w) return;
    if (!found) {
      found = true;
      // Boxes from here on are scripted, so nothing can block the test.
      orv::dlg::SetScript(log, "");
    }
    if (now < stepAt) return;
    auto* mode = w->findChild<QComboBox*>("cbMode");
    auto* status = w->findChild<QLabel*>("LbStatus");
    if (!mode || !status) return;
    if (view >= 0) {
      statuses.push_back(orv::FromQ(status->text()));
      if (const char* shots = std::getenv("ORVANT_SHOTS"); shots && *shots) {
        fs::create_directories(shots);
        w->grab().save(QString::fromStdString(
            (fs::path(shots) / ("panel_signals_" + std::to_string(view) + ".png")).string()));
      }
    }
    if (++view == 5) {
      w->close();
      t.stop();
      return;
    }
    mode->setCurrentIndex(view);
    stepAt = now + std::chrono::milliseconds(1500);
  });
  orv::dlg::SetScript("", "");
  ::unsetenv("ORVANT_DIALOGS");
  t.start(20);
  Form1->btSoundClick();  // returns when the window is closed
  t.stop();
  orv::dlg::SetScript(log, "");

  ASSERT_TRUE(found);
  ASSERT_EQ(statuses.size(), 5u);
  for (int v = 0; v < 5; ++v) {
    if (v == 3) EXPECT_NE(statuses[3].find("AM="), std::string::npos) << statuses[3];
    else EXPECT_EQ(statuses[size_t(v)].rfind("N=", 0), 0u) << v << ": " << statuses[size_t(v)];
  }
  // The spectrum view found the simulator's carrier at F1 = 200 Hz.
  const std::string& sp = statuses[1];
  const size_t at = sp.find("Fo=");
  ASSERT_NE(at, std::string::npos) << sp;
  EXPECT_NEAR(std::stoi(sp.substr(at + 3)), 200, 60) << sp;
  EXPECT_EQ(TopLevel("Сигналы"), nullptr);
}

}  // namespace
