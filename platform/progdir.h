// The program folder: the folder of the running executable with a trailing "/",
// or $ORVANT_PROGDIR (a trailing "/" is added) so tests can run in a temporary folder.
#pragma once
#include <string>

namespace orv {

std::string ProgramFolder();
// Tests: overrides the folder in-process (empty: back to the environment/executable).
void SetProgramFolder(const std::string& folder);

}  // namespace orv
