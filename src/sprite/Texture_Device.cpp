// The installed texture device (Texture_Device.h).
#include "sprite/Texture_Device.h"

namespace {
TextureDevice g_device;
}  // namespace

const TextureDevice& Texture_Device() { return g_device; }
void Texture_SetDevice(const TextureDevice& device) { g_device = device; }
