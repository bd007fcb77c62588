// The room's sequence elements each frame: their instances advanced in the
// update's sequence phase, and the message keyframes the heads crossed
// broadcast to every object with the broadcast event (Other 76), each
// message with its own map in event_data. Main thread only.
#pragma once
#include <cstdint>

class CRoom;
struct CLayerSequenceElement;
struct CSequenceInstance;

// One update of an element's instance (CSequenceManager::UpdateElement),
// the element's head following it; the instance, or none when skipped.
CSequenceInstance* SequenceManager_UpdateElement(CLayerSequenceElement* element, bool draw);

// The sequence phase: empties the crossed-keyframe lists, updates every
// sequence element of the room in the order of its list, then delivers
// the messages crossed and runs the moments crossed, each with its
// instance as self. Nothing without a room.
void SequenceManager_UpdateMoments(CRoom* room);

// Runs the event script of (type, subtype) (CSequenceManager::EventMember)
// for every playing instance of the room's sequence elements, in the order
// of its list, each with its instance as self; paused and finished ones
// are passed over. Nothing without a room or for an event without a
// script member.
void SequenceManager_PerformEvent(CRoom* room, int32_t type, int32_t subtype);

// Every message of every crossed message keyframe of the pending list, in
// order: a map {"event_type": "sequence event", "element_id", "message"}
// as event_data while each object with the broadcast event receives it
// (instances made meanwhile wait for the next message), the map destroyed
// and event_data -1 afterwards.
void Sequence_BroadcastEvents();
