// Instances on layers: placing instances by layer or by depth, taking them
// off, keeping the element order as instances are deactivated and come
// back, following depth changes (moving or merging dynamic layers), and the
// layer duties of room start and room end (see Layer.h).
//
// Only games of major version 2 and above place instances on layers; in
// older games the placing and moving operations do nothing.
#include <cmath>

#include "data/Game_File.h"
#include "host/Console.h"
#include "instance/CInstance.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "room/Room.h"

namespace {

bool PlacesInstances() { return Data_IsVersion2(); }

// An element that is no instance, or has no instance bound to it, answers false both here and in
// ActiveInstanceElement, which is how Merge sorts it into its middle group.
bool InDeactivatedList(const CLayerElement* e)
{
    if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
    return i && i->Has(INSTANCE_IN_DEACTIVATED_LIST);
}

bool ActiveInstanceElement(const CLayerElement* e)
{
    if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
    return i && !i->Has(INSTANCE_IN_DEACTIVATED_LIST);
}

// Moves every element of `from` into `into` (both dynamic, same depth) in
// three groups, then drops the emptied layer.
void Merge(CRoom* room, CLayer* from, CLayer* into)
{
    // With `into` holding A1 T1 D1 and `from` holding A2 T2 D2 (A active, T other, D deactivated),
    // the result is A2 A1 T2 T1 D2 D1: each group of `from` goes ahead of the same group of `into`
    // and keeps its own order.
    CLayerElement* lastActive = nullptr;
    CLayerElement* firstDeactivated = nullptr;
    for (CLayerElement* e = into->first; e; e = e->next) {
        if (ActiveInstanceElement(e)) lastActive = e;
        if (!firstDeactivated && InDeactivatedList(e)) firstDeactivated = e;
    }
    CLayerElement* frontAfter = nullptr;  // the active group goes to the front, in order
    CLayerElement* middleAfter = lastActive;
    for (CLayerElement* e = from->first; e;) {
        // Read before the element is relinked, since linking it into the other list replaces its
        // next pointer.
        CLayerElement* next = e->next;
        Layer_UnlinkElement(from, e);
        if (e->kind == LAYER_ELEMENT_INSTANCE)
            if (CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) i->layer = into->id;
        if (ActiveInstanceElement(e)) {
            // The two insertion points coincide only while `into` had no active instance and no
            // middle element has been placed yet. The middle point must then follow the active
            // element just linked, or later middle elements would land in front of it.
            const bool movesMiddle = middleAfter == frontAfter;
            Layer_LinkElementAfter(into, e, frontAfter);
            frontAfter = e;
            if (movesMiddle) middleAfter = e;
        } else if (InDeactivatedList(e)) {
            // The previous pointer is read afresh for each element, so successive ones queue up
            // directly before the first deactivated element of `into` in their old order.
            Layer_LinkElementAfter(into, e, firstDeactivated ? firstDeactivated->previous : into->last);
        } else {
            Layer_LinkElementAfter(into, e, middleAfter);
            middleAfter = e;
        }
        e = next;
    }
    Layer_Unlink(room, from);
    // The map entry is removed only if it leads to this very layer; an entry of the same id for
    // another layer stays.
    if (auto* e = room->layerMap.Find(from->id); e && e->value == from) room->layerMap.Remove(from->id);
    CLayerManager::FreeLayer(from);
}

}  // namespace

// Truncates toward zero, so 5.7 gives 5 and -5.7 gives -5. NaN gives 0 and values out of range are
// clamped, because converting them directly to int32_t would be undefined.
int32_t Layer_DepthOf(double depth)
{
    if (!(depth == depth)) return 0;
    if (depth >= 2147483647.0) return INT32_MAX;
    if (depth <= -2147483648.0) return INT32_MIN;
    return int32_t(std::trunc(depth));
}

namespace CLayerManager {

// A layer id that resolves wins over the depth. Otherwise the first dynamic layer at exactly the
// truncated depth is used, or a new one is made; a layer of that depth that is not dynamic is
// passed over.
void AddInstance(CRoom* room, CInstance* instance)
{
    if (!PlacesInstances() || !room || !instance || instance->Has(INSTANCE_ON_LAYER)) return;
    CLayer* layer = instance->layer >= 0 ? GetLayerFromID(room, instance->layer) : nullptr;
    if (!layer) {
        const int32_t depth = Layer_DepthOf(instance->depth);
        // The list runs from small depth to large, so the search can stop at the first layer
        // deeper than the wanted depth.
        for (CLayer* l = room->firstLayer; l && l->depth <= depth; l = l->next) {
            if (l->depth == depth && l->dynamic) {
                layer = l;
                break;
            }
        }
        if (!layer) layer = AddDynamicLayer(room, depth);
    }
    AddInstanceToLayer(room, layer, instance);
}

void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!PlacesInstances() || !room || !layer || !instance || instance->Has(INSTANCE_ON_LAYER)) return;
    CLayerInstanceElement* element = nullptr;
    // The map is keyed by instance id. An element found with an instance already bound means a
    // double add; one with none is waiting for its instance, either from the room's record or left
    // behind by DetachInstance, and is bound below.
    if (auto* found = room->InstanceMap().Find(instance->id)) {
        element = found->value;
        if (element->instance) {
            DebugConsole.Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
            return;
        }
    }
    const bool reused = element != nullptr;
    if (!element) {
        element = static_cast<CLayerInstanceElement*>(NewElement(LAYER_ELEMENT_INSTANCE));
        element->id = Layer_NextElementId()++;
        element->instanceId = instance->id;
    }
    // A reused element (one the room's record made) stays on its own layer.
    CLayer* holder = reused && element->layer ? element->layer : layer;
    element->instance = instance;
    element->instantiated = true;
    instance->instanceFlags |= INSTANCE_ON_LAYER;
    instance->layer = holder->id;
    // The layer's depth replaces the instance's own, fraction included: an instance of depth 100.5
    // placed on a layer of depth 100 ends up at 100.
    instance->depth = float(holder->depth);
    const bool deactivated = instance->Has(INSTANCE_IN_DEACTIVATED_LIST);
    if (!reused) {
        AttachElement(room, layer, element, deactivated);
    } else if (deactivated) {
        // A reused element is already linked, so an active instance keeps the element's place in
        // the order and only a deactivated one moves to the end. Unlinking comes first so that the
        // holder's last element is never the one being moved.
        Layer_UnlinkElement(holder, element);
        Layer_LinkElementAfter(holder, element, holder->last);
    }
}

// Needs the layer the element is really on; a mismatch is reported and changes nothing. A dynamic
// layer left empty is destroyed, so the caller must not use its layer pointer afterwards.
void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || !instance->Has(INSTANCE_ON_LAYER)) return;
    auto* found = room->InstanceMap().Find(instance->id);
    if (!found || !found->value->layer) return;
    CLayerInstanceElement* element = found->value;
    if (element->layer != layer) {
        DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id,
                            layer->id);
        return;
    }
    // The maps and the list are cleared while the element still holds its ids and links, as
    // returning it to the pool resets it.
    Layer_RemoveFromMaps(room, element);
    Layer_UnlinkElement(layer, element);
    Layer_ReturnElement(element);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    instance->layer = -1;
    if (layer->dynamic && layer->count == 0) DestroyLayer(room, layer->id);
}

// Clears the flag and the layer id even when the layer cannot be found or the removal returned
// early, so the instance never leaves here marked as placed.
void RemoveInstance(CRoom* room, CInstance* instance)
{
    if (!instance) return;
    if (instance->Has(INSTANCE_ON_LAYER))
        if (CLayer* layer = GetLayerFromID(room, instance->layer)) RemoveInstanceFromLayer(room, layer, instance);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    instance->layer = -1;
}

// Unlike RemoveInstance, this leaves the element in its list and in the map, only without an
// instance, so that AddInstanceToLayer can later bind an instance of the same id in the same
// place. The instance keeps its layer id.
void DetachInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance) return;
    auto* found = room->InstanceMap().Find(instance->id);
    // The id alone is not enough: the element may by now be bound to a different instance object,
    // which must stay bound.
    if (found && found->value->instance == instance) {
        found->value->instance = nullptr;
        found->value->instantiated = false;
    }
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
}

void DropUnboundInstanceElement(CRoom* room, int32_t instanceId)
{
    if (!room) return;
    auto* found = room->InstanceMap().Find(instanceId);
    if (!found || found->value->instance) return;
    CLayerInstanceElement* element = found->value;
    // Taken before the element is freed, because the emptied layer has to be checked afterwards.
    CLayer* layer = element->layer;
    FreeElement(room, layer, element, false);
    if (layer && layer->dynamic && layer->count == 0) DestroyLayer(room, layer->id);
}

void RepositionInstanceElement(CRoom* room, CInstance* instance)
{
    if (!PlacesInstances() || !room || !instance) return;
    CLayer* layer = GetLayerFromID(room, instance->layer);
    auto* found = room->InstanceMap().Find(instance->id);
    if (!layer || !found || found->value->layer != layer) return;
    CLayerInstanceElement* element = found->value;
    // Unlinked first, so that the last element read next is another one, or null when this was the
    // only one, which links it at the front.
    Layer_UnlinkElement(layer, element);
    Layer_LinkElementAfter(layer, element, instance->Has(INSTANCE_DEACTIVATED) ? layer->last : nullptr);
}

void UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (!PlacesInstances() || !room || !instance || !instance->Has(INSTANCE_ON_LAYER)) return;
    CLayer* layer = GetLayerFromID(room, instance->layer);
    if (!layer) return;
    const int32_t depth = Layer_DepthOf(instance->depth);
    // Whole depths are compared: 100.7 on a layer of depth 100 moves nothing, and the instance
    // keeps its 100.7.
    if (layer->depth == depth) return;
    // A dynamic layer holding just this instance is moved along with it for small steps, instead
    // of being destroyed and made anew. From depth 100, a change to 110 shifts the layer; a change
    // to 120 differs by exactly 20 and places the instance again.
    if (std::fabs(instance->depth - float(layer->depth)) < 20 && layer->dynamic && layer->count == 1) {
        const CLayerElement* only = layer->first;
        if (only->kind == LAYER_ELEMENT_INSTANCE && static_cast<const CLayerInstanceElement*>(only)->instance == instance)
            ChangeLayerDepth(room, layer, depth, true);
        return;
    }
    // Placed again by its depth; it takes the depth of the layer it lands on.
    RemoveInstanceFromLayer(room, layer, instance);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    // With no layer id, AddInstance has to choose by depth. The old layer may already be gone
    // here, destroyed when its last element left.
    instance->layer = -1;
    AddInstance(room, instance);
}

// Keeps the room's list sorted by depth. With merge set, a dynamic layer that meets another
// dynamic layer of the new depth is emptied into it and freed, so the caller must not use the
// pointer after such a call.
void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->depth == depth) return;
    const bool smaller = depth < layer->depth;
    layer->depth = depth;
    const bool mayMerge = merge && layer->dynamic;
    if (smaller) {
        // Only the layers in front can be affected by a smaller depth. The walk passes layers of
        // equal depth, so the moved layer lands before them: with depths 0, 50, 100, changing 100
        // to 50 puts it between 0 and the old 50.
        CLayer* at = layer->previous;
        for (; at; at = at->previous) {
            if (mayMerge && at->dynamic && at->depth == depth) {
                Merge(room, layer, at);
                return;
            }
            if (at->depth < depth) break;
        }
        if (!at) {
            if (room->firstLayer != layer) Layer_MoveBefore(room, layer, room->firstLayer);
        } else if (at->next != layer) {
            Layer_MoveBefore(room, layer, at->next);
        }
    } else {
        // The mirror case stops at the first deeper layer, so here the moved layer lands behind
        // those of equal depth.
        CLayer* at = layer->next;
        for (; at; at = at->next) {
            if (mayMerge && at->dynamic && at->depth == depth) {
                Merge(room, layer, at);
                return;
            }
            if (at->depth > depth) break;
        }
        if (!at) {
            if (room->lastLayer != layer) Layer_MoveBefore(room, layer, nullptr);
        } else if (at->previous != layer) {
            Layer_MoveBefore(room, layer, at);
        }
    }
}

void StartRoomLayers(CRoom* room)
{
    if (!room) return;
    // Ids are kept rather than pointers, since a script run for one sequence may remove the
    // element of another.
    std::vector<int32_t> sequences;
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
        for (CLayerElement* e = layer->first; e;) {
            // Instantiating may take another instance element off its list,
            // never this one or the one after it on this layer.
            CLayerElement* next = e->next;
            InstantiateElement(room, layer, e);
            if (e->kind == LAYER_ELEMENT_SEQUENCE) sequences.push_back(e->id);
            e = next;
        }
    }
    // The sequences' create scripts run once every element is set up: they
    // may change the layers.
    for (int32_t id : sequences) SequenceElementReady(room, id);
    if (!PlacesInstances()) return;
    // Picks up instances that no element claimed during the pass above; those already bound carry
    // the flag and are skipped.
    for (CInstance* i = room->activeHead; i; i = i->next)
        if (!i->Has(INSTANCE_ON_LAYER)) AddInstance(room, i);
    for (CInstance* i = room->deactivatedHead; i; i = i->next)
        if (!i->Has(INSTANCE_ON_LAYER)) AddInstance(room, i);
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
        // Deactivated instances are moved behind this original last element, and the walk stops
        // there. Without that stop it would reach the moved ones and keep moving them. A B C with
        // A and C deactivated becomes B A C, so their relative order holds.
        CLayerElement* end = layer->last;
        for (CLayerElement* e = layer->first; e;) {
            CLayerElement* next = e->next;
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
                if (i && i->Has(INSTANCE_DEACTIVATED) && e != layer->last) {
                    Layer_UnlinkElement(layer, e);
                    Layer_LinkElementAfter(layer, e, layer->last);
                }
            }
            if (e == end) break;
            e = next;
        }
    }
}

void EndRoomLayers(CRoom* room)
{
    if (room) {
        // The sequences' clean-up scripts run first, each element found
        // again by its id: a script may change the layers.
        const std::vector<int32_t> sequences = room->sequenceElementIds;
        for (int32_t id : sequences) ReleaseElementRuntime(room, GetElementFromID(room, id));
        for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
            for (CLayerElement* e = layer->first; e; e = e->next) ReleaseElementRuntime(room, e);
    }
    // Done even without a room. The next request that allows making the script instance creates a
    // new one.
    Layer_ReleaseScriptInstance();
}

}  // namespace CLayerManager
