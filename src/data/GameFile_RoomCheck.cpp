// The check of the room chunk ("ROOM"): every room record and every list it
// names (backgrounds, views, instances, tiles, layers with their kind data
// and asset records, sequences) lies inside the image, every text ends
// inside it, and every code index (room and instance creation code) is -1
// or names an entry of the compiled code. The room table's reader
// (ROOM_Load) runs this check first and then reads the records in place.
//
// A list is {u32 count, count u32 offsets of records}; offset 0 is none.
// Rooms have eight background and eight view slots, so a longer background
// or view list is refused rather than read past the slots.
#include "data/Code_Binding.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"

namespace {

constexpr uint32_t kRoomFixedBytes = 88;  // up to the layer list
constexpr uint32_t kRoomSlots = 8;

enum LayerKind : uint32_t {
    kLayerBackground = 1,
    kLayerInstances = 2,
    kLayerAssets = 3,
    kLayerTilemap = 4,
    kLayerEffect = 6,
};

struct RoomCheck {
    const ChunkCheck& check;

    // The list named by the offset word at `field` (none for 0), each record
    // `recordSize` bytes inside the image; at most `limit` records.
    bool List(const uint8_t* field, uint64_t recordSize, const char* what, uint32_t limit,
              const uint8_t** list, uint32_t* count) const
    {
        *count = 0;
        if (!check.OptionalRecord(field, 4, what, list)) return false;
        if (!*list) return true;
        if (!check.OffsetList(*list, check.Remaining(*list), what, count)) return false;
        if (*count > limit)
            return check.Fail(*list, "%u %s records, more than the %u a room holds", *count, what,
                              limit);
        for (uint32_t i = 0; i < *count; ++i)
            if (!check.Record(*list + 4 + 4 * i, recordSize, what)) return false;
        return true;
    }

    // A code index where -1 means none.
    bool OptionalCode(const uint8_t* field) const
    {
        return Image_I32(field) == -1 || Code_CheckIndex(check, field, nullptr, nullptr);
    }

    bool Instances(const uint8_t* field) const
    {
        const uint8_t* list;
        uint32_t count;
        if (!List(field, 48, "instance", UINT32_MAX, &list, &count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = check.image.base + Image_U32(list + 4 + 4 * i);
            if (!OptionalCode(record + 16) || !OptionalCode(record + 44)) return false;
        }
        return true;
    }

    // Assets: legacy tiles (48 bytes), sprites (44), sequences (44) and
    // particle systems (32); all but the tiles begin with a name.
    bool Assets(const uint8_t* data) const
    {
        struct AssetList {
            uint32_t recordSize;
            const char* what;
            bool named;
        };
        static constexpr AssetList kLists[] = {
            {48, "layer tile", false},
            {44, "layer sprite", true},
            {44, "layer sequence", true},
            {32, "layer particle system", true},
        };
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t* list;
            uint32_t count;
            if (!List(data + 4 * k, kLists[k].recordSize, kLists[k].what, UINT32_MAX, &list,
                      &count))
                return false;
            for (uint32_t i = 0; kLists[k].named && i < count; ++i) {
                const char* name;
                const uint8_t* record = check.image.base + Image_U32(list + 4 + 4 * i);
                if (!check.String(record, "asset name", &name)) return false;
            }
        }
        return true;
    }

    bool Layer(const uint8_t* field) const
    {
        const uint8_t* layer = check.Record(field, 48, "layer record");
        if (!layer) return false;
        const char* text;
        if (!check.String(layer, "layer name", &text) ||
            !check.String(layer + 40, "effect type", &text))
            return false;
        const uint32_t parameters = Image_U32(layer + 44);
        const uint8_t* p = layer + 48;
        if (!check.Entries(p, check.Remaining(p), parameters, 12, "effect parameters"))
            return false;
        for (uint32_t i = 0; i < parameters; ++i) {
            // Numbers, colours and samplers; the layer builder knows no other.
            if (Image_U32(p + 12 * i) > 2)
                return check.Fail(p + 12 * i, "effect parameter of kind %u", Image_U32(p + 12 * i));
            if (!check.String(p + 12 * i + 4, "effect parameter name", &text) ||
                !check.String(p + 12 * i + 8, "effect parameter value", &text))
                return false;
        }
        const uint8_t* kind = p + 12 * uint64_t(parameters);
        const uint64_t left = check.Remaining(kind);
        switch (Image_U32(layer + 8)) {
        case kLayerBackground:
            return check.Entries(kind, left, 10, 4, "background words");
        case kLayerInstances:
            if (left < 4) return check.Fail(kind, "the instance layer has no count");
            return check.Entries(kind + 4, left - 4, Image_U32(kind), 4, "instance ids");
        case kLayerAssets:
            return check.Entries(kind, left, 4, 4, "asset lists") && Assets(kind);
        case kLayerTilemap: {
            if (!check.Entries(kind, left, 3, 4, "tilemap words")) return false;
            const int32_t width = Image_I32(kind + 4), height = Image_I32(kind + 8);
            if (width < 0 || height < 0)
                return check.Fail(kind + 4, "tilemap of %d x %d cells", width, height);
            return check.Entries(kind + 12, left - 12, uint64_t(width) * uint64_t(height), 4,
                                 "tile words");
        }
        default:  // effect layers and unknown kinds carry no data
            return true;
        }
    }

    bool Room(const uint8_t* field) const
    {
        const uint8_t* room;
        if (!check.OptionalRecord(field, kRoomFixedBytes, "room record", &room)) return false;
        if (!room) return true;
        const int16_t version = Image_I32(room + 36) >> 16;
        const uint32_t bytes = kRoomFixedBytes + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
        if (!check.Record(field, bytes, "room record")) return false;

        const char* text;
        const uint8_t* list;
        uint32_t count;
        if (!check.RequiredString(room, "room name", &text) ||
            !check.String(room + 4, "room caption", &text) || !OptionalCode(room + 32) ||
            !List(room + 40, 40, "background", kRoomSlots, &list, &count) ||
            !List(room + 44, 56, "view", kRoomSlots, &list, &count) || !Instances(room + 48) ||
            !List(room + 52, 48, "tile", UINT32_MAX, &list, &count))
            return false;
        if (version >= 2) {
            if (!check.OptionalRecord(room + 88, 4, "layer list", &list)) return false;
            if (list) {
                if (!check.OffsetList(list, check.Remaining(list), "layer", &count)) return false;
                for (uint32_t i = 0; i < count; ++i)
                    if (!Layer(list + 4 + 4 * i)) return false;
            }
        }
        if (version >= 3) {
            // A count and that many sequence indices (which the room's
            // loader checks against the sequence table).
            if (!check.OptionalRecord(room + 92, 4, "sequence list", &list)) return false;
            if (list && !check.Entries(list + 4, check.Remaining(list) - 4, Image_U32(list), 4, "sequence"))
                return false;
        }
        return true;
    }
};

}  // namespace

bool GameFile_CheckRooms(const ImageView& image, const uint8_t* data, uint32_t size)
{
    const ChunkCheck check{image, GameFile_Tag("ROOM")};
    uint32_t count;
    if (!check.OffsetList(data, size, "room record", &count)) return false;
    const RoomCheck rooms{check};
    for (uint32_t i = 0; i < count; ++i)
        if (!rooms.Room(data + 4 + 4 * i)) return false;
    return true;
}
