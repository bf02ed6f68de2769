// The antenna-path windows: the record editor writing "AFU.ini" and the selection
// dialog listing its devices and writing the choice into the settings file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include "afu_ed.h"
#include "dialogs.h"
#include "fmafu.h"
#include "fmrpu_link.h"
#include "inifile.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "test_support.h"
#include "text.h"

namespace {

// Each test starts from a scratch folder holding this text as its AFU.ini, calls the windows'
// handlers directly and then checks the file, the widgets and the logged message boxes. The boxes
// are answered from a script, so Script must come before the handler that opens one. The editor is
// handed the path of the file, while the selection dialog is given none, so SetUp points the
// global RpuLink at the fixture's own link.
const char* kAfu =
    "[Analyzer:Имитатор]\r\nName=Имитатор\r\n"
    "[Antenna:П6-51]\r\nType=П6-51\r\nFN=1024\r\nDate=15.03.2027\r\nDest=1\r\n30=12,5\r\n1000=20\r\n"
    "[Amplifier:МШУ-2]\r\nType=МШУ\r\nFN=55\r\nDate=01.02.2027\r\nDest=-1\r\n1=20\r\n1000=18\r\n";

class AfuWindows : public orvtest::ScratchTest {
 protected:
  static void SetUpTestSuite() { orvtest::EnsureQtApp(); }
  // The base SetUp goes first because dir is used right after it. The settings file is only named
  // here, not created, and the cancel check relies on its absence.
  void SetUp() override {
    orvtest::ScratchTest::SetUp();
    afu = (dir / "AFU.ini").string();
    orvtest::WriteFile(afu, kAfu);
    link.ProgDir = dir.string() + "/";
    link.IniPath = (dir / "orvant.ini").string();
    RpuLink = &link;
    RPUdata = TRPUdata{};
    log = (dir / "dialogs.log").string();
  }
  // The link is a member of the fixture, so the global pointer to it must not outlive the test.
  void TearDown() override {
    RpuLink = nullptr;
    orv::dlg::SetScript("", "");
    orvtest::ScratchTest::TearDown();
  }
  // Removing the old log makes Boxes() return only what was shown since this call. An answer is a
  // button code (6 yes, 7 no, 2 cancel) or, for a file dialog, "1:" followed by the path.
  void Script(const std::string& answers) {
    std::filesystem::remove(log);
    orv::dlg::SetScript(log, answers);
  }
  // The log is UTF-8, but the tests compare it with CP1251 literals.
  std::string Boxes() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }
  static void Fill(TAFUedit& ed, const std::vector<orv::TAfuRow>& rows) { ed.SetRows(rows, 0); }

  TRpuLink link;
  std::string afu, log;
};

}  // namespace

TEST_F(AfuWindows, AddedAntennaIsWrittenAndListedAtOnce) {
  TAFUedit ed(1, true, afu);
  ed.FormShow();
  EXPECT_EQ(ed.Caption(), "Добавить данные");
  EXPECT_TRUE(ed.cbName->isHidden());
  ed.edName->setText(orv::ToQ("Диполь-7"));
  ed.edTyp->setText(orv::ToQ("Д7"));
  ed.edSN->setText(orv::ToQ("77"));
  ed.edPover->setText(orv::ToQ("01.06.2027"));
  ed.rbKind[1]->setChecked(true);
  Fill(ed, {{"100", "5"}, {"1000", "7"}});
  Script("6");
  ed.btSaveClick();
  EXPECT_EQ(Boxes(), "ВНИМАНИЕ!|Вы уверены, что хотите сохранить изменения?\n");
  EXPECT_TRUE(ed.Closed());
  const std::string text = orvtest::ReadFile(afu);
  EXPECT_NE(text.find("[Antenna:Диполь-7]\r\nType=Д7\r\nFN=77\r\nDate=01.06.2027\r\nDest=1\r\n100=5\r\n1000=7\r\n"),
            std::string::npos);
  // A search from position 0 can match only at the start, so 0 means the whole old text still
  // comes first and the new section follows it.
  EXPECT_EQ(text.rfind(kAfu, 0), 0u);  // the rest kept as it was

  TfmAFU sel;
  sel.FormShow();
  EXPECT_NE(sel.cbANT->findText(orv::ToQ("Диполь-7")), -1);
  EXPECT_EQ(sel.cbANT->itemText(0), orv::ToQ("Нет"));
}

TEST_F(AfuWindows, RefusedSaveLeavesTheFileByteIdentical) {
  TAFUedit ed(1, true, afu);
  ed.FormShow();
  ed.edName->setText(orv::ToQ("X"));
  ed.edTyp->setText(orv::ToQ("T"));
  ed.edSN->setText(orv::ToQ("1"));
  ed.edPover->setText(orv::ToQ("d"));
  ed.rbKind[0]->setChecked(true);
  // An equal frequency counts as unsorted: the second 100 is refused and its row, index 1, becomes
  // current. The log holds the error alone, so the scripted yes was never asked for.
  Fill(ed, {{"100", "5"}, {"100", "6"}});
  Script("6");
  ed.btSaveClick();
  EXPECT_EQ(Boxes(), "ОШИБКА ВВОДА!|Несортированные данные по частоте!\n");
  EXPECT_EQ(ed.Tab1->currentRow(), 1);
  EXPECT_FALSE(ed.Closed());
  // "Нет" to the question changes nothing either.
  Fill(ed, {{"100", "5"}, {"200", "6"}});
  Script("7");
  ed.btSaveClick();
  EXPECT_FALSE(ed.Closed());
  EXPECT_EQ(orvtest::ReadFile(afu), kAfu);
}

TEST_F(AfuWindows, EditShowsTheRecordAndDeletes) {
  TAFUedit ed(2, false, afu);
  ed.FormShow();
  EXPECT_FALSE(ed.rgTypAnt->isVisibleTo(&ed));
  Script("");
  ed.btDelClick();
  EXPECT_EQ(Boxes(), "О Ш И Б К А!|Не выбрано устройство!\n");
  // The file has one amplifier, so index 0 is МШУ-2.
  ed.cbName->setCurrentIndex(0);
  EXPECT_EQ(orv::FromQ(ed.edTyp->text()), "МШУ");
  EXPECT_EQ(ed.Rows(), (std::vector<orv::TAfuRow>{{"1", "20"}, {"1000", "18"}}));
  Script("6");
  ed.btDelClick();
  EXPECT_TRUE(ed.Closed());
  EXPECT_EQ(orvtest::ReadFile(afu).find("Amplifier:"), std::string::npos);
}

TEST_F(AfuWindows, ExportThenImportGivesTheSameRowsAndGridKeys) {
  TAFUedit ed(3, true, afu);
  ed.FormShow();
  const std::vector<orv::TAfuRow> rows{{"30", "1,5"}, {"300", "2"}, {"3000", "4,25"}};
  Fill(ed, rows);
  const std::string txt = (dir / "table").string();
  // The export path has no extension and the save adds ".txt"; the import below names the full
  // file.
  Script("1:" + txt);
  ed.AddSaveClick();
  EXPECT_EQ(orvtest::ReadFile(txt + ".txt"), "30\t1,5\r\n300\t2\r\n3000\t4,25\r\n");
  Fill(ed, {});
  Script("1:" + txt + ".txt");
  ed.AddOpenClick();
  EXPECT_EQ(ed.Rows(), rows);

  // A bad line is refused by its number and the grid stays.
  orvtest::WriteFile(dir / "bad.txt", "1\t2\nx\t3\n");
  Script("1:" + (dir / "bad.txt").string());
  ed.AddOpenClick();
  // The leading line break is there because the file dialog logs its own entry before the error.
  EXPECT_NE(Boxes().find("\nОШИБКА ВВОДА!|Ошибка в данных (строка 2)!\n"), std::string::npos);
  EXPECT_EQ(ed.Rows(), rows);

  // Shift+Enter inserts, Enter at the last column opens a new row, "–" keeps two.
  ed.Tab1->setCurrentCell(1, 1);
  // Enter in the last column of row 1 adds row 2 and moves to its first cell, making three rows
  // four.
  EXPECT_TRUE(ed.Tab1KeyDown(Qt::Key_Return, false));
  EXPECT_EQ(ed.Tab1->rowCount(), 4);
  EXPECT_EQ(ed.Tab1->currentRow(), 2);
  EXPECT_EQ(ed.Tab1->currentColumn(), 0);
  EXPECT_TRUE(ed.Tab1KeyDown(Qt::Key_Delete, true));
  EXPECT_EQ(ed.Rows(), rows);
  Fill(ed, {{"1", "1"}, {"2", "2"}});
  Script("");
  ed.btDelRecClick();
  EXPECT_EQ(Boxes(), "ОШИБКА ВВОДА!|Должно быть не менее двух строк в таблице!\n");
  EXPECT_EQ(ed.Tab1->rowCount(), 2);
}

TEST_F(AfuWindows, SelectionWritesTheChoiceOnlyWithYes) {
  link.AntE = "П6-51";
  TfmAFU sel;
  int closed = 0;
  sel.OnClosed = [&] { ++closed; };
  // "Отмена": nothing changes.
  Script("2");
  orv::dlg::RunModal(sel);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(std::filesystem::exists(link.IniPath));

  Script("");
  sel.FormShow();
  EXPECT_EQ(orv::FromQ(sel.cbANT->currentText()), "П6-51");
  EXPECT_EQ(orv::FromQ(sel.edAntSN->text()), "1024");
  sel.cbAMP->setCurrentIndex(sel.cbAMP->findText(orv::ToQ("МШУ-2")));
  // Both sets share the same combo boxes, so switching empties them while the E choice is kept
  // aside; Yes then writes both sets.
  sel.rbH->setChecked(true);  // the H set: nothing chosen there yet
  EXPECT_EQ(sel.cbANT->currentIndex(), -1);
  EXPECT_FALSE(sel.gbAMP->isEnabled());
  sel.btYesClick();
  orv::TIniFile ini(link.IniPath);
  EXPECT_EQ(ini.ReadString("AFU", "AntE", "?"), "П6-51");
  EXPECT_EQ(ini.ReadString("AFU", "AmpE", "?"), "МШУ-2");
  // The default "?" would come back for a missing key, so an empty string shows that AntH was
  // written empty.
  EXPECT_EQ(ini.ReadString("AFU", "AntH", "?"), "");
  EXPECT_EQ(link.AmpE, "МШУ-2");
  EXPECT_STREQ(RPUdata.AfuE.amplifier.name, "МШУ-2");
}
