// The layer list of a ROOM record (record version 2 and above):
// {count, offsets of layer records}. A layer record is the name, id, kind,
// depth, x and y offset, horizontal and vertical speed, visible, effect
// enabled, effect type, parameter count and the parameters (kind, name,
// value: 12 bytes each), then the kind data: ten words for a background;
// a count and the instance ids for instances; four list offsets (legacy
// tiles, sprites, sequences, particle systems; 0 for an empty list) for
// assets; tileset, width, height and the tile words for a tilemap; nothing
// for an effect layer.
#include "GameData_RoomLayers.h"

#include "GameData_Output.h"

namespace {

void WriteAsset(const GameDataLayerAsset& a, DataOutput& out)
{
    out.OptionalStringRef(a.name);
    out.I32(a.index);
    out.I32(a.x);
    out.I32(a.y);
    out.F32(a.scaleX);
    out.F32(a.scaleY);
    out.U32(a.colour);
    out.F32(a.speed);
    out.I32(a.speedType);
    out.F32(a.frame);
    out.F32(a.angle);
}

void WriteParticle(const GameDataLayerAsset& a, DataOutput& out)
{
    out.OptionalStringRef(a.name);
    out.I32(a.index);
    out.I32(a.x);
    out.I32(a.y);
    out.F32(a.scaleX);
    out.F32(a.scaleY);
    out.U32(a.colour);
    out.F32(a.angle);
}

void WriteTile(const GameDataLayerTile& t, DataOutput& out)
{
    for (int32_t word : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.depth, t.id}) out.I32(word);
    out.F32(t.scaleX);
    out.F32(t.scaleY);
    out.U32(t.colour);
}

// A list written after the layer record, its offset patched into `field`.
template <class Record, class Write>
void AssetList(const std::vector<Record>& records, uint32_t field, DataOutput& out, Write write)
{
    if (records.empty()) return;
    out.Patch32(field, out.Position());
    out.RecordList(uint32_t(records.size()), [&](uint32_t i) { write(records[i]); });
}

void WriteLayer(const GameDataLayer& layer, int32_t firstId, DataOutput& out)
{
    out.OptionalStringRef(layer.name);
    out.I32(layer.id);
    out.U32(layer.kind);
    out.I32(layer.depth);
    out.F32(layer.xOffset);
    out.F32(layer.yOffset);
    out.F32(layer.hSpeed);
    out.F32(layer.vSpeed);
    out.U32(layer.visible);
    out.U32(layer.effectEnabled);
    out.OptionalStringRef(layer.effectType);
    out.U32(uint32_t(layer.parameters.size()));
    for (const GameDataLayerParameter& p : layer.parameters) {
        out.U32(p.kind);
        out.OptionalStringRef(p.name);
        out.OptionalStringRef(p.value);
    }
    switch (layer.kind) {
    case 1: {
        const GameDataLayerBackground& b = layer.background;
        for (int32_t word : {int32_t(b.visible), int32_t(b.foreground), b.sprite, int32_t(b.tileH), int32_t(b.tileV),
                             int32_t(b.stretch)})
            out.I32(word);
        out.U32(b.colour);
        out.F32(b.imageIndex);
        out.F32(b.imageSpeed);
        out.I32(b.speedType);
        break;
    }
    case 2:
        out.U32(uint32_t(layer.instances.size()));
        for (int32_t i : layer.instances) out.I32(firstId + i);
        break;
    case 3: {
        const uint32_t lists = out.Position();
        out.Zeros(16);
        AssetList(layer.tiles, lists, out, [&](const GameDataLayerTile& t) { WriteTile(t, out); });
        AssetList(layer.sprites, lists + 4, out, [&](const GameDataLayerAsset& a) { WriteAsset(a, out); });
        AssetList(layer.sequences, lists + 8, out, [&](const GameDataLayerAsset& a) { WriteAsset(a, out); });
        AssetList(layer.particles, lists + 12, out, [&](const GameDataLayerAsset& a) { WriteParticle(a, out); });
        break;
    }
    case 4:
        out.I32(layer.tileset);
        out.I32(layer.width);
        out.I32(layer.height);
        for (size_t i = 0; i < size_t(layer.width) * size_t(layer.height); ++i)
            out.U32(i < layer.tileWords.size() ? layer.tileWords[i] : 0);
        break;
    default:
        break;
    }
}

}  // namespace

void ROOM_WriteLayers(const GameDataRoom& room, int32_t firstId, DataOutput& out)
{
    out.RecordList(uint32_t(room.layers.size()), [&](uint32_t i) { WriteLayer(room.layers[i], firstId, out); });
}
