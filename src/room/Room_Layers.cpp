// The layer manager's core: the pools layers and elements come from, the
// two id counters, the id lookups, adding and destroying layers, and
// attaching, instantiating and freeing elements (see Layer.h).
//
// Invariants: a room's layer list is in ascending depth, a layer added at a
// depth following the layers already there. Within a layer, elements of
// active instances come first, then the other elements (newest first), then
// elements of deactivated instances. The three maps agree with the lists:
// every listed element is in the element map under its id, every instance
// element in the instance map under its instance id, and a freed element
// leaves both maps (and the one-entry cache) before it returns to its pool.
// The room's name map is marked stale or agrees with its named layers.
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "data/Game_File.h"
#include "host/Console.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "room/Room.h"

namespace {

// Counts runs, not items: one step for each Grow of each pool. Layer_PoolAllocations hands it out
// by reference, so a caller can also reset it.
int64_t g_allocations = 0;

// A per-kind pool: items are made in runs (the first two of the initial
// size, each later one twice the one before) and kept on a free stack whose
// storage is reserved as each run is made, so taking and returning never
// allocates.
template <class T>
class Pool {
public:
    // Sets only the size of the first run. Nothing is allocated until Fill or the first Take.
    explicit Pool(int32_t initial) : m_growth(initial) {}

    // The item comes back in the state it was returned in, since nothing is reset here. That is
    // why ReturnElement, FreeLayer and ReturnTileBlocks put an item back to its defaults before
    // they return it.
    T* Take()
    {
        if (m_free.empty()) Grow();
        T* item = m_free.back();
        m_free.pop_back();
        return item;
    }
    // The item must have come from this pool and must not be on the free stack already; neither is
    // checked. A second return would hand the same item to two owners.
    void Return(T* item) { m_free.push_back(item); }
    // The first run: the initial size, leaving the growth number as it is.
    void Fill()
    {
        if (m_made != 0) return;
        Grow();
        // Undoes the doubling in Grow, so the second run is as large as the first. With an initial
        // size of 256 the runs are 256, 256, 512, 1024, and the totals 256, 512, 1024, 2048.
        m_growth /= 2;
    }
    LayerPoolStats Stats() const { return {m_made, int64_t(m_free.size()), m_growth}; }

private:
    // Runs are kept until the pool itself goes, so pointers to items stay valid however many runs
    // follow.
    void Grow()
    {
        const int32_t n = m_growth;
        m_runs.push_back(std::make_unique<T[]>(size_t(n)));
        m_made += n;
        // At most m_made items can be free at once, so with this much room the push_back in Return
        // cannot reallocate.
        m_free.reserve(size_t(m_made));
        T* run = m_runs.back().get();
        // Pushed from last to first, so that Take, which pops from the back, gives out run[0]
        // first and then goes up through memory.
        for (int32_t i = n - 1; i >= 0; --i) m_free.push_back(&run[i]);
        m_growth *= 2;
        ++g_allocations;
    }

    int32_t m_growth;
    int64_t m_made = 0;
    std::vector<std::unique_ptr<T[]>> m_runs;
    std::vector<T*> m_free;
};

// One pool for each kind of element, one for the layers and one for the tile blocks of old
// tilemaps. The numbers are the sizes of the first runs.
struct Pools {
    Pool<CLayer> layers{32};
    Pool<CLayerBackgroundElement> backgrounds{32};
    Pool<CLayerInstanceElement> instances{256};
    Pool<CLayerOldTilemapElement> oldTilemaps{32};
    Pool<CLayerSpriteElement> sprites{64};
    Pool<CLayerTilemapElement> tilemaps{32};
    Pool<CLayerParticleElement> particles{32};
    Pool<CLayerTileElement> tiles{1024};
    Pool<CLayerSequenceElement> sequences{32};
    Pool<LegacyTileBlock> blocks{32};
    // Set by InitLayerPools once every pool has its first run; later calls stop at this flag.
    bool made = false;
};

// Made once and never freed: rooms kept in statics of other files may give
// their layers back while the process exits, after this file's statics
// would have gone.
Pools& ThePools()
{
    static Pools& pools = *new Pools;
    return pools;
}

// The kind has to be set on each take, because ReturnElement resets the whole item, its kind
// included.
template <class T>
T* TakeElement(Pool<T>& pool, uint32_t kind)
{
    T* element = pool.Take();
    element->kind = kind;
    return element;
}

// The cast is unchecked: T must be the type that belongs to the element's kind. Assigning a fresh
// T also clears links, ids and pointers, so whatever the element owns through a raw pointer has to
// be released before this.
template <class T>
void ReturnElement(Pool<T>& pool, CLayerElement* element)
{
    T* item = static_cast<T*>(element);
    *item = T{};
    pool.Return(item);
}

// Each byte as strcasecmp compares it.
void FoldName(const char* text, std::string* out)
{
    out->clear();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (const char* c = text; *c; ++c) out->push_back(char(std::tolower(static_cast<unsigned char>(*c))));
}

// Puts the layer in front of `before`, or at the end of the list when `before` is null. The depth
// order is the caller's to keep, and the id map is not touched.
void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    // Unnamed layers never enter the name map, so linking one leaves that map as good as it was.
    if (!layer->name.empty()) room->layerNamesStale = true;
    layer->next = before;
    // Read before the neighbours are changed: before->previous is overwritten with this layer a
    // few lines down.
    layer->previous = before ? before->previous : room->lastLayer;
    if (layer->previous) layer->previous->next = layer;
    else room->firstLayer = layer;
    if (before) before->previous = layer;
    else room->lastLayer = layer;
    ++room->layerCount;
}

// Gives an id above both the last runtime id and the highest static one. With last at 0 and a
// highest static id of 40 it gives 41, then 42. If the static mark then drops to 30 the next is
// still 43, and if it rises to 100 the next is 101.
int32_t NextRuntimeLayerId()
{
    int32_t& last = Layer_LastRuntimeLayerId();
    last = std::max(last, Layer_HighestStaticLayerId()) + 1;
    return last;
}

// The instance element that holds the instance on its layer list, other
// than `except`, or null.
CLayerInstanceElement* FindOtherHolder(CRoom* room, CInstance* instance, const CLayerElement* except)
{
    // The flag decides whether instance->layer means anything. Without it the instance is on no
    // layer, and the walk over the layer's elements is saved.
    if (!instance->Has(INSTANCE_ON_LAYER)) return nullptr;
    CLayer* layer = CLayerManager::GetLayerFromID(room, instance->layer);
    if (!layer) return nullptr;
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e == except || e->kind != LAYER_ELEMENT_INSTANCE) continue;
        auto* held = static_cast<CLayerInstanceElement*>(e);
        if (held->instance == instance) return held;
    }
    return nullptr;
}

// Copies the file records into pooled blocks of 32 tiles, so 70 records fill three blocks with 32,
// 32 and 6. The records stay with the element, which lets the blocks be built again after
// ReturnTileBlocks.
void TakeTileBlocks(CLayerOldTilemapElement* element)
{
    if (!element->records) return;
    LegacyTileBlock* block = nullptr;
    for (const uint8_t* r : *element->records) {
        // `block` starts out null, so the first record opens a new block even if the element
        // already had some.
        if (!block || block->used == 32) block = Layer_AppendTileBlock(element);
        LegacyTile& t = block->tiles[block->used++];
        t = Layer_LegacyTileFromRecord(r);
    }
}

// Gives back the blocks but not the records. The element ends with an empty list, so a second call
// does nothing; Layer_ReleaseOwned relies on this after ReleaseElementRuntime has already run.
void ReturnTileBlocks(CLayerOldTilemapElement* element)
{
    for (LegacyTileBlock* b = element->firstBlock; b;) {
        // Read before the reset below, which clears the link.
        LegacyTileBlock* next = b->next;
        *b = LegacyTileBlock{};
        ThePools().blocks.Return(b);
        b = next;
    }
    element->firstBlock = element->lastBlock = nullptr;
    element->blockCount = 0;
}

}  // namespace

// --- Pools, counters and hooks.

LayerHooks& Layer_Hooks()
{
    // The code in this file tests a hook before calling it, so a hook may be left unset.
    static LayerHooks hooks;
    return hooks;
}

int64_t& Layer_PoolAllocations() { return g_allocations; }

// Takes an element kind, or one of two numbers outside the element kinds: 0 for the layers and 9
// for the tile blocks.
LayerPoolStats Layer_PoolStats(uint32_t kind)
{
    Pools& p = ThePools();
    switch (kind) {
    case 0: return p.layers.Stats();
    case LAYER_ELEMENT_BACKGROUND: return p.backgrounds.Stats();
    case LAYER_ELEMENT_INSTANCE: return p.instances.Stats();
    case LAYER_ELEMENT_OLD_TILEMAP: return p.oldTilemaps.Stats();
    case LAYER_ELEMENT_SPRITE: return p.sprites.Stats();
    case LAYER_ELEMENT_TILEMAP: return p.tilemaps.Stats();
    case LAYER_ELEMENT_PARTICLE: return p.particles.Stats();
    case LAYER_ELEMENT_TILE: return p.tiles.Stats();
    case LAYER_ELEMENT_SEQUENCE: return p.sequences.Stats();
    case 9: return p.blocks.Stats();
    default: return {};
    }
}

// Called by every function here that takes from a pool, so no separate start-up step has to come
// first. Filling before the first Take also matters for the growth: a pool that started by growing
// inside Take would already double its second run.
void InitLayerPools()
{
    Pools& p = ThePools();
    if (p.made) return;
    p.layers.Fill();
    p.backgrounds.Fill();
    p.instances.Fill();
    p.oldTilemaps.Fill();
    p.sprites.Fill();
    p.tilemaps.Fill();
    p.particles.Fill();
    p.tiles.Fill();
    p.sequences.Fill();
    p.blocks.Fill();
    Layer_ReleaseScriptInstance();
    p.made = true;
}

// The id the next added element gets. There is one counter for all rooms, so element ids given out
// by AddElementToLayer differ between rooms too.
int32_t& Layer_NextElementId()
{
    static int32_t next = 0;
    return next;
}

int32_t& Layer_LastRuntimeLayerId()
{
    static int32_t last = 0;
    return last;
}

int32_t& Layer_HighestStaticLayerId()
{
    static int32_t highest = 0;
    return highest;
}

CLayer* Layer_Take()
{
    InitLayerPools();
    return ThePools().layers.Take();
}

// Adds an empty block at the end of the element's list. The block belongs to the element until
// ReturnTileBlocks gives it back.
LegacyTileBlock* Layer_AppendTileBlock(CLayerOldTilemapElement* element)
{
    InitLayerPools();
    LegacyTileBlock* block = ThePools().blocks.Take();
    block->previous = element->lastBlock;
    if (element->lastBlock) element->lastBlock->next = block;
    else element->firstBlock = block;
    element->lastBlock = block;
    ++element->blockCount;
    return block;
}

// Reads 48 bytes: twelve fields of four bytes each, at fixed offsets. The caller must make sure
// that the record is that long. Position and depth are stored as integers and become floats here,
// while the two scales are stored as floats.
LegacyTile Layer_LegacyTileFromRecord(const uint8_t* r)
{
    LegacyTile t;
    t.x = float(Layer_I32(r));
    t.y = float(Layer_I32(r + 4));
    t.index = Layer_I32(r + 8);
    t.left = Layer_I32(r + 12);
    t.top = Layer_I32(r + 16);
    t.width = Layer_I32(r + 20);
    t.height = Layer_I32(r + 24);
    t.depth = float(Layer_I32(r + 28));
    t.id = Layer_I32(r + 32);
    t.xscale = Layer_F32(r + 36);
    t.yscale = Layer_F32(r + 40);
    // The top byte is the alpha and the lower three are the blend colour: 0x80FFFFFF gives a blend
    // of 0xFFFFFF and an alpha of 128 / 255, about 0.5.
    const uint32_t colour = Layer_U32(r + 44);
    t.blend = colour & 0xFFFFFF;
    t.alpha = float(colour >> 24) / 255.0f;
    t.visible = true;
    return t;
}

void Layer_InsertByDepth(CRoom* room, CLayer* layer)
{
    // Walks past equal depths as well, so a new layer of depth 100 in a list of 0, 100, 100, 200
    // lands just before the 200. If no layer is deeper, `before` ends null and the layer goes
    // last.
    CLayer* before = room->firstLayer;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layerMap.Insert(layer->id, layer);
}

// Skips the search by depth. The caller must bring layers in ascending depth, or the list loses
// the order that AddElementAtDepth and Layer_InsertByDepth count on.
void Layer_Append(CRoom* room, CLayer* layer)
{
    LinkLayerBefore(room, layer, nullptr);
    room->layerMap.Insert(layer->id, layer);
}

// Takes the layer off the list only. It stays in the id map, which suits Layer_MoveBefore;
// DestroyLayer removes that entry itself.
void Layer_Unlink(CRoom* room, CLayer* layer)
{
    if (layer->previous) layer->previous->next = layer->next;
    else room->firstLayer = layer->next;
    if (layer->next) layer->next->previous = layer->previous;
    else room->lastLayer = layer->previous;
    layer->next = layer->previous = nullptr;
    --room->layerCount;
    // The name map may still point at this layer. Marking it stale makes the next lookup by name
    // rebuild it from the list.
    if (!layer->name.empty()) room->layerNamesStale = true;
}

// `before` must be another layer of this room, or null for the end of the list. The id map needs
// no change, since id and pointer stay the same.
void Layer_MoveBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    Layer_Unlink(room, layer);
    LinkLayerBefore(room, layer, before);
}

// A null `after` puts the element at the head of the layer. The element must not be on a list at
// this point, because its old links are overwritten.
void Layer_LinkElementAfter(CLayer* layer, CLayerElement* element, CLayerElement* after)
{
    element->previous = after;
    element->next = after ? after->next : layer->first;
    if (element->next) element->next->previous = element;
    else layer->last = element;
    if (after) after->next = element;
    else layer->first = element;
    element->layer = layer;
    ++layer->count;
    // Layer_UnlinkElement asks the same question again when the element leaves. If the answer
    // changes while the element is linked, animatedCount has to be adjusted by whoever changes it,
    // or the count drifts.
    if (Layer_ElementAnimates(element)) ++layer->animatedCount;
}

void Layer_UnlinkElement(CLayer* layer, CLayerElement* element)
{
    if (element->previous) element->previous->next = element->next;
    else if (layer->first == element) layer->first = element->next;
    if (element->next) element->next->previous = element->previous;
    else if (layer->last == element) layer->last = element->previous;
    element->next = element->previous = nullptr;
    --layer->count;
    if (Layer_ElementAnimates(element)) --layer->animatedCount;
}

// Keeps the order within a layer. Without `append`, an instance element goes to the very front and
// any other kind goes right behind the active instances: adding sprite S to I1, I2, T1 gives I1,
// I2, S, T1. With `append` the element goes last whatever its kind.
void Layer_LinkElement(CLayer* layer, CLayerElement* element, bool append)
{
    CLayerElement* after = nullptr;
    if (append) {
        after = layer->last;
    } else if (element->kind != LAYER_ELEMENT_INSTANCE) {
        // After the leading run of active instances.
        for (CLayerElement* e = layer->first; e && e->kind == LAYER_ELEMENT_INSTANCE; e = e->next) {
            CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
            // An element without a bound instance ends the run just as a deactivated one does.
            if (!i || i->Has(INSTANCE_DEACTIVATED)) break;
            after = e;
        }
    }
    Layer_LinkElementAfter(layer, element, after);
}

// Builds the element and instance maps in one go from the layer lists. It works on the map data
// directly, and clears the pending mark first, so that the maps count as made from here on.
void CRoom::MakeLayerMaps()
{
    layerMapsPending = false;
    std::vector<CLayerElement*> made;
    uint64_t instances = 0;
    for (CLayer* layer = firstLayer; layer; layer = layer->next)
        for (CLayerElement* e = layer->first; e; e = e->next) {
            made.push_back(e);
            instances += e->kind == LAYER_ELEMENT_INSTANCE;
        }
    // Made once at the size the instance elements (the bulk of a room's
    // elements) need, instead of growing through every doubling on the way;
    // maps grow once past six tenths full.
    const uint64_t wanted = instances + instances * 2 / 3 + 1;
    // A map that is already large enough is kept as it is. Above 2^26 places nothing is reserved
    // ahead and the maps grow as they fill.
    if (wanted > uint64_t(elementMapData.capacity) && wanted <= (uint64_t(1) << 26)) {
        elementMapData.Init(int32_t(wanted));
        instanceMapData.Init(int32_t(wanted));
    }
    // The layer build numbered the elements as it made them.
    std::sort(made.begin(), made.end(), [](const CLayerElement* a, const CLayerElement* b) { return a->id < b->id; });
    for (CLayerElement* e : made) {
        elementMapData.Insert(e->id, e);
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            auto* instance = static_cast<CLayerInstanceElement*>(e);
            instanceMapData.Insert(instance->instanceId, instance);
        }
    }
}

// Each entry is removed only if it still leads to this element. Two elements can carry the same
// instance id while an instance moves between them, and the entry may by then belong to the other
// one.
void Layer_RemoveFromMaps(CRoom* room, CLayerElement* element)
{
    if (auto* e = room->ElementMap().Find(element->id); e && e->value == element) room->ElementMap().Remove(element->id);
    // GetElementFromID answers from the cache without asking the map, so a pointer left here would
    // outlive the element.
    if (room->elementCache == element) room->elementCache = nullptr;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
        if (auto* e = room->InstanceMap().Find(instanceId); e && e->value == element) room->InstanceMap().Remove(instanceId);
    }
}

// Only resets the element and puts it on its pool's free stack. Unlinking, leaving the maps and
// Layer_ReleaseOwned come before it.
void Layer_ReturnElement(CLayerElement* element)
{
    Pools& p = ThePools();
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND: ReturnElement(p.backgrounds, element); break;
    case LAYER_ELEMENT_INSTANCE: ReturnElement(p.instances, element); break;
    case LAYER_ELEMENT_OLD_TILEMAP: ReturnElement(p.oldTilemaps, element); break;
    case LAYER_ELEMENT_SPRITE: ReturnElement(p.sprites, element); break;
    case LAYER_ELEMENT_TILEMAP: ReturnElement(p.tilemaps, element); break;
    case LAYER_ELEMENT_PARTICLE: ReturnElement(p.particles, element); break;
    case LAYER_ELEMENT_TILE: ReturnElement(p.tiles, element); break;
    case LAYER_ELEMENT_SEQUENCE: ReturnElement(p.sequences, element); break;
    default: break;
    }
}

// Frees what the element holds through raw pointers, which the reset in Layer_ReturnElement would
// otherwise just forget. Pointers are cleared afterwards, so a second call finds nothing to free.
void Layer_ReleaseOwned(CLayerElement* element)
{
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* e = static_cast<CLayerBackgroundElement*>(element);
        delete e->background;
        e->background = nullptr;
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: {
        auto* e = static_cast<CLayerOldTilemapElement*>(element);
        ReturnTileBlocks(e);
        // Deletes the list of records, not the bytes that its entries point to.
        delete e->records;
        e->records = nullptr;
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        // Tiles the element does not own are left to their owner; only the pointer is dropped.
        if (e->ownsTiles) delete[] e->tiles;
        e->tiles = nullptr;
        e->ownsTiles = false;
        break;
    }
    default: break;
    }
}

namespace CLayerManager {

// --- Lookups.

CLayer* GetLayerFromID(CRoom* room, int32_t id)
{
    if (!room) return nullptr;
    auto* e = room->layerMap.Find(id);
    return e ? e->value : nullptr;
}

// Finds a layer by name without regard to case. The map is rebuilt only here, so any number of
// added, moved or renamed layers costs one rebuild at the next lookup. Unnamed layers are left
// out, so an empty name finds nothing.
CLayer* GetLayerFromName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    // Kept between calls so that its storage is reused instead of allocated for each lookup.
    thread_local std::string key;
    if (room->layerNamesStale) {
        // The first layer of the list wins among names equal without case.
        room->layerNames.clear();
        for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
            if (layer->name.empty()) continue;
            FoldName(layer->name.c_str(), &key);
            // emplace leaves an existing entry alone, which is what lets the first layer win: with
            // "Walls" before "walls" in the list, both spellings find the first.
            room->layerNames.emplace(key, layer);
        }
        room->layerNamesStale = false;
    }
    FoldName(name, &key);
    const auto it = room->layerNames.find(key);
    return it == room->layerNames.end() ? nullptr : it->second;
}

// Must be called after a listed layer's name is changed directly; the map has no other way to
// notice.
void LayerRenamed(CRoom* room)
{
    if (room) room->layerNamesStale = true;
}

// Remembers the last element found, so repeated calls for one id skip the map. A miss is not
// remembered and leaves both the cache and `*layer` unchanged.
CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** layer)
{
    if (!room) return nullptr;
    CLayerElement* found = room->elementCache;
    if (!found || room->elementCacheId != id) {
        auto* e = room->ElementMap().Find(id);
        if (!e) return nullptr;
        found = e->value;
        room->elementCache = found;
        room->elementCacheId = id;
    }
    if (layer) *layer = found->layer;
    return found;
}

// Answers -1 for a null room, for an instance with no element in the map and for an element that
// is on no layer.
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    if (!room) return -1;
    auto* e = room->InstanceMap().Find(instanceId);
    return e && e->value->layer ? e->value->layer->id : -1;
}

// --- Layers.

CLayer* AddLayer(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = Layer_Take();
    layer->id = NextRuntimeLayerId();
    layer->depth = depth;
    // Set before the layer is linked, because LinkLayerBefore marks the name map stale only for a
    // layer that already has a name.
    if (name) layer->name = name;
    if (room) Layer_InsertByDepth(room, layer);
    return layer;
}

// The dynamic mark is what lets AddElementAtDepth share the layer and RemoveElement destroy it
// once it is empty.
CLayer* AddDynamicLayer(CRoom* room, int32_t depth)
{
    CLayer* layer = AddLayer(room, depth, nullptr);
    layer->dynamic = true;
    return layer;
}

void SetHighestStaticLayerID(int32_t id) { Layer_HighestStaticLayerId() = id; }

// Frees the elements and their instances, then takes the layer out of the list, the id map and the
// effect ids. The layer can still be found by id while its elements go.
void DestroyLayer(CRoom* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    if (!layer || layer->destroying) return;
    // Freeing an element can run scripts, and one of them may ask for this layer to be destroyed
    // again. The mark turns that inner call into a no-op, so the layer is freed once.
    layer->destroying = true;
    while (CLayerElement* e = layer->first) FreeElement(room, layer, e, true);
    Layer_Unlink(room, layer);
    if (auto* e = room->layerMap.Find(layerId); e && e->value == layer) room->layerMap.Remove(layerId);
    auto& effects = room->effectLayerIds;
    // The last id fills the gap, so removal is cheap but the order of the effect ids is not kept.
    if (auto it = std::find(effects.begin(), effects.end(), layerId); it != effects.end()) {
        *it = effects.back();
        effects.pop_back();
    }
    FreeLayer(layer);
}

// Returns a layer to the pool. It must already be off its room's list and maps and hold no
// elements, since none of these are looked at here.
void FreeLayer(CLayer* layer)
{
    if (!layer) return;
    Layer_DetachProxy(layer);
    RValue_ReleaseRefs(&layer->beginScript);
    RValue_ReleaseRefs(&layer->endScript);
    RValue_ReleaseRefs(&layer->effect);
    delete layer->effectInfo;
    *layer = CLayer{};
    ThePools().layers.Return(layer);
}

// --- Elements.

CLayerElement* NewElement(uint32_t kind)
{
    InitLayerPools();
    Pools& p = ThePools();
    switch (kind) {
    case LAYER_ELEMENT_BACKGROUND: return TakeElement(p.backgrounds, kind);
    case LAYER_ELEMENT_INSTANCE: return TakeElement(p.instances, kind);
    case LAYER_ELEMENT_OLD_TILEMAP: return TakeElement(p.oldTilemaps, kind);
    case LAYER_ELEMENT_SPRITE: return TakeElement(p.sprites, kind);
    case LAYER_ELEMENT_TILEMAP: return TakeElement(p.tilemaps, kind);
    case LAYER_ELEMENT_PARTICLE: return TakeElement(p.particles, kind);
    case LAYER_ELEMENT_TILE: return TakeElement(p.tiles, kind);
    case LAYER_ELEMENT_SEQUENCE: return TakeElement(p.sequences, kind);
    default: return nullptr;
    }
}

CLayerParticleElement* NewParticleElement()
{
    return static_cast<CLayerParticleElement*>(NewElement(LAYER_ELEMENT_PARTICLE));
}

CLayerSequenceElement* NewSequenceElement()
{
    return static_cast<CLayerSequenceElement*>(NewElement(LAYER_ELEMENT_SEQUENCE));
}

// The element's id, and for an instance element its instance id, must be set beforehand, because
// the maps are keyed by them. Nothing is instantiated here.
void AttachElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append)
{
    if (!room || !layer || !element) return;
    // The maps are made (when they wait to be) before the element joins
    // the layers, so that it enters them once, last.
    auto& elements = room->ElementMap();
    auto& instances = room->InstanceMap();
    Layer_LinkElement(layer, element, append);
    elements.Insert(element->id, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        instances.Insert(e->instanceId, e);
    }
}

int32_t AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool instantiate)
{
    if (!room || !layer || !element) return -1;
    const int32_t id = element->id = Layer_NextElementId()++;
    AttachElement(room, layer, element, false);
    if (instantiate) {
        InstantiateElement(room, layer, element);
        // Looks the element up again by id instead of using the pointer, because the hooks run
        // while instantiating may have removed it.
        SequenceElementReady(room, id);
    }
    return id;
}

// With dynamicOnly, only dynamic layers count and one is made if needed: a static layer at depth
// 100 is passed over and a dynamic one is added behind it. Without dynamicOnly, any layer at that
// depth will do, but none is made. When the result is -1 the element has not been attached and is
// still the caller's.
int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool instantiate, bool dynamicOnly)
{
    if (!room || !element) return -1;
    CLayer* layer = room->firstLayer;
    for (; layer; layer = layer->next) {
        // The list ascends in depth, so the first deeper layer ends the search. Null stands for
        // not found, just as when the list runs out.
        if (layer->depth > depth) {
            layer = nullptr;
            break;
        }
        if (layer->depth == depth && (layer->dynamic || !dynamicOnly)) break;
    }
    if (!layer) {
        if (!dynamicOnly) return -1;
        layer = AddDynamicLayer(room, depth);
    }
    return AddElementToLayer(room, layer, element, instantiate);
}

// Gives an attached element its runtime side. The early returns leave `instantiated` false, so a
// later call can try again, while an element already instantiated is left alone.
void InstantiateElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (!room || !layer || !element || element->instantiated) return;
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = CInstance_Find(e->instanceId);
        if (!instance) return;
        if (CLayerInstanceElement* other = FindOtherHolder(room, instance, e)) {
            // The instance moves to this element; the one that held it goes,
            // and the maps follow.
            Layer_UnlinkElement(other->layer, other);
            Layer_RemoveFromMaps(room, other);
            // Cleared by hand and not through ReleaseElementRuntime, which would take the instance
            // off its layer just as it is being moved.
            other->instantiated = false;
            other->instance = nullptr;
            Layer_ReturnElement(other);
        }
        e->instance = instance;
        instance->instanceFlags |= INSTANCE_ON_LAYER;
        instance->layer = layer->id;
        // Inserted again because the old holder had the same instance id, and removing it may have
        // taken the entry away.
        room->InstanceMap().Insert(e->instanceId, e);
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        TakeTileBlocks(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLE: {
        auto* e = static_cast<CLayerParticleElement*>(element);
        // An element that already has a system keeps it, and one without an asset gets none.
        if (e->assetIndex >= 0 && e->systemId < 0 && Layer_Hooks().createParticleSystem)
            e->systemId = Layer_Hooks().createParticleSystem(e->assetIndex, e);
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* e = static_cast<CLayerSequenceElement*>(element);
        // Without a sequence manager the element waits, uninstantiated.
        if (!Layer_Hooks().createSequenceInstance) return;
        if (!Layer_Hooks().createSequenceInstance(room, e)) {
            DebugConsole.Output("Couldn't create new sequence instance for layer element\n");
            return;
        }
        // Listed only after the hook has succeeded; ReleaseElementRuntime takes the id out again.
        room->sequenceElementIds.push_back(e->id);
        break;
    }
    // These kinds need nothing made at run time, so they are only marked as instantiated.
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
    case LAYER_ELEMENT_TILE:
        break;
    default:
        return;
    }
    element->instantiated = true;
}

void SequenceElementReady(CRoom* room, int32_t elementId)
{
    CLayerElement* e = GetElementFromID(room, elementId);
    if (e && e->kind == LAYER_ELEMENT_SEQUENCE && e->instantiated && Layer_Hooks().sequenceInstanceReady)
        Layer_Hooks().sequenceInstanceReady(room, static_cast<CLayerSequenceElement*>(e));
}

// Undoes InstantiateElement but leaves the element on its layer and in the maps. An old tilemap
// keeps its records, so it can be instantiated again.
void ReleaseElementRuntime(CRoom* room, CLayerElement* element)
{
    if (!element || !element->instantiated) return;
    // Cleared before any hook runs, so a script that comes back to this element finds nothing left
    // to release.
    element->instantiated = false;
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (CInstance* instance = e->instance) {
            instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
            instance->layer = -1;
        }
        e->instance = nullptr;
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        ReturnTileBlocks(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLE: {
        // Only a system the element's asset made ends with it.
        auto* e = static_cast<CLayerParticleElement*>(element);
        if (e->assetIndex < 0) break;
        if (e->systemId >= 0 && Layer_Hooks().releaseParticleSystem) Layer_Hooks().releaseParticleSystem(e);
        e->systemId = -1;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* e = static_cast<CLayerSequenceElement*>(element);
        if (room) {
            auto& ids = room->sequenceElementIds;
            if (auto it = std::find(ids.begin(), ids.end(), e->id); it != ids.end()) {
                *it = ids.back();
                ids.pop_back();
            }
        }
        // The hook runs the clean-up script last and leaves the element be.
        if (Layer_Hooks().releaseSequenceInstance) Layer_Hooks().releaseSequenceInstance(room, e);
        else e->instanceId = -1;
        break;
    }
    default: break;
    }
}

// Ends an element for good: out of the maps and the list, then runtime side, instance, owned
// memory and finally the pool. The pointer must not be used afterwards.
void FreeElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance)
{
    if (!room || !element) return;
    CInstance* bound = nullptr;
    // Saved now because ReleaseElementRuntime clears the element's instance, and Instance_Destroy
    // still needs it below.
    if (element->kind == LAYER_ELEMENT_INSTANCE) bound = static_cast<CLayerInstanceElement*>(element)->instance;
    Layer_RemoveFromMaps(room, element);
    // Out of reach first: a sequence's clean-up script may change the
    // layers while it runs.
    if (CLayer* owner = element->layer ? element->layer : layer) Layer_UnlinkElement(owner, element);
    ReleaseElementRuntime(room, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        // Also covers an element that holds an instance without being marked instantiated, which
        // ReleaseElementRuntime passes over.
        if (bound) {
            bound->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
            bound->layer = -1;
        }
        // -14: the id the engine gives an element that stands for no
        // instance of the game.
        if (destroyInstance && bound && e->instanceId != -14) Instance_Destroy(bound);
    }
    Layer_ReleaseOwned(element);
    Layer_ReturnElement(element);
}

// An id that is not found is ignored. With destroyEmptyDynamic, a dynamic layer goes together with
// its last element.
void RemoveElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamic, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElement* element = GetElementFromID(room, elementId, &layer);
    if (!element) return;
    // The id is kept in place of the pointer, because a layer destroyed during FreeElement is back
    // in the pool and may already serve as another layer.
    const int32_t layerId = layer ? layer->id : -1;
    FreeElement(room, layer, element, destroyInstance);
    // The element's clean-up script may have ended the layer meanwhile.
    layer = layerId >= 0 ? GetLayerFromID(room, layerId) : nullptr;
    if (destroyEmptyDynamic && layer && layer->dynamic && layer->count == 0) DestroyLayer(room, layer->id);
}

}  // namespace CLayerManager
