// The motion step of instances: friction and gravity, following a path,
// and starting and ending a path. The movement phase of the update calls
// the first two for every active instance each step, then moves the
// instance by hspeed and vspeed.
// Main thread only.
#pragma once
#include <cstdint>

class CInstance;

// Friction slows the instance towards a stop (never past it); gravity adds
// motion in the gravity direction.
void Instance_ApplyFrictionAndGravity(CInstance* instance);
// Advances the instance along its path and places it there; true when it
// met the path's end this step while path_speed is not 0 (the caller raises
// End Of Path). Path end actions: 0 stop, 1 restart, 2 continue from the
// end, 3 reverse; any other value stops at the end.
bool Instance_FollowPath(CInstance* instance);
// Starts following a path (path < 0: stops following). relative places the
// path's first point where the instance stands; otherwise the instance
// moves onto the path at its own room coordinates.
void Instance_StartPath(CInstance* instance, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
