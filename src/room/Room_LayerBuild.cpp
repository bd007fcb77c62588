// Room layers coming into being and going: built from the layer records of
// a ROOM record, copied from another room, written to and read from a
// save-state, and cleared (see Layer.h).
//
// Layer records are read in place: the room chunk's check has made sure
// that every record, text, parameter, kind word, asset record and tile word
// read here lies inside the image. Save-state records are untrusted: every
// count is weighed against the bytes left before anything is made from it,
// and a record that fails leaves nothing behind in the room.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/IBuffer.h"
#include "script/VXObjectBase.h"

namespace {

// The word at `field` is an offset from `base`, and zero stands for no text, which comes back as
// nullptr, so callers must allow for null. The result points into the image and is no copy: a name
// kept this way lives only as long as the image does.
const char* Text(const uint8_t* base, const uint8_t* field)
{
    const uint32_t offset = Layer_U32(field);
    return offset ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// The low three bytes are the blend and the top byte is the alpha scaled to 0..1: 0x80FF0000 gives
// blend 0xFF0000 and alpha 128 / 255, about 0.5.
void SplitColour(uint32_t word, uint32_t* blend, float* alpha)
{
    *blend = word & 0xFFFFFF;
    *alpha = float(word >> 24) / 255.0f;
}

// The match is case-sensitive and finds the extension anywhere in the text, not just at its end.
// Null text counts as no image file.
bool IsImageFile(const char* value)
{
    return value && (std::strstr(value, ".png") || std::strstr(value, ".jpg"));
}

// Parameter kinds of the layer record.
enum : uint32_t { kParameterNumber = 0, kParameterColour = 1, kParameterSampler = 2 };

// Turns the flat parameter records, 12 bytes each (kind, name offset, value offset), into slots.
// Neighbouring records with the same name share one slot: three number records named "a" in a row
// give one slot with three floats and a count of 3. A name that returns after a different one
// starts a second slot. The result is allocated here and passes to the caller, which hangs it on
// the layer.
LayerEffectInfo* BuildEffectInfo(const uint8_t* base, const char* type, const uint8_t* parameters, uint32_t count)
{
    auto* info = new LayerEffectInfo;
    info->type = type;
    const char* runName = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = parameters + 12 * i;
        const char* value = Text(base, p + 8);
        // Skipped before the run's name is looked at, so an image file value neither starts a slot
        // nor ends the current run. A parameter whose values are all image files gets no slot at
        // all.
        if (IsImageFile(value)) continue;
        const char* name = Text(base, p + 4);
        const uint32_t kind = Layer_U32(p);
        // Names are compared by their text, not by their address. A record without a name can't
        // match anything, so each such record opens a slot of its own.
        if (info->slots.empty() || !runName || !name || std::strcmp(runName, name) != 0) {
            LayerEffectParameter& slot = info->slots.emplace_back();
            slot.name = name ? name : "";
            // The first record of a run settles the slot's type, and a colour counts as a number
            // because it is stored as floats.
            slot.type = kind == kParameterSampler ? LAYER_EFFECT_SAMPLER : LAYER_EFFECT_NUMBER;
            runName = name;
        }
        LayerEffectParameter& slot = info->slots.back();
        switch (kind) {
        case kParameterNumber:
            slot.floats.push_back(value ? std::strtof(value, nullptr) : 0.0f);
            ++slot.count;
            break;
        case kParameterColour: {
            // Red, green, blue, alpha from the low byte up. Text that is no
            // "#" colour gives four zeros.
            uint32_t v = 0;
            // For "#FF8040C0" the low byte C0 becomes red (192 / 255), 40 green, 80 blue and FF
            // alpha 1. The parse is 64 bits wide and then cut to 32, so a nine-digit text keeps
            // its last eight digits.
            if (value && value[0] == '#') v = uint32_t(std::strtoull(value + 1, nullptr, 16));
            for (int shift : {0, 8, 16, 24}) slot.floats.push_back(float((v >> shift) & 0xFF) / 255.0f);
            // The count is of stored values, not of records: two colours under one name make 8.
            slot.count += 4;
            break;
        }
        default:  // sampler (the check refuses other kinds)
            slot.samplers.emplace_back(value ? value : "");
            ++slot.count;
            break;
        }
    }
    info->slotCount = int32_t(info->slots.size());
    // This is the default for every effect; BuildElements clears it again when the layer's own
    // kind is the effect kind.
    info->affectsSingleLayerOnly = true;
    return info;
}

// The records of an asset list {count, offsets}; a zero offset is empty.
template <class Each>
void ForEachRecord(const uint8_t* base, const uint8_t* field, Each each)
{
    const uint32_t offset = Layer_U32(field);
    if (!offset) return;
    const uint8_t* list = base + offset;
    const uint32_t count = Layer_U32(list);
    // The offsets follow the count word, and each is measured from `base`, not from the start of
    // the list.
    for (uint32_t i = 0; i < count; ++i) each(base + Layer_U32(list + 4 + 4 * i));
}

// An element of the room's record: numbered and linked; into the maps too
// unless they are made later (CRoom::MakeLayerMaps).
void Attach(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (!room->layerMapsPending) {
        CLayerManager::AddElementToLayer(room, layer, element, false);
        return;
    }
    // Takes the counter's present value and moves it on by one, so elements are numbered in the
    // order of their records.
    element->id = Layer_NextElementId()++;
    Layer_LinkElement(layer, element, false);
}

// `data` is the part of the layer record that follows the effect parameters, and its layout
// depends on `kind`. Background and tilemap elements take the layer's name as their own, by
// pointer into the image. An unknown kind adds nothing, which leaves a layer without elements.
void BuildElements(CRoom* room, CLayer* layer, const uint8_t* base, uint32_t kind, const uint8_t* data,
                   const char* layerName)
{
    switch (kind) {
    case LAYER_KIND_BACKGROUND: {
        auto* e = static_cast<CLayerBackgroundElement*>(CLayerManager::NewElement(LAYER_ELEMENT_BACKGROUND));
        auto* b = new LayerBackground;
        // Flags take a full 32-bit word in the record, like the numbers, so every field here is
        // four bytes after the one before.
        b->visible = Layer_U32(data) != 0;
        b->foreground = Layer_U32(data + 4) != 0;
        b->spriteIndex = Layer_I32(data + 8);
        b->tileH = Layer_U32(data + 12) != 0;
        b->tileV = Layer_U32(data + 16) != 0;
        b->stretch = Layer_U32(data + 20) != 0;
        SplitColour(Layer_U32(data + 24), &b->blend, &b->alpha);
        b->imageIndex = Layer_F32(data + 28);
        b->imageSpeed = Layer_F32(data + 32);
        b->speedType = Layer_I32(data + 36);
        e->background = b;
        e->name = layerName;
        Attach(room, layer, e);
        break;
    }
    case LAYER_KIND_INSTANCES: {
        const uint32_t count = Layer_U32(data);
        for (uint32_t i = 0; i < count; ++i) {
            auto* e = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(LAYER_ELEMENT_INSTANCE));
            // Only the id is known at this point. CRoom::CopyRoom makes the instance later and
            // finds its layer by looking for the element that names this id.
            e->instanceId = Layer_I32(data + 4 + 4 * i);
            Attach(room, layer, e);
        }
        break;
    }
    // The data is four list offsets in a row: tiles, sprites, sequences, particles. The order of
    // the calls below decides the numbering, so with two tiles and one sprite the tiles are
    // numbered before the sprite.
    case LAYER_KIND_ASSETS:
        ForEachRecord(base, data, [&](const uint8_t* r) {
            auto* e = static_cast<CLayerTileElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILE));
            const LegacyTile t = Layer_LegacyTileFromRecord(r);
            e->visible = true;
            e->spriteIndex = t.index;
            e->x = t.x;
            e->y = t.y;
            e->left = t.left;
            e->top = t.top;
            e->width = t.width;
            e->height = t.height;
            e->xscale = t.xscale;
            e->yscale = t.yscale;
            e->blend = t.blend;
            e->alpha = t.alpha;
            Attach(room, layer, e);
        });
        ForEachRecord(base, data + 4, [&](const uint8_t* r) {
            auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::NewElement(LAYER_ELEMENT_SPRITE));
            e->name = Text(base, r);
            e->spriteIndex = Layer_I32(r + 4);
            e->x = float(Layer_I32(r + 8));
            e->y = float(Layer_I32(r + 12));
            e->xscale = Layer_F32(r + 16);
            e->yscale = Layer_F32(r + 20);
            SplitColour(Layer_U32(r + 24), &e->blend, &e->alpha);
            e->imageSpeed = Layer_F32(r + 28);
            e->speedType = Layer_I32(r + 32);
            e->imageIndex = Layer_F32(r + 36);
            // A sprite that carries a sequence is played by its head, and CRoom::UpdateLayers then
            // derives the image from it. Starting the head at the recorded image keeps the two in
            // step on the first frame.
            e->headPosition = e->imageIndex;
            e->angle = Layer_F32(r + 40);
            Attach(room, layer, e);
        });
        ForEachRecord(base, data + 8, [&](const uint8_t* r) {
            auto* e = CLayerManager::NewSequenceElement();
            e->name = Text(base, r);
            e->sequenceIndex = Layer_I32(r + 4);
            e->x = float(Layer_I32(r + 8));
            e->y = float(Layer_I32(r + 12));
            e->xscale = Layer_F32(r + 16);
            e->yscale = Layer_F32(r + 20);
            SplitColour(Layer_U32(r + 24), &e->blend, &e->alpha);
            e->speed = Layer_F32(r + 28);
            e->speedType = Layer_I32(r + 32);
            // The layout matches the sprite record up to this word, which here holds the head
            // position directly instead of an image index.
            e->headPosition = Layer_F32(r + 36);
            e->angle = Layer_F32(r + 40);
            Attach(room, layer, e);
        });
        ForEachRecord(base, data + 12, [&](const uint8_t* r) {
            auto* e = CLayerManager::NewParticleElement();
            e->name = Text(base, r);
            e->assetIndex = Layer_I32(r + 4);
            e->x = float(Layer_I32(r + 8));
            e->y = float(Layer_I32(r + 12));
            e->xscale = Layer_F32(r + 16);
            e->yscale = Layer_F32(r + 20);
            SplitColour(Layer_U32(r + 24), &e->blend, &e->alpha);
            // Particle records have no speed or head fields, so the angle comes straight after the
            // colour.
            e->angle = Layer_F32(r + 28);
            Attach(room, layer, e);
        });
        break;
    case LAYER_KIND_TILEMAP: {
        const int32_t tileset = Layer_I32(data);
        // A negative tileset means the layer has no tilemap. The test comes before the element is
        // taken, so there is nothing to give back.
        if (tileset < 0) break;
        auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
        e->tileset = tileset;
        e->width = Layer_I32(data + 4);
        e->height = Layer_I32(data + 8);
        // In place: the image is never written through it (owned copies are
        // made before any change).
        e->tiles = const_cast<uint8_t*>(data + 12);
        // The words belong to the image, so they must not be freed with the element. CopyElement
        // gives each copy a buffer of its own.
        e->ownsTiles = false;
        e->name = layerName;
        Attach(room, layer, e);
        break;
    }
    case LAYER_KIND_EFFECT:
        // An effect layer has no elements. The caller must have built the effect info already; it
        // is null when the record names no effect type.
        if (layer->effectInfo) layer->effectInfo->affectsSingleLayerOnly = false;
        break;
    default:
        break;
    }
}

// Gives back a copy that keeps the source's id but is linked to no layer, ready for CopyRoomLayers
// to attach. The result is nullptr for an unknown kind and for a source with nothing to copy: a
// background element without its data, or an old tilemap with neither records nor blocks.
CLayerElement* CopyElement(const CLayerElement* source)
{
    CLayerElement* copy = nullptr;
    switch (source->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* s = static_cast<const CLayerBackgroundElement*>(source);
        if (!s->background) return nullptr;
        auto* e = static_cast<CLayerBackgroundElement*>(CLayerManager::NewElement(source->kind));
        // The data is duplicated, not shared, because CRoom::UpdateLayers advances the image index
        // in it; a shared one would animate the source room as well.
        e->background = new LayerBackground(*s->background);
        copy = e;
        break;
    }
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(source->kind));
        // The instance pointer is left behind on purpose, as that instance belongs to the source
        // room. CRoom::CopyRoom puts the new room's own instances on the layer by this id.
        e->instanceId = static_cast<const CLayerInstanceElement*>(source)->instanceId;
        copy = e;
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: {
        auto* s = static_cast<const CLayerOldTilemapElement*>(source);
        if (!s->records && !s->firstBlock) return nullptr;
        auto* e = static_cast<CLayerOldTilemapElement*>(CLayerManager::NewElement(source->kind));
        // The list is copied but the record pointers in it are not followed, so both rooms read
        // the same record bytes.
        if (s->records) e->records = new std::vector<const uint8_t*>(*s->records);
        e->unused = s->unused;
        // Blocks are appended in the source's order, each with its whole tile array and its `used`
        // value.
        for (const LegacyTileBlock* b = s->firstBlock; b; b = b->next) {
            LegacyTileBlock* block = Layer_AppendTileBlock(e);
            std::copy(std::begin(b->tiles), std::end(b->tiles), block->tiles);
            block->used = b->used;
        }
        // True only when blocks came across; a copy with records alone is left as not
        // instantiated. The common tail below skips this kind so that the value set here survives.
        e->instantiated = e->firstBlock != nullptr;
        copy = e;
        break;
    }
    case LAYER_ELEMENT_SPRITE: {
        auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::NewElement(source->kind));
        *e = *static_cast<const CLayerSpriteElement*>(source);
        // A ping-pong sequence turns this factor negative while it plays. The copy starts afresh,
        // running forwards from its current image.
        e->sequenceSpeedFactor = 1;
        e->headPosition = e->imageIndex;
        copy = e;
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* s = static_cast<const CLayerTilemapElement*>(source);
        auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(source->kind));
        *e = *s;
        // Four bytes a cell, so 10 by 5 cells need 200 bytes. Each factor is widened before
        // multiplying, which keeps the product out of 32-bit arithmetic.
        const size_t bytes = size_t(s->width) * size_t(s->height) * 4;
        // The assignment above copied the source's pointer and ownership flag. Both are reset
        // first, so a copy without cells can't end up freeing the source's buffer.
        e->tiles = nullptr;
        e->ownsTiles = false;
        if (s->tiles && bytes) {
            e->tiles = new uint8_t[bytes];
            std::memcpy(e->tiles, s->tiles, bytes);
            e->ownsTiles = true;
        }
        // The source's mask is not carried over: every copy starts with all bits but the top one
        // set.
        e->mask = 0x7FFFFFFF;
        copy = e;
        break;
    }
    case LAYER_ELEMENT_PARTICLE: {
        auto* e = CLayerManager::NewParticleElement();
        *e = *static_cast<const CLayerParticleElement*>(source);
        copy = e;
        break;
    }
    case LAYER_ELEMENT_TILE: {
        auto* e = static_cast<CLayerTileElement*>(CLayerManager::NewElement(source->kind));
        *e = *static_cast<const CLayerTileElement*>(source);
        copy = e;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* e = CLayerManager::NewSequenceElement();
        *e = *static_cast<const CLayerSequenceElement*>(source);
        e->changedMask = 0;
        copy = e;
        break;
    }
    default:
        return nullptr;
    }
    // The head's links and state belong to the source.
    copy->kind = source->kind;
    // Ids carry over, so an element can be found in the copied room by the id it had in the
    // source.
    copy->id = source->id;
    // The pointer is shared, so the text must outlive both rooms; names from the image and from
    // InternName are not tied to a room.
    copy->name = source->name;
    copy->layer = nullptr;
    copy->next = copy->previous = nullptr;
    // The other kinds copied their source's flag with the assignment, or hold a new element's;
    // either way the copy has to be instantiated for itself.
    if (source->kind != LAYER_ELEMENT_OLD_TILEMAP) copy->instantiated = false;
    return copy;
}

// Restored element names outlive the restore's buffer: they are kept once
// per distinct text for the run.
const char* InternName(const char* text)
{
    // Null and empty text both give nullptr. Writer::Text saves a null name as an empty text, so a
    // nameless element comes back nameless.
    if (!text || !*text) return nullptr;
    static std::unordered_set<std::string> names;
    // The set's strings stay where they are when it grows, and none is ever removed, so the
    // returned pointer holds good for the whole run.
    return names.emplace(text).first->c_str();
}

// Puts typed values into a buffer, each passing through a double, which holds every 32-bit integer
// and float exactly. The fields carry no tags, so the order of calls is the format and Reader must
// follow it.
class Writer {
public:
    explicit Writer(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t v) { Put(BUFFER_S32, double(v)); }
    void U32(uint32_t v) { Put(BUFFER_U32, double(v)); }
    void F32(float v) { Put(BUFFER_F32, double(v)); }
    void Text(const char* text) { m_buffer->WriteString(text ? text : ""); }

private:
    void Put(int type, double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        m_buffer->Write(type, &v);
    }
    IBuffer* m_buffer;
};

// Reads what Writer wrote and remembers failure: once `ok` is false, each number reads as 0
// without touching the buffer, and each count as 0. Callers can therefore read a run of fields and
// test `ok` once afterwards, or before a value is used as a size.
class Reader {
public:
    explicit Reader(IBuffer* buffer) : m_buffer(buffer) {}
    int32_t S32() { return int32_t(Get(BUFFER_S32)); }
    uint32_t U32() { return uint32_t(Get(BUFFER_U32)); }
    float F32() { return float(Get(BUFFER_F32)); }
    bool Flag() { return S32() != 0; }
    // The result is never null, so it can be dereferenced at once; a failed read gives an empty
    // text and clears `ok`.
    const char* Text()
    {
        const char* text = m_buffer->ReadString();
        if (!text) ok = false;
        return text ? text : "";
    }
    // A count of records of at least `bytes` bytes each that the buffer can
    // still hold.
    int32_t Count(int64_t bytes)
    {
        const int32_t n = S32();
        // With 100 bytes left and records of at least 52, the limit is 1, so a count of 2 fails. A
        // failed count returns 0, which keeps the caller's loop from running.
        if (!ok || n < 0 || n > m_buffer->BytesLeft() / bytes) ok = false;
        return ok ? n : 0;
    }
    int64_t Left() const { return m_buffer->BytesLeft(); }
    bool ok = true;

private:
    double Get(int type)
    {
        RValue v = RValue_Undefined();
        if (!ok || m_buffer->Read(type, &v) != BUFFER_OK) {
            ok = false;
            return 0;
        }
        return RValue_ToReal(&v);
    }
    IBuffer* m_buffer;
};

int32_t ScriptForSave(const RValue& v)
{
    // A script held as an object has no number to save, so -1 is written in its place.
    if (v.Kind() == VALUE_OBJECT) return -1;
    return RValue_ToInt32(&v);
}

// Drops the elements and the layer of a restore that failed part-way.
void DropRestored(std::vector<CLayerElement*>& elements, CLayer* layer)
{
    // During a restore the elements are held by this list alone, so freeing the layer would not
    // reach them. What an element owns is released before the element itself is returned.
    for (CLayerElement* e : elements) {
        Layer_ReleaseOwned(e);
        Layer_ReturnElement(e);
    }
    elements.clear();
    CLayerManager::FreeLayer(layer);
}

}  // namespace

namespace CLayerManager {

// Makes the room's layers from a list of a count and that many offsets from the record's base. The
// layers are added to whatever the room already has; nothing is cleared here.
void BuildRoomLayers(CRoom* room, const uint8_t* list)
{
    const uint8_t* base = room ? room->recordBase : nullptr;
    if (!room || !list || !base) return;
    // The layers and elements below are taken from these pools, so they must be ready before the
    // first one.
    InitLayerPools();
    const uint32_t count = Layer_U32(list);
    // The maps of a room that has none yet wait for their first use.
    if (room->elementMapData.used == 0 && room->instanceMapData.used == 0) room->layerMapsPending = true;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t offset = Layer_U32(list + 4 + 4 * n);
        if (!offset) continue;
        const uint8_t* r = base + offset;
        CLayer* layer = Layer_Take();
        const char* name = Text(base, r);
        // The layer keeps its own copy of the name, and a null pointer must not be assigned to it.
        // The elements are given the pointer itself, null or not.
        if (name) layer->name = name;
        layer->id = Layer_I32(r + 4);
        const uint32_t kind = Layer_U32(r + 8);
        layer->depth = Layer_I32(r + 12);
        layer->xoffset = Layer_F32(r + 16);
        layer->yoffset = Layer_F32(r + 20);
        layer->hspeed = Layer_F32(r + 24);
        layer->vspeed = Layer_F32(r + 28);
        layer->visible = Layer_U32(r + 32) != 0;
        layer->effectEnabled = layer->effectEnabledRequested = Layer_U32(r + 36) != 0;
        // The parameters start at byte 48, and the data of the layer's kind follows them. With two
        // parameters that data begins at 48 + 12 * 2 = 72.
        const uint32_t parameters = Layer_U32(r + 44);
        // Has to come before BuildElements, which changes a flag in this info for an effect layer.
        // A layer whose record names no effect type keeps none.
        if (const char* type = Text(base, r + 40)) layer->effectInfo = BuildEffectInfo(base, type, r + 48, parameters);
        // Elements are attached before the layer joins the room's list:
        // attaching needs only the room's maps.
        BuildElements(room, layer, base, kind, r + 48 + 12 * uint64_t(parameters), name);
        // The layer's place in the room comes from its depth, not from its place in the record.
        Layer_InsertByDepth(room, layer);
        // Only ever raised: layers with ids 3, 7 and 5 leave it at 7 or higher.
        if (layer->id > Layer_HighestStaticLayerId()) Layer_HighestStaticLayerId() = layer->id;
    }
}

void ClearRoomLayers(CRoom* room)
{
    if (!room) return;
    // Maps that were never made hold none of the elements going now.
    room->layerMapsPending = false;
    // Both loops take the first entry again each time, so nothing depends on the links of
    // something already freed. A layer is emptied, then unlinked, and only then freed.
    while (CLayer* layer = room->firstLayer) {
        while (CLayerElement* e = layer->first) FreeElement(room, layer, e, false);
        Layer_Unlink(room, layer);
        FreeLayer(layer);
    }
    room->layerMap.Clear();
    room->elementMapData.Clear();
    room->instanceMapData.Clear();
    // The cached element went with the others, so keeping the pointer would leave it dangling.
    room->elementCache = nullptr;
    room->sequenceElementIds.clear();
    room->effectLayerIds.clear();
}

// Replaces the destination's layers with copies of the source's, in the same order and with the
// same layer and element ids. The two must be different rooms, since the destination is emptied
// before the source is read.
void CopyRoomLayers(CRoom* destination, const CRoom* source)
{
    if (!destination || !source) return;
    ClearRoomLayers(destination);
    for (const CLayer* s = source->firstLayer; s; s = s->next) {
        CLayer* layer = Layer_Take();
        layer->id = s->id;
        layer->depth = s->depth;
        layer->xoffset = s->xoffset;
        layer->yoffset = s->yoffset;
        layer->hspeed = s->hspeed;
        layer->vspeed = s->vspeed;
        layer->visible = s->visible;
        layer->effectEnabled = s->effectEnabled;
        layer->effectEnabledRequested = s->effectEnabledRequested;
        layer->SetEffect(&s->effect);
        layer->shader = s->shader;
        layer->name = s->name;
        // Appended first, so that a failed script check leaves no layer
        // outside the room.
        Layer_Append(destination, layer);
        layer->CopyScripts(*s);
        // Only effects held as objects are listed. One held as a number, or none, adds no id.
        if (RValue_AsObject(&layer->effect)) destination->effectLayerIds.push_back(layer->id);
        // Each room's layer gets its own info, parameter slots included, so one can be freed
        // without touching the other.
        if (s->effectInfo) layer->effectInfo = new LayerEffectInfo(*s->effectInfo);
        if (layer->HasBeginScript() || layer->HasEndScript()) Layer_ScriptInstance(true);
        // Elements that CopyElement turns down are left out, and the rest keep their order.
        for (const CLayerElement* e = s->first; e; e = e->next)
            if (CLayerElement* copy = CopyElement(e)) AttachElement(destination, layer, copy, false);
    }
}

// Writes the layer's own fields, then four groups in fixed order: backgrounds, tilemaps, sprites,
// tiles, each a count followed by its records. Instance, old tilemap, sequence and particle
// elements are not written, nor is the effect info. DeserialiseRoomLayers reads the same order, so
// a field added here must be added there too, along with the record size it checks.
void SerialiseLayer(const CLayer* layer, IBuffer* buffer)
{
    Writer w(buffer);
    w.S32(layer->id);
    w.Text(layer->name.c_str());
    w.S32(layer->depth);
    for (float f : {layer->xoffset, layer->yoffset, layer->hspeed, layer->vspeed}) w.F32(f);
    w.S32(layer->visible);
    w.S32(layer->dynamic);
    w.S32(ScriptForSave(layer->beginScript));
    w.S32(ScriptForSave(layer->endScript));
    const uint32_t effectKind = layer->effect.Kind();
    // No effect and an effect object both become -1, so the two can't be told apart after a
    // restore.
    w.S32(effectKind == VALUE_UNDEFINED || effectKind == VALUE_OBJECT ? -1 : RValue_ToInt32(&layer->effect));
    w.S32(layer->shader);

    auto count = [&](uint32_t kind) {
        int32_t n = 0;
        // Tests the kind just as `each` does below, so the number written always equals the
        // records that follow it.
        for (const CLayerElement* e = layer->first; e; e = e->next) n += e->kind == kind;
        w.S32(n);
    };
    auto each = [&](uint32_t kind, auto write) {
        for (const CLayerElement* e = layer->first; e; e = e->next)
            if (e->kind == kind) write(e);
    };
    count(LAYER_ELEMENT_BACKGROUND);
    each(LAYER_ELEMENT_BACKGROUND, [&](const CLayerElement* element) {
        static const LayerBackground kNone{};
        const LayerBackground* b = static_cast<const CLayerBackgroundElement*>(element)->background;
        // An element without data was still counted, so it must write a full record; default
        // values stand in for it.
        if (!b) b = &kNone;
        w.S32(b->visible);
        w.S32(b->foreground);
        w.S32(b->spriteIndex);
        w.S32(b->tileH);
        w.S32(b->tileV);
        w.F32(b->xscale);
        w.F32(b->yscale);
        w.S32(b->stretch);
        w.S32(int32_t(b->blend));
        w.F32(b->alpha);
        w.F32(b->imageIndex);
        w.F32(b->imageSpeed);
        w.S32(b->speedType);
    });
    count(LAYER_ELEMENT_TILEMAP);
    each(LAYER_ELEMENT_TILEMAP, [&](const CLayerElement* element) {
        auto* e = static_cast<const CLayerTilemapElement*>(element);
        w.S32(e->tileset);
        w.Text(e->name);
        w.F32(e->x);
        w.F32(e->y);
        w.S32(e->width);
        w.S32(e->height);
        w.F32(e->frame);
        // Computed in 64 bits so that large sizes don't overflow. A tilemap without tiles writes a
        // zero for each cell, because the reader expects width times height words.
        const int64_t cells = int64_t(e->width) * int64_t(e->height);
        for (int64_t i = 0; i < cells; ++i) w.U32(e->tiles ? Layer_U32(e->tiles + 4 * i) : 0);
        w.U32(e->mask);
    });
    count(LAYER_ELEMENT_SPRITE);
    // The name, image index and head position are not saved; a restored sprite has those of a new
    // element.
    each(LAYER_ELEMENT_SPRITE, [&](const CLayerElement* element) {
        auto* e = static_cast<const CLayerSpriteElement*>(element);
        w.S32(e->spriteIndex);
        w.F32(e->imageSpeed);
        w.S32(e->speedType);
        w.F32(e->xscale);
        w.F32(e->yscale);
        w.F32(e->angle);
        w.U32(e->blend);
        w.F32(e->alpha);
        w.F32(e->x);
        w.F32(e->y);
    });
    count(LAYER_ELEMENT_TILE);
    each(LAYER_ELEMENT_TILE, [&](const CLayerElement* element) {
        auto* e = static_cast<const CLayerTileElement*>(element);
        w.S32(e->visible);
        w.S32(e->spriteIndex);
        w.F32(e->x);
        w.F32(e->y);
        w.S32(e->width);
        w.S32(e->height);
        w.F32(e->xscale);
        w.F32(e->yscale);
        w.F32(e->unnamed);
        w.U32(e->blend);
        w.F32(e->alpha);
        w.S32(e->left);
        w.S32(e->top);
    });
}

// Reads one layer as SerialiseLayer wrote it. Everything is built apart from the room and joined
// to it only after the last field has been read, so a bad record changes no layer list. Returns
// false for a null buffer or a failed read. Without a room the record is still read through and
// then dropped, and the result is true.
bool DeserialiseRoomLayers(CRoom* room, IBuffer* buffer)
{
    if (!buffer) return false;
    Reader r(buffer);
    CLayer* layer = Layer_Take();
    std::vector<CLayerElement*> elements;
    layer->id = r.S32();
    if (const char* name = r.Text(); *name) layer->name = name;
    layer->depth = r.S32();
    layer->xoffset = r.F32();
    layer->yoffset = r.F32();
    layer->hspeed = r.F32();
    layer->vspeed = r.F32();
    layer->visible = r.Flag();
    layer->dynamic = r.Flag();
    layer->beginScript.InitReal(double(r.S32()));
    layer->endScript.InitReal(double(r.S32()));
    RValue effect = RValue_Undefined();
    // The effect comes back as a plain integer, so a layer saved without one holds -1 here, not
    // undefined.
    effect.v32 = r.S32();
    effect.kind = VALUE_INT32;
    layer->SetEffect(&effect);
    layer->shader = r.S32();

    // A background record is thirteen four-byte fields, 52 bytes. Sprites have ten and tiles
    // thirteen, as their own counts below state.
    const int32_t backgrounds = r.Count(13 * 4);
    for (int32_t i = 0; r.ok && i < backgrounds; ++i) {
        auto* e = static_cast<CLayerBackgroundElement*>(NewElement(LAYER_ELEMENT_BACKGROUND));
        // Listed before its fields are read, so that DropRestored finds it should any of them
        // fail.
        elements.push_back(e);
        auto* b = e->background = new LayerBackground;
        b->visible = r.Flag();
        b->foreground = r.Flag();
        b->spriteIndex = r.S32();
        b->tileH = r.Flag();
        b->tileV = r.Flag();
        b->xscale = r.F32();
        b->yscale = r.F32();
        b->stretch = r.Flag();
        b->blend = uint32_t(r.S32());
        b->alpha = r.F32();
        b->imageIndex = r.F32();
        b->imageSpeed = r.F32();
        b->speedType = r.S32();
    }
    const int32_t tilemaps = r.Count(8 * 4 + 1);
    for (int32_t i = 0; r.ok && i < tilemaps; ++i) {
        auto* e = static_cast<CLayerTilemapElement*>(NewElement(LAYER_ELEMENT_TILEMAP));
        elements.push_back(e);
        e->tileset = r.S32();
        e->name = InternName(r.Text());
        e->x = r.F32();
        e->y = r.F32();
        e->width = r.S32();
        e->height = r.S32();
        e->frame = r.F32();
        const int64_t cells = int64_t(e->width) * int64_t(e->height);
        // Tested before the cells are allocated. Four bytes are set aside for the mask after them:
        // with 44 bytes left at most 10 cells fit, so 5 by 2 passes and 11 by 1 fails. The signs
        // are tested separately because two negative sizes multiply to a positive count.
        if (!r.ok || e->width < 0 || e->height < 0 || cells > (r.Left() - 4) / 4) {
            r.ok = false;
            break;
        }
        if (cells > 0) {
            e->tiles = new uint8_t[size_t(cells) * 4];
            e->ownsTiles = true;
            for (int64_t c = 0; c < cells; ++c) {
                const uint32_t word = r.U32();
                std::memcpy(e->tiles + 4 * c, &word, 4);
            }
        }
        e->mask = r.U32();
    }
    const int32_t sprites = r.Count(10 * 4);
    for (int32_t i = 0; r.ok && i < sprites; ++i) {
        auto* e = static_cast<CLayerSpriteElement*>(NewElement(LAYER_ELEMENT_SPRITE));
        elements.push_back(e);
        e->spriteIndex = r.S32();
        e->imageSpeed = r.F32();
        e->speedType = r.S32();
        e->xscale = r.F32();
        e->yscale = r.F32();
        e->angle = r.F32();
        e->blend = uint32_t(r.S32());
        e->alpha = r.F32();
        e->x = r.F32();
        e->y = r.F32();
    }
    const int32_t tiles = r.Count(13 * 4);
    for (int32_t i = 0; r.ok && i < tiles; ++i) {
        auto* e = static_cast<CLayerTileElement*>(NewElement(LAYER_ELEMENT_TILE));
        elements.push_back(e);
        e->visible = r.Flag();
        e->spriteIndex = r.S32();
        e->x = r.F32();
        e->y = r.F32();
        e->width = r.S32();
        e->height = r.S32();
        e->xscale = r.F32();
        e->yscale = r.F32();
        e->unnamed = r.F32();
        e->blend = r.U32();
        e->alpha = r.F32();
        e->left = r.S32();
        e->top = r.S32();
    }
    // One test covers the whole record, since a failure anywhere above stays set.
    if (!r.ok) {
        DropRestored(elements, layer);
        return false;
    }
    if (layer->HasBeginScript() || layer->HasEndScript()) Layer_ScriptInstance(true);
    if (!room) {
        DropRestored(elements, layer);
        return true;
    }
    Layer_InsertByDepth(room, layer);
    // A restored id is taken: run-time ids go past it, so that no two layers
    // of a room share one.
    if (layer->id > Layer_LastRuntimeLayerId()) Layer_LastRuntimeLayerId() = layer->id;
    // The save holds no element ids, so unlike in CopyRoomLayers the old ones are not kept.
    const bool current = room == Room_Current();
    for (CLayerElement* e : elements) AddElementToLayer(room, layer, e, current);
    return true;
}

}  // namespace CLayerManager
