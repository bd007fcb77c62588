// CRoom::LoadFromWAD: a definition room from its ROOM record. The room
// chunk's check has already proved every offset, list and text the reader
// follows, so it reads without checking again.
//
// Record (32-bit little-endian words): 0 name, 4 caption, 8 width,
// 12 height, 16 speed, 20 persistent, 24 colour, 28 show colour,
// 32 creation code index, 36 flags (record version in the upper half),
// 40 background list, 44 view list, 48 instance list, 52 tile list,
// 56 physics, 76 and 80 gravity (floats), 84 pixels to metres,
// 88 layer list (version 2 on), 92 sequence list (version 3 on).
// A list is {u32 count, count u32 offsets}; an offset of 0 is none.
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "room/Room.h"

#include <cstdint>
#include "script/Code_Table.h"

namespace {

// The room keeps gravity as whole numbers; a value from the file outside
// the int32 range (or NaN) is clamped rather than converted out of range.
int32_t GravityComponent(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

// Code kind of the entries room and instance creation code add to the
// runtime code table.
constexpr int32_t kCreationCodeKind = 0;

const uint8_t* At(const uint8_t* base, const uint8_t* field)
{
    const uint32_t offset = Image_U32(field);
    return offset ? base + offset : nullptr;
}

uint32_t ListCount(const uint8_t* list) { return list ? Image_U32(list) : 0; }

const char* Text(const uint8_t* base, const uint8_t* field)
{
    const uint8_t* text = At(base, field);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Background record: visible, foreground, index, x, y, tile horizontally,
// tile vertically, horizontal speed, vertical speed, stretch.
void ReadBackground(const uint8_t* r, RoomBackground* b)
{
    b->visible = Image_U32(r) != 0;
    b->foreground = Image_U32(r + 4) != 0;
    b->index = Image_I32(r + 8);
    b->x = float(Image_I32(r + 12));
    b->y = float(Image_I32(r + 16));
    b->tileH = Image_U32(r + 20) != 0;
    b->tileV = Image_U32(r + 24) != 0;
    b->hspeed = float(Image_I32(r + 28));
    b->vspeed = float(Image_I32(r + 32));
    b->blend = 0xFFFFFF;
    b->alpha = 1;
    // Scaled to the room by Room_StretchBackgrounds once the background
    // table is read too (BGND may come before or after ROOM).
    b->stretch = Image_U32(r + 36) != 0;
}

// View record: enabled, view x, y, width, height, port x, y, width, height,
// horizontal and vertical border, horizontal and vertical speed, followed
// object.
void ReadView(const uint8_t* r, RoomView* v)
{
    v->enabled = Image_U32(r) != 0;
    v->viewX = float(Image_I32(r + 4));
    v->viewY = float(Image_I32(r + 8));
    v->viewW = float(Image_I32(r + 12));
    v->viewH = float(Image_I32(r + 16));
    v->portX = Image_I32(r + 20);
    v->portY = Image_I32(r + 24);
    v->portW = Image_I32(r + 28);
    v->portH = Image_I32(r + 32);
    v->hborder = Image_I32(r + 36);
    v->vborder = Image_I32(r + 40);
    v->hspeed = Image_I32(r + 44);
    v->vspeed = Image_I32(r + 48);
    v->followObject = Image_I32(r + 52);
    v->angle = 0;
}


}  // namespace

bool CRoom::LoadFromWAD(uint8_t* r, uint8_t* base)
{
    Clear();
    record = r;
    recordBase = base;
    name = Text(base, r);
    caption = Text(base, r + 4);
    width = Image_I32(r + 8);
    height = Image_I32(r + 12);
    speed = Image_I32(r + 16);
    persistent = Image_U32(r + 20) != 0;
    colour = Image_U32(r + 24);
    showColour = Image_U32(r + 28) != 0;
    const int32_t code = Image_I32(r + 32);
    if (code != -1) creationCode = Code_Get(Code_Add(code, kCreationCodeKind));

    const uint32_t flags = Image_U32(r + 36);
    viewsEnabled = (flags & 1) != 0;
    clearViewBackground = (flags & 2) != 0;
    clearDisplayBuffer = (flags & 4) == 0;
    recordVersion = int16_t(flags >> 16);

    // Files older than bytecode version 6 have no physics fields.
    if (g_GameFile.header.formatVersion >= 6) {
        physics = Image_U32(r + 56) != 0;
        gravityX = GravityComponent(Image_F32(r + 76));
        gravityY = GravityComponent(Image_F32(r + 80));
        pixelsToMetres = Image_F32(r + 84);
    }

    // The check refuses lists longer than the eight slots.
    const uint8_t* list = At(base, r + 40);
    for (uint32_t i = 0; i < ListCount(list); ++i)
        if (const uint8_t* b = At(base, list + 4 + 4 * i)) ReadBackground(b, &backgrounds[i]);
    list = At(base, r + 44);
    for (uint32_t i = 0; i < ListCount(list); ++i)
        if (const uint8_t* v = At(base, list + 4 + 4 * i)) {
            RoomView& view = views[i];
            ReadView(v, &view);
            // Games of version-2 files look through cameras; these keep
            // their slots for the whole run.
            if (Data_IsVersion2())
                view.cameraId = Camera_Manager()
                                    .CreateCameraFromView(view.viewX, view.viewY, view.viewW, view.viewH,
                                                          float(view.hspeed), float(view.vspeed),
                                                          float(view.hborder), float(view.vborder),
                                                          view.followObject)
                                    ->GetID();
        }

    // The image is never written: records may share bytes (the file's
    // offsets can alias), so a value rewritten in place could change a
    // record that was checked before. The runtime code positions of the
    // instances' creation code are kept beside the record pointers instead.
    // A code index of -1 (none) takes no slot of the code table: its
    // position is -1, which Code_Get answers with null, as it does for the
    // room's own creation code.
    list = At(base, r + 48);
    const uint32_t instanceCount = ListCount(list);
    instanceRecords.resize(instanceCount);
    instanceCode.resize(instanceCount);
    for (uint32_t i = 0; i < instanceCount; ++i) {
        uint8_t* instance = base + Image_U32(list + 4 + 4 * i);
        instanceRecords[i] = instance;
        const int32_t creation = Image_I32(instance + 16), preCreation = Image_I32(instance + 44);
        instanceCode[i] = {creation == -1 ? -1 : Code_Add(creation, kCreationCodeKind),
                           preCreation == -1 ? -1 : Code_Add(preCreation, kCreationCodeKind)};
    }

    list = At(base, r + 52);
    for (uint32_t i = 0; i < ListCount(list); ++i) tileRecords.push_back(At(base, list + 4 + 4 * i));

    if (recordVersion >= 2) {
        layerList = At(base, r + 88);
        CLayerManager::BuildRoomLayers(this, layerList);
    }
    // Its sequences are added once the file's sequences are read
    // (Room_AddSequenceLists).
    if (recordVersion >= 3) sequenceList = At(base, r + 92);
    return true;
}
