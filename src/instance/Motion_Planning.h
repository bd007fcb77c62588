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

// One step of at most stepSize towards (x, y), taken only when the place is
// free, turning the instance towards the point; true when the instance
// already stands at the point or the point lies within the step.
bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t target, bool checkAll);
// Fills the path with straight steps from the instance towards the goal;
// true when the route reaches it. False when the path is missing or the
// step size is not positive.
bool MP_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, int32_t target,
                   bool checkAll);
// One potential-field step: the free direction nearest the goal's, within
// the maximum rotation from the instance's direction; true when the goal is
// reached.
bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t target, bool checkAll);
// A potential-field route at most factor times the straight distance long;
// true when it reaches the goal.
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
