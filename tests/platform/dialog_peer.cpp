// A loaded library with its own copy of the platform layer, as the plug-in has.
#include "dialogs.h"

extern "C" __attribute__((visibility("default"))) int PeerMessageBox(const char* text) {
  return orv::dlg::MessageBox(text, "peer", orv::dlg::MB_YESNO);
}
