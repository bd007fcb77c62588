// The sequence player as far as layers need it: making and ending the
// instances that sequence layer elements play, and bringing one up to date
// for the frame before it is drawn.
//
// Main thread only.
#pragma once
#include <cstdint>

struct CSequenceInstance;

namespace CSequenceManager {

// A new instance of the sequence at the head position (wrapped by the
// sequence's mode), with its nodes built; its id, or -1 when there is no
// such sequence.
int32_t CreateInstance(int32_t sequence, float headPosition, float speedScale);
void DestroyInstance(int32_t id);

// The instance brought up to date for the frame with the stamp `frame`:
// the first call of a frame moves the head by the sequence's playback
// speed (frames a second over the game speed, or frames a game frame)
// times the instance's speed scale and direction, unless paused or
// finished, and wraps it (noting whether that step wrapped, turned or
// finished); every call rebuilds the evaluated nodes at the head. None when the instance or its sequence is gone.
CSequenceInstance* UpdateElement(int32_t instanceId, int64_t frame, double gameSpeed);

}  // namespace CSequenceManager
