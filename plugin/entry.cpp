// The plug-in's one export: the panel drives everything through ExecCmd.
#include "plugin_entry.h"

extern "C" __attribute__((visibility("default"))) int ExecCmd(int cmd, void* arg) {
  return PluginExecCmd(cmd, arg);
}
