/*
 * Wraps the dl calls so that lookup and release accept a null handle.
 */
#include "dynlib.h"

#include <dlfcn.h>

namespace orv {

LibHandle LoadLibraryA(const std::string& path, std::string* err) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && err) {
    const char* e = ::dlerror();
    *err = e ? e : "cannot load library";
  }
  return h;
}

void* GetProcAddress(LibHandle h, const char* name) { return h ? ::dlsym(h, name) : nullptr; }

void FreeLibrary(LibHandle h) {
  if (h) ::dlclose(h);
}

}  // namespace orv
