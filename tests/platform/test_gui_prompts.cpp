// The operator prompt and the wait window, as the operator meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "dialogs.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "test_support.h"
#include "text.h"
#include "wait1.h"
#include "warning1.h"

namespace {

// The tests share the global Warning1 and Wait1 windows and one dialog script, so each test starts
// with no script set and ends with both windows destroyed.
class Prompts : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    orv::InstallQtPlatform();
    orv::dlg::SetScript("", "");
  }
  void TearDown() override {
    orv::dlg::SetScript("", "");
    // Tests assign or reuse these globals, so each pointer is cleared after its delete; a stale
    // one would be dereferenced or deleted again later. Deleting null is harmless for a test that
    // never made the window.
    delete Warning1;
    Warning1 = nullptr;
    delete Wait1;
    Wait1 = nullptr;
    ScratchTest::TearDown();
  }
};

// The operator answers the shown window: a click on one of its buttons or its close box.
TEST_F(Prompts, OperatorAnswersTheWindow) {
  struct Case {
    const char* name;
    int action;  // 1 OK, 2 Стоп, 0 close box
    bool want;
    // The value ShowWarning leaves in stop, which starts at 0: OK keeps 0, while the stop button
    // and the close box both give 2.
    int32_t stopAfter;
  } cases[] = {{"ok", 1, true, 0}, {"stop", 2, false, 2}, {"close box", 0, false, 2}};
  for (const Case& c : cases) {
    int32_t stop = 0;
    QString shownFirst, shownSecond;
    QColor shownColour;
    bool wasModal = false;
    // Queued before ShowWarning because that call doesn't return until the window is answered; the
    // timer fires inside its event loop. The captured locals are still alive then.
    QTimer::singleShot(0, [&] {
      ASSERT_NE(Warning1, nullptr);
      wasModal = Warning1->isVisible() && Warning1->isModal();
      shownFirst = Warning1->Label1->text();
      shownSecond = Warning1->Label4->text();
      shownColour = Warning1->palette().color(QPalette::Window);
      if (c.action == 1) Warning1->Button1->click();
      else if (c.action == 2) Warning1->Button2->click();
      else Warning1->close();
    });
    bool r = ShowWarning("Подсоедините", "антенну: E-поле", clLime, &stop);
    EXPECT_EQ(r, c.want) << c.name;
    EXPECT_EQ(stop, c.stopAfter) << c.name;
    EXPECT_TRUE(wasModal) << c.name;
    EXPECT_EQ(orv::FromQ(shownFirst), "Подсоедините") << c.name;
    EXPECT_EQ(orv::FromQ(shownSecond), "антенну: E-поле") << c.name;
    EXPECT_EQ(shownColour, QColor(0, 255, 0)) << c.name;
    // Answering hides the window but doesn't destroy it, so Warning1 can still be read here and
    // after the loop.
    EXPECT_FALSE(Warning1->isVisible()) << c.name;
  }
  EXPECT_EQ(orv::FromQ(Warning1->windowTitle()), "В Н И М А Н И Е");
}

TEST_F(Prompts, ScriptedPromptIsLoggedAndAnswered) {
  auto log = dir / "dialogs.log";
  orv::dlg::SetScript(log.string(), "2,1");
  int32_t stop = 0;
  EXPECT_FALSE(ShowWarning("Включите", "изделие", clLime, &stop));
  EXPECT_EQ(stop, 2);
  // Cleared so that the 2 from the refused prompt can't be mistaken for something the next two
  // calls did.
  stop = 0;
  EXPECT_TRUE(ShowWarning("Подсоедините", "антенну: H", clRed, &stop));
  EXPECT_TRUE(ShowWarning("Подсоедините", "антенну: H", clRed, &stop));  // none left: OK
  EXPECT_EQ(stop, 0);
  // The log is UTF-8 and the literals are cp1251 bytes, hence the conversion. The break between
  // the two texts is logged as a backslash and n, keeping each prompt on one line.
  EXPECT_EQ(orv::Utf8ToCp1251(orvtest::ReadFile(log)),
            "В Н И М А Н И Е|Включите\\nизделие\n"
            "В Н И М А Н И Е|Подсоедините\\nантенну: H\n"
            "В Н И М А Н И Е|Подсоедините\\nантенну: H\n");
}

TEST_F(Prompts, WaitWindowShownTwiceKeepsOneWindow) {
  ShowWait("Ж Д И Т Е ...", "ИЗМЕНЕНИЕ НАСТРОЕК", "Анализатора Спектра");
  TWait1* first = Wait1;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->Animate1->Active());
  ShowWait("Ж Д И Т Е", "ПОИСК СИГНАЛОВ", "Диапазон 2");
  EXPECT_EQ(Wait1, first);
  int waits = 0;
  // Counting the top-level widgets also finds a second window that Wait1 doesn't point to.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TWait1*>(w)) ++waits;
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(Wait1->isVisible());
  EXPECT_EQ(orv::FromQ(Wait1->windowTitle()), "Ж Д И Т Е");
  EXPECT_EQ(orv::FromQ(Wait1->Label1->text()), "ПОИСК СИГНАЛОВ");
  EXPECT_EQ(orv::FromQ(Wait1->Label2->text()), "Диапазон 2");
  QRect screen = Wait1->screen()->geometry();
  // The top edge lies 100 pixels below the middle: on a screen 1080 high starting at 0, y is 640.
  EXPECT_EQ(Wait1->y(), screen.y() + screen.height() / 2 + 100);
  // The animation runs while shown and stops on close.
  int frame = Wait1->Animate1->Frame();
  // Frames advance only while events are processed, so the loop runs for 350 ms.
  QTimer::singleShot(350, [] { QApplication::exit(); });
  QApplication::exec();
  EXPECT_NE(Wait1->Animate1->Frame(), frame);
  Wait1->close();
  EXPECT_FALSE(Wait1->Animate1->Active());
  // Pictures are saved only when the variable names a folder. Warning1 is still null here, and
  // TearDown deletes the new one.
  if (const char* shots = std::getenv("ORVANT_SHOTS")) {
    ShowWait("Ж Д И Т Е ...", "ИЗМЕНЕНИЕ НАСТРОЕК", "Анализатора Спектра");
    Wait1->grab().save(QString(shots) + "/wait1.png");
    Warning1 = new TWarning1;
    Warning1->SetColour(clRed);
    Warning1->grab().save(QString(shots) + "/warning1.png");
  }
}

TEST_F(Prompts, WaitWindowDefaults) {
  // Built without ShowWait, so the texts, colour and idle animation checked below come from the
  // constructor.
  Wait1 = new TWait1;
  EXPECT_EQ(orv::FromQ(Wait1->windowTitle()), "Ж Д И Т Е ...");
  EXPECT_EQ(orv::FromQ(Wait1->Label1->text()), "ИЗМЕНЕНИЕ НАСТРОЕК");
  EXPECT_EQ(orv::FromQ(Wait1->Label2->text()), "Анализатора Спектра");
  EXPECT_EQ(Wait1->palette().color(QPalette::Window), QColor(0x80, 0xFF, 0x80));
  EXPECT_FALSE(Wait1->Animate1->Active());
  EXPECT_TRUE(Wait1->windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
