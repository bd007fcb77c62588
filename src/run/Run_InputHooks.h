// The window layer's part in the input layer's dialogs and drawing: the
// loop of a modal dialog drawn in the window, and the drawers of the
// virtual keys and the highscore table.
#pragma once

// Installed with the other hooks (Run_InstallHooks).
void Run_InstallInputHooks();
// One frame of a modal dialog's loop: the window's messages, then the
// last frame shown again with the dialog on top; false when the game is
// ending or nothing can be drawn, which cancels the dialog.
bool Run_ModalDialogFrame();
