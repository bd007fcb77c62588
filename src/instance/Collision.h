// The collision tree and its work lists, as the rest of the instance layer
// sees them: instances enter and leave the tree, mark themselves dirty when
// their box may have changed, and the room asks for a fresh tree at its
// start and after large removals. Bounding boxes are computed lazily
// (Compute_BoundingBox) when a test or a getter needs them.
//
// An instance is in the tree exactly while its flag INSTANCE_IN_COLLISION_TREE
// is set. The tree holds the instances that can take part in collisions:
// solid ones, those whose objects have Collision events (or are named by
// one), and those of objects the queries made collidable on demand.
//
// Main thread only.
#pragma once
#include <cstdint>

class CInstance;
class RTree;

// The instance's box: recomputed when out of date (or always with force),
// and the tree entry brought up to date.
void Compute_BoundingBox(CInstance* instance, bool force);
// Recomputes the box unconditionally; with updateTree the tree entry
// follows it. Clears the box-dirty flag either way.
void Collision_ComputeBox(CInstance* instance, bool updateTree);
// Links the instance at the head of the collision-dirty list (and of the
// collision-event list) when it can take part in collisions.
void Collision_MarkDirty(CInstance* instance);
void Collision_MarkEventDirty(CInstance* instance);
// Enters the instance into the tree (made when missing).
void Collision_AddInstance(CInstance* instance);
// Out of the tree and out of both work lists.
void Collision_RemoveInstance(CInstance* instance);
// Moves the instance's tree entry from its old box to its current box (or
// enters it), when the instance belongs in the tree.
void Collision_UpdateTree(CInstance* instance, float oldLeft, float oldTop, float oldRight, float oldBottom);
// Plain insert of the instance's current box (the on-demand filling of the
// queries); marks it as in the tree.
void Collision_InsertInstance(CInstance* instance);
// The instance has its own entry in the current tree.
bool Collision_InTree(const CInstance* instance);
// Recomputes the boxes of the dirty instances and empties the list.
void Collision_FlushDirty();
// An empty tree, both work lists emptied.
void Collision_ResetTree();
// A new tree from the current room's active list.
void Collision_RebuildTree(bool clearCollidable);
bool Collision_TreeExists();
// The tree, or null; the tree made when missing.
RTree* Collision_Tree();
RTree& Collision_EnsureTree();
// Every object's instances were put into the tree on demand.
bool& Collision_AllObjectsAdded();
// Instances with any of these flags are not put into the tree by the
// on-demand filling or a rebuild (destroyed, deactivated, destroy pending,
// already in the tree; the managed flag while managed instances are
// excluded).
uint32_t& Collision_SkipMask();
// The collision pass of the update phases.
void HandleCollision();
// The number of the running (or next) collision pass.
int32_t Collision_PassNumber();
// Shutdown: frees the tree.
void Collision_Free();

// The integer collision option of the game's options: whole-pixel boxes
// and margins in every collision test. The options reader sets it.
bool& Options_IntegerCollision();
