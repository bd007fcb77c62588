// An instance's record in a game save-state: its identity, flags, object,
// image and motion state, bounding box, alarms, the optional path and
// timeline block, its layer and its instance variables, as typed
// little-endian values packed with no padding (the save-state buffer has
// alignment 1).
//
// Main thread only.
#pragma once

class CInstance;
class IBuffer;

// Appends the record at the buffer's position (a dirty box is recomputed
// first, so the stored box is current).
void Instance_Serialise(CInstance* instance, IBuffer* buffer);
// Reads a record into an instance the save-state reader has just made. The
// object's flags (solid, visible, persistent, managed) are derived again
// from the object; the persistent flag is then taken from the record. The
// instance joins its object's lists when addToObjectLists is set and the
// record is not deactivated. False when the record ends early.
bool Instance_Deserialise(CInstance* instance, IBuffer* buffer, bool addToObjectLists);
