// The frame as the renderer sees it: begun before the game step, ended after
// it, and the vertex batch flushed in between. Presenting and the vblank
// pacing state that the frame loop reads live here too.
#pragma once

// Begins a frame; false without a device.
bool Graphics_StartFrame();
// Ends the frame; with present set the frame is shown now, otherwise only
// paced against the display. False without a device.
bool Graphics_EndFrame(bool present);
// Submits the pending vertex batch and the pending render states.
void Graphics_Flush();

// The display's current refresh rate in hertz; 60 until a display reports
// another rate.
float Graphics_GetRefreshRate();
// True once vblank waits proved unreliable and presents fell back to
// sleep-based timing; the frame loop then stops choosing swap intervals
// from the refresh rate.
bool Graphics_IsSleepTimingFallback();
