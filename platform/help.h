// The help window over "Orvant.hlp" of the program folder.
#pragma once
#include <string>

namespace orv {

void SetHelpFile(const std::string& path);
const std::string& HelpFile();
// Shows the contents of the help file (logged instead when dialogs are scripted).
void ShowHelpContents();
using HelpHook = void (*)(const std::string& path);
void SetHelpHook(HelpHook hook);

}  // namespace orv
