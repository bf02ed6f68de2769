// Command dispatch of the plug-in (the library's ExecCmd forwards here).
#pragma once
#include "plugin_cmd.h"

int PluginExecCmd(int cmd, void* arg);
