// A room's entry of the save-state room section: caption, size, speed,
// persistence, colour, creation code text, the eight backgrounds, the views
// (their view rectangle as whole numbers), the legacy tiles, the layers and
// the active and deactivated instances. Reads are checked: every count is
// held against the bytes left, and a short entry frees what was restored.
#include <cmath>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Serialise.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Save_Stream.h"
#include "script/Object_Family.h"

namespace {

// Smallest sizes of the records a count announces: a legacy tile, a layer
// (header and four empty element counts) and an instance without its path
// block or variables.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kLayerBytes = 4 + 1 + 4 + 4 * 4 + 7 * 4 + 4 * 4;
constexpr int64_t kInstanceBytes = 184;

// Towards zero, inside the int32 range; NaN becomes 0.
int32_t Truncate(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

void WriteView(SaveWriter& w, const RoomView& v)
{
    w.S32(v.enabled);
    for (float f : {v.viewX, v.viewY, v.viewW, v.viewH}) w.S32(Truncate(f));
    for (int32_t i : {v.portX, v.portY, v.portW, v.portH}) w.S32(i);
    w.F32(v.angle);
    for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.followObject, v.surfaceId, v.cameraId}) w.S32(i);
}

}  // namespace

void CRoom::Serialise(IBuffer* buffer)
{
    // The world is never written: a loaded room has none.
    if (physics) Error_Show("ERROR: game_save unavailable for rooms using physics", false);
    SaveWriter w(buffer);
    w.Text(caption.c_str());
    w.S32(width);
    w.S32(height);
    w.S32(speed);
    w.S32(persistent);
    w.U32(colour);
    w.S32(showColour);
    // Creation code lives in the code table, not as text.
    w.Text("");
    for (const RoomBackground& b : backgrounds) {
        w.S32(b.visible);
        w.S32(b.foreground);
        w.S32(b.index);
        w.F32(b.x);
        w.F32(b.y);
        w.S32(b.tileH);
        w.S32(b.tileV);
        for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale}) w.F32(f);
        w.S32(int32_t(b.blend));
        w.F32(b.alpha);
    }
    w.S32(viewsEnabled);
    for (const RoomView& v : views) WriteView(w, v);

    w.S32(int32_t(tiles.size()));
    for (const RoomTile& t : tiles) {
        w.F32(t.x);
        w.F32(t.y);
        for (int32_t i : {t.index, t.left, t.top, t.width, t.height}) w.S32(i);
        w.F32(t.depth);
        w.S32(t.id);
        w.F32(t.xscale);
        w.F32(t.yscale);
        w.S32(int32_t(t.blend));
        w.F32(t.alpha);
        w.S32(t.visible);
    }

    w.S32(layerCount);
    for (const CLayer* layer = firstLayer; layer; layer = layer->next) CLayerManager::SerialiseLayer(layer, buffer);

    w.S32(activeCount);
    for (CInstance* i = activeHead; i; i = i->next) Instance_Serialise(i, buffer);
    w.S32(deactivatedCount);
    for (CInstance* i = deactivatedHead; i; i = i->next) Instance_Serialise(i, buffer);
}

bool CRoom::DeserialiseView(RoomView* v, IBuffer* buffer)
{
    SaveReader r(buffer);
    v->enabled = r.Flag();
    for (float* f : {&v->viewX, &v->viewY, &v->viewW, &v->viewH}) *f = float(r.S32());
    for (int32_t* i : {&v->portX, &v->portY, &v->portW, &v->portH}) *i = r.S32();
    v->angle = r.F32();
    for (int32_t* i : {&v->hborder, &v->vborder, &v->hspeed, &v->vspeed, &v->followObject, &v->surfaceId, &v->cameraId})
        *i = r.S32();
    return r.ok;
}

bool CRoom::Deserialise(IBuffer* buffer, bool registerInstances)
{
    SaveReader r(buffer);
    caption = r.Text();
    width = r.S32();
    height = r.S32();
    speed = r.S32();
    persistent = r.Flag();
    colour = r.U32();
    showColour = r.Flag();
    r.Text();  // creation code text: the code is not restored from text
    for (RoomBackground& b : backgrounds) {
        b.visible = r.Flag();
        b.foreground = r.Flag();
        b.index = r.S32();
        b.x = r.F32();
        b.y = r.F32();
        b.tileH = r.Flag();
        b.tileV = r.Flag();
        for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) *f = r.F32();
        b.blend = uint32_t(r.S32());
        b.alpha = r.F32();
    }
    viewsEnabled = r.Flag();
    for (RoomView& v : views)
        if (r.ok && !DeserialiseView(&v, buffer)) r.ok = false;

    const int32_t tileCount = r.Count(kTileBytes);
    tiles.clear();
    tiles.reserve(size_t(tileCount));
    for (int32_t n = 0; r.ok && n < tileCount; ++n) {
        RoomTile& t = tiles.emplace_back();
        t.x = r.F32();
        t.y = r.F32();
        for (int32_t* i : {&t.index, &t.left, &t.top, &t.width, &t.height}) *i = r.S32();
        t.depth = r.F32();
        // Saved ids are kept; the tile-id counter stays as the section set it.
        t.id = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.blend = uint32_t(r.S32());
        t.alpha = r.F32();
        t.visible = r.Flag();
    }
    lastTile = int32_t(tiles.size()) - 1;

    const int32_t layers = r.Count(kLayerBytes);
    for (int32_t n = 0; r.ok && n < layers; ++n)
        if (!CLayerManager::DeserialiseRoomLayers(this, buffer)) r.ok = false;

    for (const bool deactivated : {false, true}) {
        const int32_t count = r.Count(kInstanceBytes);
        for (int32_t n = 0; r.ok && n < count; ++n) {
            auto* instance = new CInstance(0, 0, 0, -1, false);
            if (!Instance_Deserialise(instance, buffer, registerInstances)) {
                // Listed so that the clean-up below frees it with the rest.
                r.ok = false;
                registerInstances = false;
            }
            GCContainer_Add(instance);
            if (deactivated) {
                instance->instanceFlags |= INSTANCE_IN_DEACTIVATED_LIST;
                AppendDeactivated(instance);
            } else {
                AppendActive(instance);
            }
            if (registerInstances) {
                Instance_AddToIdMap(instance);
                CLayerManager::AddInstance(this, instance);
            }
        }
    }
    if (!r.ok) {
        FreeActiveInstances();
        FreeDeactivatedInstances();
        CLayerManager::ClearRoomLayers(this);
        tiles.clear();
        lastTile = -1;
        return false;
    }
    return true;
}
