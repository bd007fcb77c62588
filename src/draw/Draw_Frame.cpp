// Drawing one frame of the current room: the room colour, then the room
// through one view over the whole room. Games of major version 2 and above
// draw layer by layer, from the deepest layer to the nearest, each visible
// layer between its begin and end scripts; older games draw the visible
// instances in depth order (deepest first). An instance without a Draw
// event draws its sprite. Views, the other element kinds,
// the application surface and the GUI layer build on this.
#include "draw/Draw_Frame.h"

#include <algorithm>
#include <vector>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Object_Calls.h"
#include "script/Script_Var.h"

namespace {

constexpr uint32_t kDrawnBySequence = INSTANCE_SEQUENCE_CONTROLLED | INSTANCE_DRAWN_BY_SEQUENCE;

void DrawInstance(CInstance* i)
{
    if (i->Has(kInstanceGoneMask) || !i->Has(INSTANCE_VISIBLE)) return;
    if ((i->instanceFlags & kDrawnBySequence) == kDrawnBySequence) return;
    // An instance without a Draw event draws its sprite.
    if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
    else Draw_InstanceDefault(i);
}

void DrawByDepth(CRoom* room)
{
    std::vector<CInstance*> drawn;
    for (CInstance* i = room->activeHead; i; i = i->next) {
        if ((i->instanceFlags & kInstanceSkipMask) || !(i->instanceFlags & INSTANCE_VISIBLE)) continue;
        // An instance without a Draw event draws its sprite.
        if ((i->object && i->object->HasEvent(EVENT_DRAW, 0)) || i->spriteIndex >= 0) drawn.push_back(i);
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* i : drawn) {
        if (i->instanceFlags & kInstanceSkipMask) continue;
        Graphics_SetDepth(i->depth);
        if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
        else Draw_InstanceDefault(i);
    }
}

void DrawLayer(CLayer* layer)
{
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!i) continue;
        // Deactivated instances stand at the end of the list; nothing after
        // the first is drawn.
        if (i->Has(INSTANCE_DEACTIVATED)) break;
        DrawInstance(i);
    }
}

}  // namespace

void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype)
{
    if (script.Kind() != VALUE_OBJECT && RValue_ToReal(&script) < 0) return;
    int32_t& currentLayer = Layer_CurrentLayerId();
    const int32_t savedLayer = currentLayer;
    CurrentEvent& event = Event_Current();
    const CurrentEvent savedEvent = event;
    currentLayer = layer->id;
    event.type = type;
    event.subtype = subtype;
    CInstance* self = Layer_ScriptInstance(true);
    self->instanceFlags |= INSTANCE_ON_LAYER;
    self->layer = layer->id;
    struct Restore {
        int32_t& currentLayer;
        int32_t savedLayer;
        CurrentEvent& event;
        CurrentEvent savedEvent;
        ~Restore()
        {
            currentLayer = savedLayer;
            event = savedEvent;
            if (CInstance* i = Layer_ScriptInstance(false)) {
                i->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
                i->layer = -1;
            }
        }
    } restore{currentLayer, savedLayer, event, savedEvent};
    ScriptVar result;
    if (script.Kind() == VALUE_OBJECT) Method_CallWithSelf(self, &result.Value(), &script, 0, nullptr);
    else Script_Perform(RValue_ToInt32(&script), self, self, 0, &result.Value(), nullptr);
}

void Draw_Frame()
{
    CRoom* room = Room_Current();
    if (!room || !Graphics_HasDevice()) return;
    int sw = 0, sh = 0;
    Graphics_GetScreenSize(&sw, &sh);
    Graphics_SetViewPort(0, 0, sw, sh);
    Graphics_SetViewArea(0, 0, float(room->width), float(room->height), 0);
    Graphics_Clear(0xFF000000u | (room->colour & 0xFFFFFF), 1.0f, room->showColour ? 3u : 2u);

    if (!Data_IsVersion2()) {
        DrawByDepth(room);
        Graphics_Flush();
        return;
    }
    // From the highest depth down; of equal depths the later-added first.
    for (CLayer* layer = room->lastLayer; layer; layer = layer->previous) {
        if (!layer->visible) continue;
        Graphics_SetDepth(float(layer->depth));
        Layer_RunScript(layer, layer->beginScript, EVENT_DRAW, 0);
        DrawLayer(layer);
        Layer_RunScript(layer, layer->endScript, EVENT_DRAW, 0);
        // A script may have ended the room.
        if (Room_Current() != room) break;
    }
    Graphics_Flush();
}
