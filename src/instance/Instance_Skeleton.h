// The skeleton state of instances whose sprite is a skeleton sprite: made
// and dropped with the sprite, copied with the instance, and the listener
// through which an update raises the instance's Other events 58 (animation
// updated) and 59 (a user event, its map in event_data). Main thread only.
#pragma once
#include <cstdint>

#include "sprite/Skeleton_Instance.h"

class CInstance;

enum : int32_t {
    EVENT_OTHER_ANIMATION_UPDATE = 58,
    EVENT_OTHER_ANIMATION_EVENT = 59,
};

// The listener that raises the instance's events 58 and 59.
SkeletonInstanceListener Instance_SkeletonListener(CInstance* instance);
// Seconds per frame at the instance's sprite rate (0 for a rate of 0).
double Instance_SkeletonSecondsPerFrame(const CInstance* instance);
// The length of track 0's animation in whole frames at the sprite rate.
int32_t Instance_SkeletonFrameCount(const CInstance* instance);
// Frames per second of the frame and event-frame queries: the game speed,
// or with a first-generation game file the room's speed (30 without one).
double Skeleton_GameRate();
// Poses the instance's state at its image index, place, scales and angle,
// raising its events; false when it has no state or nothing changed.
bool Instance_UpdateSkeleton(CInstance* instance);
// Whether the instance collides through its skeleton: no mask, live
// skeleton state and a sprite of collision kind 3.
bool Instance_UsesSkeletonCollision(CInstance* instance);
// Whether the skeleton of an instance that collides through it would pose
// anew at the instance's image index, place, scales and angle.
bool Instance_SkeletonMoved(CInstance* instance);
// The skeleton state of an instance without a mask (made when its sprite
// is a skeleton sprite), posed at the instance's image index, place, scales
// and angle for a collision test; none when the instance has a mask or no
// skeleton.
CSkeletonInstance* Instance_SkeletonForCollision(CInstance* instance);

// The copy of a copied instance's state (none when the other has none).
void Instance_CopySkeleton(CInstance* instance, const CInstance& other);
