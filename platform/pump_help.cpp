#include <atomic>

#include "dialogs.h"
#include "help.h"
#include "pump.h"

namespace orv {
namespace {
std::atomic<PumpHook> g_pump{nullptr};
std::atomic<HelpHook> g_help{nullptr};
std::string g_helpFile;
}  // namespace

void ProcessMessages() {
  if (PumpHook h = g_pump.load()) h();
}
void SetPumpHook(PumpHook hook) { g_pump.store(hook); }

void SetHelpFile(const std::string& path) { g_helpFile = path; }
const std::string& HelpFile() { return g_helpFile; }
void SetHelpHook(HelpHook hook) { g_help.store(hook); }

void ShowHelpContents() {
  if (dlg::Scripted()) {
    // Nothing is shown in a scripted run; the request is logged like a box.
    dlg::MessageBox(g_helpFile, "Help", dlg::MB_OK);
    return;
  }
  if (HelpHook h = g_help.load()) h(g_helpFile);
}

}  // namespace orv
