// The pause event: a registered pause event (the window was deactivated by
// another application) becomes the pause state of the frame.
#pragma once

// Marks a pause event for the next update (window procedure).
void PauseEvent_Register();
// Once per game step, right after IO_Update.
void PauseEvent_Update();
// Whether the current frame is paused by a deactivation.
bool PauseEvent_Paused();
