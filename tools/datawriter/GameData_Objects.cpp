// The object chunk ("OBJT"): {u32 count, offsets of object records}.
//
// Record: name, sprite, visible, managed, solid, depth, persistent, parent
// index (-1 none), mask; from format 6 the physics block (uses physics,
// sensor, shape, density, restitution, group, linear and angular damping,
// vertex count; from format 9 friction, awake, kinematic; then the
// vertices, x and y floats); then the event table: u32 T (one past the
// highest event type), T offsets of event lists {u32 m, m offsets of event
// records {subtype, action count 1, action offset}}. The action record is
// nine words with the code index in the ninth (byte 32).
#include <map>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

void WritePhysics(uint8_t formatVersion, const GameDataPhysics& physics, DataOutput& out)
{
    if (formatVersion < 6) return;
    out.U32(physics.enabled);
    out.U32(physics.sensor);
    out.I32(physics.shape);
    out.F32(physics.density);
    out.F32(physics.restitution);
    out.I32(physics.group);
    out.F32(physics.linearDamping);
    out.F32(physics.angularDamping);
    out.I32(int32_t(physics.vertices.size()));
    if (formatVersion >= 9) {
        out.F32(physics.friction);
        out.U32(physics.awake);
        out.U32(physics.kinematic);
    }
    for (const auto& [x, y] : physics.vertices) {
        out.F32(x);
        out.F32(y);
    }
}

void WriteEvents(const GameDataBuilder& game, const GameDataObject& object, DataOutput& out)
{
    std::map<int32_t, std::vector<const GameDataEvent*>> byType;
    for (const GameDataEvent& event : object.events) {
        if (event.type < 0) throw std::invalid_argument("event types are 0 or more");
        byType[event.type].push_back(&event);
    }
    const uint32_t types = byType.empty() ? 0 : uint32_t(byType.rbegin()->first) + 1;
    out.RecordList(types, [&](uint32_t type) {
        const auto found = byType.find(int32_t(type));
        const std::vector<const GameDataEvent*> none;
        const auto& events = found == byType.end() ? none : found->second;
        out.RecordList(uint32_t(events.size()), [&](uint32_t e) {
            out.I32(events[e]->subtype);
            out.U32(1);
            out.U32(out.Position() + 4);  // the action record follows
            out.Zeros(32);
            out.I32(game.CodeIndex(events[e]->code));
        });
    });
}

void WriteRecord(const GameDataBuilder& game, const GameDataObject& object, DataOutput& out)
{
    out.StringRef(object.name);
    out.I32(object.sprite);
    out.U32(object.visible);
    out.U32(object.managed);
    out.U32(object.solid);
    out.I32(object.depth);
    out.U32(object.persistent);
    out.I32(object.parent.empty() ? -1 : game.ObjectIndex(object.parent));
    out.I32(object.mask);
    WritePhysics(game.header.formatVersion, object.physics, out);
    WriteEvents(game, object, out);
}

}  // namespace

void OBJT_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.RecordList(uint32_t(game.objects.size()),
                   [&](uint32_t i) { WriteRecord(game, game.objects[i], out); });
}
