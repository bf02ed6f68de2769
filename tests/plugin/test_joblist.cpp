#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "inifile.h"
#include "jobfile.h"
#include "joblist.h"
#include "save_faults.h"
#include "test_job_support.h"
#include "test_support.h"
#include "text.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// The editor as far as the job list sees it: it loads and writes the job file through
// the job-file readers and writers, and its validation answer can be set.
struct FakeEditor {
  JobMain job = JobMainDefaults(JobReader::Editor);
  SubJob sub = SubJobDefaults(JobReader::Editor);
  bool valid = true;
  bool loadable = true;
  std::vector<std::string> calls;
};

class JobListTest : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    rec.progDir = dir.string() + "/";
    rec.iniPath = (dir / "orvant.ini").string();
    rec.Bind();
    jobs = dir / "brena";
    fs::create_directories(jobs);
    log = (dir / "dialogs.log").string();
    dlg::SetScript(log, "");
  }
  void TearDown() override {
    list.reset();
    dlg::SetScript("", "");
    ScratchTest::TearDown();
  }

  // A job file with sub-jobs (each with a band) and other files of the job.
  void MakeJob(const std::string& name, const std::vector<std::string>& subs, bool run = false,
               const std::vector<std::string>& companions = {}) {
    std::string bytes = "[MAIN]\r\nSubSys=Brena\r\nIzmTime=500\r\n";
    int i = 0;
    for (const auto& s : subs) {
      bytes += "[" + s + "]\r\nFmin=00.10" + std::to_string(i) + ".000.000\r\nFmax=00.200.000.000\r\n";
      ++i;
    }
    if (run) bytes += "[Sweep]\r\nEnd=OK\r\n";
    orvtest::WriteFile(jobs / (name + ".jbf"), bytes);
    for (const auto& ext : companions) orvtest::WriteFile(jobs / (name + ext), name + ext);
  }

  void Start(const std::string& current = "") {
    list = std::make_unique<TJobList>(rec.rec, "brena");
    TJobList& l = *list;
    l.OnShowJob = [this](TIniFile* ini) {
      ed.calls.push_back(ini ? "show " + fs::path(ini->FileName()).filename().string() : "clear");
      if (ini) ed.job = ReadJobMain(*ini, JobReader::Editor);
      return ed.loadable;
    };
    l.OnShowSubJob = [this](TIniFile& ini) {
      ed.calls.push_back("showsub " + list->Controls.edSubName.Text);
      ed.sub = ReadSubJob(ini, list->Controls.edSubName.Text, JobReader::Editor);
      return true;
    };
    l.OnSaveJob = [this](TIniFile& ini) {
      ed.calls.push_back("save");
      return WriteJobMain(ini, ed.job, JobRecordInfoOf(rec.rec));
    };
    l.OnSaveSubJob = [this](TIniFile& ini) {
      ed.calls.push_back("savesub " + list->Controls.edSubName.Text);
      return WriteSubJob(ini, list->Controls.edSubName.Text, ed.sub);
    };
    l.OnValidate = [this] { return ed.valid; };
    l.OnSelect = [this](bool withSender) {
      ed.calls.push_back(withSender ? "select" : "release");
      TJobNode* n = list->Tree.Selected();
      if (withSender && n && n->Level() == 1) list->SetCurrentJob(n->Text);
      return true;
    };
    l.Attach(".jbf", current);
    ed.calls.clear();
  }

  void Answers(const std::string& answers) {
    fs::remove(log);
    dlg::SetScript(log, answers);
  }
  // The boxes shown since the last Answers(), as "caption|text" (cp1251, "\n" escaped).
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    std::istringstream in(orvtest::ReadFile(log));
    std::string line;
    while (std::getline(in, line)) out.push_back(Utf8ToCp1251(line));
    return out;
  }

  // The first node of that text, jobs before sub-jobs.
  TJobNode* Find(const std::string& text) {
    for (int level : {1, 2, 0})
      for (TJobNode* n : list->Tree.Nodes())
        if (n->Level() == level && n->Text == text) return n;
    return nullptr;
  }
  void Select(const std::string& text) {
    TJobNode* n = Find(text);
    ASSERT_NE(n, nullptr) << text;
    list->Tree.Select(n);
  }
  std::vector<std::string> Children(const std::string& text) {
    std::vector<std::string> out;
    TJobNode* n = text.empty() ? list->Tree.Root() : Find(text);
    if (n)
      for (auto& c : n->Children) out.push_back(c->Text);
    return out;
  }
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(jobs)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  orvtest::JobRecord rec;
  fs::path jobs;
  std::string log;
  FakeEditor ed;
  std::unique_ptr<TJobList> list;
};

}  // namespace

TEST_F(JobListTest, TreeMirrorsTheFolder) {
  MakeJob("Бета", {"Полоса 2", "Полоса 1"});
  MakeJob("Альфа", {"B"}, true);
  orvtest::WriteFile(jobs / "notes.txt", "x");
  orvtest::WriteFile(jobs / "Гамма.jbf",
                     "[MAIN]\r\n[_temp]\r\n[Sweep]\r\nEnd=\r\n[main]\r\n[Полоса]\r\n");
  Start();
  EXPECT_EQ(list->Tree.Root()->Text, "Список Заданий");
  EXPECT_EQ(Children(""), (std::vector<std::string>{"Альфа", "Бета", "Гамма"}));
  EXPECT_EQ(Children("Бета"), (std::vector<std::string>{"Полоса 1", "Полоса 2"}));
  EXPECT_EQ(Children("Гамма"), (std::vector<std::string>{"Полоса"}));
  EXPECT_EQ(Find("Альфа")->State, kJobStateRun);   // a "Sweep" section: run before
  EXPECT_EQ(Find("Гамма")->State, kJobStateRun);
  EXPECT_EQ(Find("Бета")->State, kJobStateNotRun);
  EXPECT_EQ(Find("Полоса 1")->State, kJobStateNotRun);
  EXPECT_EQ(list->Tree.Selected(), list->Tree.Root());
  EXPECT_EQ(list->Controls.edJobName.Text, "<НЕТ>");
  EXPECT_FALSE(list->Controls.btDelete.Enabled);

  TIniFile ini((jobs / "Гамма.jbf").string());
  list->ListSubJobs(ini);
  EXPECT_EQ(list->SubJobList, (std::vector<std::string>{"Полоса"}));
}

TEST_F(JobListTest, AttachMakesTheRememberedJobCurrent) {
  MakeJob("A", {"B"});
  MakeJob("B", {"S"});
  Start("B");
  EXPECT_EQ(list->Tree.Selected(), Find("B"));
  ASSERT_NE(list->Tree.Selected()->Parent, nullptr);
  EXPECT_EQ(list->Tree.Selected()->Level(), 1);  // the job, not A's sub-job of that name
  EXPECT_EQ(list->AttachedNode, Find("B"));
  EXPECT_EQ(list->CurrentJob(), "B");
  EXPECT_EQ(list->Controls.edJobName.Text, "B");
  EXPECT_TRUE(list->Controls.btSelect.Enabled);
  EXPECT_EQ(list->Controls.btDelete.Caption, "Удалить задание");
}

TEST_F(JobListTest, NewJobCountsFromTheNumberOfJobs) {
  MakeJob("A", {});
  MakeJob("Задание_2", {});
  MakeJob("Z", {});
  Start();
  list->NewJobClick();
  EXPECT_TRUE(fs::exists(jobs / "Задание_3.jbf"));
  EXPECT_EQ(list->Tree.Selected(), Find("Задание_3"));
  EXPECT_EQ(list->Controls.edJobName.Text, "Задание_3");
  // The editor's defaults of a file without keys, written as [MAIN].
  TIniFile ini((jobs / "Задание_3.jbf").string());
  EXPECT_EQ(ReadJobMain(ini, JobReader::Editor), JobMainDefaults(JobReader::Editor));
  EXPECT_EQ(ini.ReadString("MAIN", "SubSys", ""), "Brena");
  list->NewJobClick();
  EXPECT_TRUE(fs::exists(jobs / "Задание_4.jbf"));
}

TEST_F(JobListTest, RenamingAJob) {
  struct Case {
    const char* typed;
    const char* answers;
    const char* box;       // the first box shown, "" for none
    const char* jobAfter;  // the job's name afterwards
  } cases[] = {
      {"Новое задание", "6", "Предупреждение|ВНИМАНИЕ!!!\\nФайл ''A.jbf'' будет переименован в файл "
                             "''Новое_задание.jbf''.\\nВсе связанные с заданием файлы также будут "
                             "переименованы.\\nПродолжить?", "Новое_задание"},
      {"a/b", "", "Предупреждение|ВНИМАНИЕ! Недопустимый символ '/' в имени задания.\\n    Нельзя "
                  "использовать символы /|\\:*?\"<>\\nПереименуйте задание", "A"},
      {"a:b", "", "Предупреждение|ВНИМАНИЕ! Недопустимый символ ':' в имени задания.\\n    Нельзя "
                  "использовать символы /|\\:*?\"<>\\nПереименуйте задание", "A"},
      {"", "", "Предупреждение|ВНИМАНИЕ! Недопустимое имя задания.\\n Переименуйте задание", "A"},
      {"a]", "", "Предупреждение|ВНИМАНИЕ! Недопустимое имя задания.\\n Переименуйте задание", "A"},
      {"B", "", "Предупреждение|ВНИМАНИЕ! Задание с таким именем уже существует.\\n Переименуйте задание", "A"},
      {"C", "7", "Предупреждение|ВНИМАНИЕ!!!\\nФайл ''A.jbf'' будет переименован в файл "
                 "''C.jbf''.\\nВсе связанные с заданием файлы также будут переименованы.\\nПродолжить?",
       "A"},
      // A file of the new name exists, though no job of it: nothing is replaced.
      {"D", "6", "Предупреждение|ВНИМАНИЕ! Задание с таким именем уже существует.\\n Переименуйте задание",
       "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(jobs);
    fs::create_directories(jobs);
    MakeJob("A", {"S"}, false, {".brn", ".e1", ".Edb"});
    MakeJob("A.v2", {"S"}, false, {".brn"});
    MakeJob("B", {"S"});
    orvtest::WriteFile(jobs / "D.e1", "other");
    TIniFile((jobs / "A.jbf").string()).WriteString("MAIN", "EDataBaseFile", (jobs / "A.Edb").string());
    Start("A");
    ed.calls.clear();
    const auto before = Files();
    Answers(c.answers);
    list->Controls.edJobName.Text = c.typed;
    list->RenameJob();
    auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], c.box);
    EXPECT_EQ(list->JobName, c.jobAfter);
    EXPECT_EQ(list->Controls.edJobName.Text, c.jobAfter);
    EXPECT_EQ(Find("A") != nullptr, std::string(c.jobAfter) == "A");
    if (std::string(c.jobAfter) == "A") {
      EXPECT_EQ(Files(), before);
      continue;
    }
    const std::string n = c.jobAfter;
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.v2.brn", "A.v2.jbf", "B.jbf", "D.e1", n + ".Edb",
                                                 n + ".brn", n + ".e1", n + ".jbf"}));
    EXPECT_EQ(orvtest::ReadFile(jobs / (n + ".brn")), "A.brn");
    // The database moved with the job, and the job file names it where it is now.
    TIniFile ini((jobs / (n + ".jbf")).string());
    EXPECT_EQ(ini.ReadString("MAIN", "EDataBaseFile", ""), (jobs / (n + ".Edb")).string());
    EXPECT_EQ(ed.calls, (std::vector<std::string>{"release", "select"}));
    EXPECT_EQ(list->CurrentJob(), n);
    EXPECT_NE(Find(n), nullptr);
  }
}

TEST_F(JobListTest, DeletingAJob) {
  MakeJob("X", {"S"}, false, {".brn", ".e1", ".Hdb"});
  MakeJob("X.v2", {"S"}, false, {".brn"});
  MakeJob("Y", {"S"});
  Start("X");
  const auto before = Files();

  Answers("7");
  list->DeleteClick();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Предупреждение|Задание будет удалено БЕЗВОЗВРАТНО.\\nВы уверены, что "
                         "хотите удалить задание?"}));
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Children(""), (std::vector<std::string>{"X", "X.v2", "Y"}));
  EXPECT_EQ(list->Tree.Selected(), Find("X"));

  Answers("6");
  list->DeleteClick();
  EXPECT_EQ(Files(), (std::vector<std::string>{"X.v2.brn", "X.v2.jbf", "Y.jbf"}));
  EXPECT_EQ(Children(""), (std::vector<std::string>{"X.v2", "Y"}));
  // The deleted job was the current one: the results form let it go.
  EXPECT_EQ(ed.calls.front(), "release");
  EXPECT_EQ(list->CurrentJob(), "");
  // The selection falls on the last job, which the editor shows.
  EXPECT_EQ(list->Tree.Selected(), Find("Y"));
  EXPECT_EQ(list->CurNode, Find("Y"));
  EXPECT_EQ(list->Controls.edJobName.Text, "Y");
}

TEST_F(JobListTest, DeletingTheLastJobShowsTheRoot) {
  MakeJob("Only", {});
  Start();
  Select("Only");
  Answers("6");
  list->DeleteClick();
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(list->Tree.Selected(), list->Tree.Root());
  EXPECT_EQ(list->Controls.edJobName.Text, "<НЕТ>");
  EXPECT_EQ(ed.calls.back(), "clear");
}

TEST_F(JobListTest, CopyingAJobTakesTheFirstFreeNumber) {
  MakeJob("Задание", {"S"}, false, {".brn"});
  Start();
  Select("Задание");
  ed.job.IzmTime = 800;  // edited, not yet saved: saved, and copied with the job
  list->SetJobModified(true);
  list->CopyClick();
  EXPECT_EQ(TIniFile((jobs / "Задание.jbf").string()).ReadInteger("MAIN", "IzmTime", 0), 800);
  EXPECT_EQ(TIniFile((jobs / "Копия_0_Задание.jbf").string()).ReadInteger("MAIN", "IzmTime", 0), 800);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Задание.brn", "Задание.jbf", "Копия_0_Задание.brn",
                                               "Копия_0_Задание.jbf"}));
  EXPECT_EQ(Children(""), (std::vector<std::string>{"Задание", "Копия_0_Задание"}));
  EXPECT_EQ(list->Controls.edJobName.Text, "Копия_0_Задание");
}

TEST_F(JobListTest, CopyingAJobTakesItsExistingFiles) {
  MakeJob("J", {"S"}, true, {".e1", ".h3", ".Edb"});
  MakeJob("Копия_0_J", {});
  Start();
  Select("J");
  list->CopyClick();
  EXPECT_EQ(Files(), (std::vector<std::string>{"J.Edb", "J.e1", "J.h3", "J.jbf", "Копия_0_J.jbf",
                                               "Копия_1_J.e1", "Копия_1_J.h3", "Копия_1_J.jbf"}));
  EXPECT_EQ(orvtest::ReadFile(jobs / "Копия_1_J.e1"), "J.e1");
  EXPECT_EQ(orvtest::ReadFile(jobs / "Копия_1_J.jbf"), orvtest::ReadFile(jobs / "J.jbf"));
  TJobNode* copy = Find("Копия_1_J");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(list->Tree.Selected(), copy);
  EXPECT_EQ(list->CurNode, copy);
  EXPECT_EQ(copy->State, kJobStateNotRun);
  EXPECT_EQ(Children("Копия_1_J"), (std::vector<std::string>{"S"}));
}

TEST_F(JobListTest, CopyingASubJob) {
  MakeJob("J", {"S"});
  Start();
  Select("S");
  ed.sub.Squelch = "9";  // edited, not saved: the copy takes the editor's values
  list->CopyClick();
  EXPECT_EQ(Children("J"), (std::vector<std::string>{"S", "Копия 0 S"}));
  TIniFile ini((jobs / "J.jbf").string());
  EXPECT_EQ(ini.ReadString("Копия 0 S", "Squelch", ""), "9");
  EXPECT_EQ(ini.ReadString("S", "Squelch", "none"), "none");
  EXPECT_EQ(list->Tree.Selected(), Find("Копия 0 S"));
  Select("S");
  list->CopyClick();
  EXPECT_EQ(Children("J"), (std::vector<std::string>{"S", "Копия 0 S", "Копия 1 S"}));
}

TEST_F(JobListTest, NewAndDeletedSubJobs) {
  MakeJob("J", {"Подзадание 1"});
  Start();
  Select("J");
  list->NewSubJobClick();
  EXPECT_EQ(Children("J"), (std::vector<std::string>{"Подзадание 1", "Подзадание 2"}));
  EXPECT_EQ(list->Tree.Selected(), Find("Подзадание 2"));
  TIniFile ini((jobs / "J.jbf").string());
  EXPECT_EQ(ReadSubJob(ini, "Подзадание 2", JobReader::Editor).Fmin, 10000);
  EXPECT_TRUE(ini.ValueExists("Подзадание 2", "FiltrMode"));

  Answers("7");
  list->DeleteClick();
  EXPECT_TRUE(ini.SectionExists("Подзадание 2"));
  Answers("6");
  list->DeleteClick();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Предупреждение|Подзадание будет удалено БЕЗВОЗВРАТНО.\\nВы уверены, что "
                         "хотите удалить подзадание?"}));
  EXPECT_FALSE(ini.SectionExists("Подзадание 2"));
  EXPECT_TRUE(ini.SectionExists("Подзадание 1"));
  EXPECT_EQ(Children("J"), (std::vector<std::string>{"Подзадание 1"}));
  EXPECT_EQ(list->Tree.Selected(), Find("J"));
  EXPECT_EQ(list->CurNode, Find("J"));
}

// A new, copied or deleted sub-job that can't reach the job file (the folder takes no
// file, the disk is full): the operator is told, and the tree, the selection and the
// editor's sub-job are as they were, as the file is.
TEST_F(JobListTest, SubJobCommandsThatCanNotBeWrittenLeaveTheTreeAsItWas) {
  const struct {
    const char* what;
    const char* answers;
    void (TJobList::*command)();
  } commands[] = {{"new", "", &TJobList::NewSubJobClick},
                  {"copy", "", &TJobList::CopyClick},
                  {"delete", "6", &TJobList::DeleteClick}};
  for (const auto& c : commands) {
    for (orvtest::SaveFault fault : {orvtest::SaveFault::Refused, orvtest::SaveFault::DiskFull}) {
      SCOPED_TRACE(std::string(c.what) + (fault == orvtest::SaveFault::Refused ? " refused" : " full"));
      list.reset();
      fs::remove_all(jobs);
      fs::create_directories(jobs);
      MakeJob("J", {"S", "T"});
      Start();
      Select("T");
      const std::string before = orvtest::ReadFile(jobs / "J.jbf");
      Answers(c.answers);
      {
        orvtest::SaveFaultOn fail((jobs / "J.jbf").string(), fault);
        (list.get()->*c.command)();
      }
      const std::vector<std::string> boxes = Boxes();
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back(), "ОШИБКА|Не удалось сохранить задание 'J'");
      EXPECT_EQ(orvtest::ReadFile(jobs / "J.jbf"), before);
      EXPECT_EQ(Children("J"), (std::vector<std::string>{"S", "T"}));
      EXPECT_EQ(list->Tree.Selected(), Find("T"));
      EXPECT_EQ(list->CurNode, Find("T"));
      EXPECT_EQ(list->SubJobName, "T");
      EXPECT_EQ(list->Controls.edSubName.Text, "T");
      // The editor still holds T: a save now writes T's own values.
      EXPECT_EQ(ed.sub.Fmin, 101000000);
    }
  }
}

TEST_F(JobListTest, RenamingASubJob) {
  struct Case { const char* typed; bool renamed; const char* box; } cases[] = {
      {"Новая полоса", true, ""},
      {"", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {" x", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      // The file keeps no blank at the end of a section name: the values would be
      // written where no read finds them, or hidden behind the sibling "T".
      {"x ", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"T ", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"MAIN", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"sweep", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"_x", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"a[1]", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"a/b", false, "Предупреждение|ВНИМАНИЕ! Недопустимое имя подзадания.\\n Переименуйте задание"},
      {"T", false, "Предупреждение|ВНИМАНИЕ! Подзадание с таким именем уже существует.\\n "
                   "Переименуйте подзадание"},
      {"t", false, "Предупреждение|ВНИМАНИЕ! Подзадание с таким именем уже существует.\\n "
                   "Переименуйте подзадание"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(jobs);
    fs::create_directories(jobs);
    MakeJob("J", {"S", "T"});
    Start();
    Select("S");
    const std::string before = orvtest::ReadFile(jobs / "J.jbf");
    Answers("");
    // Typed: the node takes the name at once, the file when the field is left.
    list->Controls.edSubName.Text = c.typed;
    list->CurNode->Text = c.typed;
    list->RenameSubJob();
    TIniFile ini((jobs / "J.jbf").string());
    if (c.renamed) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(ListSubJobSections(ini), (std::vector<std::string>{"T", c.typed}));
      EXPECT_EQ(ReadSubJob(ini, c.typed, JobReader::Editor).Fmin, 100000000);
      EXPECT_NE(Find(c.typed), nullptr);
      EXPECT_EQ(list->SubJobName, c.typed);
    } else {
      EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box}));
      EXPECT_EQ(orvtest::ReadFile(jobs / "J.jbf"), before);
      EXPECT_EQ(list->Controls.edSubName.Text, "S");
      EXPECT_NE(Find("S"), nullptr);
    }
  }
}

// A write of the job file that fails while a sub-job is renamed: the file holds the
// sub-job once, under the old name or the new one, and a file left under the old name
// is reported.
TEST_F(JobListTest, ARenamedSubJobIsNeverLeftTwice) {
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    fs::remove_all(jobs);
    fs::create_directories(jobs);
    MakeJob("J", {"S", "T"});
    Start();
    Select("S");
    const std::string before = orvtest::ReadFile(jobs / "J.jbf");
    Answers("");
    list->Controls.edSubName.Text = "N";
    list->CurNode->Text = "N";
    {
      orvtest::SaveFaultOn fail((jobs / "J.jbf").string(), orvtest::SaveFault::Refused, failing);
      list->RenameSubJob();
    }
    const std::vector<std::string> subs = ListSubJobSections(TIniFile((jobs / "J.jbf").string()));
    if (orvtest::ReadFile(jobs / "J.jbf") == before) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"ОШИБКА|Не удалось сохранить задание 'J'"});
      EXPECT_EQ(list->SubJobName, "S");
      EXPECT_EQ(list->Controls.edSubName.Text, "S");
      EXPECT_NE(Find("S"), nullptr);
    } else {
      EXPECT_EQ(subs, (std::vector<std::string>{"T", "N"}));
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(list->SubJobName, "N");
    }
  }
}

TEST_F(JobListTest, SwitchingSavesRefusesOrDiscards) {
  MakeJob("J", {"S", "T"});
  MakeJob("R", {"S"}, true);
  Start();

  // Refused by the editor's check: the tree stays and nothing is written.
  Select("S");
  ed.sub.Squelch = "77";
  list->SetSubJobModified(true);
  EXPECT_TRUE(list->Controls.btSave.Enabled);
  ed.valid = false;
  const std::string before = orvtest::ReadFile(jobs / "J.jbf");
  Select("T");
  EXPECT_EQ(list->Tree.Selected(), Find("S"));
  EXPECT_EQ(list->CurNode, Find("S"));
  EXPECT_EQ(orvtest::ReadFile(jobs / "J.jbf"), before);
  EXPECT_TRUE(list->SubJobModified);

  // Accepted: saved under the sub-job's own name, then the switch.
  ed.valid = true;
  Select("T");
  EXPECT_EQ(list->Tree.Selected(), Find("T"));
  EXPECT_EQ(TIniFile((jobs / "J.jbf").string()).ReadString("S", "Squelch", ""), "77");
  EXPECT_FALSE(list->SubJobModified);
  EXPECT_FALSE(list->Controls.btSave.Enabled);

  // A job that has been run asks first; No reloads the stored values.
  Select("R");
  ed.job.IzmTime = 900;
  list->SetJobModified(true);
  const std::string runBefore = orvtest::ReadFile(jobs / "R.jbf");
  Answers("7");
  Select("J");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Подтверждение|ВНИМАНИЕ!!! Задание ранее ВЫПОЛНЯЛОСЬ!!!\\nИзменение "
                         "параметров задания повлияет на работу других модулей программы.\\n"
                         "Параметры задания были изменены.\\n Сохранить задание?"}));
  EXPECT_EQ(orvtest::ReadFile(jobs / "R.jbf"), runBefore);
  EXPECT_EQ(list->Tree.Selected(), Find("J"));

  Select("R");
  ed.job.IzmTime = 900;
  list->SetJobModified(true);
  Answers("6");
  list->SaveChanges(true);
  EXPECT_EQ(TIniFile((jobs / "R.jbf").string()).ReadInteger("MAIN", "IzmTime", 0), 900);
  EXPECT_FALSE(list->JobModified);
}

// The save step writes the job's and the sub-job's keys in one go: while the editor
// writes, the file on disk is still the old one, so a stop half-way loses no job.
TEST_F(JobListTest, SaveStepWritesTheFileOnceWhole) {
  MakeJob("J", {"S"});
  Start();
  Select("S");
  ed.sub.Squelch = "33";
  ed.job.IzmTime = 700;
  list->SetSubJobModified(true);
  list->SetJobModified(true);
  const std::string before = orvtest::ReadFile(jobs / "J.jbf");
  std::vector<std::string> onDisk;
  auto save = list->OnSaveJob;
  list->OnSaveJob = [&](TIniFile& ini) {
    onDisk.push_back(orvtest::ReadFile(jobs / "J.jbf"));
    const bool ok = save(ini);
    onDisk.push_back(orvtest::ReadFile(jobs / "J.jbf"));
    return ok;
  };
  list->SaveChanges(true);
  EXPECT_EQ(onDisk, (std::vector<std::string>{before, before}));
  const TIniFile after((jobs / "J.jbf").string());
  EXPECT_EQ(after.ReadString("S", "Squelch", ""), "33");
  EXPECT_EQ(after.ReadInteger("MAIN", "IzmTime", 0), 700);
  EXPECT_FALSE(list->JobModified);
  EXPECT_FALSE(list->SubJobModified);
}

// The operator made the job file read-only: saving the edits says so, the file keeps
// its bytes and its mode, and the edits stay in the editor, still to be saved.
TEST_F(JobListTest, AReadOnlyJobFileIsKeptAndTold) {
  MakeJob("J", {"S"});
  Start();
  Select("S");
  ed.sub.Squelch = "33";
  list->SetSubJobModified(true);
  const std::string before = orvtest::ReadFile(jobs / "J.jbf");
  ASSERT_EQ(::chmod((jobs / "J.jbf").c_str(), 0444), 0);
  Answers("");
  list->SaveChanges(true);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"ОШИБКА|Не удалось сохранить задание 'J'"});
  EXPECT_EQ(orvtest::ReadFile(jobs / "J.jbf"), before);
  EXPECT_EQ(fs::status(jobs / "J.jbf").permissions(), fs::perms(0444));
  EXPECT_TRUE(list->SubJobModified);
  EXPECT_TRUE(list->Controls.btSave.Enabled);
}

TEST_F(JobListTest, AJobThatFailsToLoadIsLocked) {
  MakeJob("Bad", {"S"});
  Start();
  ed.loadable = false;
  Select("Bad");
  EXPECT_EQ(Find("Bad")->State, kJobStateLocked);
  EXPECT_FALSE(list->Controls.btDelete.Enabled);
  EXPECT_FALSE(list->Controls.btCopy.Enabled);
  EXPECT_FALSE(list->Controls.btSelect.Enabled);
}

TEST_F(JobListTest, TypedNameIsRenamedWhenLeavingTheEntry) {
  MakeJob("A", {"S"});
  MakeJob("B", {});
  Start();
  Select("A");
  list->Controls.edJobName.Text = "A 2";
  Answers("6");
  Select("B");
  EXPECT_TRUE(fs::exists(jobs / "A_2.jbf"));
  EXPECT_FALSE(fs::exists(jobs / "A.jbf"));
  EXPECT_EQ(Children(""), (std::vector<std::string>{"A_2", "B"}));
  EXPECT_EQ(list->Tree.Selected(), Find("B"));
}

TEST_F(JobListTest, AFailedRenameLeavesTheJobWhole) {
  // The last file's new name is too long for the file system: the files renamed
  // before it go back.
  const std::string longExt = "." + std::string(250, 'z');
  MakeJob("A", {"S"}, false, {".brn", ".e1", longExt});
  Start("A");
  const auto before = Files();
  Answers("6");
  list->Controls.edJobName.Text = "ABCDEFGHIJ";
  list->RenameJob();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "ОШИБКА|Не удалось переименовать файл " + (jobs / ("A" + longExt)).string());
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(list->JobName, "A");
  EXPECT_EQ(list->Controls.edJobName.Text, "A");
  EXPECT_NE(Find("A"), nullptr);
  // It was the current job and is so again.
  EXPECT_EQ(ed.calls, (std::vector<std::string>{"release", "select"}));
  EXPECT_EQ(list->CurrentJob(), "A");
}

// The job file of the new name can't be written: the paths of its databases can't
// follow them, so the job keeps its old name, whole, and the operator is told.
TEST_F(JobListTest, ARenameWhoseDatabasePathsCanNotFollowIsUndone) {
  MakeJob("A", {"S"}, false, {".brn", ".Edb"});
  TIniFile((jobs / "A.jbf").string()).WriteString("MAIN", "EDataBaseFile", (jobs / "A.Edb").string());
  Start("A");
  const auto before = Files();
  const std::string file = orvtest::ReadFile(jobs / "A.jbf");
  Answers("6");
  list->Controls.edJobName.Text = "B";
  {
    orvtest::SaveFaultOn fail((jobs / "B.jbf").string(), orvtest::SaveFault::Refused);
    list->RenameJob();
  }
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "ОШИБКА|Не удалось сохранить задание 'A'");
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(orvtest::ReadFile(jobs / "A.jbf"), file);
  EXPECT_EQ(list->JobName, "A");
  EXPECT_EQ(list->Controls.edJobName.Text, "A");
  EXPECT_NE(Find("A"), nullptr);
  EXPECT_EQ(ed.calls, (std::vector<std::string>{"release", "select"}));
  EXPECT_EQ(list->CurrentJob(), "A");
}

// A name typed into a name field is taken only when the field is left. What is saved
// before that (another page, the window closed) goes to the entry's own file and
// section, never to a job or a sub-job of the typed name.
TEST_F(JobListTest, ATypedNameNotYetLeftIsNoOtherEntrysFile) {
  MakeJob("A", {"S", "T"});
  MakeJob("B", {"U"});
  MakeJob("R", {"V", "W"}, true);
  Start();
  const std::string b = orvtest::ReadFile(jobs / "B.jbf");

  Select("A");
  ed.job.IzmTime = 900;
  list->SetJobModified(true);
  list->Controls.edJobName.Text = "B";
  list->SaveChanges(false);
  EXPECT_EQ(orvtest::ReadFile(jobs / "B.jbf"), b);
  EXPECT_EQ(TIniFile((jobs / "A.jbf").string()).ReadInteger("MAIN", "IzmTime", 0), 900);
  EXPECT_FALSE(list->JobModified);

  list->Controls.edJobName.Text = "C";
  ed.job.IzmTime = 901;
  list->SetJobModified(true);
  list->SaveChanges(false);
  EXPECT_FALSE(fs::exists(jobs / "C.jbf"));
  EXPECT_EQ(TIniFile((jobs / "A.jbf").string()).ReadInteger("MAIN", "IzmTime", 0), 901);

  // Nor are another job's files deleted, copied or given a sub-job.
  list->Controls.edJobName.Text = "B";
  Answers("");
  list->NewSubJobClick();
  EXPECT_EQ(orvtest::ReadFile(jobs / "B.jbf"), b);
  Select("A");
  list->Controls.edJobName.Text = "B";
  Answers("");
  list->CopyClick();
  EXPECT_FALSE(fs::exists(jobs / "Копия_0_B.jbf"));
  EXPECT_TRUE(fs::exists(jobs / "Копия_0_A.jbf"));
  Select("A");
  list->Controls.edJobName.Text = "B";
  Answers("6");
  list->DeleteClick();
  EXPECT_EQ(orvtest::ReadFile(jobs / "B.jbf"), b);
  EXPECT_FALSE(fs::exists(jobs / "A.jbf"));

  // A sub-job: saved under its own name, not over the sibling of the typed one.
  Select("V");
  ed.sub.Squelch = "44";
  list->SetSubJobModified(true);
  list->Controls.edSubName.Text = "W";
  Answers("6");
  list->SaveChanges(false);
  TIniFile r((jobs / "R.jbf").string());
  EXPECT_EQ(r.ReadString("V", "Squelch", ""), "44");
  EXPECT_EQ(r.ReadString("W", "Squelch", "none"), "none");
  // Discarded: the stored values of its own section come back.
  ed.sub.Squelch = "55";
  ed.sub.Fmin = 1;
  list->SetSubJobModified(true);
  Answers("7");
  list->SaveChanges(false);
  EXPECT_EQ(ed.sub.Squelch, "44");
  EXPECT_EQ(ed.sub.Fmin, 100000000);
}
