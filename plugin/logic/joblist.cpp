/*
 * Keeps a tree of jobs and sub-jobs, the editor's name fields and buttons, and the job files of
 * one folder in step. A new selection runs TreeChange, which settles the entry being left (typed
 * name first, then edits) and then loads the new one through the OnShow callbacks. CurNode is the
 * entry the editor holds; JobName and SubJobName are its names in the file, while the name fields
 * may already hold other text. A save that is refused or fails sets Veto, and the step that asked
 * for it stops there. Node pointers kept outside the tree are checked with Contains before use,
 * because a rebuild destroys the nodes.
 */
#include "joblist.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "dialogs.h"
#include "helpers.h"
#include "jobfile.h"
#include "orvantdata.h"
#include "text.h"

namespace orv {
namespace {

// A save of the editor's many keys goes to the file once, whole.
template <class F>
bool SaveWhole(TIniFile& ini, F save) {
  ini.Hold();
  const bool ok = save();
  // Commit stands first so that it runs even when save returned false; the other order would skip
  // it. True needs both: each value taken and the file written.
  return ini.Commit() && ok;
}

// JobNameError looks for each of these in turn and shows the whole set in its message. Brackets
// and control characters are refused there too, with the general message.
constexpr const char* kForbiddenJobChars = "/|\\:*?\"<>";
// Opening of the questions asked before a job that has been run is changed. It ends in a line
// break, so the caller's own question starts on a new line.
constexpr const char* kRunBefore =
    "ВНИМАНИЕ!!! Задание ранее ВЫПОЛНЯЛОСЬ!!!\nИзменение параметров задания повлияет на "
    "работу других модулей программы.\n";
constexpr const char* kConfirmCaption = "Подтверждение";
constexpr const char* kWarningCaption = "Предупреждение";
constexpr const char* kErrorCaption = "ОШИБКА";
constexpr int kMaxNumber = 1000000;  // bound of the searches for a free name

void SaveFailed(const std::string& job) {
  dlg::MessageBox("Не удалось сохранить задание '" + job + "'", kErrorCaption,
                  dlg::MB_OK | dlg::MB_ICONERROR);
}

// lstat doesn't follow links, so a symbolic link whose target is gone still counts as an existing
// name.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  // The kernel tests and renames in one step here, so a file that appears after the callers' own
  // checks is still not replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system doesn't take the flag, ENOSYS that the kernel lacks the call;
  // only these two go on to the fallback. Other errors, such as a target that exists, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // link fails when the target exists, which gives the fallback the same guarantee. Between link
  // and unlink the file has both names.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // If the old name can't be removed the new one is taken away again, so that a failed rename
  // leaves the file under its old name.
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

// A copy that replaces the target only when it is whole.
bool CopyFileWhole(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  // The temporary file lies beside the target, hence on the same file system, where rename
  // replaces the target in one step.
  const std::string tmp = to + ".~tmp";
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return false;
  }
  return true;
}

// Despite its name this is a "less than" for sorting, by upper-cased bytes. Texts that differ only
// in letter case are false both ways, so the stable sort keeps their order.
bool SameNodeText(const TJobNode* a, const TJobNode* b) {
  return std::lexicographical_compare(
      a->Text.begin(), a->Text.end(), b->Text.begin(), b->Text.end(), [](char x, char y) {
        return UpCase1251(static_cast<unsigned char>(x)) < UpCase1251(static_cast<unsigned char>(y));
      });
}

// Sorts the children at every depth. Only the owning pointers change places; the nodes keep their
// addresses, so pointers to them held elsewhere stay valid.
void SortChildren(TJobNode* n) {
  std::stable_sort(n->Children.begin(), n->Children.end(),
                   [](const std::unique_ptr<TJobNode>& a, const std::unique_ptr<TJobNode>& b) {
                     return SameNodeText(a.get(), b.get());
                   });
  for (auto& c : n->Children) SortChildren(c.get());
}

// Parent first, then each child's whole branch in order.
void Collect(TJobNode* n, std::vector<TJobNode*>& out) {
  out.push_back(n);
  for (auto& c : n->Children) Collect(c.get(), out);
}

}  // namespace

// ---- the tree ----

int TJobNode::Level() const {
  // The number of parents above the node: 0 for the root, 1 for a job, 2 for a sub-job. The job
  // list tells its entries apart by this alone.
  int l = 0;
  for (const TJobNode* p = Parent; p; p = p->Parent) ++l;
  return l;
}

void TJobTree::Clear() {
  // The selection is dropped without a call of OnChange, so the owner has to reset its own node
  // pointers.
  selected_ = nullptr;
  root_.reset();
}

TJobNode* TJobTree::AddRoot(const std::string& text) {
  selected_ = nullptr;
  root_ = std::make_unique<TJobNode>();
  root_->Text = text;
  return root_.get();
}

// The tree owns the node. The pointer returned stays good while siblings are added, since a
// growing vector moves only the unique_ptrs.
TJobNode* TJobTree::AddChild(TJobNode* parent, const std::string& text) {
  if (!parent) return nullptr;
  auto n = std::make_unique<TJobNode>();
  n->Text = text;
  n->Parent = parent;
  parent->Children.push_back(std::move(n));
  return parent->Children.back().get();
}

void TJobTree::Remove(TJobNode* node) {
  if (!node || !Contains(node)) return;
  // When the selected node is the removed one or lies below it, the selection moves to the removed
  // node's parent. This happens before the erase, while the chain of parents can still be read,
  // and without OnChange; a caller that needs the reaction calls TreeChange itself.
  for (const TJobNode* p = selected_; p; p = p->Parent) {
    if (p == node) {
      selected_ = node->Parent;
      break;
    }
  }
  if (!node->Parent) {
    Clear();
    return;
  }
  auto& siblings = node->Parent->Children;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [node](const std::unique_ptr<TJobNode>& c) { return c.get() == node; }),
                 siblings.end());
}

void TJobTree::Select(TJobNode* node) {
  // Selecting the selected node again does nothing, so OnChange isn't repeated. Null is accepted
  // and clears the selection.
  if (node == selected_ || (node && !Contains(node))) return;
  // Set before OnChange runs: when the handler selects the same node again, as TreeChange does,
  // the call returns at once instead of recursing.
  selected_ = node;
  if (OnChange) OnChange(node);
}

void TJobTree::Sort() {
  if (root_) SortChildren(root_.get());
}

std::vector<TJobNode*> TJobTree::Nodes() const {
  std::vector<TJobNode*> out;
  if (root_) Collect(root_.get(), out);
  return out;
}

bool TJobTree::Contains(const TJobNode* node) const {
  // Compared by address only: a node removed earlier is never read.
  if (!node) return false;
  for (const TJobNode* n : Nodes())
    if (n == node) return true;
  return false;
}

// ---- the job list ----

TJobList::TJobList(TRPUdata& rec, const std::string& folderWord) {
  // Without a program folder the job folder is taken relative to the working directory.
  const std::string progDir = rec.ProgDir ? rec.ProgDir : "";
  jobDir_ = progDir + folderWord + "/";
  std::error_code ec;
  // With an error code the call doesn't throw; a folder that already exists is no error.
  std::filesystem::create_directories(jobDir_, ec);
  iniName_ = rec.IniPath ? rec.IniPath : "";
  // The handler keeps this, so it is valid only while the list stays at its address.
  Tree.OnChange = [this](TJobNode* n) { TreeChange(n); };
  SignalData = std::make_unique<TOrvantData>(progDir + "AFU.INI", &rec);
  Controls.btNewJob.Enabled = true;
}

TJobList::~TJobList() = default;

void TJobList::Focus(TJobFocus f) {
  if (OnFocus) OnFocus(f);
}

void TJobList::Update() {
  if (OnUpdate) OnUpdate();
}

// Returns the button pressed. Callers compare it with mrYes, so every other answer counts as a
// refusal.
int TJobList::Ask(const std::string& text, int icon) {
  const char* caption = icon == dlg::MB_ICONWARNING ? kWarningCaption : kConfirmCaption;
  return dlg::MessageBox(text, caption, dlg::MB_YESNO | icon);
}

bool TJobList::Attach(const std::string& ext, const std::string& currentJob) {
  Ext = ext;
  // Rebuild also clears CurNode, so selecting the root below really runs TreeChange and puts the
  // editor into its state without a job.
  Rebuild();
  TJobNode* root = Tree.Root();
  root->State = root->Image = kJobStateNone;
  Tree.Select(root);
  Tree.Sort();
  TJobNode* found = nullptr;
  for (TJobNode* n : Tree.Nodes()) {
    // Only jobs: a sub-job may carry the name of another job.
    if (n->Level() == 1 && n->Text == currentJob) {
      found = n;
      break;
    }
  }
  if (found) {
    // Selecting loads the job and locks its node when that fails. The state is therefore tested
    // after it, and OnSelect isn't told of a job that couldn't be loaded.
    Tree.Select(found);
    AttachedNode = found;
    if (found->State != kJobStateLocked && OnSelect) OnSelect(true);
  }
  JobModified = SubJobModified = 0;
  Update();
  return found != nullptr;
}

void TJobList::ListSubJobs(const TIniFile& jobFile) { SubJobList = ListSubJobSections(jobFile); }

// Opens the job's file once, for both the sub-job nodes and the job's state. A lock isn't known
// from the file; Rebuild puts it back afterwards.
void TJobList::AddJobNode(const std::string& fileName, TJobNode* jobNode) {
  TIniFile ini(jobDir_ + fileName);
  for (const std::string& s : ListSubJobSections(ini)) {
    TJobNode* c = Tree.AddChild(jobNode, s);
    c->Image = kJobStateNone;
    c->State = kJobStateNotRun;
  }
  jobNode->State = JobHasRun(ini) ? kJobStateRun : kJobStateNotRun;
}

void TJobList::Rebuild() {
  // The current job's node is made again under its name, and a lock (the job runs, or
  // its check was refused) stays on it.
  const std::string attached = AttachedNode && Tree.Contains(AttachedNode) ? AttachedNode->Text : "";
  // Read before Clear destroys the node. An empty name ends the test first, so a stale
  // AttachedNode isn't read.
  const bool locked = !attached.empty() && AttachedNode->State == kJobStateLocked;
  Tree.Clear();
  TJobNode* root = Tree.AddRoot(kJobRootText);
  std::string names = ListFiles(jobDir_ + "*" + Ext);
  int pos = 1;
  while (pos <= int(names.size())) {
    std::string name = ScanToken(names, "\n", pos);
    // A name that is nothing but the extension has no job name in front and is skipped. "A.jbf"
    // with ".jbf" leaves 5 - 4 = 1 character, "A".
    if (name.size() <= Ext.size()) continue;
    TJobNode* job = Tree.AddChild(root, name.substr(0, name.size() - Ext.size()));
    AddJobNode(name, job);
  }
  CurNode = nullptr;
  AttachedNode = nullptr;
  for (auto& c : root->Children) {
    if (attached.empty() || c->Text != attached) continue;
    AttachedNode = c.get();
    if (locked) c->State = c->Image = kJobStateLocked;
    break;
  }
}

// Loads the job's file into the editor. False when the editor refused it or its changes couldn't
// be written; TreeChange answers that with a lock.
bool TJobList::ReloadJob(const std::string& fileName) {
  TIniFile ini(jobDir_ + fileName);
  ini.Hold();
  // Without a callback the job counts as shown.
  const bool shown = OnShowJob ? OnShowJob(&ini) : true;
  // What the editor changed while showing the job (a correction the operator agreed
  // to) reaches the file here. A change refused earlier the editor has reported.
  const bool refused = ini.WriteFailed();
  const bool written = ini.Commit();
  if (!written && !refused) {
    const std::string job =
        fileName.size() > Ext.size() ? fileName.substr(0, fileName.size() - Ext.size()) : fileName;
    SaveFailed(job);
  }
  // Editor and file were just brought together, so the marks of both job and sub-job go.
  // SaveChanges relies on this when it orders its reloads.
  JobModified = SubJobModified = 0;
  Controls.btSave.Enabled = false;
  return shown && written;
}

bool TJobList::WithSubJobName(const std::function<bool()>& f) {
  // The editor reads and writes the sub-job named in its name field: meanwhile the
  // field holds the name the sub-job has in the file.
  const std::string typed = Controls.edSubName.Text;
  Controls.edSubName.Text = SubJobName;
  const bool ok = f();
  // The typed name returns whatever f reported, so that a rename not yet settled isn't lost.
  Controls.edSubName.Text = typed;
  return ok;
}

// Shows the sub-job named by SubJobName, so the caller must have set that name first.
void TJobList::ReloadSubJob(const std::string& fileName) {
  TIniFile ini(jobDir_ + fileName);
  if (OnShowSubJob) WithSubJobName([&] { return OnShowSubJob(ini); });
  SubJobModified = 0;
}

void TJobList::SetJobModified(bool b) {
  JobModified = b ? 1 : 0;
  Controls.btSave.Enabled = b;
  Update();
}

void TJobList::SetSubJobModified(bool b) {
  SubJobModified = b ? 1 : 0;
  // Clearing the sub-job's mark leaves the button as it was, because edits of the job itself may
  // still wait to be saved.
  Controls.btSave.Enabled = b || Controls.btSave.Enabled;
  Update();
}

// Writes the edits of CurNode, or drops them when the operator declines to change a job that has
// been run. Veto is only ever set here: a caller that wants to know the outcome clears it first
// and reads it afterwards.
void TJobList::SaveChanges(bool focus) {
  if ((!JobModified && !SubJobModified) || !CurNode || !Tree.Contains(CurNode)) return;
  // Goes back to the edited entry before the checks, so a refused save leaves it selected.
  // TreeChange returns at once for it, as it is CurNode already.
  Tree.Select(CurNode);
  if (OnValidate && !OnValidate()) {
    Veto = 1;
    Update();
    return;
  }
  // The entry's own file and section: a name typed and not yet left is taken only when
  // its field is left.
  const std::string job = JobName;
  // On any answer but yes the editor is filled again from the file, and the edits are gone.
  if (JobState == kJobStateRun &&
      Ask(std::string(kRunBefore) + "Параметры задания были изменены.\n Сохранить задание?",
          dlg::MB_ICONQUESTION) != dlg::mrYes) {
    // The sub-job comes first: ReloadJob clears both marks, so in the other order the sub-job's
    // edits would stay on screen.
    if (SubJobModified) ReloadSubJob(job + Ext);
    if (JobModified) ReloadJob(job + Ext);
  } else {
    TIniFile ini(JobPath(job));
    const bool ok = SaveWhole(ini, [&] {
      bool saved = true;
      // The result so far stands after the call, so one part that fails doesn't keep the other
      // from being tried.
      if (SubJobModified && OnSaveSubJob) saved = WithSubJobName([&] { return OnSaveSubJob(ini); }) && saved;
      if (JobModified && OnSaveJob) saved = OnSaveJob(ini) && saved;
      return saved;
    });
    if (!ok) {
      // Nothing is called saved that wasn't: the edits stay, and so does the entry.
      SaveFailed(job);
      Veto = 1;
      Update();
      return;
    }
  }
  Controls.btSave.Enabled = false;
  JobModified = SubJobModified = 0;
  if (focus) Focus(TJobFocus::Tree);
  Update();
}

// State of the editor without a job. The same placeholder goes into the job field and JobName, so
// the two agree and no rename is seen; a null file tells the editor that there is nothing to show.
void TJobList::ShowRoot() {
  Controls.btSelect.Enabled = false;
  Controls.btNewSubJob.Enabled = false;
  Controls.btCopy = {false, "Копировать"};
  Controls.btDelete = {false, "Удалить"};
  Controls.btSave.Enabled = false;
  Controls.edJobName.Text = kNoJobText;
  JobName = kNoJobText;
  Controls.edJobName.Enabled = false;
  Controls.edSubName.Text = kNoJobText;
  Controls.btCreateDB.Enabled = false;
  if (OnShowJob) OnShowJob(nullptr);
  // Cleared after the callback, so that a mark set while the editor empties its fields doesn't
  // count as an edit.
  JobModified = SubJobModified = 0;
}

// Leaves CurNode and enters node. The old entry is settled completely before CurNode changes,
// because saving and renaming work on CurNode, JobName and SubJobName.
void TJobList::TreeChange(TJobNode* node) {
  if (!node || node == CurNode || !Tree.Contains(node)) return;
  if (CurNode && Tree.Contains(CurNode)) {
    // The name goes first, so the edits are then saved under the name the entry ends up with. A
    // refused rename puts the old name back and doesn't stop the change of entry; only Veto does.
    if (CurNode->Level() == 1 && CurNode->Text != Controls.edJobName.Text) RenameJob();
    else if (CurNode->Level() == 2 && CurNode->Text != Controls.edSubName.Text) RenameSubJob();
  }
  Veto = 0;
  SaveChanges(false);
  if (Veto) {
    Update();
    return;
  }
  // Renaming and saving call back into the program, which may have rebuilt the tree, so the target
  // is looked up again.
  if (!Tree.Contains(node)) return;
  // Set before Select, so that a nested OnChange for this node ends at the first test of this
  // method.
  CurNode = node;
  Tree.Select(node);
  JobState = node->State;
  const int level = node->Level();
  if (level == 1) {
    if (!ReloadJob(node->Text + Ext)) node->State = kJobStateLocked;
    const bool usable = node->State != kJobStateLocked;
    // Taken again because the load above may have locked the job.
    JobState = node->State;
    Controls.btNewSubJob.Enabled = true;
    Controls.btDelete = {usable, "Удалить задание"};
    // A job without sub-jobs has nothing to run and can't be selected.
    Controls.btSelect.Enabled = usable && !node->Children.empty();
    Controls.btCopy = {usable, "Копировать задание"};
    Controls.btCreateDB.Enabled = true;
    Controls.edJobName.Text = node->Text;
    JobName = node->Text;
    SubJobName = "NoName";
    JobModified = SubJobModified = 0;
    Controls.btSave.Enabled = false;
  } else if (level == 2) {
    TJobNode* parent = node->Parent;
    Controls.btSelect.Enabled = false;
    Controls.btNewSubJob.Enabled = false;
    Controls.edSubName.Text = node->Text;
    // Must come before ReloadSubJob, which finds the section by this name.
    SubJobName = node->Text;
    if (!ReloadJob(parent->Text + Ext)) node->State = kJobStateLocked;
    ReloadSubJob(parent->Text + Ext);
    const bool usable = parent->State != kJobStateLocked;
    Controls.btNewSubJob.Enabled = usable;
    Controls.btDelete = {usable, "Удалить подзадание"};
    Controls.btCopy = {usable, "Копировать подзадание"};
    Controls.edJobName.Text = parent->Text;
    Controls.btCreateDB.Enabled = false;
    JobName = parent->Text;
    SubJobName = node->Text;
    Controls.btSave.Enabled = false;
    JobModified = SubJobModified = 0;
    // A sub-job's edits go to the job's file, so the job's state decides whether the operator is
    // asked before a save.
    JobState = parent->State;
  } else {
    ShowRoot();
  }
  Controls.edJobName.Enabled = level == 1;
  Controls.edSubName.Enabled = level == 2;
  // Reached only when the change went through; after a veto the earlier handler hears nothing.
  if (OldOnChange) OldOnChange(node);
  Update();
}

// Full paths of the job's files, whatever their extension. Rename and delete take their lists from
// here, so databases and results beside the job file go along with it.
std::vector<std::string> TJobList::JobFiles(const std::string& job) const {
  std::vector<std::string> out;
  // An empty name would match hidden files such as ".x", whose part before the dot is empty.
  if (job.empty()) return out;
  DIR* d = ::opendir(jobDir_.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    // The last dot divides name and extension: "A.B.jbf" belongs to the job "A.B" and not to "A".
    const size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot + 1 >= n.size() || n.compare(0, dot, job) != 0 ||
        dot != job.size())
      continue;
    struct stat st {};
    // Only regular files count; folders and symbolic links of that name are left alone.
    if (::lstat((jobDir_ + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(jobDir_ + n);
  }
  ::closedir(d);
  // readdir gives no fixed order; sorting makes the order of moves and messages repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the message to show, or an empty text when the name can be used.
std::string TJobList::JobNameError(const std::string& name) {
  const std::string forbidden = kForbiddenJobChars;
  for (char c : forbidden) {
    if (name.find(c) != std::string::npos) {
      return std::string("ВНИМАНИЕ! Недопустимый символ '") + c +
             "' в имени задания.\n    Нельзя использовать символы " + forbidden +
             "\nПереименуйте задание";
    }
  }
  bool bad = name.empty() || name == "." || name == "..";
  // The cast matters: where char is signed, bytes from 128 up, such as Cyrillic letters, would be
  // negative and pass for control characters.
  for (char c : name) bad = bad || c == '[' || c == ']' || static_cast<unsigned char>(c) < 32;
  return bad ? "ВНИМАНИЕ! Недопустимое имя задания.\n Переименуйте задание" : "";
}

// A name such as "sweep" or "_x" is refused because the section would be written but not listed as
// a sub-job when the tree is built again.
bool TJobList::IsValidSubJobName(const std::string& name) {
  if (!IsWritableSectionName(name) || !IsSubJobSection(name)) return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '/' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

void TJobList::RestoreJobName() {
  Controls.edJobName.Text = JobName;
  if (CurNode && Tree.Contains(CurNode) && CurNode->Level() == 1) CurNode->Text = JobName;
  Focus(TJobFocus::JobName);
}

void TJobList::RestoreSubName() {
  // The editor renames the node while the name is typed: it goes back as well.
  Controls.edSubName.Text = SubJobName;
  if (CurNode && Tree.Contains(CurNode) && CurNode->Level() == 2) CurNode->Text = SubJobName;
  Focus(TJobFocus::SubName);
}

// Works in three steps: plan all moves, check all targets, then move. A name clash found by the
// check thus costs nothing, and a later failure is undone in reverse order.
bool TJobList::RenameJobFiles(const std::string& oldName, const std::string& newName) {
  struct Move {
    std::string from, to;
  };
  std::vector<Move> moves;
  for (const std::string& f : JobFiles(oldName)) {
    // What follows folder and name is the extension with its dot: "jobs/A.jbf" with "jobs/" and
    // "A" is cut at 5 + 1 = 6, which leaves ".jbf".
    const std::string ext = f.substr(jobDir_.size() + oldName.size());
    moves.push_back({f, jobDir_ + newName + ext});
  }
  for (const Move& m : moves) {
    if (FileExists(m.to)) {
      dlg::MessageBox("ВНИМАНИЕ! Задание с таким именем уже существует.\n Переименуйте задание",
                      kWarningCaption, dlg::MB_OK | dlg::MB_ICONWARNING);
      return false;
    }
  }
  for (size_t i = 0; i < moves.size(); ++i) {
    if (RenameNoReplace(moves[i].from, moves[i].to)) continue;
    dlg::MessageBox("Не удалось переименовать файл " + moves[i].from, kErrorCaption,
                    dlg::MB_OK | dlg::MB_ICONERROR);
    // Back to the old name: a job is never left half renamed.
    for (size_t j = i; j-- > 0;) RenameNoReplace(moves[j].to, moves[j].from);
    return false;
  }
  // The background databases moved with the job: their paths in the job file follow,
  // in one write. When that fails the files go back to the old name.
  TIniFile ini(JobPath(newName));
  ini.Hold();
  for (const char* key : {"EDataBaseFile", "HDataBaseFile"}) {
    const std::string path = ini.ReadString(kJobMainSection, key, "");
    for (const Move& m : moves) {
      // Only a path written exactly like a moved file's is changed. A database kept elsewhere, or
      // under another name, keeps its entry.
      if (!path.empty() && path == m.from) {
        ini.WriteString(kJobMainSection, key, m.to);
        break;
      }
    }
  }
  if (!ini.Commit()) {
    SaveFailed(oldName);
    for (size_t j = moves.size(); j-- > 0;) RenameNoReplace(moves[j].to, moves[j].from);
    return false;
  }
  return true;
}

void TJobList::RenameJob() {
  if (Controls.edJobName.Text == JobName) return;
  if (!CurNode || !Tree.Contains(CurNode) || CurNode->Level() != 1) return;
  std::string name = Controls.edJobName.Text;
  // Blanks become "_" before any check, so "A B" and "A_B" are one name; when the result is the
  // present name nothing is renamed.
  std::replace(name.begin(), name.end(), ' ', '_');
  Controls.edJobName.Text = name;
  if (name == JobName) {
    Update();
    return;
  }
  const std::string error = JobNameError(name);
  if (!error.empty()) {
    dlg::MessageBox(error, kWarningCaption, dlg::MB_OK | dlg::MB_ICONWARNING);
    RestoreJobName();
    Update();
    return;
  }
  // Not only the job file: no file of the job may meet a file of the new name.
  bool taken = FileExists(JobPath(name));
  // Each file's extension is tried with the new name: with "A.x" in the job, an existing "B.x"
  // blocks the rename to "B" even when there is no "B.jbf".
  for (const std::string& f : JobFiles(JobName))
    taken = taken || FileExists(jobDir_ + name + f.substr(jobDir_.size() + JobName.size()));
  if (taken) {
    dlg::MessageBox("ВНИМАНИЕ! Задание с таким именем уже существует.\n Переименуйте задание",
                    kWarningCaption, dlg::MB_OK | dlg::MB_ICONWARNING);
    RestoreJobName();
    Update();
    return;
  }
  const std::string oldName = JobName;
  if (Ask("ВНИМАНИЕ!!!\nФайл ''" + oldName + Ext + "'' будет переименован в файл ''" + name + Ext +
              "''.\nВсе связанные с заданием файлы также будут переименованы.\nПродолжить?",
          dlg::MB_ICONWARNING) != dlg::mrYes) {
    RestoreJobName();
    Update();
    return;
  }
  // The results form lets the current job go before its files move (not when its
  // results can't be written: then nothing moves); another job's failed rename leaves
  // the current job where it is.
  const bool wasCurrent = currentJob_ == oldName;
  if (wasCurrent && OnSelect && !OnSelect(false)) {
    RestoreJobName();
    Update();
    return;
  }
  if (!RenameJobFiles(oldName, name)) {
    RestoreJobName();
    // The job was released just before; it is taken back under its old name.
    if (wasCurrent && OnSelect) OnSelect(true);
    Update();
    return;
  }
  // Follows the files before OnSelect(true) below, as do JobName and the node's text, so that a
  // handler reading them finds the new name.
  if (wasCurrent) currentJob_ = name;
  Controls.btDelete.Enabled = true;
  Controls.btCopy.Enabled = true;
  JobName = name;
  CurNode->Text = name;
  // The renamed job becomes current, unless the current one keeps its results.
  if (OnSelect && (wasCurrent || OnSelect(false))) OnSelect(true);
  Update();
}

void TJobList::RenameSubJob() {
  if (Controls.edSubName.Text == SubJobName) return;
  if (!CurNode || !Tree.Contains(CurNode) || CurNode->Level() != 2) return;
  const std::string name = Controls.edSubName.Text;
  if (!IsValidSubJobName(name)) {
    dlg::MessageBox("ВНИМАНИЕ! Недопустимое имя подзадания.\n Переименуйте задание",
                    kWarningCaption, dlg::MB_OK | dlg::MB_ICONWARNING);
    RestoreSubName();
    Update();
    return;
  }
  TIniFile ini(JobPath(JobName));
  // Tested before the save: writing into a section already there would overwrite another sub-job.
  if (ini.SectionExists(name)) {
    dlg::MessageBox("ВНИМАНИЕ! Подзадание с таким именем уже существует.\n Переименуйте подзадание",
                    kWarningCaption, dlg::MB_OK | dlg::MB_ICONWARNING);
    RestoreSubName();
    Update();
    return;
  }
  // The values under the new name and the old section gone reach the file in one
  // write of the whole file: when anything fails the file stays as it was (a hold
  // that is not committed writes nothing).
  ini.Hold();
  // The name field already holds the new name, so the editor saves there directly, without
  // WithSubJobName. SubJobName is still the old section, which is the one erased.
  const bool staged = (!OnSaveSubJob || OnSaveSubJob(ini)) && ini.EraseSection(SubJobName);
  if (!staged || !ini.Commit()) {
    SaveFailed(JobName);
    RestoreSubName();
    Update();
    return;
  }
  SubJobName = name;
  CurNode->Text = name;
  Update();
}

void TJobList::DeleteClick() {
  TJobNode* node = CurNode;
  if (!node || !Tree.Contains(node)) return;
  const int level = node->Level();
  // The root and the state without a job have nothing to delete.
  if (level == 1 && Controls.edJobName.Text != kNoJobText) {
    if (Ask("Задание будет удалено БЕЗВОЗВРАТНО.\nВы уверены, что хотите удалить задание?",
            dlg::MB_ICONWARNING) != dlg::mrYes)
      return;
    const std::string job = node->Text;  // not a name typed and not yet left
    if (currentJob_ == job) {
      // The results form lets the deleted job go; when it keeps it (its results can't
      // be written) the job stays whole.
      if (OnSelect && !OnSelect(false)) {
        Update();
        return;
      }
      currentJob_.clear();
    }
    std::string failed;
    for (const std::string& f : JobFiles(job)) {
      // A file that can't be deleted doesn't stop the others; the failures are gathered into one
      // message.
      if (::unlink(f.c_str()) != 0) failed += "\n" + f;
    }
    if (!failed.empty()) {
      dlg::MessageBox("Не удалось удалить файлы:" + failed, kErrorCaption,
                      dlg::MB_OK | dlg::MB_ICONERROR);
    }
    // Cleared before the selection changes, so that TreeChange doesn't try to rename or save the
    // entry just deleted.
    CurNode = nullptr;
    if (AttachedNode == node) AttachedNode = nullptr;
    JobModified = SubJobModified = 0;
    Tree.Remove(node);
    Controls.btDelete.Enabled = false;
    TJobNode* root = Tree.Root();
    // Remove has moved the selection to the root without OnChange. The last job left is selected
    // next; with none left, Select would ignore the root as already selected, so TreeChange is
    // called directly.
    if (Tree.Selected() == root && !root->Children.empty()) Tree.Select(root->Children.back().get());
    else TreeChange(Tree.Selected());
    Focus(TJobFocus::Tree);
  } else if (level == 2) {
    const std::string text =
        JobState == kJobStateRun
            ? std::string(kRunBefore) +
                  "Подзадание будет удалено БЕЗВОЗВРАТНО.\nВы уверены, что хотите удалить подзадание?"
            : "Подзадание будет удалено БЕЗВОЗВРАТНО.\nВы уверены, что хотите удалить подзадание?";
    if (Ask(text, dlg::MB_ICONWARNING) != dlg::mrYes) return;
    // The node goes only with its section: the tree stays as the file is.
    TIniFile ini(JobPath(JobName));
    if (!ini.EraseSection(node->Text)) {
      SaveFailed(JobName);
      Update();
      return;
    }
    TJobNode* parent = node->Parent;
    CurNode = nullptr;
    JobModified = SubJobModified = 0;
    Tree.Remove(node);
    Tree.Select(parent);
    // The parent is usually selected already after Remove, and Select then does nothing. A CurNode
    // that isn't the parent shows that it hasn't been loaded yet.
    if (CurNode != parent) TreeChange(parent);
    Focus(TJobFocus::Tree);
  }
  Update();
}

void TJobList::CopyClick() {
  TJobNode* node = CurNode;
  if (!node || !Tree.Contains(node)) return;
  const int level = node->Level();
  if (level == 1) {
    // The copy is made of the files: what was edited is saved first (or kept, when
    // the editor refuses it), never dropped by the rebuilt tree.
    Veto = 0;
    SaveChanges(false);
    if (Veto) return;
    const std::string job = JobName;  // not a name typed and not yet left
    std::string copy;
    for (int n = 0; n < kMaxNumber; ++n) {
      copy = "Копия_" + IntToStr(n) + "_" + job;
      // Takes the first free number: with "Копия_0_A" present the copy of "A" becomes "Копия_1_A".
      if (!FileExists(JobPath(copy))) break;
    }
    // The job file comes first, then the extensions of FileSet. Doubles are dropped, so no file is
    // copied twice.
    std::vector<std::string> exts{Ext};
    int pos = 1;
    while (pos <= int(FileSet.size())) {
      std::string e = ScanToken(FileSet, "\n", pos);
      if (!e.empty() && std::find(exts.begin(), exts.end(), e) == exts.end()) exts.push_back(e);
    }
    std::string failed;
    for (const std::string& e : exts) {
      const std::string from = jobDir_ + job + e;
      // A job need not have every kind of file; one that is absent is no failure.
      if (!FileExists(from)) continue;
      if (!CopyFileWhole(from, jobDir_ + copy + e)) failed += "\n" + from;
    }
    if (!failed.empty()) {
      dlg::MessageBox("Не удалось скопировать файлы:" + failed, kErrorCaption,
                      dlg::MB_OK | dlg::MB_ICONERROR);
    }
    // Destroys all nodes, including node above, so the copy is looked up by name in the new tree.
    Rebuild();
    TJobNode* copyNode = nullptr;
    for (auto& c : Tree.Root()->Children)
      if (c->Text == copy) copyNode = c.get();
    if (copyNode) {
      Tree.Select(copyNode);
      Tree.Sort();
      copyNode->Image = kJobStateNone;
      copyNode->State = kJobStateNotRun;
      CurNode = copyNode;
    } else {
      // Without a node the copy's job file wasn't made, and the root is shown instead.
      Tree.Select(Tree.Root());
    }
    JobModified = 0;
    Focus(TJobFocus::Tree);
  } else if (level == 2) {
    if (JobState == kJobStateRun &&
        Ask(std::string(kRunBefore) + "Параметры Задания были изменены.\n Продолжить?",
            dlg::MB_ICONQUESTION) != dlg::mrYes)
      return;
    TIniFile ini(JobPath(JobName));
    std::string name;
    for (int n = 0; n < kMaxNumber; ++n) {
      name = "Копия " + IntToStr(n) + " " + node->Text;
      if (!ini.SectionExists(name)) break;
    }
    // The copy comes into the tree once it is in the file; otherwise the sub-job stays
    // selected with its edits.
    const std::string typed = Controls.edSubName.Text;
    // The editor saves under the name in its field, so the copy's name goes there first; the
    // original section isn't written.
    Controls.edSubName.Text = name;
    if (OnSaveSubJob && !SaveWhole(ini, [&] { return OnSaveSubJob(ini); })) {
      SaveFailed(JobName);
      Controls.edSubName.Text = typed;
      Update();
      return;
    }
    TJobNode* parent = node->Parent;
    // With the old sub-job still current, TreeChange would see the copy's name in the field as a
    // typed name and try to rename the original.
    CurNode = parent;
    TJobNode* child = Tree.AddChild(parent, name);
    // Set before the selection changes, so that edits still marked are saved to the copy's section
    // and not to the original's.
    SubJobName = name;
    Tree.Select(child);
    child->Image = kJobStateNone;
    child->State = kJobStateNotRun;
    Tree.Sort();
    CurNode = child;
    Focus(TJobFocus::Tree);
  }
  SubJobModified = 0;
  Focus(TJobFocus::Tree);
  Update();
}

void TJobList::NewJobClick() {
  Veto = 0;
  SaveChanges(false);
  if (Veto) return;
  TJobNode* root = Tree.Root();
  if (!root) return;
  std::string name;
  // Starts at the number of jobs, usually the first free one: with three jobs, "Задание_3".
  for (int n = int(root->Children.size()); n < kMaxNumber; ++n) {
    name = "Задание_" + IntToStr(n);
    if (!FileExists(JobPath(name))) break;
  }
  TJobNode* node = Tree.AddChild(root, name);
  node->Image = node->State = kJobStateNone;
  TIniFile ini(JobPath(name));
  // The new job has no file yet, so the editor fills itself with its defaults, which are then
  // saved as the job's first contents.
  if (OnShowJob) OnShowJob(&ini);
  if (OnSaveJob && !SaveWhole(ini, [&] { return OnSaveJob(ini); })) {
    SaveFailed(name);
    Tree.Remove(node);
    Update();
    return;
  }
  // The editor holds the new job while CurNode is still the old entry. A mark left set would make
  // the selection below save these values to the old job's file.
  JobModified = SubJobModified = 0;
  Controls.btSave.Enabled = false;
  Tree.Sort();
  Focus(TJobFocus::Tree);
  Tree.Select(node);
  Update();
}

void TJobList::NewSubJobClick() {
  Veto = 0;
  SaveChanges(false);
  if (Veto) return;
  TJobNode* node = CurNode;
  if (!node || !Tree.Contains(node) || node->Level() == 0) return;
  // From a sub-job the new one becomes its sibling, so the tree doesn't grow below level 2.
  TJobNode* parent = node->Level() == 1 ? node : node->Parent;
  if (JobState == kJobStateRun &&
      Ask(std::string(kRunBefore) + "Параметры Задания были изменены.\n Добавить подзадание?",
          dlg::MB_ICONQUESTION) != dlg::mrYes)
    return;
  TIniFile ini(JobPath(JobName));
  std::string name;
  for (int n = int(parent->Children.size()); n < kMaxNumber; ++n) {
    name = "Подзадание " + IntToStr(n);
    if (!ini.SectionExists(name)) break;
  }
  // The editor takes the new sub-job's defaults under its name. The node comes into the
  // tree once they are in the file; otherwise the entry selected before is shown again.
  const std::string oldName = SubJobName, typed = Controls.edSubName.Text;
  // SubJobName and the field change together. When the selection moves on from another sub-job,
  // TreeChange finds its text different from the field, but RenameSubJob sees the two agree and
  // leaves the old section alone.
  SubJobName = name;
  Controls.edSubName.Text = name;
  if (OnShowSubJob) OnShowSubJob(ini);
  if (OnSaveSubJob && !SaveWhole(ini, [&] { return OnSaveSubJob(ini); })) {
    SaveFailed(JobName);
    SubJobName = oldName;
    Controls.edSubName.Text = typed;
    // Only a sub-job has values to bring back; from a job itself the names alone are restored.
    if (node->Level() == 2) ReloadSubJob(JobName + Ext);
    Update();
    return;
  }
  TJobNode* child = Tree.AddChild(parent, name);
  child->Image = child->State = kJobStateNone;
  Tree.Sort();
  Focus(TJobFocus::Tree);
  Tree.Select(child);
  SubJobModified = 0;
  Update();
}

}  // namespace orv
