// The system table, emitters, systems on layers and room changes (see
// Particle_System.h).
#include "particle/Particle_System.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Profiler.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_Type.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

// Keeps the table of particle systems and their emitters and ties each system to an element on a
// room layer. A system is known by its slot index, and freed slots are reused; in layer mode its
// element points back by that index while the system holds the element's id. A depth change is
// stored at once, but the element moves only when the queue is applied. An update steps each
// emitter's particles and then lets it stream new ones through Burst. RoomEnd takes the elements
// out and remembers designer layers, and RoomStart puts the surviving systems back.
struct Tables {
    std::vector<std::unique_ptr<CParticleSystem>> systems;  // null: a free slot
    // Systems whose element moves to their depth at the next apply.
    std::vector<int32_t> depthChanges;
    // By system index: the designer layer a persistent system stood on
    // when the last room ended (empty: none).
    std::vector<std::string> rememberedLayers;
    // Runs parallel to rememberedLayers: RoomEnd fills both, and RoomStart uses them and clears
    // both.
    std::vector<bool> hasRememberedLayer;
    // Counts emitters with alive set, over all systems. A destroyed emitter leaves the count at
    // once, even while its particles live on.
    int32_t liveEmitters = 0;
};

Tables& T()
{
    static Tables t = [] {
        Tables fresh;
        fresh.depthChanges.reserve(32);
        return fresh;
    }();
    return t;
}

bool LayerMode() { return Data_IsVersion2(); }

// Takes the system's element out of the current room (an emptied dynamic
// layer goes with it).
void RemoveElement(CParticleSystem* s)
{
    if (s->element_id != -1) CLayerManager::RemoveElement(Room_Current(), s->element_id, true, false);
    // With the id back at -1 a second removal does nothing, and RoomStart knows that the system
    // needs a new element.
    s->element_id = -1;
}

// A new element bound to the system, added to the current room on the first
// dynamic layer of the depth (made when missing); the system takes its id.
// Without a current room the system stays without an element.
void PlaceAtDepth(CParticleSystem* s, int32_t index, int32_t depth)
{
    // The old element must be out of the room by now: its id is overwritten below, and the system
    // would have no way left to find it.
    CRoom* room = Room_Current();
    if (!room) return;
    CLayerParticleElement* e = CLayerManager::NewParticleElement();
    e->systemId = index;
    s->element_id = CLayerManager::AddElementAtDepth(room, depth, e, true, true);
}

void FreeEmitters(CParticleSystem* s)
{
    // Draining emitters are skipped because ParticleEmitter_Destroy has already taken them off the
    // count.
    for (const auto& e : s->emitters)
        if (e->alive) --T().liveEmitters;
    s->emitters.clear();
    s->emitters.shrink_to_fit();
}

int32_t AllocSlot(int32_t layerId, bool persistent, CLayerParticleElement* element)
{
    auto& systems = T().systems;
    size_t slot = 0;
    while (slot < systems.size() && systems[slot]) ++slot;
    // The lowest free slot wins: with slots 0 and 2 taken the new system gets index 1, so an index
    // can come to mean a different system after a destroy.
    if (slot == systems.size()) systems.emplace_back();
    systems[slot] = std::make_unique<CParticleSystem>();
    const int32_t index = int32_t(slot);
    // Sets the defaults without touching layers; the element is bound just below, so there is
    // nothing to move yet.
    ParticleSystem_Clear(index, false);
    CParticleSystem* s = systems[slot].get();
    s->element_id = -1;
    s->destroy_at_room_end = !persistent;
    if (element) {
        element->systemId = index;
        s->element_id = element->id;
        // A system put on a named layer takes over that layer's depth, so a later placement by
        // depth starts from where it stands.
        if (layerId != -1 && element->layer) s->depth = float(element->layer->depth);
    }
    return index;
}

// Steps 1 to 3 of making a system without an asset: the element, placed
// (null without a current room), or *refused when the layer is missing.
CLayerParticleElement* PlaceNewElement(int32_t layerId, bool* refused)
{
    *refused = false;
    CRoom* current = Room_Current();
    CRoom* target = nullptr;
    CLayer* layer = nullptr;
    if (layerId != -1) {
        target = Layer_GetTargetRoom();
        // The layer is looked up before the current room is tested, so an unknown layer id refuses
        // the system even when no room is current.
        layer = target ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
        if (!layer) {
            *refused = true;
            return nullptr;
        }
    }
    if (!current) return nullptr;
    CLayerParticleElement* e = CLayerManager::NewParticleElement();
    // A layer found in a room other than the current one cannot take the element here; it then
    // goes to depth 0 of the current room.
    if (layer && target == current) CLayerManager::AddElementToLayer(current, layer, e, true);
    else CLayerManager::AddElementAtDepth(current, 0, e, true, true);
    return e;
}

// Shutdown and reset: the rooms the elements stood in are gone or not yet
// made, so the systems let their elements go unseen.
void ForgetElements()
{
    // DestroyAll later calls RemoveElement for each system; an id of -1 keeps it from reaching
    // into a room.
    for (auto& s : T().systems)
        if (s) s->element_id = -1;
}

// Declared early because ParticleSystem_Create and ParticleSystem_Update use it before its
// definition at the end.
void Burst(CParticleSystem* s, int32_t system, int32_t emitter, int32_t parttype, int32_t number);

}  // namespace

// --- Records.

CParticleSystem* ParticleSystem_Get(int32_t index)
{
    // Records are held by pointer, so a result stays good while the table grows, but not after the
    // system is destroyed.
    const auto& s = T().systems;
    return index >= 0 && size_t(index) < s.size() ? s[size_t(index)].get() : nullptr;
}

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

// With slots 0 and 2 in use and 1 free it returns 2, highest 2 and length 3. Either pointer may be
// null, and highest is -1 when no system lives.
int32_t ParticleSystem_CountLive(int32_t* highest, int32_t* tableLength)
{
    const auto& s = T().systems;
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i]) ++live, top = int32_t(i);
    if (highest) *highest = top;
    if (tableLength) *tableLength = int32_t(s.size());
    return live;
}

int32_t ParticleEmitter_LiveCount() { return T().liveEmitters; }

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    size_t slot = 0;
    while (slot < s->emitters.size() && (s->emitters[slot]->alive || s->emitters[slot]->draining)) ++slot;
    // A slot is passed over while its emitter is alive or draining, since a draining one still
    // holds particles to step and draw.
    if (slot == s->emitters.size()) s->emitters.push_back(std::make_unique<CParticleEmitter>());
    CParticleEmitter* e = s->emitters[slot].get();
    // Must come before ParticleEmitter_Clear, which ignores an emitter that is not alive.
    e->alive = true;
    ParticleEmitter_Clear(system, int32_t(slot));
    ++T().liveEmitters;
    return int32_t(slot);
}

// Also returns emitters that are destroyed but still hold their slot; callers that need a live one
// must test alive.
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s || emitter < 0 || emitter >= s->EmitterCount()) return nullptr;
    return s->emitters[size_t(emitter)].get();
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    const CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    return e && e->alive;
}

// --- Start-up and shutdown.

void Particle_ResetAll()
{
    // Has to run first, since ParticleSystem_DestroyAll below would otherwise try to remove
    // elements from the room.
    ForgetElements();
    ParticleType_FreeAll();
    ParticleSystem_DestroyAll();
    ParticleAsset_FreeAll();
}

void Particle_Shutdown()
{
    ForgetElements();
    for (size_t i = 0; i < T().systems.size(); ++i) {
        ParticleSystem_ClearParticles(int32_t(i));
        ParticleSystem_FreeEmitters(int32_t(i));
    }
    ParticleType_FreeAll();
    ParticleSystem_DestroyAll();
    ParticleAsset_FreeAll();
    Particle_FreeShapes();
}

// --- Systems.

int32_t ParticleSystem_CreateEmpty(int32_t layerId, bool persistent)
{
    if (!LayerMode()) return -1;
    bool refused = false;
    CLayerParticleElement* e = PlaceNewElement(layerId, &refused);
    // A null element without refusal means no room is current; the system is made all the same and
    // RoomStart gives it an element.
    if (refused) return -1;
    return AllocSlot(layerId, persistent, e);
}

int32_t ParticleSystem_Create(const CParticleSystemAsset* asset, int32_t layerId, bool persistent,
                              CLayerParticleElement* element)
{
    if (!asset) return -1;
    int32_t index;
    // An element passed in already stands on its layer, so the system is only bound to it and
    // nothing new is placed.
    if (element) {
        if (!LayerMode()) return -1;
        index = AllocSlot(-1, persistent, element);
    } else {
        index = ParticleSystem_CreateEmpty(layerId, persistent);
    }
    if (index == -1) return -1;
    CParticleSystem* s = ParticleSystem_Get(index);
    s->oldtonew = asset->draw_order == 0;
    // Walked backwards: an asset listing a, b, c gives slots c, b, a. Drawing goes up the slots,
    // so the asset's first emitter ends up on top.
    for (auto it = asset->emitters.rbegin(); it != asset->emitters.rend(); ++it) {
        const CParticleEmitter* t = ParticleTemplate_Get(*it);
        if (!t) continue;
        const int32_t slot = ParticleEmitter_Create(index);
        CParticleEmitter* e = s->emitters[size_t(slot)].get();
        e->name = t->name;
        e->enabled = t->enabled;
        e->mode = t->mode;
        e->number = t->number;
        e->xmin = t->xmin, e->xmax = t->xmax, e->ymin = t->ymin, e->ymax = t->ymax;
        e->distribution = t->distribution;
        e->shape = t->shape;
        e->parttype = t->parttype;
        // Burst reads the region, shape and distribution, so they are copied first. Mode 0 skips
        // this and only streams in ParticleSystem_Update, mode 1 bursts here and does not stream,
        // and another value does both.
        if (e->enabled && e->mode != 0) Burst(s, index, slot, e->parttype, e->number);
    }
    return index;
}

void ParticleSystem_FreeEmitters(int32_t index)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) FreeEmitters(s);
}

void ParticleSystem_Clear(int32_t index, bool resetLayer)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    ParticleSystem_ClearParticles(index);
    FreeEmitters(s);
    s->oldtonew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->automatic_update = true;
    s->automatic_draw = true;
    if (!resetLayer || !LayerMode()) return;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(Room_Current(), s->element_id, &layer);
    // Already on a layer of depth 0, whichever layer that is, so the element can stay.
    if (layer && layer->depth == 0) return;
    RemoveElement(s);
    PlaceAtDepth(s, index, 0);
}

void ParticleSystem_Destroy(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    ParticleSystem_ClearParticles(index);
    FreeEmitters(s);
    if (LayerMode()) RemoveElement(s);
    T().systems[size_t(index)].reset();
    // A queued index left behind would later move whatever system has taken the slot.
    auto& queue = T().depthChanges;
    queue.erase(std::remove(queue.begin(), queue.end(), index), queue.end());
    Effect_SystemDestroyed(index);
}

void ParticleSystem_DestroyAll()
{
    for (size_t i = 0; i < T().systems.size(); ++i) ParticleSystem_Destroy(int32_t(i));
    // Destroying only empties slots so that the other indexes keep their meaning; swapping the
    // table away makes numbering start at 0 again.
    std::vector<std::unique_ptr<CParticleSystem>>().swap(T().systems);
    T().depthChanges.clear();
    T().rememberedLayers.clear();
    T().hasRememberedLayer.clear();
}

void ParticleSystem_SetDepth(int32_t index, float depth)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    s->depth = depth;
    auto& queue = T().depthChanges;
    // Each index is queued once, and the depth is read when the queue is applied: setting 10 and
    // then 20 before that moves the element once, to 20.
    if (std::find(queue.begin(), queue.end(), index) == queue.end()) {
        if (queue.size() == queue.capacity()) queue.reserve(queue.capacity() * 2);
        queue.push_back(index);
    }
}

void ParticleSystem_ApplyDepth(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s || !LayerMode()) return;
    RemoveElement(s);
    // Layers get the depth cut toward zero, 10.9 becoming 10, while the system keeps the fraction.
    PlaceAtDepth(s, index, Particle_Truncate(s->depth));
}

void ParticleSystem_ApplyQueuedDepths()
{
    auto& queue = T().depthChanges;
    if (queue.empty()) return;
    // A system moved here may queue nothing new; walk a copy all the same.
    const std::vector<int32_t> pending = queue;
    // Emptied before the walk, so anything queued meanwhile waits for the next call instead of
    // being lost.
    queue.clear();
    for (const int32_t index : pending) ParticleSystem_ApplyDepth(index);
}

int32_t ParticleSystem_GetLayer(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return -1;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(Room_Current(), s->element_id, &layer);
    return layer ? layer->id : -1;
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s || !LayerMode()) return;
    // Removed before the new layer is known. If that layer is missing or in another room, the last
    // line places the system by its own depth, so it does not stay without an element while a room
    // is current.
    RemoveElement(s);
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
    if (layer && target == Room_Current()) {
        CLayerParticleElement* e = CLayerManager::NewParticleElement();
        e->systemId = index;
        s->element_id = CLayerManager::AddElementToLayer(target, layer, e, true);
        s->depth = float(layer->depth);
    }
    if (s->element_id == -1) PlaceAtDepth(s, index, Particle_Truncate(s->depth));
}

void ParticleSystem_SetPosition(int32_t index, float x, float y)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->x = x, s->y = y;
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldtonew)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->oldtonew = oldtonew;
}

void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->automatic_update = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t index, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->automatic_draw = on;
}

bool ParticleSystem_AutomaticUpdate(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    return s && s->automatic_update;
}

bool ParticleSystem_AutomaticDraw(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    return s && s->automatic_draw;
}

void ParticleSystem_Update(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    for (int32_t i = 0; i < s->EmitterCount(); ++i) {
        CParticleEmitter* e = s->emitters[size_t(i)].get();
        // A disabled emitter's particles stand still. A draining one is stepped until its
        // particles have died.
        if (!e->enabled || (!e->alive && !e->draining)) continue;
        ParticleEmitter_StepParticles(index, i);
        // Spawning and errors may have run script-visible code: look again.
        s = ParticleSystem_Get(index);
        if (!s || i >= s->EmitterCount()) return;
        e = s->emitters[size_t(i)].get();
        // Streaming follows the step, so new particles are not aged before the next update. Burst
        // itself turns away a draining emitter.
        if (e->mode != 1 && e->number != 0) Burst(s, index, i, e->parttype, e->number);
        // Once the last particle is gone, a destroyed emitter's slot is free for
        // ParticleEmitter_Create.
        if (e->particle_count == 0) e->draining = false;
    }
}

void ParticleSystem_UpdateAll()
{
    // Read once, so that push and pop stay paired even if profiling is switched during the update.
    const bool profiling = Profiler::ProfilingThisFrame();
    if (profiling) Profiler::Push(Profiler::kKindRunner, Profiler::kParticleSystemUpdateAll);
    for (size_t i = 0; i < T().systems.size(); ++i) {
        const CParticleSystem* s = T().systems[i].get();
        if (s && s->automatic_update) ParticleSystem_Update(int32_t(i));
    }
    if (profiling) Profiler::Pop();
}

void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    for (const auto& e : s->emitters) {
        if (!e->enabled) continue;
        // The arguments are start, end and step, with the end left out: five particles run from 0
        // to 5 by 1, or from 4 down to -1 by -1. The draw order turns particles around within an
        // emitter, not the emitters themselves.
        if (s->oldtonew) ParticleSystem_DrawParticles(s, e.get(), 0, e->particle_count, 1, colour, alpha);
        else ParticleSystem_DrawParticles(s, e.get(), e->particle_count - 1, -1, -1, colour, alpha);
    }
}

int32_t ParticleSystem_CountParticles(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return 0;
    // Summed in 64 bits and then capped, so many full emitters cannot overflow the result.
    int64_t n = 0;
    for (const auto& e : s->emitters) n += e->particle_count;
    return int32_t(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

void ParticleSystem_RoomEnd()
{
    if (!LayerMode()) return;
    Tables& t = T();
    t.rememberedLayers.assign(t.systems.size(), std::string());
    t.hasRememberedLayer.assign(t.systems.size(), false);
    CRoom* room = Room_Current();
    for (size_t i = 0; i < t.systems.size(); ++i) {
        CParticleSystem* s = t.systems[i].get();
        if (!s) continue;
        CLayer* layer = nullptr;
        std::string layerName;
        bool named = false;
        if (s->element_id != -1) {
            CLayerManager::GetElementFromID(room, s->element_id, &layer);
            // The name must be copied before RemoveElement. Dynamic layers are not remembered;
            // systems on them come back by depth alone.
            if (layer && !layer->dynamic && !layer->name.empty()) {
                layerName = layer->name;
                named = true;
            }
            RemoveElement(s);
        }
        // By now the element is already out and its id is -1, so destroying the system does not
        // touch the room again.
        if (s->destroy_at_room_end) {
            ParticleSystem_Destroy(int32_t(i));
            continue;
        }
        if (named && i < t.rememberedLayers.size()) {
            t.rememberedLayers[i] = std::move(layerName);
            t.hasRememberedLayer[i] = true;
        }
    }
}

void ParticleSystem_RoomStart()
{
    if (!LayerMode()) return;
    Tables& t = T();
    // Systems made since the last room end have indexes beyond the remembered lists; the added
    // entries say that they have no layer.
    if (t.rememberedLayers.size() < t.systems.size()) {
        t.rememberedLayers.resize(t.systems.size());
        t.hasRememberedLayer.resize(t.systems.size(), false);
    }
    CRoom* room = Room_Current();
    for (size_t i = 0; i < t.systems.size(); ++i) {
        CParticleSystem* s = t.systems[i].get();
        // A system that already has an element was placed in the meantime and is left where it is.
        if (!s || s->element_id != -1 || !room) continue;
        if (t.hasRememberedLayer[i]) {
            const char* name = t.rememberedLayers[i].c_str();
            CLayer* layer = CLayerManager::GetLayerFromName(room, name);
            // The new room may lack a layer of that name; one is then added at the system's depth,
            // so the system still finds its layer by name.
            if (!layer) layer = CLayerManager::AddLayer(room, Particle_Truncate(s->depth), name);
            CLayerParticleElement* e = CLayerManager::NewParticleElement();
            e->systemId = int32_t(i);
            s->element_id = CLayerManager::AddElementToLayer(room, layer, e, true);
        }
        if (s->element_id == -1) PlaceAtDepth(s, int32_t(i), Particle_Truncate(s->depth));
    }
    t.rememberedLayers.clear();
    t.hasRememberedLayer.clear();
}

// --- Emitters.

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (!e || !e->alive) return;
    e->draining = false;
    e->name = nullptr;
    e->enabled = true;
    // Neither 0 nor 1, so the emitter streams in each update as soon as SetStream gives it a
    // number. Particles already in the array are kept.
    e->mode = -1;
    e->number = 0;
    e->parttype = 0;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->shape = 0;
    e->distribution = 0;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (!e || !e->alive) return;
    // The particles live on and keep the slot through draining. A second call stops at the alive
    // test, so the count drops only once.
    e->alive = false;
    e->draining = true;
    --T().liveEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    // Unlike destroying emitters one by one, this drops their particles at once, since the
    // emitters own them.
    if (CParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (!e || !e->alive) return;
    // The bounds are not sorted; with xmin above xmax Burst just works with a negative width.
    e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t parttype, int32_t number)
{
    if (!ParticleSystem_Exists(system)) {
        DebugConsole.Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (!e) {
        DebugConsole.Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    e->parttype = parttype;
    e->number = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t parttype, int32_t number)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    const CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (!s || !e || !e->alive) return;
    Burst(s, system, emitter, parttype, number);
}

namespace {

void Burst(CParticleSystem* s, int32_t system, int32_t emitter, int32_t parttype, int32_t number)
{
    CParticleEmitter* e = s->emitters[size_t(emitter)].get();
    if (!e->alive) return;
    if (number < 0) {
        // A negative number is a chance: one particle when the draw comes out 0, nothing
        // otherwise.
        if (Random_Int(number) != 0) return;
        number = 1;
    }
    number = ParticleSystem_Allowance(s, number, "part_emitter_burst");
    if (number == 0) return;
    const int64_t needed = int64_t(e->particle_count) + number;
    // Grown once for the whole burst, so appending does not have to enlarge the array: 40 held and
    // 100 more need 140 places.
    if (e->Capacity() <= needed) e->particles.resize(size_t(needed));
    const float w = e->xmax - e->xmin, h = e->ymax - e->ymin;
    // Only accepted points advance the count, so a point rejected by its shape is drawn again and
    // the full number is still made.
    for (int32_t made = 0; made < number;) {
        // A close request ends a long burst early.
        if (Timing_StopRequested()) return;
        float t1 = Particle_RandomInRange(0, 1, e->distribution);
        float t2 = Particle_RandomInRange(0, 1, e->distribution);
        // Distribution 2 favours both ends of the range, so two such values would gather at the
        // corners. Making one of them uniform spreads the particles along the edges; a line needs
        // only t1.
        if (e->distribution == 2 && e->shape != 3) {
            if (Random_Real(1.0) < 0.5) t1 = float(Random_Real(1.0));
            else t2 = float(Random_Real(1.0));
        }
        // Keeps points within 0.5 of the centre of the unit square: (0.9, 0.9) gives 0.32 and is
        // dropped. The region's width and height then stretch the circle into an ellipse.
        if (e->shape == 1 && (t1 - 0.5f) * (t1 - 0.5f) + (t2 - 0.5f) * (t2 - 0.5f) > 0.25f) continue;
        // A diamond: (0.9, 0.7) gives 0.4 + 0.2 = 0.6 and is dropped.
        if (e->shape == 2 && std::fabs(t1 - 0.5f) + std::fabs(t2 - 0.5f) > 0.5f) continue;
        const float x = e->xmin + w * t1;
        // A line uses t1 on both axes and so runs from (xmin, ymin) to (xmax, ymax): in a region
        // 100 by 50 from the origin, 0.25 gives (25, 12.5).
        const float y = e->ymin + h * (e->shape == 3 ? t1 : t2);
        ParticleEmitter_AppendParticle(e, x, y, parttype);
        ++made;
    }
}

}  // namespace
