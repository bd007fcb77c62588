// The input event passes (see IO_Events.h). The step's input snapshot does
// not record keys or buttons yet, so no keyboard or mouse event fires.
#include "io/IO_Events.h"

void IO_HandleKeyboardEvents() {}
void IO_HandleMouseEvents() {}
