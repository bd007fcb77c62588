// CObject::LoadFromChunk: one record of the object chunk. The record has
// passed the chunk's check (GameFile_CheckObjects), so its offsets are
// read without further bounds tests.
//
// Layout (offsets from the record): 0 name, 4 sprite, 8 visible,
// 12 managed, 16 solid, 20 depth, 24 persistent, 28 parent index, 32 mask;
// from format 6 the physics block at 36 (uses physics, sensor, shape,
// density, restitution, group, linear and angular damping, vertex count at
// 68; from format 9 friction, awake and kinematic at 72 .. 80); then the
// vertices; then the event table {T, T offsets of event lists {m, m offsets
// of event records {subtype, action count, action offsets}}}, whose first
// action holds the code index at byte 32.
#include <cstdlib>

#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"
#include "script/Code_Table.h"

namespace {

void SetFlag(uint32_t& flags, uint32_t flag, bool on)
{
    flags = on ? flags | flag : flags & ~flag;
}

// Bit 31 of a sprite word is a flag of the file when bits 28 to 30 are
// clear; a negative sprite such as -1 has them set and stays as it is.
int32_t SpriteIndex(uint32_t word)
{
    return (word & 0x70000000u) == 0 ? int32_t(word & 0x7FFFFFFFu) : int32_t(word);
}

}  // namespace

void CObject::LoadFromChunk(const uint8_t* record, const uint8_t* base)
{
    Clear();
    sprite = SpriteIndex(Image_U32(record + 4));
    SetFlag(flags, OBJECT_SOLID, Image_U32(record + 16) != 0);
    SetFlag(flags, OBJECT_VISIBLE, Image_U32(record + 8) != 0);
    depth = Image_I32(record + 20);
    SetFlag(flags, OBJECT_PERSISTENT, Image_U32(record + 24) != 0);
    parentIndex = Image_I32(record + 28);
    mask = Image_I32(record + 32);
    SetFlag(flags, OBJECT_MANAGED, Image_U32(record + 12) != 0);

    const uint8_t formatVersion = g_GameFile.header.formatVersion;
    const uint8_t* at = record + 36;
    std::free(physicsVertices);
    physicsVertices = nullptr;
    physicsVertexCount = 0;
    if (formatVersion >= 6) {
        usesPhysics = Image_U32(record + 36) != 0;
        physicsSensor = Image_U32(record + 40) != 0;
        physicsShape = Image_I32(record + 44);
        physicsDensity = Image_F32(record + 48);
        physicsRestitution = Image_F32(record + 52);
        physicsGroup = Image_I32(record + 56);
        physicsLinearDamping = Image_F32(record + 60);
        physicsAngularDamping = Image_F32(record + 64);
        physicsVertexCount = Image_I32(record + 68);
        if (formatVersion >= 9) {
            physicsFriction = Image_F32(record + 72);
            physicsAwake = Image_U32(record + 76) != 0;
            physicsKinematic = Image_U32(record + 80) != 0;
            at = record + 84;
        } else {
            physicsFriction = 0.2f;
            physicsAwake = true;
            physicsKinematic = false;
            at = record + 72;
        }
        if (physicsVertexCount > 0) {
            physicsVertices =
                static_cast<PhysicsVertex*>(std::malloc(size_t(physicsVertexCount) * 8));
            for (int32_t v = 0; v < physicsVertexCount; ++v) {
                physicsVertices[v].x = Image_F32(at + 8 * v);
                physicsVertices[v].y = Image_F32(at + 8 * v + 4);
            }
        }
        at += 8 * size_t(physicsVertexCount > 0 ? physicsVertexCount : 0);
    }

    const uint32_t types = Image_U32(at);
    for (uint32_t type = 0; type < types; ++type) {
        const uint8_t* list = base + Image_U32(at + 4 + 4 * type);
        const uint32_t count = Image_U32(list);
        for (uint32_t e = 0; e < count; ++e) {
            const uint8_t* event = base + Image_U32(list + 4 + 4 * e);
            const int32_t subtype = Image_I32(event);
            const uint8_t* action = base + Image_U32(event + 8);
            events.Insert(Event_Key(int32_t(type), subtype), Object_NewEvent(Image_I32(action + 32), index));
        }
    }
}
