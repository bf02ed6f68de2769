// Loading shared libraries at run time.
#pragma once
#include <string>

namespace orv {

using LibHandle = void*;
// Null on failure; err receives the loader's text.
LibHandle LoadLibraryA(const std::string& path, std::string* err = nullptr);
void* GetProcAddress(LibHandle h, const char* name);
void FreeLibrary(LibHandle h);

}  // namespace orv
