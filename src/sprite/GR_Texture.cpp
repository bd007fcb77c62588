// The texture table. Run-time slots are what the renderer needs today (the
// white texture, surfaces, run-time textures); data-file pages, groups and
// the fallback build on the same records.
#include "sprite/GR_Texture.h"

#include <cstddef>
#include <vector>

#include "graphics/D3DTexture.h"

namespace {

struct TextureTable {
    std::vector<TextureRecord*> records;
    int32_t whiteId = -1;
    bool depthBuffers = true;
};
TextureTable g_table;

void FillSizes(TextureRecord* r, const D3DTexture* t, int32_t width, int32_t height)
{
    r->inUse = 1;
    r->borrowed = 0;
    r->deviceTexture = const_cast<D3DTexture*>(t);
    r->width = int16_t(width);
    r->height = int16_t(height);
    int32_t tw = t && t->width > 0 ? t->width : 1;
    int32_t th = t && t->height > 0 ? t->height : 1;
    r->texWidth = int16_t(tw);
    r->texHeight = int16_t(th);
    r->invTexWidth = 1.0f / float(tw);
    r->invTexHeight = 1.0f / float(th);
}

int32_t Adopt(D3DTexture* t, int32_t width, int32_t height)
{
    if (!t) return -1;
    int32_t id = GR_Texture_AllocSlot();
    t->textureId = id;
    FillSizes(g_table.records[size_t(id)], t, width, height);
    return id;
}

}  // namespace

int32_t GR_Texture_AllocSlot()
{
    int32_t id = -1;
    for (size_t i = 0; i < g_table.records.size(); ++i) {
        if (!g_table.records[i]->inUse) {
            id = int32_t(i);
            break;
        }
    }
    if (id < 0) {
        id = int32_t(g_table.records.size());
        g_table.records.push_back(new TextureRecord);
    }
    *g_table.records[size_t(id)] = TextureRecord{};
    return id;
}

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, int32_t format)
{
    uint32_t flags = 0;
    if (renderTarget) {
        flags = kTexCreateRenderTarget | (g_table.depthBuffers ? uint32_t(kTexCreateDepth) : 0u) | (extraFlags << 3);
    }
    return Adopt(D3DTexture_Create(width, height, 0, flags, format), width, height);
}

int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* bytes, int64_t length,
                                    int32_t format)
{
    if (width <= 0 || height <= 0 || !bytes) return -1;
    int64_t expected = int64_t(width) * int64_t(height) * Graphics_TextureFormatBytesPerPixel(format);
    if (length != expected) return -1;
    D3DTexture* t = D3DTexture_Create(width, height, 0, 0, format);
    if (!t) return -1;
    if (!Graphics_CopySurface(t, width, height, bytes, length, format)) {
        Graphics_FreeTexture(t);
        D3DTexture_Delete(t);
        return -1;
    }
    return Adopt(t, width, height);
}

int32_t GR_Texture_Wrap(D3DTexture* texture, int32_t width, int32_t height) { return Adopt(texture, width, height); }

TextureRecord* GR_Texture_Find(int32_t id)
{
    if (id < 0 || size_t(id) >= g_table.records.size()) return nullptr;
    TextureRecord* r = g_table.records[size_t(id)];
    return r->inUse ? r : nullptr;
}

TextureRecord* GR_Texture_Get(int32_t id, bool, bool, bool, bool) { return GR_Texture_Find(id); }

D3DTexture* GR_Texture_GetGPUTexture(int32_t id)
{
    TextureRecord* r = GR_Texture_Get(id, false, false, false, true);
    return r && !r->borrowed ? r->deviceTexture : nullptr;
}

void GR_Texture_Free(int32_t id)
{
    if (id < 0 || size_t(id) >= g_table.records.size()) return;
    TextureRecord* r = g_table.records[size_t(id)];
    if (r->deviceTexture && !r->borrowed) {
        Graphics_FreeTexture(r->deviceTexture);
        D3DTexture_Delete(r->deviceTexture);
        r->deviceTexture = nullptr;
    }
    if (r->pageIndex == -1) r->inUse = 0;
    if (id == g_table.whiteId) g_table.whiteId = -1;
}

void GR_Texture_FreeAll()
{
    for (size_t i = 0; i < g_table.records.size(); ++i) {
        GR_Texture_Free(int32_t(i));
        delete g_table.records[i];
    }
    g_table.records.clear();
    g_table.whiteId = -1;
}

int32_t GR_Texture_Count() { return int32_t(g_table.records.size()); }
void GR_Texture_SetDepthBuffers(bool on) { g_table.depthBuffers = on; }
int32_t GR_Texture_WhiteId() { return g_table.whiteId; }
void GR_Texture_SetWhiteId(int32_t id) { g_table.whiteId = id; }
