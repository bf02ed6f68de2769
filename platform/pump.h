// Keeping the interface alive during long loops on the GUI thread.
#pragma once

namespace orv {

// Processes pending window events; does nothing without a GUI.
void ProcessMessages();
using PumpHook = void (*)();
void SetPumpHook(PumpHook hook);

}  // namespace orv
