/*
 * Routes boxes, prompts and modal forms either to a script or to the user interface. The entry
 * points first call Scripted, which logs the box and takes the next answer; a missing or unusable
 * answer becomes that kind of box's default. With scripting off the call goes to the installed
 * Backend, or to ExecModal for a form, and without a backend the default is returned. The script
 * lives in a hub shared across the process under the hub's mutex, while the backend pointer has
 * its own.
 */
#include "dialogs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "text.h"

namespace orv::dlg {
namespace {

struct Script {
  bool fromEnvChecked = false;
  bool active = false;
  std::string log;
  std::vector<std::string> answers;
  size_t next = 0;
};

// The script and its cursor are one for the whole process: the program and every
// library it loads that carries its own copy of this layer answer boxes from the same
// sequence. The program exports its state under a fixed name; a loaded library finds
// it there and uses it instead of its own.
struct Hub {
  uint32_t magic = 0x4F524448;  // layout check between copies of this unit
  uint32_t size = sizeof(Hub);
  std::mutex mutex;
  Script script;
};
Hub g_ownHub;

}  // namespace
}  // namespace orv::dlg

// Unmangled and visible because TheHub looks it up by this exact name with dlsym.
extern "C" __attribute__((visibility("default"))) void* OrvDialogScriptHub() {
  return &orv::dlg::g_ownHub;
}

namespace orv::dlg {
namespace {

Hub& TheHub() {
  static Hub* hub = [] {
    using Fn = void* (*)();
    // The main program's handle: a lookup through it starts at the program, never at
    // the calling library.
    Fn fn = nullptr;
    if (void* self = ::dlopen(nullptr, RTLD_NOW)) {
      fn = reinterpret_cast<Fn>(::dlsym(self, "OrvDialogScriptHub"));
      ::dlclose(self);
    }
    if (fn && fn != &OrvDialogScriptHub) {
      auto* other = static_cast<Hub*>(fn());
      // Sharing requires the same layout on both sides; if magic or size differs, this copy keeps
      // its own hub and its own answer sequence.
      if (other && other->magic == g_ownHub.magic && other->size == sizeof(Hub)) return other;
    }
    return &g_ownHub;
  }();
  return *hub;
}

// Guards the script; the backend pointer is this copy's own.
std::mutex g_backendMutex;
Backend* g_backend = nullptr;

// Empty entries are kept, since they hold a place in the sequence: "1,,6" gives three answers and
// the second box takes its default. An empty string gives no answers.
std::vector<std::string> SplitAnswers(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size() && !s.empty()) {
    size_t e = s.find(',', i);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(i, e - i));
    i = e + 1;
  }
  return out;
}

// Call with the hub's mutex held. The environment is read once, on first use, and the flag is set
// even when no log is named.
Script& Current() {
  Script& g_script = TheHub().script;
  if (!g_script.fromEnvChecked) {
    g_script.fromEnvChecked = true;
    const char* log = std::getenv("ORVANT_DIALOGS");
    if (log && *log) {
      g_script.active = true;
      g_script.log = log;
      const char* a = std::getenv("ORVANT_ANSWERS");
      g_script.answers = SplitAnswers(a ? a : "");
      g_script.next = 0;
    }
  }
  return g_script;
}

// Logs one box and takes the next scripted answer ("" when none is left).
// Returns false when scripting is off.
bool Scripted(const std::string& caption, const std::string& text, std::string& answer) {
  // One lock covers both the log line and the answer, so their order agrees when several threads
  // raise boxes.
  std::lock_guard<std::mutex> lk(TheHub().mutex);
  Script& s = Current();
  if (!s.active) return false;
  std::string line = Cp1251ToUtf8(caption) + "|";
  for (char c : Cp1251ToUtf8(text)) {
    if (c == '\n') line += "\\n";
    else if (c != '\r') line += c;
  }
  line += "\n";
  // Opened and closed for each box, so the line is written out before the box is answered. If the
  // file can't be opened, the answer is still taken.
  if (std::FILE* f = std::fopen(s.log.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  answer = s.next < s.answers.size() ? s.answers[s.next++] : std::string();
  return true;
}

// "6" -> 6; "1:text" -> 1 and text; "" -> -1.
int AnswerCode(const std::string& a, std::string* text) {
  if (a.empty()) return -1;
  size_t colon = a.find(':');
  std::string num = a.substr(0, colon);
  // The text is set before the number is checked: ":abc" yields -1 and still delivers "abc", which
  // InputQuery accepts as OK.
  if (text && colon != std::string::npos) *text = Utf8ToCp1251(a.substr(colon + 1));
  int v = 0;
  bool any = false;
  for (char c : num) {
    // Spaces count as bad characters too, so in "1, 6" the second answer is -1.
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    any = true;
    // Stops long digit strings before v can overflow; 1000 is the largest code accepted.
    if (v > 1000) return -1;
  }
  return any ? v : -1;
}

}  // namespace

// Rows follow the button sets 0 to 5, columns the default button; rows with fewer buttons repeat
// their last one. MB_YESNO with MB_DEFBUTTON2 is row 4, column 1, which is mrNo.
int DefaultResult(int style) {
  int buttons = style & 0x0F;
  int def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
  static const int kResults[6][3] = {{mrOk, mrOk, mrOk},
                                     {mrOk, mrCancel, mrCancel},
                                     {mrAbort, mrRetry, mrIgnore},
                                     {mrYes, mrNo, mrCancel},
                                     {mrYes, mrNo, mrNo},
                                     {mrRetry, mrCancel, mrCancel}};
  if (buttons > 5) buttons = 0;
  return kResults[buttons][def];
}

void SetBackend(Backend* backend) {
  std::lock_guard<std::mutex> lk(g_backendMutex);
  g_backend = backend;
}

void SetScript(const std::string& logPath, const std::string& answers) {
  std::lock_guard<std::mutex> lk(TheHub().mutex);
  Script& g_script = TheHub().script;
  // Starts afresh, with the cursor at the first answer and the environment unread.
  g_script = Script{};
  if (logPath.empty()) return;  // the environment is read again on next use
  g_script.fromEnvChecked = true;
  g_script.active = true;
  g_script.log = logPath;
  // Stored as UTF-8 like the environment's answers, because AnswerCode converts texts back to
  // cp1251.
  g_script.answers = SplitAnswers(Cp1251ToUtf8(answers));
}

// Only asks whether scripting is on; it logs nothing and uses up no answer.
bool Scripted() {
  std::lock_guard<std::mutex> lk(TheHub().mutex);
  return Current().active;
}

int MessageBox(const std::string& text, const std::string& caption, int style) {
  std::string a;
  if (Scripted(caption, text, a)) {
    int code = AnswerCode(a, nullptr);
    // The code is returned unchecked against the style, so a script can give a result the box has
    // no button for.
    return code >= 0 ? code : DefaultResult(style);
  }
  Backend* b;
  {
    // Held only to copy the pointer. Kept during the call, it would block a second box opened from
    // within the first.
    std::lock_guard<std::mutex> lk(g_backendMutex);
    b = g_backend;
  }
  return b ? b->MessageBox(text, caption, style) : DefaultResult(style);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::string a;
  if (Scripted(caption, prompt, a)) {
    // Starts from the proposed value, so a plain "1" accepts it unchanged, while "1:" clears it.
    std::string text = value;
    int code = AnswerCode(a, &text);
    if (code < 0) code = mrOk;
    if (code == mrOk) value = text;
    return code == mrOk;
  }
  Backend* b;
  {
    std::lock_guard<std::mutex> lk(g_backendMutex);
    b = g_backend;
  }
  return b ? b->InputQuery(caption, prompt, value) : false;
}

static bool FileDialog(bool save, const std::string& caption, const std::string& filter,
                       const std::string& initialDir, std::string& path) {
  std::string a;
  if (Scripted(caption, save ? "<save> " + filter : "<open> " + filter, a)) {
    std::string text;
    int code = AnswerCode(a, &text);
    // A path is required as well as mrOk; a bare "1" counts as cancelled.
    if (code == mrOk && !text.empty()) {
      path = text;
      return true;
    }
    return false;  // default: cancelled
  }
  Backend* b;
  {
    std::lock_guard<std::mutex> lk(g_backendMutex);
    b = g_backend;
  }
  return b ? b->FileDialog(save, caption, filter, initialDir, path) : false;
}

bool OpenFileDialog(const std::string& caption, const std::string& filter,
                    const std::string& initialDir, std::string& path) {
  return FileDialog(false, caption, filter, initialDir, path);
}
bool SaveFileDialog(const std::string& caption, const std::string& filter,
                    const std::string& initialDir, std::string& path) {
  return FileDialog(true, caption, filter, initialDir, path);
}

int OperatorPrompt(const std::string& text, const std::string& caption, uint32_t colour) {
  std::string a;
  if (Scripted(caption, text, a)) {
    int code = AnswerCode(a, nullptr);
    // Defaults to mrOk, so a run whose answers have run out goes on instead of stopping.
    return code >= 0 ? code : mrOk;
  }
  Backend* b;
  {
    std::lock_guard<std::mutex> lk(g_backendMutex);
    b = g_backend;
  }
  return b ? b->OperatorPrompt(text, caption, colour) : mrOk;
}

int RunModal(ModalForm& form) {
  std::string a;
  // The hub's mutex is free again by the time RunScripted runs, so boxes the form raises there can
  // take the answers that follow.
  if (Scripted(form.ModalCaption(), "<modal>", a)) return form.RunScripted(AnswerCode(a, nullptr));
  return form.ExecModal();
}

}  // namespace orv::dlg
