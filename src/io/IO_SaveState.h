// The virtual keys' part of a game save-state: the table's keys in use go
// out as records and come back into the same slots.
#pragma once

// Installs the save-state hooks for the virtual-key section (start-up).
void IO_InstallSaveStateVirtualKeys();
