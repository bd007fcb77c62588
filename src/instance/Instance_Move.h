// The movement run commands of the move_* builtins: moving to contact with
// or out of other instances, bouncing off them, heading towards a point,
// snapping to a grid, random placement, wrapping at the room's edges, and
// move_and_collide's sliding steps. Each acts on the instance given.
//
// "Free" means, against all, that no instance meets the instance there
// (Place_Empty with all), else that no solid one does (Place_Free).
// Directions are degrees, 0 right and 90 up.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;

// Steps of one pixel in the direction while the next step is free, up to
// maxDistance steps (1000 when it is 0 or less); nothing when the instance
// is not free where it stands.
void Move_Contact(CInstance* instance, float direction, float maxDistance, bool againstAll);
// Steps of one pixel in the direction until the instance is free, up to
// the same limit; nothing when it already is.
void Move_Outside(CInstance* instance, float direction, float maxDistance, bool againstAll);
// Reverses hspeed and/or vspeed against what blocks the next step;
// advanced reflects the direction about the middle of the free arc.
void Move_Bounce(CInstance* instance, bool advanced, bool againstAll);
// Heads for the point at the speed.
void Move_TowardsPoint(CInstance* instance, float x, float y, float speed);
// Rounds the position to the nearest multiple of each snap greater than 0.
void Move_Snap(CInstance* instance, float hsnap, float vsnap);
// A random free place in the room (up to 100 tries), snapped.
void Move_Random(CInstance* instance, float hsnap, float vsnap);
// Wraps the instance around the room's edges, margin pixels outside them.
void Move_Wrap(CInstance* instance, bool horizontal, bool vertical, float margin);

struct MoveAndCollideArgs {
    float dx = 0, dy = 0;
    int32_t target = -4;
    int32_t iterations = 4;
    float xoff = 0, yoff = 0;
    float xConstraint = -1, yConstraint = -1;
};
// Moves by (dx, dy) in `iterations` steps, sliding along what the target's
// instances block; returns the instances met, each once, in the order first
// met.
std::vector<CInstance*> Move_AndCollide(CInstance* instance, const MoveAndCollideArgs& args);
