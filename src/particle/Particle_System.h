// Particles, emitters and particle systems.
//
// A system holds emitter slots; an emitter owns its particles, which it
// keeps in birth order (oldest first) in one contiguous array whose slots
// beyond the count wait for reuse. Systems live in one table whose index is
// a system's id for scripts; in the current room every live system is drawn
// by one particle-system layer element (the system records the element's
// id, the element the system's index), replaced, never moved, whenever the
// system changes layer or depth. Systems exist only in games built with
// room layers.
//
// Once a frame the particles phase steps every automatically updated
// system: each enabled emitter ages its particles (with death and step
// spawning), moves them, changes their size, colour and alpha, then streams
// new ones. All randomness comes from the engine's one generator in a fixed
// order of draws, so a seed reproduces the same particles.
//
// Every operation that takes a system index does nothing (and answers -1, 0
// or false) for an index that names no live system; emitter operations
// likewise for a missing or destroyed emitter. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CLayerParticleElement;

struct CParticle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float xprevious = 0, yprevious = 0;
    float speed = 0;
    float direction = 0;
    float angle = 0;
    int32_t colour = 0;
    float alpha = 0;
    float size = 0;
    int32_t frame = 0;
    int32_t seed = 0;
};

// Emitter modes: 0 streams, 1 bursts once at creation (both only from an
// asset's templates); -1 is how a cleared or script-made emitter starts,
// and streams like 0.
// Region shapes: 0 rectangle, 1 ellipse, 2 diamond, 3 line from (xmin,
// ymin) to (xmax, ymax); other values the rectangle. Distributions: 0
// linear, 1 gaussian (dense in the middle), 2 inverse gaussian (dense at the
// edges).
struct CParticleEmitter {
    // Capacity is the array's size; slots from particle_count on are stale.
    std::vector<CParticle> particles;
    int32_t particle_count = 0;
    bool alive = false;
    bool draining = false;  // destroyed, its particles still living
    const char* name = nullptr;  // borrowed from the asset's template
    bool enabled = true;
    int32_t mode = -1;
    int32_t number = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t parttype = 0;

    int32_t Capacity() const { return int32_t(particles.size()); }
};

struct CParticleSystem {
    std::vector<std::unique_ptr<CParticleEmitter>> emitters;
    bool oldtonew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automatic_update = true;
    bool automatic_draw = true;
    int32_t element_id = -1;
    bool destroy_at_room_end = false;
    // A creation was cut short by the limits and said so; the next one
    // made whole clears it (one console line per run of refusals).
    bool refusing = false;

    int32_t EmitterCount() const { return int32_t(emitters.size()); }
};

// A particle-system asset (the PSYS chunk): its emitter list names emitter
// templates (PSEM records) by number.
struct CParticleSystemAsset {
    std::string name;
    bool hasName = false;
    int32_t xorigin = 0, yorigin = 0;
    int32_t draw_order = 0;  // 0 oldest particle first
    int32_t index = -1;
    std::vector<int32_t> emitters;
};

// The limits on particles: what one system holds in all its emitters, and
// what one call (part_particles_create, a burst, a spawn of the step) may
// make. A call over its limit makes nothing; one that would pass the
// system's makes what still fits; either says so in one console line (one
// for a run of refusals, until a call is made whole again). A count of
// 10^9, or types that spawn each other every step, stop at the limits.
struct ParticleLimits {
    int64_t perSystem = 1000000;
    int64_t perCall = 1000000;
};
ParticleLimits& Particle_Limits();
// How many of `asked` particles the system may still take (0..asked),
// with the console line naming `caller` when some are refused.
int32_t ParticleSystem_Allowance(CParticleSystem* system, int64_t asked, const char* caller);

// --- Start-up and shutdown.
// Pre-initialisation: every type and system goes.
void Particle_ResetAll();
// Start-up, once the graphics device exists and a frame has been started:
// the textures of the fourteen built-in shapes, then two kept until
// shutdown that nothing draws (the embedded pointer picture and a white
// square of the set-up's own).
void Particle_InitShapes();
// After the game file's embedded images are read: an image whose name
// contains a shape's name ("pt_shape_disk"...) draws that shape.
void Particle_RegisterShapeNames();
// Shutdown: every system, type and shape texture goes.
void Particle_Shutdown();
void Particle_FreeShapes();

// --- Records.
bool ParticleSystem_Exists(int32_t index);
CParticleSystem* ParticleSystem_Get(int32_t index);
int32_t ParticleSystem_CountLive(int32_t* highest, int32_t* tableLength);
// The number of emitters made and not yet destroyed, over all systems.
int32_t ParticleEmitter_LiveCount();
int32_t ParticleEmitter_Create(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);

// --- Systems.
// A system with the asset's emitters (an enabled template of a mode other
// than 0 bursts at once). With an element (a room's own particle-system
// element) the system is bound to it where it stands; otherwise as
// ParticleSystem_CreateEmpty. -1 outside layer mode, or when the layer or
// its room is missing.
int32_t ParticleSystem_Create(const CParticleSystemAsset* asset, int32_t layerId, bool persistent,
                              CLayerParticleElement* element);
// A system without emitters on the layer with that id in the target room
// (-1: on a dynamic layer of depth 0 of the current room).
int32_t ParticleSystem_CreateEmpty(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
// Back to the defaults without emitters; with resetLayer the system goes
// to depth 0 unless its layer is already there.
void ParticleSystem_Clear(int32_t index, bool resetLayer);
void ParticleSystem_FreeEmitters(int32_t index);
// Sets the depth now; the element moves at the next ApplyQueuedDepths.
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_ApplyDepth(int32_t index);
// Moves every system whose depth was set since the last call, once each.
void ParticleSystem_ApplyQueuedDepths();
// The id of the layer holding the system's element, or -1.
int32_t ParticleSystem_GetLayer(int32_t index);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t index, bool oldtonew);
void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t index, bool on);
bool ParticleSystem_AutomaticUpdate(int32_t index);
bool ParticleSystem_AutomaticDraw(int32_t index);
void ParticleSystem_Update(int32_t index);
// The particles phase: every system with automatic update, in index order.
void ParticleSystem_UpdateAll();
// Every enabled emitter's particles, each coloured by its colour times
// `colour` and its alpha times `alpha`.
void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha);
int32_t ParticleSystem_CountParticles(int32_t index);
// Room changes: systems leave the old room's elements (those not
// persistent end) and take new ones in the next room, on a layer of the
// name they stood on when that was a named designer layer.
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();

// --- Emitters.
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
// The emitter stops emitting; its particles live out their lives, then the
// slot is free.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
// Every emitter of the system goes, with its particles.
void ParticleEmitter_DestroyAll(int32_t system);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t parttype, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t parttype, int32_t number);

// --- Particles.
// Toward zero, saturated at the int32 range; NaN gives 0.
int32_t Particle_Truncate(float f);
// min when max - min <= 0 (nothing drawn); otherwise a draw by the
// distribution (0 linear, 1 gaussian, 2 inverse gaussian).
float Particle_RandomInRange(float min, float max, int32_t distribution);
// The triangle wave of the wiggles: -1..1 over `period` steps.
float Particle_Wiggle(int32_t n, int32_t period);
void Particle_Init(float x, float y, int32_t type, CParticle* particle);
void Particle_ComputeColour(CParticle* particle);
CParticle* ParticleEmitter_AppendParticle(CParticleEmitter* emitter, float x, float y, int32_t type);
void ParticleEmitter_AddParticles(int32_t system, int32_t emitter, float x, float y, int32_t type, int32_t count,
                                  bool useColour, int32_t colour);
// `count` particles of the type at (x, y) in the system's first emitter
// (made when the system has none).
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t count);
void ParticleEmitter_StepParticles(int32_t system, int32_t emitter);
void ParticleSystem_ClearParticles(int32_t system);
// Draws slots first, first + step ... up to end (not included).
void ParticleSystem_DrawParticles(const CParticleSystem* system, const CParticleEmitter* emitter, int32_t first,
                                  int32_t end, int32_t step, uint32_t colour, float alpha);

// --- Assets (the PSEM and PSYS chunks).
bool PSEM_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool PSYS_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The chunk readers and the asset lookups by name (kind 13).
void Particle_RegisterLoaders();
const CParticleSystemAsset* ParticleAsset_Get(int32_t index);
int32_t ParticleAsset_Count();
const CParticleEmitter* ParticleTemplate_Get(int32_t number);
int32_t ParticleTemplate_Count();
// Adds an asset made in code; its index.
int32_t ParticleAsset_Add(CParticleSystemAsset asset);
// Adds an emitter template made in code (its name kept by the table); its
// number.
int32_t ParticleTemplate_Add(const CParticleEmitter& emitter, const char* name);
void ParticleAsset_FreeAll();
