// The room chunk ("ROOM"): {u32 count, offsets of room records}.
//
// A record is 24 words: name, caption, width, height, speed, persistent,
// colour, show colour, creation code, flags (record version in the upper
// half), the background, view, instance and tile lists, physics, four
// unread words, gravity x and y, pixels to metres, the layer list and the
// sequence list. Backgrounds are ten words and views fourteen; tiles and
// sequences are written as none. Instances are 48-byte records {x, y, object, id, creation code,
// x scale, y scale, image speed, image index, colour, angle, pre-create
// code}; from record version 2 an instance layer (by default "Instances",
// id 0, depth 0; visible, no effect) lists their ids, so that each instance has a
// layer to join when the room starts, unless the room lists its own layers
// (GameData_RoomLayers.cpp). Record version 3 adds the sequence list.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"
#include "GameData_RoomLayers.h"

namespace {

void WriteInstance(const GameDataBuilder& game, const GameDataInstance& instance, int32_t id,
                   DataOutput& out)
{
    out.I32(instance.x);
    out.I32(instance.y);
    out.I32(game.ObjectIndex(instance.object));
    out.I32(id);
    out.I32(game.OptionalCodeIndex(instance.creationCode));
    out.F32(instance.scaleX);
    out.F32(instance.scaleY);
    out.F32(instance.imageSpeed);
    out.I32(instance.imageIndex);
    out.U32(instance.colour);
    out.F32(instance.angle);
    out.I32(-1);  // pre-create code: none
}

void WriteInstanceLayer(const GameDataRoom& room, int32_t firstId, DataOutput& out)
{
    out.RecordList(1, [&](uint32_t) {
        out.StringRef(room.instanceLayerName);
        out.I32(room.instanceLayerId);
        out.U32(2);      // kind: instances
        out.I32(room.instanceLayerDepth);
        out.Zeros(16);   // x and y offset, horizontal and vertical speed
        out.U32(1);      // visible
        out.U32(0);      // effect enabled
        out.U32(0);      // effect type: none
        out.U32(0);      // no effect parameters
        out.U32(uint32_t(room.instances.size()));
        for (size_t i = 0; i < room.instances.size(); ++i) out.I32(firstId + int32_t(i));
    });
}

// The record's fields, with the list positions left 0; returns where the
// record starts so that the lists written after it can be patched in.
uint32_t WriteRecord(const GameDataBuilder& game, const GameDataRoom& room, DataOutput& out)
{
    const uint32_t start = out.Position();
    out.StringRef(room.name);                               // 0
    out.OptionalStringRef(room.caption);                    // 4
    out.I32(room.width);                                    // 8
    out.I32(room.height);                                   // 12
    out.I32(room.speed);                                    // 16
    out.U32(room.persistent);                               // 20
    out.U32(room.colour);                                   // 24
    out.U32(room.showColour);                               // 28
    out.I32(game.OptionalCodeIndex(room.creationCode));     // 32
    // 36 flags; the record version in the upper half.
    out.U32(uint32_t(uint16_t(room.recordVersion)) << 16 | (room.flags & 0xFFFF));
    out.Zeros(16);  // 40-52 background, view, instance and tile lists
    out.U32(room.physics);                                  // 56
    out.Zeros(16);  // 60-72 not read
    out.F32(room.gravityX);                                 // 76
    out.F32(room.gravityY);                                 // 80
    out.F32(room.pixelsToMetres);                           // 84
    out.U32(0);     // 88 layer list
    out.U32(0);     // 92 sequence list
    return start;
}

}  // namespace

void ROOM_Write(const GameDataBuilder& game, DataOutput& out)
{
    int32_t nextId = game.header.firstInstanceId + 1;
    out.RecordList(uint32_t(game.rooms.size()), [&](uint32_t r) {
        const GameDataRoom& room = game.rooms[r];
        const uint32_t record = WriteRecord(game, room, out);
        if (!room.backgrounds.empty()) {
            out.Patch32(record + 40, out.Position());
            out.RecordList(uint32_t(room.backgrounds.size()), [&](uint32_t i) {
                const GameDataBackground& b = room.backgrounds[i];
                for (int32_t word : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y,
                                     int32_t(b.tileH), int32_t(b.tileV), b.hspeed, b.vspeed,
                                     int32_t(b.stretch)})
                    out.I32(word);
            });
        }
        if (!room.views.empty()) {
            out.Patch32(record + 44, out.Position());
            out.RecordList(uint32_t(room.views.size()), [&](uint32_t i) {
                const GameDataView& v = room.views[i];
                for (int32_t word : {int32_t(v.enabled), v.viewX, v.viewY, v.viewW, v.viewH,
                                     v.portX, v.portY, v.portW, v.portH, v.hborder, v.vborder,
                                     v.hspeed, v.vspeed, v.followObject})
                    out.I32(word);
            });
        }
        const int32_t firstId = nextId;
        if (!room.instances.empty()) {
            out.Patch32(record + 48, out.Position());
            out.RecordList(uint32_t(room.instances.size()), [&](uint32_t i) {
                WriteInstance(game, room.instances[i], nextId++, out);
            });
        }
        if (room.recordVersion < 2) return;
        if (!room.layers.empty()) {
            out.Patch32(record + 88, out.Position());
            ROOM_WriteLayers(room, firstId, out);
        } else if (!room.instances.empty()) {
            out.Patch32(record + 88, out.Position());
            WriteInstanceLayer(room, firstId, out);
        }
        // Record version 3 reads a sequence list.
        if (room.recordVersion >= 3) {
            out.Patch32(record + 92, out.Position());
            out.U32(uint32_t(room.sequences.size()));
            for (int32_t index : room.sequences) out.I32(index);
        }
    });
}
