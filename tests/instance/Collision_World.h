// A room of hand-made objects, sprites and instances for the collision,
// query and motion tests: no game file, no event code. Objects and sprites
// are made directly; instances join the current room as the room's own
// creation does (id table, active list, collision tree).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class CInstance;
class CObject;
class CRoom;

class CollisionWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object with the next index: solid and/or taking part in
    // collisions (as an object with a Collision event would), with the
    // sprite, and the parent (-1 none).
    int32_t AddObject(int32_t sprite, bool solid = false, bool collision = false, int32_t parent = -1);
    // A 16 x 16 sprite with origin 0, 0 (or the size given), colliding as
    // kind.
    int32_t AddSprite(int32_t kind = 0, int32_t width = 16, int32_t height = 16, int32_t frames = 1);
    CInstance* Add(float x, float y, int32_t object);

    CRoom* room = nullptr;
    int32_t objectCount = 0;
};
