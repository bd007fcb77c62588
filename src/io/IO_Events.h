// The input event passes of the update phases: keyboard, key press and key
// release events, and mouse events, raised from the step's input snapshot.
#pragma once

void IO_HandleKeyboardEvents();
void IO_HandleMouseEvents();
