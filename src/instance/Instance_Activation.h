// Activation and deactivation of instances by object, by region and all at
// once, over snapshots of the room's active and deactivated instances.
//
// Deactivating only marks an instance (and lists it for the step's list
// update); the room moves it between its lists when the step's list changes
// are applied. Until then the snapshots take the pending changes into
// account: an instance marked for activation counts as active.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class VXObjectBase;

// The room's live active instances in list order, followed, while
// activation changes are pending, by the deactivated list's instances that
// are no longer marked deactivated. With a callback each is passed to it
// instead of being listed. The lists are rebuilt on every call: instances
// join the room without any flag saying so.
const std::vector<CInstance*>& Instance_ActiveList(void (*callback)(CInstance*, void*) = nullptr,
                                                  void* context = nullptr);
// The instances marked deactivated (not destroyed, no destroy pending):
// while changes are pending, those still in the active list, then those of
// the deactivated list. Each is passed to the callback when one is given
// and listed in every case.
const std::vector<CInstance*>& Instance_DeactivatedList(void (*callback)(CInstance*, void*) = nullptr,
                                                       void* context = nullptr);

// instance_activate_object's walk: -1 self, -2 other, -3 all, an instance
// id, or an object with its descendants.
void Instance_ActivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target);
void Instance_ActivateAll();
// notMe keeps the caller active.
void Instance_DeactivateAll(VXObjectBase* self, bool notMe);
void Instance_DeactivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target);
// The region left <= x <= left + width, top <= y <= top + height; inside
// acts on the instances inside it, else on those outside.
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
void Instance_DeactivateRegion(VXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
