// The sprite record: its lifecycle, derived values (culling radius, frame
// textures and full-frame entries), the frame queries other subsystems use,
// the setting helpers behind the bounding-box and alpha builtins, and the
// view test of the draw calls.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/RValue.h"
#include "sequence/Sequence_Model.h"
#include "sprite/GR_Texture.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

VXObjectBase* SkeletonDrawInstance = nullptr;

SpriteHooks& Sprite_Hooks()
{
    static SpriteHooks hooks;
    return hooks;
}

CSprite::~CSprite() { Clear(); }

int32_t CSprite::WrapFrame(int32_t frame) const
{
    if (frameCount <= 0) return 0;
    // Most draws name a frame in range: no division for them.
    if (frame >= 0 && frame < frameCount) return frame;
    const int32_t n = frame % frameCount;
    return n < 0 ? n + frameCount : n;
}

void CSprite::Clear()
{
    if (kind == SPRITE_KIND_VECTOR) VectorData_Free(vector);
    vector = nullptr;
    delete skeleton;
    skeleton = nullptr;
    if (copiesOwned) {
        for (TexturePageEntry* entry : frames) delete entry;
        copiesOwned = false;
    }
    frames.clear();
    for (CBitmap32* bitmap : bitmaps) delete bitmap;
    bitmaps.clear();
    // The sprite's own sequence goes with its content: a replaced sprite
    // plays its new frames, not the old sequence's.
    if (hasSequence) Sequence_SetSpriteSequence(index, nullptr);
    hasSequence = false;
    CSprite_SetNineSliceData(this, nullptr);
    FreeTextures();
    textures.clear();
    frameCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    xorigin = yorigin = 0;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    collisionKind = SPRITE_COLLISION_PRECISE;
    masks.clear();
    fileMasks = nullptr;
    fileMaskCount = 0;
    // New content gets one mask per frame again: a record's single shared
    // mask does not carry over to frames built later.
    separateMasks = true;
    kind = SPRITE_KIND_BITMAP;
    isSkeleton = false;
    fromDataFile = false;
    cullRadius = 0;
}

void CSprite::ComputeBoundingRadius()
{
    if (kind == SPRITE_KIND_SKELETON) {
        cullRadius = 0;
        return;
    }
    // Distances in float from integer squares, each rounded up. The squares
    // take 128 bits and a distance past the int range gives INT32_MAX: the
    // origin may lie anywhere in the int range.
    const int64_t xs[2] = {-int64_t(xorigin), int64_t(width) - xorigin};
    const int64_t ys[2] = {-int64_t(yorigin), int64_t(height) - yorigin};
    int32_t radius = 0;
    for (int64_t dx : xs)
        for (int64_t dy : ys) {
            const float d = std::sqrt(float(__int128(dx) * dx + __int128(dy) * dy));
            radius = std::max(radius, Real_ToInt32(std::ceil(d), INT32_MAX));
        }
    cullRadius = radius;
}

void CSprite::FreeTextures()
{
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Free(id);
        id = -1;
    }
}

void CSprite::CreateFrameTextures()
{
    FreeTextures();
    if (HasFrameList() && !copiesOwned) return;
    textures.assign(size_t(std::max(frameCount, 0)), -1);
    for (size_t i = 0; i < textures.size() && i < bitmaps.size(); ++i) {
        if (!bitmaps[i]) continue;
        textures[i] = GR_Texture_CreateFromBitmap(*bitmaps[i]);
        if (preload && textures[i] >= 0) GR_Texture_Prefetch(textures[i]);
    }
}

void CSprite::BuildFrameTPEs()
{
    if (HasFrameList()) {
        if (!copiesOwned) return;
        for (TexturePageEntry* entry : frames) delete entry;
        frames.clear();
    }
    frames.reserve(bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        auto* entry = new TexturePageEntry();
        const int32_t w = bitmaps[i] ? bitmaps[i]->GetWidth() : 0, h = bitmaps[i] ? bitmaps[i]->GetHeight() : 0;
        entry->sourceWidth = entry->targetWidth = entry->originalWidth = int16_t(w);
        entry->sourceHeight = entry->targetHeight = entry->originalHeight = int16_t(h);
        entry->texturePage = i < textures.size() ? textures[i] : -1;
        frames.push_back(entry);
    }
    copiesOwned = true;
}

int32_t CSprite::GetFrameTexture(int32_t frame) const
{
    if (kind == SPRITE_KIND_VECTOR || frameCount <= 0) return -1;
    if (HasFrameList()) {
        // A handle, never an address: owned copies are not in the entry
        // table, so they hand out their page's texture id instead.
        const size_t n = size_t(WrapFrame(frame)) % frames.size();
        const TexturePageEntry* entry = frames[n];
        if (!entry) return -1;
        if (!copiesOwned) {
            for (int32_t i = 0; i < TPE_Count(); ++i)
                if (TPE_Get(i) == entry) return TPE_Handle(i);
        }
        return entry->texturePage;
    }
    if (textures.empty()) return -1;
    return textures[size_t(WrapFrame(frame)) % textures.size()];
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const
{
    SpriteRect r{0, 0, 0, 0};
    if (frame < 0 || frame >= frameCount) return r;
    if (kind == SPRITE_KIND_VECTOR) return VectorData_FrameBounds(vector, frame);
    if (HasFrameList()) {
        const TexturePageEntry* e = frames[size_t(frame) % frames.size()];
        if (!e) return r;
        return SpriteRect{float(e->targetX), float(e->targetY), float(e->targetX + e->sourceWidth),
                          float(e->targetY + e->sourceHeight)};
    }
    if (size_t(frame) < bitmaps.size() && bitmaps[size_t(frame)]) {
        float* box = bitmaps[size_t(frame)]->GetBoundingBox();
        if (box) {
            r = SpriteRect{box[0], box[1], box[2], box[3]};
            MemoryManager::Free(box);
        }
    }
    return r;
}

CBitmap32* CSprite::GetFrameBitmap(int32_t frame) const
{
    if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount || size_t(frame) >= bitmaps.size() ||
        !bitmaps[size_t(frame)])
        return nullptr;
    return new CBitmap32(*bitmaps[size_t(frame)]);
}

void CSprite::SetManualBoundingBox(SpriteRect box)
{
    if (bboxMode != 2) return;
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

void CSprite::SetBoundingBoxMode(int32_t mode)
{
    if (mode < 0 || mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
    BuildPreciseMasks();
}

bool GR_SphereInView(const float* position, float radius)
{
    const Matrix44& world = GR_Matrix(kMatrixWorld);
    const float* m = world.m;
    // The largest column length: one root of the largest squared length.
    float s2 = 0;
    for (int c = 0; c < 3; ++c) s2 = std::max(s2, m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
    const float s = std::sqrt(s2);
    const float px = position ? position[0] : 0, py = position ? position[1] : 0, pz = position ? position[2] : 0;
    // Row vectors: p' = p x M.
    const float x = px * m[0] + py * m[4] + pz * m[8] + m[12];
    const float y = px * m[1] + py * m[5] + pz * m[9] + m[13];
    const float z = px * m[2] + py * m[6] + pz * m[10] + m[14];
    float planes[6][4];
    Graphics_GetFrustumPlanes(planes);
    for (const auto& p : planes)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -(s * radius)) return false;
    return true;
}

float WrapFloat(float value, float n)
{
    if (n <= 0 || (value >= 0 && value < n)) return value;
    return std::fmod(std::fmod(value, n) + n, n);
}
