// The rollback frame driver: while a rollback game exists it replaces the
// engine's game step (Run_SetFrameCallback). Per frame it ticks the session,
// hands it this machine's input, simulates one frame with Rollback_SyncFrame
// (inputs from the session, one update phase, frame counters, a room change
// only when the session agrees), draws and collects. When the game is over
// it resets the session state and gives the game step back.
//
// The session's random generator is in place during every part of the
// frame but the draw, and the seed is read-only while it is.
// Main thread only.
#pragma once

struct StepContext;

void Rollback_FrameDriver(StepContext* context);
// One frame of the game; false when it was not completed (no inputs, the
// game reset, a room change refused, or the game loop ending). The sync
// test runs it again, nested, for the frame it simulates a second time.
bool Rollback_SyncFrame();
// Posts the rollback start event (Other 77) with its struct.
void Rollback_PostStartEvent(bool firstStart, bool lateJoin);
// The engine's handling of a session event (Other 78 for scripts).
bool Rollback_HandleEvent(const struct SessionEvent& event);
