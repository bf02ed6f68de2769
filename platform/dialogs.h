// Message boxes, questions, input boxes, file dialogs, operator prompts and modal
// runs of forms all go through here. With ORVANT_DIALOGS naming a file (or a script
// set in-process by a test) nothing is shown: every box is appended to that file as
// one UTF-8 line "caption|text" (line breaks written as \n) and answered from
// ORVANT_ANSWERS, comma-separated result codes used in order; when they run out the
// box's default button answers. An answer may carry a text after a colon ("1:abc")
// for input boxes and file dialogs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::dlg {

// Results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
              mrYes = 6, mrNo = 7;
// Styles (the low nibble picks the buttons, then the icon, then the default button).
constexpr int MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3,
              MB_YESNO = 4, MB_RETRYCANCEL = 5;
constexpr int MB_ICONERROR = 16, MB_ICONQUESTION = 32, MB_ICONWARNING = 48,
              MB_ICONINFORMATION = 64;
constexpr int MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;

// Texts are cp1251.
int MessageBox(const std::string& text, const std::string& caption, int style = MB_OK);
// Input box: true on OK with value changed to the entered text.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// File dialogs: true and the chosen path on OK. filter is "Description|*.ext|...".
bool OpenFileDialog(const std::string& caption, const std::string& filter,
                    const std::string& initialDir, std::string& path);
bool SaveFileDialog(const std::string& caption, const std::string& filter,
                    const std::string& initialDir, std::string& path);
// Centred operator prompt with "OK" (go on, mrOk) and "Стоп" (stop, mrCancel);
// colour is a Windows colour value 0x00BBGGRR.
int OperatorPrompt(const std::string& text, const std::string& caption, uint32_t colour);

// A form that can be run modally. The GUI layer adapts its dialogs to this.
class ModalForm {
 public:
  virtual ~ModalForm() = default;
  virtual std::string ModalCaption() const = 0;
  // Real run: shows the form and returns its modal result.
  virtual int ExecModal() = 0;
  // Scripted run: no window is shown; answer is the scripted code or -1 when the
  // script has none. The default gives the answer, or mrCancel.
  virtual int RunScripted(int answer) { return answer >= 0 ? answer : mrCancel; }
};
int RunModal(ModalForm& form);

// What actually shows boxes; the Qt layer installs one. Without one (and without a
// script) every box takes its default button.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int MessageBox(const std::string& text, const std::string& caption, int style) = 0;
  virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                          std::string& value) = 0;
  virtual bool FileDialog(bool save, const std::string& caption, const std::string& filter,
                          const std::string& initialDir, std::string& path) = 0;
  virtual int OperatorPrompt(const std::string& text, const std::string& caption,
                             uint32_t colour) = 0;
};
void SetBackend(Backend* backend);  // not owned; null removes it

// Scripting for tests in-process: the same as ORVANT_DIALOGS/ORVANT_ANSWERS (the
// answers given here are cp1251, those of the environment UTF-8).
// An empty log path turns scripting off (then the environment is read again).
void SetScript(const std::string& logPath, const std::string& answers);
bool Scripted();
// Default button of a message-box style.
int DefaultResult(int style);

}  // namespace orv::dlg
