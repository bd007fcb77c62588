// The general layer builtins: making, finding, changing and destroying the
// layers of the target room, the whole-room and whole-layer queries, moving
// elements between layers, and the instance operations on layers.
//
// Each builtin writes its default result, checks its argument count, takes
// the target room and resolves its layer or element before it reads any
// other argument. Missing layers are told on the debug console with the
// builtin's own line, or not at all; wrong counts raise runtime errors.
#include <cstdio>
#include <strings.h>

#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Table.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Layer_Internal.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// For builtins whose count error has its own wording, where Layer_ArgCount builds the standard
// one. The text goes through "%s", so a percent sign in it can't be read as a format.
bool Count(int argc, int wanted, const char* message)
{
    if (argc == wanted) return true;
    Error_Raise("%s", message);
    return false;
}

// A new array of n reals in the result (n may be 0).
RefDynamicArrayOfRValue* ResultArray(RValue& result, int32_t n)
{
    // Whatever the result held is released first, and undefined is written so that
    // RValue_InitArray starts from a value that owns nothing.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // RefArray_SetLength is skipped for 0, which leaves the new array as it is. When it fails the
    // caller gets null, but the result already holds the array, so callers can simply return.
    if (n > 0 && !RefArray_SetLength(array, n)) return nullptr;
    return array;
}

// An array holding one -1 rather than a plain number, so a script can read element 0 of the answer
// whether or not a layer was found.
void ResultMinusOneArray(RValue& result)
{
    if (RefDynamicArrayOfRValue* a = ResultArray(result, 1)) a->ElementAt(0)->InitReal(-1);
}

// --- Finding layers.

BUILTIN(F_LayerGetId)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // Unlike in the builtins that go through Layer_FromArg, argument 0 is read as a name only, so
    // a layer id isn't looked up as one here.
    if (const CLayer* layer = CLayerManager::GetLayerFromName(room, VXGS(args, 0)))
        Builtin_ResultReal(result, layer->id);
}

BUILTIN(F_LayerGetIdAtDepth)
{
    CRoom* room = Layer_GetTargetRoom();
    // The error is raised only when there is a room; either way the script gets the one-element
    // array.
    if (room && argc != 1) Error_Raise("layer_get_id_at_depth() - takes a single argument");
    if (!room || argc != 1) {
        ResultMinusOneArray(result);
        return;
    }
    const int32_t depth = VXGI32(args, 0);
    int32_t n = 0;
    // The first pass counts so the array can be made at its full length, the second fills it. Both
    // must use the same test, or k would run past the end. For layers at depths 100, 0 and 100,
    // none of them dynamic, asking for 100 gives n = 2 and the ids of the first and third.
    for (const CLayer* l = room->firstLayer; l; l = l->next)
        if (!l->dynamic && l->depth == depth) ++n;
    if (n == 0) {
        ResultMinusOneArray(result);
        return;
    }
    RefDynamicArrayOfRValue* a = ResultArray(result, n);
    if (!a) return;
    int32_t k = 0;
    for (const CLayer* l = room->firstLayer; l; l = l->next)
        if (!l->dynamic && l->depth == depth) a->ElementAt(k++)->InitReal(l->id);
}

BUILTIN(F_LayerGetDepth)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_get_depth")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_get_depth() - layer not found in current room\n");
        return;
    }
    Builtin_ResultReal(result, layer->depth);
}

BUILTIN(F_LayerCreate)
{
    Builtin_ResultReal(result, -1);
    if (argc < 1) {
        Error_Raise("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = VXGI32(args, 0);
    // A layer without a room could never be reached again: none is made.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = CLayerManager::AddLayer(room, depth, argc >= 2 ? VXGS(args, 1) : nullptr);
    // The generated name contains the layer's id, so it can only be built after AddLayer has given
    // one: id 26 gives "_layer_1a". The longest case is 7 characters, 8 hex digits and the closing
    // zero, exactly the 16 of the buffer. LayerRenamed follows because the layer was added without
    // this name.
    if (argc < 2) {
        char name[16];
        std::snprintf(name, sizeof name, "%s_%x", "_layer", uint32_t(layer->id));
        layer->name = name;
        CLayerManager::LayerRenamed(room);
    }
    Builtin_ResultReal(result, layer->id);
}

BUILTIN(F_LayerDestroy)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    const CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        DebugConsole.Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    CLayerManager::DestroyLayer(room, layer->id);
}

BUILTIN(F_LayerDestroyInstances)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        DebugConsole.Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    CLayerElement* e = layer->first;
    while (e) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) {
            e = e->next;
            continue;
        }
        // RemoveElement takes e away, so its next pointer can't be used afterwards. The walk goes
        // on from the neighbour before it or, with none, from the layer's new first element. With
        // elements A, B and C, once B is removed A's next is C.
        CLayerElement* before = e->previous;
        CLayerManager::RemoveElement(room, e->id, false, true);
        e = before ? before->next : layer->first;
    }
}

// Takes the element the room's instance map holds for the id off its layer
// (another room's instances: ids only, nothing running).
void DropInstanceElement(CRoom* room, int32_t instanceId)
{
    auto* found = room->InstanceMap().Find(instanceId);
    if (!found) return;
    CLayerInstanceElement* e = found->value;
    // The layer is looked up again by its id in this room and must be the very one the element
    // points to; on a mismatch nothing is changed. An element on no layer gives null on both sides
    // and passes.
    CLayer* owner = e->layer ? CLayerManager::GetLayerFromID(room, e->layer->id) : nullptr;
    if (owner != e->layer) {
        DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                            e->layer ? e->layer->id : -1);
        return;
    }
    // The order matters: the maps and the layer's list let go of the element before
    // Layer_ReturnElement takes it back, so neither keeps a pointer to it. After that only owner
    // may be used, not e.
    Layer_RemoveFromMaps(room, e);
    if (owner) Layer_UnlinkElement(owner, e);
    Layer_ReturnElement(e);
    // A dynamic layer goes when its last element leaves. The count is read after the unlinking, so
    // the dropped element is no longer in it.
    if (owner && owner->dynamic && owner->count == 0) CLayerManager::DestroyLayer(room, owner->id);
}

BUILTIN(F_LayerAddInstance)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_add_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        Error_Raise("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = VXGI32(args, 1);
    // In the running room the instance itself must be found, and it is taken off its old layer
    // before it is put on the new one. The result stays -1 on success too.
    if (room == Room_Current()) {
        CInstance* instance = CInstance_Find(id);
        if (!instance) {
            Error_Raise("layer_add_instance() - could not find specified instance");
            return;
        }
        CLayerManager::RemoveInstance(room, instance);
        CLayerManager::AddInstanceToLayer(room, layer, instance);
        return;
    }
    DropInstanceElement(room, id);
    // The layer may have gone with the dropped element (dynamic and empty).
    layer = Layer_FromArg(room, args, 0);
    if (!layer) return;
    // For a room that isn't running, the element carries only the instance's id and no instance
    // pointer is set here. The element's own id has to be taken by hand before AttachElement: the
    // counter's value is used and then moved on by one.
    auto* e = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(LAYER_ELEMENT_INSTANCE));
    e->instanceId = id;
    e->id = Layer_NextElementId()++;
    CLayerManager::AttachElement(room, layer, e, false);
}

BUILTIN(F_LayerHasInstance)
{
    Builtin_ResultBool(result, false);
    if (!Layer_ArgCount(argc, 2, "layer_has_instance")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t which = VXGI32(args, 1);
    // Values from kFirstInstanceId up name one instance. Anything lower goes to the loop, where it
    // is matched as an object against the instances on the layer.
    if (which >= kFirstInstanceId) {
        const CInstance* instance = CInstance_Find(which);
        if (!instance) {
            DebugConsole.Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The layer id counts only while the INSTANCE_ON_LAYER flag is set, so both are tested.
        Builtin_ResultBool(result, instance->Has(INSTANCE_ON_LAYER) && instance->layer == layer->id);
        return;
    }
    for (const CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
        // Elements without an instance pointer, such as those layer_add_instance makes for another
        // room, are passed over.
        if (i && Instance_MatchesObject(i, which)) {
            Builtin_ResultBool(result, true);
            return;
        }
    }
}

// --- Layer fields.

BUILTIN(F_LayerSetVisible)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_set_visible")) return;
    CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    layer->visible = VXGB(args, 1);
}

BUILTIN(F_LayerGetVisible)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 1, "layer_get_visible")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    Builtin_ResultReal(result, layer->visible ? 1 : 0);
}

BUILTIN(F_LayerExists)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 1, "layer_exists")) return;
    if (Layer_FromArg(Layer_GetTargetRoom(), args, 0)) Builtin_ResultReal(result, 1);
}

// Unlike layer_set_visible, these say nothing on the console about a missing layer, and the -1
// result is the same after a store.
#define LAYER_SETTER(fn, name, statement)                                          \
    BUILTIN(fn)                                                                    \
    {                                                                              \
        Builtin_ResultReal(result, -1);                                            \
        if (!Layer_ArgCount(argc, 2, name)) return;                                \
        if (CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0)) { statement; } \
    }

// The fallback is written before the count check, so a wrong count and a missing layer give the
// same answer: -1 for the shader and 0 for the other fields.
#define LAYER_GETTER(fn, name, fallback, expr)                                     \
    BUILTIN(fn)                                                                    \
    {                                                                              \
        Builtin_ResultReal(result, fallback);                                      \
        if (!Layer_ArgCount(argc, 1, name)) return;                                \
        if (const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0))   \
            Builtin_ResultReal(result, double(expr));                              \
    }

LAYER_SETTER(F_LayerX, "layer_x", layer->xoffset = VXGF(args, 1))
LAYER_SETTER(F_LayerY, "layer_y", layer->yoffset = VXGF(args, 1))
LAYER_GETTER(F_LayerGetX, "layer_get_x", 0, layer->xoffset)
LAYER_GETTER(F_LayerGetY, "layer_get_y", 0, layer->yoffset)
LAYER_SETTER(F_LayerHspeed, "layer_hspeed", layer->hspeed = VXGF(args, 1))
LAYER_SETTER(F_LayerVspeed, "layer_vspeed", layer->vspeed = VXGF(args, 1))
LAYER_GETTER(F_LayerGetHspeed, "layer_get_hspeed", 0, layer->hspeed)
LAYER_GETTER(F_LayerGetVspeed, "layer_get_vspeed", 0, layer->vspeed)
LAYER_SETTER(F_LayerShader, "layer_shader", layer->shader = VXGI32(args, 1))
LAYER_GETTER(F_LayerGetShader, "layer_get_shader", -1, layer->shader)

// The layer-script instance is made once a layer names a script to run.
LAYER_SETTER(F_LayerScriptBegin, "layer_script_begin", layer->SetBeginScript(&args[1]);
             if (layer->HasBeginScript()) Layer_ScriptInstance(true))
LAYER_SETTER(F_LayerScriptEnd, "layer_script_end", layer->SetEndScript(&args[1]);
             if (layer->HasEndScript()) Layer_ScriptInstance(true))

void ScriptGetter(RValue& result, int argc, RValue* args, const char* name, bool begin)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, name)) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    // The field is an RValue, so it is assigned whole; Builtin_ResultReal would only carry a
    // number.
    RValue_Assign(&result, begin ? &layer->beginScript : &layer->endScript);
}

BUILTIN(F_LayerGetScriptBegin) { ScriptGetter(result, argc, args, "layer_get_script_begin", true); }
BUILTIN(F_LayerGetScriptEnd) { ScriptGetter(result, argc, args, "layer_get_script_end", false); }

// --- Whole-room and whole-layer queries.

BUILTIN(F_LayerGetAll)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // Counted first and filled second, as in layer_get_id_at_depth, with the same test in both
    // loops. A room with only dynamic layers gives an empty array, while no room gives -1.
    int32_t n = 0;
    for (const CLayer* l = room->firstLayer; l; l = l->next)
        if (!l->dynamic) ++n;
    RefDynamicArrayOfRValue* a = ResultArray(result, n);
    if (!a) return;
    int32_t k = 0;
    for (const CLayer* l = room->firstLayer; l; l = l->next)
        if (!l->dynamic) a->ElementAt(k++)->InitReal(l->id);
}

BUILTIN(F_LayerGetAllElements)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        DebugConsole.Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    // The array is made for the layer's whole count and shortened at the end, because instances
    // flagged by kInstanceGoneMask are skipped. With 5 elements of which 2 are such instances, k
    // ends at 3 and the array is cut to 3.
    RefDynamicArrayOfRValue* a = ResultArray(result, layer->count);
    if (!a) return;
    int32_t k = 0;
    for (const CLayerElement* e = layer->first; e && k < layer->count; e = e->next) {
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
            // An instance element whose pointer is null is still listed, as it has no flags to go
            // by.
            if (i && (i->instanceFlags & kInstanceGoneMask)) continue;
        }
        a->ElementAt(k++)->InitReal(e->id);
    }
    if (k < a->Length()) RefArray_SetLength(a, k);
}

BUILTIN(F_LayerGetName)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RValue_SetString(&result, layer->name.c_str());
}

BUILTIN(F_LayerDepth)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        DebugConsole.Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = VXGI32(args, 1);
    // At an equal depth nothing more happens, so instances whose own depth differs are not brought
    // back to the layer's.
    if (depth == layer->depth) return;
    // The layer is moved first, then each instance on it gets the new depth in its own field and
    // goes on the layer change list. AddUnique keeps an instance already waiting there from being
    // entered twice.
    CLayerManager::ChangeLayerDepth(room, layer, depth, false);
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!i) continue;
        i->depth = float(depth);
        Instance_LayerChangeList().AddUnique(i);
    }
}

// The element of argument 0 for the element queries, with their console
// lines; null when the query ends.
CLayerElement* QueriedElement(RValue* args, const char* name)
{
    // The two failures have separate console lines. A non-null answer means the target room
    // exists, so layer_element_move takes the room again without a test.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        DebugConsole.Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* e = CLayerManager::GetElementFromID(room, VXGI32(args, 0));
    if (!e) DebugConsole.Output("%s() - can't find specified element\n", name);
    return e;
}

BUILTIN(F_LayerGetElementLayer)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    const CLayerElement* e = QueriedElement(args, "layer_get_element_layer");
    if (!e) return;
    if (!e->layer) {
        DebugConsole.Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    Builtin_ResultReal(result, e->layer->id);
}

BUILTIN(F_LayerGetElementType)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    if (const CLayerElement* e = QueriedElement(args, "layer_get_element_type")) Builtin_ResultReal(result, e->kind);
}

BUILTIN(F_LayerElementMove)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 2, "layer_element_move() - takes two parameters")) return;
    CLayerElement* e = QueriedElement(args, "layer_element_move");
    if (!e) return;
    CRoom* room = Layer_GetTargetRoom();
    // The target is read as an id only; a layer name isn't looked up here, unlike in the builtins
    // that use Layer_FromArg.
    CLayer* target = CLayerManager::GetLayerFromID(room, VXGI32(args, 1));
    if (!target) {
        DebugConsole.Output("layer_element_move() - can't find target layer\n");
        return;
    }
    if (e->layer == target) return;
    // The element leaves its old list before it joins another, since its next and previous
    // pointers can serve only one list at a time.
    if (e->layer) Layer_UnlinkElement(e->layer, e);
    CInstance* instance = nullptr;
    if (e->kind == LAYER_ELEMENT_INSTANCE) instance = static_cast<CLayerInstanceElement*>(e)->instance;
    if (instance) {
        // An instance records its layer as the id plus the flag, the pair layer_has_instance
        // tests, so both are set together.
        instance->layer = target->id;
        instance->instanceFlags |= INSTANCE_ON_LAYER;
    }
    // The element keeps its id through the move. Repositioning comes last, when both the element
    // and the instance name the target layer; elements without an instance skip it.
    CLayerManager::AttachElement(room, target, e, false);
    e->layer = target;
    if (instance) CLayerManager::RepositionInstanceElement(room, instance);
}

// --- Instances on a layer.

BUILTIN(F_InstanceActivateLayer)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 1, "instance_activate_layer")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    // The walk runs from the last element to the first and stops at the first active instance it
    // meets, so deactivated ones in front of that aren't reached. It covers a whole layer only
    // where the deactivated instances stand together behind the active ones. Elements of other
    // kinds don't stop it.
    for (CLayerElement* e = layer->last; e;) {
        CLayerElement* next = e->previous;
        CInstance* i = e->kind == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
        if (i) {
            if (!i->Has(INSTANCE_DEACTIVATED)) break;
            i->SetDeactivated(false);
            Instance_ActivationChangeList().AddUnique(i);
        }
        e = next;
    }
}

BUILTIN(F_InstanceDeactivateLayer)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 1, "instance_deactivate_layer")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    // The mirror of the walk above: from the front, ending at the first instance already
    // deactivated. With active, active, deactivated, the first two are switched and the third ends
    // it.
    for (CLayerElement* e = layer->first; e;) {
        CLayerElement* next = e->next;
        CInstance* i = e->kind == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
        if (i) {
            if (i->Has(INSTANCE_DEACTIVATED)) break;
            i->SetDeactivated(true);
            Instance_ActivationChangeList().AddUnique(i);
        }
        e = next;
    }
}

BUILTIN(F_LayerInstanceGetInstance)
{
    // Nothing found is -4 here, not the -1 of the layer lookups, and a wrong count leaves it too.
    Builtin_ResultReal(result, -4);
    if (!Layer_ArgCount(argc, 1, "layer_instance_get_instance")) return;
    const int32_t id = VXGI32(args, 0);
    const CLayerElement* e = CLayerManager::GetElementFromID(Layer_GetTargetRoom(), id);
    if (!e || e->kind != LAYER_ELEMENT_INSTANCE) return;
    // The reference is built from the id stored in the element, so it doesn't depend on the
    // element's instance pointer being set.
    RValue_SetInstanceRef(result, static_cast<const CLayerInstanceElement*>(e)->instanceId);
}

}  // namespace

// layer_create is listed with 2 arguments though the builtin itself accepts 1 or more; for the
// others here the number equals the count the builtin checks.
void Layer_RegisterLayerBuiltins()
{
    Function_Add("layer_get_id", F_LayerGetId, 1, 0);
    Function_Add("layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, 0);
    Function_Add("layer_get_depth", F_LayerGetDepth, 1, 0);
    Function_Add("layer_create", F_LayerCreate, 2, 0);
    Function_Add("layer_destroy", F_LayerDestroy, 1, 0);
    Function_Add("layer_destroy_instances", F_LayerDestroyInstances, 1, 0);
    Function_Add("layer_add_instance", F_LayerAddInstance, 2, 0);
    Function_Add("layer_has_instance", F_LayerHasInstance, 2, 0);
    Function_Add("layer_set_visible", F_LayerSetVisible, 2, 0);
    Function_Add("layer_get_visible", F_LayerGetVisible, 1, 0);
    Function_Add("layer_exists", F_LayerExists, 1, 0);
    Function_Add("layer_x", F_LayerX, 2, 0);
    Function_Add("layer_y", F_LayerY, 2, 0);
    Function_Add("layer_get_x", F_LayerGetX, 1, 0);
    Function_Add("layer_get_y", F_LayerGetY, 1, 0);
    Function_Add("layer_hspeed", F_LayerHspeed, 2, 0);
    Function_Add("layer_vspeed", F_LayerVspeed, 2, 0);
    Function_Add("layer_get_hspeed", F_LayerGetHspeed, 1, 0);
    Function_Add("layer_get_vspeed", F_LayerGetVspeed, 1, 0);
    Function_Add("layer_script_begin", F_LayerScriptBegin, 2, 0);
    Function_Add("layer_script_end", F_LayerScriptEnd, 2, 0);
    Function_Add("layer_shader", F_LayerShader, 2, 0);
    Function_Add("layer_get_script_begin", F_LayerGetScriptBegin, 1, 0);
    Function_Add("layer_get_script_end", F_LayerGetScriptEnd, 1, 0);
    Function_Add("layer_get_shader", F_LayerGetShader, 1, 0);
}

// The numbers repeat the counts these builtins pass to Count, so change both together.
void Layer_RegisterQueryBuiltins()
{
    Function_Add("layer_get_all", F_LayerGetAll, 0, 0);
    Function_Add("layer_get_all_elements", F_LayerGetAllElements, 1, 0);
    Function_Add("layer_get_name", F_LayerGetName, 1, 0);
    Function_Add("layer_depth", F_LayerDepth, 2, 0);
    Function_Add("layer_get_element_layer", F_LayerGetElementLayer, 1, 0);
    Function_Add("layer_get_element_type", F_LayerGetElementType, 1, 0);
    Function_Add("layer_element_move", F_LayerElementMove, 2, 0);
}

void Layer_RegisterActivationBuiltins()
{
    Function_Add("instance_activate_layer", F_InstanceActivateLayer, 1, 0);
    Function_Add("instance_deactivate_layer", F_InstanceDeactivateLayer, 1, 0);
}

void Layer_RegisterInstanceElementBuiltins()
{
    Function_Add("layer_instance_get_instance", F_LayerInstanceGetInstance, 1, 0);
}
