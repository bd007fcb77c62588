/*
 * Poses skeleton sprites and turns their slots into textured triangles in the graphics batch. The
 * entry points resolve a sprite to its loaded skeleton, pick a state (the instance's own, a copy
 * of it, or a temporary one), set animation and skin, and call Update before drawing, because the
 * drawing reads the pose that Update leaves behind. SkeletonDraw_State then walks the draw order,
 * computes world vertices, clips them, and writes them out with colour, blend and tint. The
 * scratch vertices, the clipper and the tint cache are shared between draws, so one draw must
 * finish before another begins.
 */
#include "draw/Skeleton_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/Draw_ShapeBuiltins.h"
#include "draw/GR_Draw.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "instance/Instance_Skeleton.h"
#include "script/RValue_Operators.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"
#include "sprite/GR_Texture.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_Pose.h"

namespace {

// One vertex as it is written straight into the batch's memory, so the order and size of the
// fields are part of the format.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// Two floats, one packed colour and three floats make 8 + 4 + 12 = 24 bytes. Padding or an extra
// field would shift each vertex after the first.
static_assert(sizeof(TexturedVertex) == 24);
constexpr int32_t kTexturedFormat = 24;

// Blend factors of the device.
constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

// Scratch buffers shared by every draw (main thread only).
std::vector<float> g_world;
// Created by the first draw and then kept, so its arrays are reused from one draw to the next.
skel::SkeletonClipping* g_clipper = nullptr;

// The tint-black uniform of the shader seen last and the four values it
// was last given; the batch is flushed and the uniform set only when they
// change.
struct TintBlack {
    // Serves as the cache key: a different requested shader causes a new uniform lookup.
    const CShader* shader = nullptr;
    // Negative when there is no shader or the uniform was not found; SendTintBlack then does
    // nothing.
    int32_t handle = -1;
    // False until the current shader has been given values, so that the first write goes out even
    // if it equals the zeros below.
    bool sent = false;
    float values[4] = {0, 0, 0, 0};
};
TintBlack g_tint;
// Counts real uniform writes; a slot whose tint equals the last one sent adds nothing.
int32_t g_tintWrites = 0;

// Refreshes the cached handle when the requested shader has changed. It runs once per skeleton,
// ahead of the slot loop, and SendTintBlack relies on the handle it leaves.
void LookUpTintBlack()
{
    const CShader* shader = Shader_Requested();
    if (shader == g_tint.shader) return;
    g_tint.shader = shader;
    g_tint.handle = shader ? Shader_GetUniform(shader, "dv_SpineTintBlackColour") : -1;
    g_tint.sent = false;
}

// Sends the slot's dark colour multiplied by the draw colour, with the draw alpha as fourth value.
// A slot without a dark colour sends zeros for the first three, which also clears the tint left by
// an earlier slot.
void SendTintBlack(const skel::Slot& slot, float r, float g, float b, float alpha)
{
    if (g_tint.handle < 0) return;
    const bool dark = slot.data->hasDark;
    const float values[4] = {dark ? slot.dark.r * r : 0.0f, dark ? slot.dark.g * g : 0.0f,
                             dark ? slot.dark.b * b : 0.0f, alpha};
    // Comparing the bytes of all four values keeps neighbouring slots with equal tint in one
    // batch, since a write costs a flush.
    if (g_tint.sent && std::memcmp(values, g_tint.values, sizeof values) == 0) return;
    // Has to come before the set: vertices already queued belong to the old tint and must go out
    // with it.
    Shader_PrepareUniformWrite();
    Shader_SetUniformF(g_tint.handle, 4, values[0], values[1], values[2], values[3]);
    std::memcpy(g_tint.values, values, sizeof values);
    g_tint.sent = true;
    ++g_tintWrites;
}

// Where a region's page lies in its texture: the texture record and the
// page's corner and size in texels.
struct PagePlace {
    TextureRecord* record = nullptr;
    float left = 0, top = 0, width = 0, height = 0;
};

// Fills in the place of a region's page, or returns false when the page index is out of range, the
// page has no texture object, or the texture cannot be loaded. The caller skips the slot on false,
// and must not read the place then, as it may be partly filled.
bool PlaceOf(const skel::Atlas& atlas, const skel::AtlasRegion& region, PagePlace* place)
{
    if (region.page < 0 || size_t(region.page) >= atlas.pages.size()) return false;
    const skel::AtlasPage& page = atlas.pages[size_t(region.page)];
    const auto* texture = static_cast<const SkeletonPageTexture*>(page.rendererObject);
    if (!texture) return false;
    // A page packed into a larger texture has an entry, which names that texture and the corner
    // where the page begins; a page with its own texture begins at 0, 0.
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

// Clamps to 0..1 and truncates rather than rounds, so 0.5 gives 127 and 1.0 gives 255. The clamp
// keeps a channel within its 8 bits when the results are shifted and joined.
uint32_t Channel(float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); }

// Sets the same factors for colour and alpha. The premultiplied flag matters for Normal and
// Additive, which keep the source factor chosen first; Multiply and Screen replace it.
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
    // The blend factors are saved before the first slot changes them and put back after the last.
    // With blend modes off they are neither read nor changed.
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = RenderStateManager::GetRenderState(savedStates[i]);
    if (!g_clipper) g_clipper = new skel::SkeletonClipping;
    skel::SkeletonClipping& clipper = *g_clipper;
    const float drawR = float(colour & 0xFF) / 255.0f, drawG = float((colour >> 8) & 0xFF) / 255.0f,
                drawB = float((colour >> 16) & 0xFF) / 255.0f;
    // The angle is in degrees and negated because y grows downwards: at 90 the sine is -1, so a
    // point 10 to the right of the origin ends up 10 above it.
    const float radians = -angle * float(M_PI / 180.0);
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float depth = Graphics_GetDepth();
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    LookUpTintBlack();

    for (const int32_t index : skeleton.drawOrder) {
        const skel::Slot& slot = skeleton.slots[size_t(index)];
        const skel::Attachment* attachment = slot.attachment;
        if (!attachment) {
            // Every slot that draws nothing still reports its end to the clipper, except one that
            // starts a clip. Without this, a clip meant to end at such a slot would run on over
            // the slots that follow.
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
        // The state is asked for the atlas because an attachment may come from another one than
        // the sprite's; the sprite's atlas is passed along as the default.
        const skel::Atlas* pages = state.AtlasFor(*attachment, atlas);
        if (!(region || mesh) || !attachment->region || !pages || !PlaceOf(*pages, *attachment->region, &place)) {
            clipper.ClipEnd(slot);
            continue;
        }
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        size_t vertexCount = 0, indexCount = 0;
        if (region) {
            // A region has four corners of two floats. The buffer grows but does not shrink, so
            // its pointer must be taken after the resize, as is done below.
            g_world.resize(std::max<size_t>(g_world.size(), 8));
            skel::Region_WorldVertices(*attachment, skeleton.bones[size_t(slot.data->bone)], g_world.data());
            uvs = attachment->uvs;
            triangles = kQuad;
            vertexCount = 4;
            indexCount = 6;
        } else {
            const size_t floats = size_t(attachment->worldVerticesLength);
            // Capacity doubles from 8 until it fits, so a mesh of 50 floats gets 64. Larger meshes
            // met later then cause few reallocations.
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
        // Clipping can change both the vertex and the index count, so all five values are switched
        // together to the clipper's arrays. Those arrays belong to the clipper and must be read
        // before it is used for another slot.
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
        // Each channel is the product of slot, attachment and draw colour, packed with red in the
        // lowest byte and alpha in the highest.
        const uint32_t packed = Channel(slot.color.r * c.r * drawR) | Channel(slot.color.g * c.g * drawG) << 8 |
                                Channel(slot.color.b * c.b * drawB) << 16 |
                                Channel(slot.color.a * c.a * alpha) << 24;
        // Blend and tint are set before vertices are allocated, so that this slot's triangles are
        // queued under its own state.
        if (blendModes) SetBlend(slot.data->blend, sprite.IsPremultiplied());
        SendTintBlack(slot, drawR, drawG, drawB, alpha);
        // The list has no index buffer: each index becomes a full vertex, so a region's four
        // corners are written as six.
        auto* out = static_cast<TexturedVertex*>(
            Graphics_AllocVerts(kPrimTriangleList, place.record->deviceTexture, kTexturedFormat, int(indexCount)));
        if (out) {
            const float su = place.record->invTexWidth, sv = place.record->invTexHeight;
            for (size_t i = 0; i < indexCount; ++i) {
                const size_t k = triangles[i];
                // An index beyond the vertices gets a colourless vertex at the origin, since the
                // allocated place must be filled either way.
                if (k >= vertexCount) {
                    out[i] = TexturedVertex{0, 0, 0, x, y, depth};
                    continue;
                }
                // Turns the vertex about the draw position x, y, not about the centre of the
                // skeleton.
                const float dx = vertices[2 * k] - x, dy = vertices[2 * k + 1] - y;
                out[i].x = x + dx * cosine - dy * sine;
                out[i].y = y + dx * sine + dy * cosine;
                out[i].z = depth;
                out[i].colour = packed;
                // Maps a coordinate within the page to one within the whole texture. With a page
                // 256 wide at left 512 in a texture 1024 wide, u = 0.5 gives (512 + 128) / 1024 =
                // 0.625.
                out[i].u = (place.left + uvs[2 * k] * place.width) * su;
                out[i].v = (place.top + uvs[2 * k + 1] * place.height) * sv;
            }
        }
        clipper.ClipEnd(slot);
    }
    // Closes a clip whose end slot did not come up in the draw order, so it cannot leak into the
    // next skeleton drawn with the shared clipper.
    clipper.ClipEnd();
    if (blendModes)
        for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(savedStates[i], saved[i]);
}

int32_t SkeletonDraw_TintBlackWrites() { return g_tintWrites; }

// Outlines the box around all bounding polygons, then each polygon. It reads bounds computed
// earlier and draws nothing when there are none.
void SkeletonDraw_Bounds(const CSkeletonInstance& state, uint32_t colour)
{
    const skel::SkeletonBounds& bounds = state.Bounds();
    if (bounds.Count() == 0) return;
    // Keeps the three colour bytes and drops the top one.
    const uint32_t c = colour & 0xFFFFFF;
    const float l = bounds.minX, t = bounds.minY, r = bounds.maxX, b = bounds.maxY;
    GR_Draw_LineColour(l, t, r, t, c, c);
    GR_Draw_LineColour(r, t, r, b, c, c);
    GR_Draw_LineColour(r, b, l, b, c, c);
    GR_Draw_LineColour(l, b, l, t, c, c);
    for (size_t p = 0; p < bounds.Count(); ++p) {
        const std::vector<float>& v = bounds.Polygon(p).vertices;
        const size_t n = v.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Wraps the last vertex to the first to close the outline: with four vertices, 3 joins
            // to 0. An empty polygon skips the loop, so there is no modulo by zero.
            const size_t j = (i + 1) % n;
            GR_Draw_LineColour(v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1], c, c);
        }
    }
}

namespace {

// Returns null unless the sprite has a skeleton that is loaded. The sprite pointer is written in
// either case, because callers need it for the frame time.
const CSkeletonSprite* LoadedSkeleton(int32_t spriteIndex, const CSprite** sprite)
{
    *sprite = Sprite_Data(spriteIndex);
    const CSkeletonSprite* k = Sprite_Skeleton(*sprite);
    return k && k->IsLoaded() ? k : nullptr;
}

bool Named(const char* text) { return text && *text; }

// The animation and skin of draw_skeleton and its kin on a state: the
// animation when the name differs from track 0's (a change poses afresh),
// the skin when it differs from the current one.
void Choose(CSkeletonInstance& state, const char* animation, const char* skin, bool keepWhenUnnamed)
{
    // When a named animation cannot be set, the state is not marked dirty here. An unnamed one
    // keeps the running animation if the caller allows it and there is one; otherwise the default
    // is set with a null name.
    if (Named(animation)) {
        if (state.GetAnimationName(0) != animation && state.SetAnimation(animation, true, 1.0f)) state.dirty = true;
    } else if (!keepWhenUnnamed || !state.CurrentAnimation()) {
        state.SetAnimation(nullptr, true, 1.0f);
        state.dirty = true;
    }
    if (!Named(skin)) state.SetSkin(nullptr);
    else if (state.GetSkinName() != skin) state.SetSkin(skin);
}

float Epsilon() { return float(Math_Epsilon); }

}  // namespace

// Returns false when the sprite has no loaded skeleton. Given an instance with a skeleton state,
// it draws through that state, so the chosen animation, skin and pose stay on the instance
// afterwards; otherwise a temporary state is used and dropped.
bool SkeletonDraw_Animation(int32_t spriteIndex, const char* animation, const char* skin, float frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                            CInstance* instance)
{
    const CSprite* sprite = nullptr;
    const CSkeletonSprite* k = LoadedSkeleton(spriteIndex, &sprite);
    if (!k) return false;
    CSkeletonInstance* own = instance ? instance->GetSkeleton() : nullptr;
    if (own) {
        Choose(*own, animation, skin, true);
        own->Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), nullptr, Epsilon());
        SkeletonDraw_State(*k, *own, colour, alpha, angle, x, y);
        return true;
    }
    CSkeletonInstance state(*k->Data());
    // A fresh state has to be told that y points down before Update computes the pose.
    state.Skeleton().yDown = true;
    Choose(state, animation, skin, false);
    state.dirty = true;
    state.Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), nullptr, Epsilon());
    SkeletonDraw_State(*k, state, colour, alpha, angle, x, y);
    return true;
}

// Draws a pose given in seconds, on a temporary state, so no instance is affected.
bool SkeletonDraw_AtTime(int32_t spriteIndex, const char* animation, const char* skin, float seconds, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const CSprite* sprite = nullptr;
    const CSkeletonSprite* k = LoadedSkeleton(spriteIndex, &sprite);
    if (!k) return false;
    CSkeletonInstance state(*k->Data());
    state.Skeleton().yDown = true;
    state.SetAnimation(Named(animation) ? animation : nullptr, true, 1.0f);
    state.SetSkin(Named(skin) ? skin : nullptr);
    // The frame at the game speed: floor(time / duration x L + 0.5) with L
    // the duration in frames, which is the time in frames.
    const double fps = FrameTimer::GetFPS();
    // A frame rate that is zero, negative or not finite gives 0 here, and the draw falls back to
    // frame 0 instead of dividing by it.
    const double perFrame = fps > 0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
    // Rounds to the nearest frame: at 60 frames a second, 0.51 seconds is 30.6, plus 0.5 is 31.1,
    // so frame 31.
    const float frame = perFrame > 0 ? float(std::floor(double(seconds) / perFrame + 0.5)) : 0.0f;
    state.dirty = true;
    state.Update(frame, x, y, xscale, yscale, angle, perFrame, nullptr, Epsilon());
    SkeletonDraw_State(*k, state, colour, alpha, angle, x, y);
    return true;
}

// Draws the bounding outlines of a pose without its textures, on a temporary state.
bool SkeletonDraw_Collision(int32_t spriteIndex, const char* animation, float frame, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour)
{
    const CSprite* sprite = nullptr;
    const CSkeletonSprite* k = LoadedSkeleton(spriteIndex, &sprite);
    if (!k) return false;
    CSkeletonInstance state(*k->Data());
    state.Skeleton().yDown = true;
    // A name that is empty or cannot be set falls back to the default animation, so there is still
    // a pose to take bounds from.
    if (!Named(animation) || !state.SetAnimation(animation, true, 1.0f)) state.SetAnimation(nullptr, true, 1.0f);
    state.dirty = true;
    state.Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), nullptr, Epsilon());
    // Must follow Update, since the bounds are taken from the pose it computes.
    state.UpdateBounds();
    SkeletonDraw_Bounds(state, colour);
    return true;
}

// Draws the instance's skeleton with another animation, skin or frame, making those changes on a
// copy so that the instance keeps its own. Returns false without an instance, a skeleton state or
// a loaded skeleton sprite.
bool SkeletonDraw_InstanceCopy(CInstance* instance, const char* animation, const char* skin, float frame, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!instance) return false;
    CSkeletonInstance* own = instance->GetSkeleton();
    const CSprite* sprite = nullptr;
    const CSkeletonSprite* k = LoadedSkeleton(instance->spriteIndex, &sprite);
    if (!own || !k) return false;
    const double perFrame = Sprite_SkeletonSecondsPerFrame(sprite);
    CSkeletonInstance copy(*own, perFrame);
    // The copy shows the named skin even when the instance shows a custom
    // skin of that name.
    if (copy.HasCustomSkin()) copy.SetSkin(Named(skin) ? skin : nullptr);
    Choose(copy, animation, skin, true);
    copy.Update(frame, x, y, xscale, yscale, angle, perFrame, nullptr, Epsilon());
    // The instance's custom attachments stay shown whatever skin is drawn.
    copy.ShowCustomAttachmentsOf(*own);
    SkeletonDraw_State(*k, copy, colour, alpha, angle, x, y);
    return true;
}

namespace {

// Draws a skeleton sprite when the sprite code asks for it, posing the current instance's state
// or, failing that, a temporary one.
void DrawHook(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale, float angle,
              uint32_t colour, float alpha)
{
    const CSkeletonSprite* k = Sprite_Skeleton(sprite);
    if (!k || !k->IsLoaded()) return;
    CInstance* instance = Instance_Cast(SkeletonDrawInstance);
    // The instance's state is used just when its sprite is the one being drawn. Any other sprite
    // drawn by the instance gets a temporary state, so the instance's animation is not disturbed.
    CSkeletonInstance* state = instance && Sprite_Data(instance->spriteIndex) == sprite ? instance->GetSkeleton()
                                                                                          : nullptr;
    if (!state) {
        CSkeletonInstance temporary(*k->Data());
        temporary.Skeleton().yDown = true;
        temporary.dirty = true;
        temporary.Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), nullptr,
                         Epsilon());
        SkeletonDraw_State(*k, temporary, colour, alpha, angle, x, y);
        return;
    }
    const SkeletonInstanceListener listener = Instance_SkeletonListener(instance);
    // This is the one Update here that passes a listener, so animation events fire from the
    // instance's own drawing and not from the explicit draw calls.
    state->Update(frame, x, y, xscale, yscale, angle, Sprite_SkeletonSecondsPerFrame(sprite), &listener,
                  Epsilon());
    // The events may have taken the state from the instance (a new sprite,
    // the instance destroyed): then there is nothing left to draw.
    if (instance->skeleton != state) return;
    SkeletonDraw_State(*k, *state, colour, alpha, angle, x, y);
    if (state->drawCollision) SkeletonDraw_Bounds(*state, colour);
}

}  // namespace

// Makes DrawHook reachable by the sprite code; it is local to this file and nothing here calls it
// directly.
void SkeletonDraw_InstallHook() { Sprite_Hooks().drawSkeleton = DrawHook; }
