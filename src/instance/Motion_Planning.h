// The motion planners of the mp_* builtins: straight steps and routes
// towards a goal, and potential-field steps and routes that turn aside
// around what blocks the way.
//
// The place an instance may step to is tested, for target -3 (all), with
// Place_Empty against all instances when checkAll is set, else with
// Place_Free (solid instances only); for any other target it must not meet
// the target's instances (Place_Meeting). Planned routes are tested the
// same way without moving the instance.
//
// Main thread only.
#pragma once
#include <cstdint>

class CInstance;
class CPath;

// The direction from the first point to the second in degrees: 0 right,
// 90 up, 180 left, 270 down (y grows downward); 0 between equal points.
float MP_PointDirection(float x1, float y1, float x2, float y2);
// Turns the instance to the direction and moves it one step that way, when
// the turn is within the maximum rotation and both the look-ahead place and
// the step's place are free; true when it did.
bool MP_PotentialTryDirection(float direction, CInstance* instance, float stepSize, int32_t target, bool checkAll);
// One step of at most stepSize towards (x, y), taken only when the place is
// free, turning the instance towards the point; true when the instance
// already stands at the point or the point lies within the step (taken or
// not). The step size is not checked.
bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t target, bool checkAll);
// Fills the path (straight, open) with the instance's place and its
// straight steps towards the goal, moving the instance itself and putting
// it back with its direction after; true, with the goal as the last point,
// when the route reaches the goal. False at the first blocked step, and,
// touching nothing, when the path is missing or the step size is not
// positive.
bool MP_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, int32_t target,
                   bool checkAll);
// Onto the goal when it lies within the step (when free; true either way),
// else one potential-field step: the goal's direction, then further
// rotation steps to either side, the first that the instance may take
// (MP_PotentialTryDirection), or a turn on the spot by the maximum rotation
// when allowed; false then.
bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t target, bool checkAll);
// A potential-field route, simulated with the instance as the linear path
// is; each step's place is a point, moved or not. False when it grows
// longer than factor times the straight distance or its length stands
// still 101 times in a row, and, touching nothing, for a missing path, a
// factor below 1 or a step size that is not positive.
bool MP_PotentialPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, float factor,
                      int32_t target, bool checkAll);
// Maximum rotation per step, rotation step and look-ahead (in steps), each
// raised to 1 when smaller, and whether to turn on the spot when every
// direction is blocked.
void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);

// Blocks the cells of motion-planning grid id that the instance's box
// covers, each tested against the instance's shape when precise. Nothing for
// an id of no grid.
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
