// The input layer's life cycle and its per-frame steps: keyboard, mouse,
// gamepads, virtual keys, and input recording and playback.
#pragma once

// Once at start-up, after the window exists: clears all input state and
// opens the recording or playback file named by -record or -playback.
void IO_Init();
// Clears all keyboard, mouse and typed-text state (game start, room change,
// after every shown error).
void IO_Clear();
// The per-step input snapshot, at the start of the game step.
void IO_Update();
// The end-of-frame step after the game step: the previous-frame copies.
void IO_EndFrame();
// End of a run: ends the gamepad back-ends, closes the recording or playback
// file and frees the playback data.
void IO_Shutdown();

// The system key-state block: cleared at pre-initialisation and copied to
// its previous-frame copy by the entry loop before every frame tick.
void IO_ClearKeyStateBlock();
void IO_CopyKeyStateBlock();
