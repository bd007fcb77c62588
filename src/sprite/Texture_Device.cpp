// The installed texture device (Texture_Device.h).
#include "sprite/Texture_Device.h"

namespace {
// Keeps one copy of each table, with every entry null until a setter replaces the whole table at
// once.
TextureDevice g_device;
QuadTarget g_quads;
}  // namespace

const QuadTarget& Texture_QuadTarget() { return g_quads; }
void Texture_SetQuadTarget(const QuadTarget& target) { g_quads = target; }

const TextureDevice& Texture_Device() { return g_device; }
void Texture_SetDevice(const TextureDevice& device) { g_device = device; }
