// The plug-in's keeper of the job folder: a tree that mirrors the folder's job files
// (jobs) and their sections (sub-jobs), the commands of the job editor on it (new,
// copy, rename, delete, save, switch with the editor's pending changes committed or
// refused) and what the job run and the panorama overlay share (the signal-data
// object, the threshold and reference lines, the background-database flag).
// No Qt here: the editor's tree widget shows a TJobTree, its buttons and name fields
// mirror TJobControls, and the editor's loading, saving and checking come in as
// closures.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inifile.h"
#include "jobfile.h"
#include "rpudata.h"

namespace orv {

class TOrvantData;
struct TSubJobRecord;  // the results form's sub-job record

// Node states (the tree's state images).
inline constexpr int32_t kJobStateNone = -1;
inline constexpr int32_t kJobStateRun = 1;     // the job has been run (section "Sweep")
inline constexpr int32_t kJobStateNotRun = 2;  // not run; every sub-job
inline constexpr int32_t kJobStateLocked = 3;  // failed to load, refused check, or running

inline constexpr const char* kJobRootText = "Список Заданий";
inline constexpr const char* kNoJobText = "<НЕТ>";
inline constexpr const char* kJobFileSet = ".jbf\n.brn\n.e1\n.h1\n.e2\n.h2\n.e3\n.h3";

struct TJobNode {
  std::string Text;
  int32_t State = kJobStateNone;
  int32_t Image = kJobStateNone;
  TJobNode* Parent = nullptr;
  std::vector<std::unique_ptr<TJobNode>> Children;

  int Level() const;  // 0 root, 1 job, 2 sub-job
};

// The job tree. Selecting another node calls OnChange, as a tree view's change event.
class TJobTree {
 public:
  TJobNode* Root() const { return root_.get(); }
  TJobNode* Selected() const { return selected_; }
  void Clear();
  TJobNode* AddRoot(const std::string& text);
  TJobNode* AddChild(TJobNode* parent, const std::string& text);
  // Removes a node with its children; a removed selection falls on the parent.
  void Remove(TJobNode* node);
  void Select(TJobNode* node);
  // Alphabetical (letter case ignored) at every level.
  void Sort();
  // Every node, parents before their children, in tree order.
  std::vector<TJobNode*> Nodes() const;
  bool Contains(const TJobNode* node) const;

  std::function<void(TJobNode*)> OnChange;

 private:
  std::unique_ptr<TJobNode> root_;
  TJobNode* selected_ = nullptr;
};

// The editor's buttons and name fields as the job list leaves them.
struct TJobButton {
  bool Enabled = false;
  std::string Caption;
};
struct TJobEdit {
  std::string Text;
  bool Enabled = false;
};
struct TJobControls {
  TJobButton btNewSubJob, btNewJob, btSelect, btCopy, btSave, btDelete, btCreateDB;
  TJobEdit edJobName, edSubName;
};

enum class TJobFocus { Tree, JobName, SubName };

class TJobList {
 public:
  // The job folder is rec.ProgDir + folderWord + "/", created with its parents.
  TJobList(TRPUdata& rec, const std::string& folderWord);
  ~TJobList();
  TJobList(const TJobList&) = delete;
  TJobList& operator=(const TJobList&) = delete;

  TJobTree Tree;
  TJobControls Controls;

  std::string Ext = kJobExt;  // given again to Attach
  std::string FileSet = kJobFileSet;
  uint8_t JobModified = 0;
  uint8_t SubJobModified = 0;
  uint8_t Veto = 0;
  TJobNode* CurNode = nullptr;
  std::string SubJobName;
  std::string JobName;
  int32_t JobState = kJobStateNone;
  TJobNode* AttachedNode = nullptr;
  std::vector<std::string> SubJobList;

  // The editor. A null file asks it to clear itself. The savers return false when the
  // file could not be written.
  std::function<bool(TIniFile*)> OnShowJob;
  std::function<bool(TIniFile&)> OnShowSubJob;
  std::function<bool(TIniFile&)> OnSaveJob;
  std::function<bool(TIniFile&)> OnSaveSubJob;
  std::function<bool()> OnValidate;
  // The editor's "make current": withSender false lets the results form drop its job.
  // False when the results form keeps its job (its results could not be written).
  std::function<bool(bool withSender)> OnSelect;
  // The tree's change handler before the job list's (called last by TreeChange).
  std::function<void(TJobNode*)> OldOnChange;
  std::function<void(TJobFocus)> OnFocus;
  // Called after every command, so the editor shows the tree and the controls.
  std::function<void()> OnUpdate;
  // The results form's sub-job selection (the background database walks the sub-jobs).
  std::function<TSubJobRecord*(int32_t index)> OnSelectSubJob;

  TRpuPolyline ThresholdLine{nullptr, 0, 0};
  TRpuPolyline ReferenceLine{nullptr, 0, 0};
  std::vector<float> ThresholdLevels, ReferenceLevels;  // what the lines point at
  std::unique_ptr<TOrvantData> SignalData;
  uint8_t UseBackgroundDB = 0;

  const std::string& JobDir() const { return jobDir_; }
  const std::string& IniName() const { return iniName_; }
  std::string JobPath(const std::string& job) const { return jobDir_ + job + Ext; }

  // The current job of the results form (the editor's "make current" tells it).
  void SetCurrentJob(const std::string& name) { currentJob_ = name; }
  const std::string& CurrentJob() const { return currentJob_; }

  bool Attach(const std::string& ext, const std::string& currentJob);
  void ListSubJobs(const TIniFile& jobFile);
  void AddJobNode(const std::string& fileName, TJobNode* jobNode);
  void Rebuild();
  bool ReloadJob(const std::string& fileName);
  void ReloadSubJob(const std::string& fileName);
  void SetJobModified(bool b);
  void SetSubJobModified(bool b);

  void SaveChanges(bool focus);
  void TreeChange(TJobNode* node);
  void DeleteClick();
  void RenameJob();
  void RenameSubJob();
  void CopyClick();
  void NewJobClick();
  void NewSubJobClick();

  // The files of a job: those whose name before the last "." is exactly the job's.
  std::vector<std::string> JobFiles(const std::string& job) const;
  // Why a name can't be a job or a sub-job ("" when it can).
  static std::string JobNameError(const std::string& name);
  static bool IsValidSubJobName(const std::string& name);

 private:
  void Focus(TJobFocus f);
  void Update();
  void RestoreJobName();
  void RestoreSubName();
  void ShowRoot();
  bool RenameJobFiles(const std::string& oldName, const std::string& newName);
  int Ask(const std::string& text, int icon);
  bool WithSubJobName(const std::function<bool()>& f);

  std::string jobDir_;
  std::string iniName_;
  std::string currentJob_;
};

}  // namespace orv
