// The query run commands behind the collision, place and position
// builtins: shape queries (ellipse, line, rectangle, point), the place
// tests of an instance moved to a point, the position tests at a room
// point, and the on-demand filling of the collision tree that lets an
// object's instances be searched through it.
//
// Targets: -3 all instances (the room's active list); 100000 or more an
// instance id; 0 to 99999 an object index, standing for the instances of
// the object and of its descendants. Instances that are destroyed,
// deactivated or whose destroy is pending never match.
//
// Each query takes a result list or none: with a list every match is
// appended (in the order found) and the first match is still returned;
// without one the search stops at the first match.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CDS_List;
class CInstance;
class CObject;
class VXObjectBase;

using InstanceList = std::vector<CInstance*>;

// Where a query looks for a target's instances.
enum : int32_t {
    kQueryNothing = -1,   // the target has no instances
    kQueryTree = 1,       // the target's instances are in the collision tree
    kQueryLists = 2,      // walk the target's instances instead
};
// Puts the target's instances into the collision tree when the tree serves
// it better than a walk, and says where to look. object receives the
// target's object (null for other targets).
//
// An object with fewer instances (its own and its descendants') than the
// collision tree's root holds entries is walked: a tree search visits at
// least that many boxes, and such an object is not worth adding to the
// tree. The root holds every box of a tree of up to six, and two entries
// in a larger tree.
int32_t Collision_AddObjectInstances(int32_t target, CObject** object);

// The ellipse inscribed in the rectangle (circles come as their bounding
// square); walks the target's instances.
CInstance* Collision_Shape(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                           bool notMe, InstanceList* list);
// The line between two points; searched along the line in the tree.
CInstance* Collision_Line(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notMe, InstanceList* list);
CInstance* Collision_Rectangle(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notMe, InstanceList* list);
// Walks the target's instances.
CInstance* Collision_Point(VXObjectBase* caller, float x, float y, int32_t target, bool precise, bool notMe,
                           InstanceList* list);

// The instances the caller would collide with at (x, y). A caller that is
// not an instance raises "current self is not an instance".
CInstance* Instance_Place(VXObjectBase* caller, float x, float y, int32_t target, InstanceList* list);
bool Place_Meeting(VXObjectBase* caller, int32_t target, float x, float y);
// No instance of the target meets the caller at (x, y); true without a room.
bool Place_Empty(VXObjectBase* caller, float x, float y, int32_t target);
// No solid instance meets the caller at (x, y); true without a room.
bool Place_Free(VXObjectBase* caller, float x, float y);

// The instances whose shape covers the point (precise), walking the
// target's instances.
CInstance* Instance_Position(float x, float y, int32_t target, InstanceList* list);
bool Position_Meeting(float x, float y, int32_t target);
// position_meeting's form: through the collision tree when it serves the
// target (filling it on demand), so repeated point queries stay cheap.
bool Position_MeetingTree(float x, float y, int32_t target);
// Destroy (or change) every active instance covering the point.
void Position_Destroy(float x, float y);
void Position_Change(float x, float y, int32_t objectIndex, bool perform);

// The distance between two instances' boxes (per axis 0 when the spans
// overlap); 1000000 when a is null, is b, or is destroyed, deactivated or
// pending destruction.
float Instance_BoxDistance(CInstance* a, CInstance* b);

// Appends the instances to the ds_list as instance references: in query
// order, or nearest first to (x, y) when ordered.
void Collision_FillList(InstanceList& found, CDS_List* list, float x, float y, bool ordered);

// Managed instances leave (exclude) or rejoin (include) the collision tree;
// the tree is rebuilt.
void Run_ExcludeManagedInstances();
void Run_IncludeManagedInstances();

// The walk over the instances a target names, as `with` and the builtins
// see it, collected in order into out (emptied first): -1 self, -2 other,
// -3 the room's active list, an object (its instances with descendants,
// then those whose object changed to it this step, then those being
// activated this step, each instance once), or one instance by id. Flags
// are not checked.
void Instance_TargetWalk(VXObjectBase* self, VXObjectBase* other, int32_t target, InstanceList& out);
