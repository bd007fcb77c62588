// Particle system tables (see Particle_System.h).
#include "particle/Particle_System.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw/GR_Draw.h"
#include "room/Layer.h"

namespace {

struct Tables {
    std::vector<std::unique_ptr<CParticleSystem>> systems;  // by id; null a free slot
    std::vector<ParticleSystemAsset> assets;
};

Tables& T()
{
    static Tables t;
    return t;
}

// Start-up and shutdown only: the elements may already be gone, so their
// ids are left alone.
void DestroyAll() { T().systems.clear(); }

uint32_t Multiply(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t x = (a >> (8 * c)) & 0xFF, y = (b >> (8 * c)) & 0xFF;
        out |= ((x * y + 127) / 255) << (8 * c);
    }
    return out;
}

}  // namespace

void Particle_ResetAll()
{
    DestroyAll();
    ParticleAsset_FreeAll();
}

void Particle_InitShapes() {}

void Particle_Shutdown() { Particle_ResetAll(); }

// The effect systems come with the particle simulation; until then there
// is nothing to clear.
void Effect_ClearAll() {}

int32_t ParticleAsset_Add(ParticleSystemAsset asset)
{
    T().assets.push_back(std::move(asset));
    return int32_t(T().assets.size()) - 1;
}

const ParticleSystemAsset* ParticleAsset_Data(int32_t index)
{
    const auto& a = T().assets;
    return index >= 0 && size_t(index) < a.size() ? &a[size_t(index)] : nullptr;
}

void ParticleAsset_FreeAll() { T().assets.clear(); }

int32_t ParticleSystem_Create(int32_t asset, int32_t layerId, CLayerParticleElement* element)
{
    const ParticleSystemAsset* source = nullptr;
    if (asset != -1 && !(source = ParticleAsset_Data(asset))) return -1;
    auto& systems = T().systems;
    const auto slot = std::find(systems.begin(), systems.end(), nullptr);
    const int32_t id = int32_t(slot - systems.begin());
    auto system = std::make_unique<CParticleSystem>();
    system->id = id;
    system->asset = source ? asset : -1;
    system->layerId = layerId;
    system->element = element;
    if (source) system->particles = source->particles;
    if (slot == systems.end()) systems.push_back(std::move(system));
    else *slot = std::move(system);
    if (element) element->systemId = id;
    return id;
}

CParticleSystem* ParticleSystem_Get(int32_t id)
{
    const auto& s = T().systems;
    return id >= 0 && size_t(id) < s.size() ? s[size_t(id)].get() : nullptr;
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

void ParticleSystem_Destroy(int32_t id)
{
    CParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    if (s->element && s->element->systemId == id) s->element->systemId = -1;
    T().systems[size_t(id)].reset();
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha)
{
    const CParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    const float scale = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    for (const ParticleDot& p : s->particles) {
        const float half = p.size / 2, a = p.alpha * scale;
        const uint32_t alphaByte = a >= 1.0f ? 255u : a > 0.0f ? uint32_t(a * 255.0f) : 0u;
        const uint32_t c = Multiply(p.colour, colour) | alphaByte << 24;
        GR_Draw_RectangleColour(p.x - half, p.y - half, p.x + half, p.y + half, c, c, c, c, false);
    }
}

void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t id, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}

bool ParticleSystem_AutomaticDraw(int32_t id)
{
    const CParticleSystem* s = ParticleSystem_Get(id);
    return s && s->automaticDraw;
}

bool ParticleSystem_AutomaticUpdate(int32_t id)
{
    const CParticleSystem* s = ParticleSystem_Get(id);
    return s && s->automaticUpdate;
}

int32_t ParticleSystem_Counts(int32_t* highest, int32_t* tableLength)
{
    const auto& s = T().systems;
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i]) ++live, top = int32_t(i);
    if (highest) *highest = top;
    if (tableLength) *tableLength = int32_t(s.size());
    return live;
}
