/*
 * Binds the command dispatcher to the plug-in's one window set.
 */
#include "plugin_entry.h"

#include "plugin_forms.h"

int PluginExecCmd(int cmd, void* arg) { return PluginCommand(PluginWindows(), cmd, arg); }
