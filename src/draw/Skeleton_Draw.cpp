#include "draw/Skeleton_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/Draw_ShapeBuiltins.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "sprite/GR_Texture.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_Pose.h"

namespace {

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexturedVertex) == 24);
constexpr int32_t kTexturedFormat = 24;

// Blend factors of the device.
constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

// Scratch buffers shared by every draw (main thread only).
std::vector<float> g_world;
skel::SkeletonClipping* g_clipper = nullptr;

// Where a region's page lies in its texture: the texture record and the
// page's corner and size in texels.
struct PagePlace {
    TextureRecord* record = nullptr;
    float left = 0, top = 0, width = 0, height = 0;
};

bool PlaceOf(const skel::Atlas& atlas, const skel::AtlasRegion& region, PagePlace* place)
{
    if (region.page < 0 || size_t(region.page) >= atlas.pages.size()) return false;
    const skel::AtlasPage& page = atlas.pages[size_t(region.page)];
    const auto* texture = static_cast<const SkeletonPageTexture*>(page.rendererObject);
    if (!texture) return false;
    const int32_t id = texture->entry ? texture->entry->texturePage : texture->texture;
    if (id < 0 || !GR_Texture_EnsureLoaded(id, false, false, false, true)) return false;
    place->record = GR_Texture_Get(id, false, false, false, true);
    if (!place->record || !place->record->deviceTexture) return false;
    place->left = texture->entry ? float(texture->entry->sourceX) : 0.0f;
    place->top = texture->entry ? float(texture->entry->sourceY) : 0.0f;
    place->width = float(page.width);
    place->height = float(page.height);
    return true;
}

uint32_t Channel(float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); }

void SetBlend(skel::BlendMode mode, bool premultiplied)
{
    uint32_t src = premultiplied ? kOne : kSrcAlpha, dest = kInvSrcAlpha;
    switch (mode) {
    case skel::BlendMode::Normal: break;
    case skel::BlendMode::Additive: dest = kOne; break;
    case skel::BlendMode::Multiply: src = kDestColour; break;
    case skel::BlendMode::Screen: src = kOne, dest = kInvSrcColour; break;
    }
    RenderStateManager::SetRenderState(kRS_SrcBlend, src);
    RenderStateManager::SetRenderState(kRS_DestBlend, dest);
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, src);
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, dest);
}

}  // namespace

void SkeletonDraw_State(const CSkeletonSprite& sprite, CSkeletonInstance& state, uint32_t colour, float alpha,
                        float angle, float x, float y)
{
    const skel::Atlas* atlas = sprite.GetAtlas();
    if (!atlas) return;
    skel::Skeleton& skeleton = state.Skeleton();
    const bool blendModes = Draw_GetSkeletonBlendModes();
    uint32_t saved[4] = {};
    const int savedStates[4] = {kRS_SrcBlend, kRS_DestBlend, kRS_SrcBlendAlpha, kRS_DestBlendAlpha};
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = RenderStateManager::GetRenderState(savedStates[i]);
    if (!g_clipper) g_clipper = new skel::SkeletonClipping;
    skel::SkeletonClipping& clipper = *g_clipper;
    const float drawR = float(colour & 0xFF) / 255.0f, drawG = float((colour >> 8) & 0xFF) / 255.0f,
                drawB = float((colour >> 16) & 0xFF) / 255.0f;
    const float radians = -angle * float(M_PI / 180.0);
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float depth = Graphics_GetDepth();
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};

    for (const int32_t index : skeleton.drawOrder) {
        const skel::Slot& slot = skeleton.slots[size_t(index)];
        const skel::Attachment* attachment = slot.attachment;
        if (!attachment) {
            clipper.ClipEnd(slot);
            continue;
        }
        if (attachment->type == skel::AttachmentType::Clipping) {
            clipper.ClipStart(skeleton, slot, *attachment);
            continue;
        }
        const bool region = attachment->type == skel::AttachmentType::Region;
        const bool mesh = attachment->type == skel::AttachmentType::Mesh;
        PagePlace place;
        if (!(region || mesh) || !attachment->region || !PlaceOf(*atlas, *attachment->region, &place)) {
            clipper.ClipEnd(slot);
            continue;
        }
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        size_t vertexCount = 0, indexCount = 0;
        if (region) {
            g_world.resize(std::max<size_t>(g_world.size(), 8));
            skel::Region_WorldVertices(*attachment, skeleton.bones[size_t(slot.data->bone)], g_world.data());
            uvs = attachment->uvs;
            triangles = kQuad;
            vertexCount = 4;
            indexCount = 6;
        } else {
            const size_t floats = size_t(attachment->worldVerticesLength);
            if (g_world.size() < floats) {
                size_t capacity = 8;
                while (capacity < floats) capacity *= 2;
                g_world.resize(capacity);
            }
            skel::Vertex_WorldVertices(*attachment, skeleton, slot, g_world.data());
            uvs = attachment->meshUVs.data();
            triangles = attachment->triangles.data();
            vertexCount = floats / 2;
            indexCount = attachment->triangles.size();
        }
        const float* vertices = g_world.data();
        if (clipper.IsClipping()) {
            clipper.ClipTriangles(vertices, uvs, triangles, indexCount);
            vertices = clipper.clippedVertices.data();
            uvs = clipper.clippedUVs.data();
            triangles = clipper.clippedTriangles.data();
            vertexCount = clipper.clippedVertices.size() / 2;
            indexCount = clipper.clippedTriangles.size();
        }
        if (indexCount == 0 || vertexCount == 0) {
            clipper.ClipEnd(slot);
            continue;
        }
        const skel::Color& c = attachment->color;
        const uint32_t packed = Channel(slot.color.r * c.r * drawR) | Channel(slot.color.g * c.g * drawG) << 8 |
                                Channel(slot.color.b * c.b * drawB) << 16 |
                                Channel(slot.color.a * c.a * alpha) << 24;
        if (blendModes) SetBlend(slot.data->blend, sprite.IsPremultiplied());
        auto* out = static_cast<TexturedVertex*>(
            Graphics_AllocVerts(kPrimTriangleList, place.record->deviceTexture, kTexturedFormat, int(indexCount)));
        if (out) {
            const float su = place.record->invTexWidth, sv = place.record->invTexHeight;
            for (size_t i = 0; i < indexCount; ++i) {
                const size_t k = triangles[i];
                if (k >= vertexCount) {
                    out[i] = TexturedVertex{0, 0, 0, x, y, depth};
                    continue;
                }
                const float dx = vertices[2 * k] - x, dy = vertices[2 * k + 1] - y;
                out[i].x = x + dx * cosine - dy * sine;
                out[i].y = y + dx * sine + dy * cosine;
                out[i].z = depth;
                out[i].colour = packed;
                out[i].u = (place.left + uvs[2 * k] * place.width) * su;
                out[i].v = (place.top + uvs[2 * k + 1] * place.height) * sv;
            }
        }
        clipper.ClipEnd(slot);
    }
    clipper.ClipEnd();
    if (blendModes)
        for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(savedStates[i], saved[i]);
}

bool SkeletonDraw_Animation(int32_t spriteIndex, const char* animation, const char* skin, float frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    const CSkeletonSprite* k = Sprite_Skeleton(sprite);
    if (!k || !k->IsLoaded()) return false;
    CSkeletonInstance state(*k->Data());
    state.Skeleton().yDown = true;
    if (animation && *animation && state.GetAnimationName(0) != animation) state.SetAnimation(animation, true, 1.0f);
    state.SetSkin(skin && *skin ? skin : nullptr);
    state.dirty = true;
    state.Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), nullptr);
    SkeletonDraw_State(*k, state, colour, alpha, angle, x, y);
    return true;
}
