// Pause-event state; filled in with the window activation handling.
#include "io/PauseEvent.h"

void PauseEvent_Update() {}
