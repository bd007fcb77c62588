// The room's sequence phase (see Room_Sequences.h).
#include "room/Room_Sequences.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>

#include "data/GameFile_Image.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "instance/CInstance.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"

namespace {

constexpr int32_t kBroadcastMessage = 76;

}  // namespace

CSequenceInstance* SequenceManager_UpdateElement(CLayerSequenceElement* element, bool draw)
{
    if (!element) return nullptr;
    SequenceElementPlace place;
    place.elementId = element->id;
    place.instanceId = element->instanceId;
    place.x = element->x;
    place.y = element->y;
    place.xscale = element->xscale;
    place.yscale = element->yscale;
    place.angle = element->angle;
    place.blend = element->blend;
    place.alpha = element->alpha;
    if (element->layer) {
        place.layerX = element->layer->xoffset;
        place.layerY = element->layer->yoffset;
        place.layerId = element->layer->id;
    }
    place.changedMask = &element->changedMask;
    CSequenceInstance* instance = CSequenceManager::UpdateElement(place, draw, FrameTimer::GetFPS());
    if (instance) element->headPosition = instance->headPosition;
    return instance;
}

void SequenceManager_UpdateMoments(CRoom* room)
{
    if (!room) return;
    Sequence_PendingMessages().clear();
    Sequence_PendingMoments().clear();
    // A first update makes its track instances, whose creation events may
    // add or end elements: the list is walked as it was, each element found
    // again by its id.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (int32_t id : ids) {
        CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        if (e && e->kind == LAYER_ELEMENT_SEQUENCE)
            SequenceManager_UpdateElement(static_cast<CLayerSequenceElement*>(e), false);
    }
    Sequence_BroadcastEvents();
    CSequenceManager::PerformMoments();
}

void SequenceManager_AddRoomSequences(CRoom* room, const uint8_t* list)
{
    if (!room || !list) return;
    // The count is signed: one not above 0 adds nothing.
    const int32_t count = Image_I32(list);
    if (count <= 0) return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    Layer_HighestStaticLayerId() = std::max(Layer_HighestStaticLayerId(), layer->id);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = Image_I32(list + 4 + 4 * size_t(i));
        if (index < 0 || index >= Sequence_Count() || index >= Sequence_Capacity() || !Sequence_Get(index)) continue;
        CLayerSequenceElement* e = CLayerManager::NewSequenceElement();
        e->sequenceIndex = index;
        e->instanceId = -1;
        e->x = e->y = 0;
        CLayerManager::AddElementToLayer(room, layer, e, false);
    }
}

void Room_AddSequenceLists()
{
    for (int i = 0; i < Room_Number(); ++i)
        if (CRoom* room = Room_Data(i)) SequenceManager_AddRoomSequences(room, room->sequenceList);
}

void SequenceManager_PerformEvent(CRoom* room, int32_t type, int32_t subtype)
{
    const char* member = CSequenceManager::EventMember(type, subtype);
    if (!room || !member) return;
    // A script may add or end elements: the list is walked as it was, each
    // element found again by its id.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (int32_t id : ids) {
        CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        if (!e || e->kind != LAYER_ELEMENT_SEQUENCE) continue;
        CSequenceInstance* instance = SequenceInstance_Find(static_cast<CLayerSequenceElement*>(e)->instanceId);
        if (!instance || instance->paused || instance->finished) continue;
        CSequenceManager::RunEventMember(instance, member);
    }
}

namespace {

// Each text of each message keyframe of the list, in order, in its own
// three-entry map in event_data, to the playing sequences' broadcast
// scripts and then to every object's broadcast event (instances made
// during a delivery wait for the next); the map is destroyed after.
void Broadcast(const std::vector<SequenceMessageHit>& hits, const char* eventType)
{
    // The texts are taken first: a handler may change or end the sequence
    // whose keyframes they came from.
    std::vector<std::pair<std::optional<std::string>, int32_t>> messages;
    for (const SequenceMessageHit& hit : hits) {
        const CTrackKeyBase* key = hit.keyframe ? hit.keyframe->FirstChannelKey() : nullptr;
        if (!key || key->keyType != kSeqKeyMessageEvent) continue;
        for (const std::optional<std::string>& text : static_cast<const CMessageEventKey*>(key)->events)
            messages.emplace_back(text, hit.elementId);
    }
    for (const auto& [text, elementId] : messages) {
        // A message without text reads as the number 0; an empty text is a
        // string.
        const int32_t map = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", double(elementId), nullptr,
                                        "message", 0.0, text ? text->c_str() : nullptr);
        Event_SetDataMap(map);
        SequenceManager_PerformEvent(Room_Current(), EVENT_OTHER, kBroadcastMessage);
        const int64_t n = Instance_EventPassCounter()++;
        Perform_Event_Pass(EVENT_OTHER, kBroadcastMessage, n);
        if (map >= 0) {
            DsMutexGuard lock;
            DsMap_DestroyIndex(map);
        }
        Event_SetDataMap(-1);
    }
}

}  // namespace

void Sequence_BroadcastEvents() { Broadcast(Sequence_PendingMessages(), "sequence event"); }

void Sprite_BroadcastEvents()
{
    // Broadcast copies the texts before any handler runs; what handlers
    // collect meanwhile is cleared with the rest.
    Broadcast(Sequence_PendingSpriteMessages(), "sprite event");
    Sequence_PendingSpriteMessages().clear();
}
