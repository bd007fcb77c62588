// The pause event: a registered pause event (the window was deactivated by
// another application) becomes the pause state of the frame.
#pragma once

// Once per game step, right after IO_Update.
void PauseEvent_Update();
