// Loading the object chunk ("OBJT") into the object table, and the
// preparation that follows it: parents and children joined, inherited
// events copied, Collision events expanded to their targets' descendants.
#pragma once
#include <cstdint>

// The chunk reader: checks the chunk (GameFile_CheckObjects) and loads it
// with Object_Load; false when the check refuses it.
bool OBJT_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Fills the table from a checked chunk: object i from record i (a zero
// offset leaves index i empty), then Object_PrepareCollisionEvents, then
// the internal object at index n; the count becomes n + 1. Returns true.
bool Object_Load(const uint8_t* data, uint32_t size, const uint8_t* base);
void Object_PrepareCollisionEvents();
// Announces the objects on the debug console; called when the game is
// prepared.
bool Object_Prepare();
// Whether any object of the chunk is managed (read by the collision pairs).
bool Object_AnyManaged();
