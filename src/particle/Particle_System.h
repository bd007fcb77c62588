// The particle systems and particle types as a whole, and the least part
// of the systems that layers and sequences draw: a table of systems made
// from particle-system assets (or from none), each bound to the layer
// element that draws it, with its automatic update and drawing settings
// and the particles it holds. Moving particles is not done here: a system
// draws what it holds.
//
// Ids are slots of the table, reused after a system ends. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CLayerParticleElement;

// Pre-initialisation: destroys every system and type and empties the tables.
void Particle_ResetAll();
// Start-up, after the graphics device exists and a frame has been started:
// makes the textures of the built-in particle shapes.
void Particle_InitShapes();
// Shutdown: frees every system and type.
void Particle_Shutdown();
// Clears the two effect systems that effect_create_above and
// effect_create_below fill (the body of effect_clear; room start too).
void Effect_ClearAll();

// One particle as drawn: a square of `size` pixels centred on (x, y).
struct ParticleDot {
    float x = 0, y = 0;
    float size = 1;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1;
};

// A particle-system asset: what a system made from it starts with.
struct ParticleSystemAsset {
    std::string name;
    std::vector<ParticleDot> particles;
};
// Appends an asset; returns its index.
int32_t ParticleAsset_Add(ParticleSystemAsset asset);
const ParticleSystemAsset* ParticleAsset_Data(int32_t index);
void ParticleAsset_FreeAll();

struct CParticleSystem {
    int32_t id = -1;
    int32_t asset = -1;
    int32_t layerId = -1;
    CLayerParticleElement* element = nullptr;  // the element drawing it, or none
    bool automaticUpdate = true;
    bool automaticDraw = true;
    std::vector<ParticleDot> particles;
};

// A new system from the asset (-1: an empty one) on the layer, bound to the
// element when one is given (the element records the system's id); its
// id, or -1 when the asset does not exist.
int32_t ParticleSystem_Create(int32_t asset, int32_t layerId, CLayerParticleElement* element);
// Ends the system; the element it was bound to keeps no id.
void ParticleSystem_Destroy(int32_t id);
bool ParticleSystem_Exists(int32_t id);
CParticleSystem* ParticleSystem_Get(int32_t id);
// Draws the system's particles under the current world matrix, each
// coloured by its colour times `colour` per channel and its alpha times
// `alpha`.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool on);
bool ParticleSystem_AutomaticDraw(int32_t id);
bool ParticleSystem_AutomaticUpdate(int32_t id);
// The number of live systems; the highest live id (-1 none) and the
// table's length.
int32_t ParticleSystem_Counts(int32_t* highest, int32_t* tableLength);
