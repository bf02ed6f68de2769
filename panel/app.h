// Start-up of the control panel program.
#pragma once

// Creates every form of the program in its fixed order (the link window's creation
// handler runs here: settings file, shared record, simulator).
void CreateForms();
// Destroys them again, in reverse order.
void DestroyForms();
// The process entry after the application object exists: single-instance check,
// help file, forms, message loop. Returns the exit code.
int RunPanel();
