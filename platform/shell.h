// Starting an outside program detached, with one parameter and a working folder.
#pragma once
#include <string>

namespace orv {

// True when the program was started; false (err filled) when the start itself failed.
bool ShellStart(const std::string& program, const std::string& param,
                const std::string& workDir, std::string* err = nullptr);

}  // namespace orv
