// Drawing background and sprite elements.
#include "draw/Draw_LayerElements.h"

#include <algorithm>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"

namespace {

// Draws the background, sprite and legacy tile elements of a layer. A background with no sprite
// becomes a coloured quad sent under its own matrices and states; everything else is handed to the
// sprite's drawing code with the layer's offset added. The view bounds decide how far a background
// tiles and which legacy tiles are skipped. Blend colours are cut to their low 24 bits, and alpha
// travels apart from them except in the quad, whose vertices carry both in one value.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
constexpr int32_t kTexturedFormat = 24;

// Cuts the fraction off instead of rounding, so 0.5 gives 127.5 and then 127.
uint32_t AlphaByte(float alpha)
{
    const float a = alpha * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends as 0 and
    // never reaches the cast.
    if (!(a >= 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return uint32_t(a);
}

// The colour over the whole target: a quad in clip space under identity
// matrices, without culling or fog.
void DrawColourBackground(const LayerBackground* b)
{
    // Vertices already batched were meant for the current matrices and states, so they go out
    // before either changes.
    Graphics_Flush();
    float saved[3][16];
    for (int m = 0; m < 3; ++m) GR_Matrix_Get(m, saved[m]);
    Matrix44 identity;
    Matrix_Identity(&identity);
    GR_Matrix_SetAll(identity.m, identity.m, identity.m);
    RenderStateManager::SaveState();
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    // Alpha fills the top byte: alpha 0.5 with blend 0x0000FF gives 0x7F0000FF.
    const uint32_t colour = (AlphaByte(b->alpha) << 24) | (b->blend & 0xFFFFFF);
    D3DTexture* white = GR_Texture_GetGPUTexture(GR_Texture_WhiteId());
    // When no vertices are handed out the quad is skipped, but the matrices and states below are
    // still put back.
    if (auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, white, kTexturedFormat, 4))) {
        // Strip order: the two triangles share the middle pair of corners and together cover -1 to
        // 1 on both axes.
        v[0] = {0, 0, colour, -1, -1, 1};
        v[1] = {0, 1, colour, -1, 1, 1};
        v[2] = {1, 0, colour, 1, -1, 1};
        v[3] = {1, 1, colour, 1, 1, 1};
    }
    // The quad has to be sent while the identity matrices and changed states are still in force.
    Graphics_Flush();
    GR_Matrix_SetAll(saved[kMatrixWorld], saved[kMatrixView], saved[kMatrixProjection]);
    RenderStateManager::RestoreState(false);
}

}  // namespace

void Draw_BackgroundElement(const CRoom* room, const CLayer* layer, const CLayerBackgroundElement* e)
{
    const LayerBackground* b = e->background;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Data(b->spriteIndex);
    if (!sprite) {
        DrawColourBackground(b);
        return;
    }
    if (sprite->kind == SPRITE_KIND_BITMAP && sprite->nineSlice && sprite->nineSlice->enabled) {
        Error_Raise("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    // Stretching replaces the background's own scale: a 320x180 sprite in a 1280x720 room gets 4
    // on both axes. The size tests keep the divisions below from dividing by zero.
    if (b->stretch && room && sprite->width > 0 && sprite->height > 0) {
        xscale = float(room->width) / float(sprite->width);
        yscale = float(room->height) / float(sprite->height);
    }
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    // The background's image starts at its top-left corner whatever the
    // sprite's origin.
    const int32_t xorigin = sprite->xorigin, yorigin = sprite->yorigin;
    sprite->xorigin = sprite->yorigin = 0;
    // The bounds hold left, top, right and bottom, so the width and height passed here are
    // differences.
    sprite->DrawTiled(int32_t(b->imageIndex), layer->xoffset, layer->yoffset, xscale, yscale, b->tileH, b->tileV,
                      bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1], b->blend & 0xFFFFFF,
                      b->alpha);
    // The sprite comes from the shared table, so its real origin must return before anything else
    // draws it.
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
}

void Draw_SpriteElement(const CLayer* layer, const CLayerSpriteElement* e)
{
    const CSprite* sprite = Sprite_Data(e->spriteIndex);
    if (!sprite) return;
    sprite->Draw(e->imageIndex, e->x + layer->xoffset, e->y + layer->yoffset, e->xscale, e->yscale, e->angle,
                 e->blend & 0xFFFFFF, e->alpha);
}

// The legacy tiles of a layer: each visible one whose sprite exists and
// whose rectangle meets the visible bounds (touching counts).
void Draw_LegacyTiles(const CLayer* layer, const CLayerOldTilemapElement* e)
{
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    // No view set yet (empty bounds): nothing is culled, as for tile elements.
    const bool cull = bounds[2] > bounds[0] && bounds[3] > bounds[1];
    for (const LegacyTileBlock* block = e->firstBlock; block; block = block->next)
        for (int32_t k = 0; k < block->used; ++k) {
            const LegacyTile& t = block->tiles[k];
            if (!t.visible) continue;
            const CSprite* sprite = Sprite_Data(t.index);
            if (!sprite) continue;
            // A negative scale puts the second corner left of or above the first: x 100, width 16
            // and xscale -2 give x2 = 68. The min and max below therefore order the corners before
            // comparing.
            const float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
            if (cull && (std::max(t.x, x2) < bounds[0] || std::min(t.x, x2) > bounds[2] || std::max(t.y, y2) < bounds[1] ||
                         std::min(t.y, y2) > bounds[3]))
                continue;
            sprite->DrawPart(0, float(t.left), float(t.top), float(t.width), float(t.height), t.x + layer->xoffset,
                             t.y + layer->yoffset, t.xscale, t.yscale, t.blend & 0xFFFFFF, t.alpha);
        }
}
