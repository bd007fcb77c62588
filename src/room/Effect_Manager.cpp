// The effects manager over rooms and layers.
#include "room/Effect_Manager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/Script_Table.h"
#include "graphics/Effect_Filter.h"
#include "graphics/Effect_Info.h"
#include "graphics/Effect_Instance.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Script_Var.h"

namespace {

// Self of effect constructor scripts: an instance in no room.
CInstance* g_constructorInstance = nullptr;
// Set at the end of Effects_Init and cleared by Effects_Clear, so attaching happens once between
// two clears.
bool g_initialised = false;
// Number of the current effect step, compared with an instance's lastSteppedFrame. Effects_Clear
// leaves it running, so an old stamp cannot match a later step.
int64_t g_frame = 0;

// Handed to the filters as a callback. It looks at the current event, which Layer_CallEffectEvent
// replaces during its call, so the answer depends on the type and subtype given there.
bool DrawEventRuns()
{
    const CurrentEvent& e = Event_Current();
    return e.type == EVENT_DRAW && e.subtype == 0;
}

// Made on first use and then shared by all effect constructors until ForgetConstructorInstance
// drops it. Its id comes from the common instance counter, so it cannot clash with another id
// taken from there.
CInstance* ConstructorInstance()
{
    if (!g_constructorInstance) {
        g_constructorInstance = new CInstance(0, 0, ++Instance_IdCounter(), -1, false);
        GCContainer_Add(g_constructorInstance);
    }
    return g_constructorInstance;
}

// The collector frees it once no script value refers to it.
void ForgetConstructorInstance()
{
    if (!g_constructorInstance) return;
    g_constructorInstance->Unlink();
    GCContainer_Remove(g_constructorInstance);
    g_constructorInstance = nullptr;
}

// The "cleanup" of an effect struct, when it has one, as its disposal.
void DisposeEffectStruct(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*)
{
    (void)result;
    Effect_CallEvent(self, "cleanup", 0, nullptr);
}

// The struct the constructor script makes, with the disposal member.
VXObjectBase* ConstructEffectStruct(const std::string& script)
{
    const int32_t id = Script_FindIndexByName(script.c_str());
    int function = -1;
    // Both the script and the builtin that constructs objects are found by name; if either is
    // missing there is no struct and the caller gets null.
    if (id < 0 || !Builtin_Find("@@NewDVLObject@@", &function)) return nullptr;
    const char* name;
    BuiltinFunction construct = nullptr;
    int count;
    Function_Get(function, &name, &construct, &count);
    if (!construct) return nullptr;
    ScriptVar result;
    ScriptVar argument{double(id)};
    CInstance* self = ConstructorInstance();
    // Runs the builtin as a script would, with the script index as its single argument and the
    // constructor instance as both self and other.
    construct(result.Value(), self, self, 1, &argument.Value());
    VXObjectBase* host = RValue_AsObject(&result.Value());
    if (!host) return nullptr;
    // Keeps the new struct from being collected while the dispose function is created and added.
    GCRootScope keep(host);
    CScriptRef* dispose = JS_CreateNativeFunction(DisposeEffectStruct, 0, false);
    dispose->name = "@@Dispose@@";
    host->AddObject("@@Dispose@@", dispose, 0);
    return host;
}

// Stores the effect on the layer and enters the layer in the room's list. Both are needed: the
// list is how steps, room events and ReleaseEffects find the layer.
void Attach(CRoom* room, CLayer* layer, EffectInstance* e)
{
    RValue value = RValue_Undefined();
    value.obj = e;
    value.kind = VALUE_OBJECT;
    layer->SetEffect(&value);
    Room_AddEffectLayerID(room, layer->id);
}

// rfind with position 0 can match only at the start, so this is a prefix test. "filter_blur"
// passes, "my_filter_blur" does not, and case matters.
bool EffectLayerName(const std::string& name)
{
    return name.rfind("effect_", 0) == 0 || name.rfind("filter_", 0) == 0;
}

void AttachRecord(CRoom* room, CLayer* layer)
{
    const LayerEffectInfo* record = layer->effectInfo;
    EffectInstance* e = Effects_CreateInstance(record->type.c_str());
    if (!e) return;
    // Attached before the parameters are written, so the layer already holds the instance while
    // they are set.
    Attach(room, layer, e);
    for (const LayerEffectParameter& p : record->slots) {
        if (p.type == LAYER_EFFECT_SAMPLER) {
            std::vector<const char*> names;
            // These pointers borrow the record's own strings, and the array itself lives only for
            // this pass of the loop.
            for (const std::string& s : p.samplers) names.push_back(s.c_str());
            EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawSprite, int32_t(names.size()), names.data());
        } else {
            EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawFloat, int32_t(p.floats.size()),
                                        p.floats.data());
        }
    }
    // Written to the same member that fx_get_single_layer reads, so scripts see the setting from
    // the room data.
    if (e->host) e->host->AddInt(kEffectSingleLayerMember, record->affectsSingleLayerOnly ? 1 : 0, VALUE_FLAG_MEMBER);
}

// Sets the effect of the listed layers to undefined. The id list is emptied only after the walk,
// because the loop runs over the list itself.
void ReleaseEffects(CRoom* room)
{
    if (!room) return;
    for (int32_t id : room->effectLayerIds) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, id);
        if (!layer) continue;
        // No collection runs inside a release: the proxy needs no root.
        RValue none = RValue_Undefined();
        layer->SetEffect(&none);
    }
    room->effectLayerIds.clear();
}

}  // namespace

EffectInstance* Effects_CreateInstance(const char* typeName)
{
    if (!typeName) return nullptr;
    const EffectInfo* info = Effects_FindInfo(typeName);
    VXObjectBase* host = nullptr;
    // Kind 2 is built by its constructor script and kind 1 by the filter code. Other kinds leave
    // host null, and so the function returns null.
    if (info->kind == 2) host = ConstructEffectStruct(info->implementation);
    else if (info->kind == 1) host = Filter_Create(typeName);
    if (!host) return nullptr;
    // Set here as well as in Effects_Init, so an instance a script makes before that call has the
    // test too.
    Filter_SetDrawEventTest(DrawEventRuns);
    // Nothing else shown holds the host between its making and the instance that takes it over, so
    // it is rooted across that call.
    GCRootScope keep(host);
    return EffectInstance_Create(host, info);
}

void Effects_Init()
{
    if (g_initialised) return;
    Filter_SetDrawEventTest(DrawEventRuns);
    // A fresh constructor instance, made when an effect struct is first
    // constructed.
    ForgetConstructorInstance();
    for (int r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (!room) continue;
        for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
            if (!layer->effectInfo && EffectLayerName(layer->name)) Effects_FindInfo(("_" + layer->name).c_str());
            if (layer->effectInfo) {
                // The record from the room data comes first; the layer's name is considered only
                // when there is no record.
                AttachRecord(room, layer);
            } else if (EffectLayerName(layer->name) && layer->effect.Kind() == VALUE_UNDEFINED) {
                // The type is the layer name with an underscore in front: a layer "filter_blur"
                // gets the type "_filter_blur". The test above leaves an effect that is already
                // set alone.
                if (EffectInstance* e = Effects_CreateInstance(("_" + layer->name).c_str())) Attach(room, layer, e);
            }
        }
    }
    g_initialised = true;
}

void Effects_Step(CRoom* room)
{
    if (!room) room = Room_Current();
    if (room) {
        // By copy: a step may change the list.
        const std::vector<int32_t> ids = room->effectLayerIds;
        for (int32_t id : ids) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, id);
            if (!layer) continue;
            // Taken over before the test below; after it, a disabled layer would be skipped and
            // could never be enabled again. Hidden layers take the request over too.
            layer->effectEnabled = layer->effectEnabledRequested;
            if (!layer->visible || !layer->effectEnabled) continue;
            EffectInstance* e = EffectInstance_From(&layer->effect);
            // One instance may sit on several layers. The stamp lets it step once per call, on the
            // first visible and enabled layer in the list.
            if (!e || e->lastSteppedFrame == g_frame) continue;
            // The step script may take the effect off its layer, and e is still written to after
            // the call.
            GCRootScope keep(e);
            Effect_CallEvent(e->host, "step", 0, nullptr);
            e->lastSteppedFrame = g_frame;
        }
    }
    // This and the counter run even when there is no room.
    Effects_EndStep();
    ++g_frame;
}

// Unlike Effects_Step, this ignores whether the effect is enabled and keeps no stamp, so an
// instance on two layers gets the event twice. Ids are copied and looked up one by one, so a layer
// that a handler removes is passed over.
void Effects_CallRoomEvent(const char* name, CRoom* room, bool visibleOnly)
{
    if (!room) room = Room_Current();
    if (!room) return;
    const std::vector<int32_t> ids = room->effectLayerIds;
    for (int32_t id : ids) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, id);
        if (!layer || (visibleOnly && !layer->visible)) continue;
        if (VXObjectBase* host = EffectInstance_GetHost(&layer->effect)) Effect_CallEvent(host, name, 0, nullptr);
    }
}

void Effects_Clear()
{
    for (int r = 0; r < Room_Number(); ++r) ReleaseEffects(Room_Data(r));
    ForgetConstructorInstance();
    Effects_FreeSurfaces();
    // A restart attaches the room data's effects again.
    g_initialised = false;
}

void Layer_CallEffectEvent(CLayer* layer, const char* name, int32_t type, int32_t subtype)
{
    if (!layer || !layer->effectEnabled) return;
    VXObjectBase* host = EffectInstance_GetHost(&layer->effect);
    if (!host) return;
    int32_t& currentLayer = Layer_CurrentLayerId();
    const int32_t savedLayer = currentLayer;
    CurrentEvent& event = Event_Current();
    // A copy, not a reference: the event is overwritten in place below and must be put back whole,
    // so that calls nested in another event leave it as it was.
    const CurrentEvent savedEvent = event;
    currentLayer = layer->id;
    event.type = type;
    event.subtype = subtype;
    RValue argument = RValue_Undefined();
    argument.InitInt(layer->id);
    Effect_CallEvent(host, name, 1, &argument);
    currentLayer = savedLayer;
    event = savedEvent;
}

void Room_AddEffectLayerID(CRoom* room, int32_t layerId)
{
    auto& ids = room->effectLayerIds;
    if (std::find(ids.begin(), ids.end(), layerId) == ids.end()) ids.push_back(layerId);
}

void Room_RemoveEffectLayerID(CRoom* room, int32_t layerId)
{
    auto& ids = room->effectLayerIds;
    // The last id fills the gap, so order is not kept: removing 4 from 4, 7, 9 leaves 9, 7. An
    // unknown id changes nothing.
    auto it = std::find(ids.begin(), ids.end(), layerId);
    if (it == ids.end()) return;
    *it = ids.back();
    ids.pop_back();
}
