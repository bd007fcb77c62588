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

// A room record's sequence list (a count, then that many sequence indices;
// the chunk's check proved its size): a new layer "Sequence" at depth 0
// (the static layer ids raised to it) holding an element at (0, 0) for
// each index that names a sequence, in list order, set up when the room
// starts. Nothing for a missing list or a count of 0.
void SequenceManager_AddRoomSequences(CRoom* room, const uint8_t* list);
// SequenceManager_AddRoomSequences for every room of the table: run once a
// load has read every chunk (the rooms come before the sequences in a file).
void Room_AddSequenceLists();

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
// The sprite messages graphic tracks collected this frame, delivered as
// the sequence messages are ("sprite event"), then emptied: after the
// Step events.
void Sprite_BroadcastEvents();
