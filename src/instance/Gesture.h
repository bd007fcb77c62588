// Touch gestures: the contacts of the ten pointer devices (device 0 is the
// mouse, button 1 its contact) become tap, double tap, drag, flick, pinch
// and rotate events (type 13, subtypes 0 to 12, global forms 64 to 76) on
// the instances under them, each with its map in event_data. Distances are
// in inches through the display's DPI, times in microseconds.
//
// Main thread only, inside the mouse pass.
#pragma once
#include <cstdint>

#include "io/Gesture_Settings.h"

// Called first by the mouse pass each frame.
void Gesture_Step();
// Destroys every gesture, touch and pending event (shutdown, tests).
void Gesture_Shutdown();
// The clock the recogniser reads (Timing_Time unless replaced; null
// restores it).
void Gesture_SetClock(int64_t (*clock)());
// The map id game code sees as event_data while a gesture event runs, -1
// otherwise.
int32_t Gesture_EventData();
