// The sprite resource builtins: queries, origin and box setters, collision
// masks, run-time sprites (add, replace, duplicate, assign, merge, delete),
// saving frames as PNG files, playback speed, and texture prefetch and
// flush. Every builtin writes its default result before any check, so each
// failure returns it; debug-console lines end in a newline, raised errors
// do not.
#include "sprite/Sprite_Builtins.h"

#include <cstring>
#include <vector>

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sequence/Sequence_Model.h"
#include "sprite/GR_Texture.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_WritePNG.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TextureGroup.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Gives each builtin the one signature that Function_Add takes. A builtin answers only through
// result, and argc tells how many entries of args may be read.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Setters that move the origin, the box or the mask call this last, once the record holds its new
// values, so that the hook's owner can drop boxes worked out from the old ones. With no hook
// installed it does nothing.
void Invalidate(int32_t index)
{
    if (Sprite_Hooks().invalidateBBoxes) Sprite_Hooks().invalidateBBoxes(index);
}

CSprite* Arg(RValue* args, int n, int argc)
{
    // The count is tested before args is touched, so a short call reads nothing past the end. A
    // missing argument then looks to the caller just like an unknown sprite: both give null.
    return n < argc ? Sprite_Data(VXGI32(args, n)) : nullptr;
}

// A call without arguments answers 0, the same as an index that names no sprite.
BUILTIN(F_SpriteExists) { result.InitReal(argc >= 1 && Sprite_Exists(VXGI32(args, 0)) ? 1 : 0); }

BUILTIN(F_SpriteGetName) { RValue_SetString(&result, Sprite_Name(argc >= 1 ? VXGI32(args, 0) : -1)); }

// Shared body of the read-only getters: each passes a lambda that picks one field. The result is
// -1 first and is overwritten only when the sprite is found, so an unknown index or a missing
// argument gives -1 and the lambda never sees null.
template <typename Get>
void Query(RValue& result, int argc, RValue* args, Get get)
{
    result.InitReal(-1);
    if (const CSprite* s = Arg(args, 0, argc)) result.InitReal(get(s));
}

BUILTIN(F_SpriteGetNumber) { Query(result, argc, args, [](const CSprite* s) { return double(s->frameCount); }); }
BUILTIN(F_SpriteGetWidth) { Query(result, argc, args, [](const CSprite* s) { return double(s->width); }); }
BUILTIN(F_SpriteGetHeight) { Query(result, argc, args, [](const CSprite* s) { return double(s->height); }); }
BUILTIN(F_SpriteGetXOffset) { Query(result, argc, args, [](const CSprite* s) { return double(s->xorigin); }); }
BUILTIN(F_SpriteGetYOffset) { Query(result, argc, args, [](const CSprite* s) { return double(s->yorigin); }); }
BUILTIN(F_SpriteGetBBoxMode) { Query(result, argc, args, [](const CSprite* s) { return double(s->bboxMode); }); }
// The four edge getters return what the record holds at that moment, whether the edges were
// computed for the current mode or stored by sprite_set_bbox.
BUILTIN(F_SpriteGetBBoxLeft) { Query(result, argc, args, [](const CSprite* s) { return double(s->bboxLeft); }); }
BUILTIN(F_SpriteGetBBoxRight) { Query(result, argc, args, [](const CSprite* s) { return double(s->bboxRight); }); }
BUILTIN(F_SpriteGetBBoxTop) { Query(result, argc, args, [](const CSprite* s) { return double(s->bboxTop); }); }
BUILTIN(F_SpriteGetBBoxBottom)
{
    Query(result, argc, args, [](const CSprite* s) { return double(s->bboxBottom); });
}

BUILTIN(F_SpriteCollisionMask)
{
    CSprite* s = Arg(args, 0, argc);
    // All nine arguments are required. This test comes before the kind test, so a sprite without
    // frames returns silently, whatever its kind.
    if (!s || s->frameCount <= 0 || argc < 9) return;
    // The test is for anything but a bitmap, so a skeleton sprite gets this message too.
    if (s->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const bool separate = VXGI32(args, 1) > 0;
    const int32_t mode = VXGI32(args, 2);
    // Arguments 3 to 6 are left, top, right and bottom, the member order of SpriteRect.
    const SpriteRect box{VXGF(args, 3), VXGF(args, 4), VXGF(args, 5), VXGF(args, 6)};
    const int32_t kind = VXGI32(args, 7);
    const int32_t tolerance = VXGI32(args, 8);
    // Only the rectangle mask kind selects the rectangle test; any other kind value makes the
    // sprite collide precisely. The unreduced kind still goes to SetCollisionMask on the next
    // line.
    s->collisionKind = kind == SPRITE_MASK_RECTANGLE ? SPRITE_COLLISION_RECTANGLE : SPRITE_COLLISION_PRECISE;
    s->SetCollisionMask(separate, mode, box, kind, tolerance);
    Invalidate(s->index);
}

BUILTIN(F_SpriteSetOffset)
{
    CSprite* s = Arg(args, 0, argc);
    if (!s || argc < 3) return;
    s->xorigin = VXGI32(args, 1);
    s->yorigin = VXGI32(args, 2);
    // The culling radius is the distance from the origin to the farthest corner, rounded up, so it
    // must follow every origin change. A 32x32 sprite with origin 0,0 has sqrt(2048) = 45.25, so
    // 46; moving the origin to 16,16 gives sqrt(512) = 22.6, so 23. A stale radius could cull a
    // sprite that is still partly in view.
    s->ComputeBoundingRadius();
    Invalidate(s->index);
}

BUILTIN(F_SpriteSetBBoxMode)
{
    CSprite* s = Arg(args, 0, argc);
    if (!s || argc < 2) return;
    // Modes outside 0 to 2 and the mode already set are ignored. A real change recomputes the box
    // and rebuilds the precise masks. The invalidation below runs in either case.
    s->SetBoundingBoxMode(VXGI32(args, 1));
    Invalidate(s->index);
}

BUILTIN(F_SpriteSetBBox)
{
    CSprite* s = Arg(args, 0, argc);
    if (!s || argc < 5) return;
    // The edges are stored only while the box mode is 2; in modes 0 and 1 this call leaves the box
    // as it was. Scripts therefore have to set the mode first and the box second.
    s->SetManualBoundingBox(SpriteRect{float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)),
                                       float(VXGR(args, 4))});
    Invalidate(s->index);
}

BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* dest = Arg(args, 0, argc);
    const CSprite* src = Arg(args, 1, argc);
    if (!dest || !src) return;
    if (dest->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                    "sprite");
        return;
    }
    if (src->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
                    "from is a vector sprite");
        return;
    }
    // Besides skipping an empty source, this keeps the modulo in the loop below from dividing by
    // zero.
    if (src->frameCount <= 0) return;
    // A frame list that the sprite does not own makes CreateFrameTextures and BuildFrameTPEs
    // return early, so changed bitmaps would never reach the screen. Duplicating the sprite first
    // gives it entries of its own.
    if (dest->HasFrameList() && !dest->copiesOwned) {
        Error_Raise("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (src->HasFrameList() && !src->copiesOwned) {
        Error_Raise("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    for (size_t i = 0; i < dest->bitmaps.size(); ++i) {
        // Source frames repeat when the destination has more: with 5 destination and 2 source
        // frames, the pairs use source frames 0, 1, 0, 1, 0. A single source frame thus serves the
        // whole destination.
        const size_t j = i % size_t(src->frameCount);
        // If either bitmap of a pair is missing, that destination frame keeps its alpha and the
        // loop goes on.
        if (dest->bitmaps[i] && j < src->bitmaps.size() && src->bitmaps[j])
            dest->bitmaps[i]->SetAlphaFromBrightness(*src->bitmaps[j]);
    }
    // The order matters: this frees the old textures and makes new ones, and BuildFrameTPEs then
    // copies the new ids into the frame entries. Swapped, the entries would keep the ids of freed
    // textures.
    dest->CreateFrameTextures();
    dest->BuildFrameTPEs();
}

BUILTIN(F_SpriteAdd)
{
    // The name is read as text whatever its kind: sprite_add(5, ...) looks
    // for a file named "5".
    result.InitReal(-1);
    if (argc < 6) return;
    // The two flags count as set only above zero, so a negative number reads as off.
    result.InitReal(Sprite_AddFile(VXGS(args, 0), VXGI32(args, 1), false, VXGI32(args, 2) > 0, VXGI32(args, 3) > 0,
                                   VXGI32(args, 4), VXGI32(args, 5)));
}

BUILTIN(F_SpriteAddExt)
{
    result.InitReal(-1);
    if (argc < 5) return;
    result.InitReal(Sprite_AddExt(VXGS(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGB(args, 4)));
}

BUILTIN(F_SpriteReplace)
{
    result.InitReal(-1);
    // Three outcomes reach the script: -1 when arguments are missing or the sprite is unknown, 0
    // when the replacement itself fails, and 1 when it succeeds.
    if (argc < 7 || !Arg(args, 0, argc)) return;
    result.InitReal(Sprite_Replace(VXGI32(args, 0), VXGS(args, 1), VXGI32(args, 2), true, VXGI32(args, 3) > 0,
                                   VXGI32(args, 4) > 0, VXGI32(args, 5), VXGI32(args, 6))
                        ? 1
                        : 0);
}

BUILTIN(F_SpriteDelete)
{
    result.InitReal(-1);
    // An unknown sprite gives -1, while 0 is kept for a known sprite that Sprite_Delete could not
    // remove.
    if (!Arg(args, 0, argc)) return;
    result.InitReal(Sprite_Delete(VXGI32(args, 0)) ? 1 : 0);
}

BUILTIN(F_SpriteDuplicate)
{
    // A refused kind leaves the result as the caller set it.
    const CSprite* s = Arg(args, 0, argc);
    if (!s) {
        result.InitReal(-1);
        return;
    }
    if (s->kind == SPRITE_KIND_VECTOR) {
        Error_Raise("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        Error_Raise("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    result.InitReal(Sprite_Duplicate(VXGI32(args, 0)));
}

// The kind checks of sprite_assign and sprite_merge, in their order.
bool RefuseKinds(const char* builtin, const CSprite* dest, const CSprite* src)
{
    // Both vector checks run before either skeleton check, so a skeleton destination with a vector
    // source reports the source. True means an error has been raised and the caller must stop.
    if (dest->kind == SPRITE_KIND_VECTOR) {
        Error_Raise("%s: not supported for vector sprites - destination sprite is a vector sprite", builtin);
        return true;
    }
    if (src->kind == SPRITE_KIND_VECTOR) {
        Error_Raise("%s: not supported for vector sprites - source sprite is a vector sprite", builtin);
        return true;
    }
    if (dest->kind == SPRITE_KIND_SKELETON) {
        Error_Raise("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", builtin);
        return true;
    }
    if (src->kind == SPRITE_KIND_SKELETON) {
        Error_Raise("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", builtin);
        return true;
    }
    return false;
}

BUILTIN(F_SpriteAssign)
{
    const CSprite* dest = Arg(args, 0, argc);
    const CSprite* src = Arg(args, 1, argc);
    // Unlike the setters above, which return silently, a missing sprite on either side raises an
    // error here.
    if (!dest || !src) {
        Error_Raise("Cannot assign to or from non-existing sprite");
        return;
    }
    if (RefuseKinds("sprite_assign", dest, src)) return;
    if (!Sprite_Assign(VXGI32(args, 0), VXGI32(args, 1))) Error_Raise("Error assigning a sprite.");
}

BUILTIN(F_SpriteMerge)
{
    CSprite* dest = Arg(args, 0, argc);
    const CSprite* src = Arg(args, 1, argc);
    if (!dest || !src) {
        Error_Raise("Cannot merge to or from non-existing sprite");
        return;
    }
    if (RefuseKinds("sprite_merge", dest, src)) return;
    dest->AddFromSprite(*src);
}

BUILTIN(F_SpriteSave)
{
    const CSprite* s = Arg(args, 0, argc);
    if (!s || argc < 3) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_save: not supported for vector sprites");
        return;
    }
    // GetFrameBitmap does not wrap the frame number: one below 0 or at frameCount and above gives
    // null and ends in the console line. Otherwise it returns a fresh copy that belongs to this
    // function.
    CBitmap32* bitmap = s->GetFrameBitmap(VXGI32(args, 1));
    if (!bitmap) {
        DebugConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    if (const uint32_t* pixels = bitmap->GetPixelData(nullptr))
        write_png_file(VXGS(args, 2), reinterpret_cast<const uint8_t*>(pixels), bitmap->GetWidth(),
                       bitmap->GetHeight());
    // Releases the copy on the path without pixel data too, where no file has been written.
    delete bitmap;
}

BUILTIN(F_SpriteSaveStrip)
{
    const CSprite* s = Arg(args, 0, argc);
    if (!s || argc < 2) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (s->frameCount <= 0) return;
    // 64-bit values keep the products of width, height and frame count below from overflowing 32
    // bits.
    const int64_t w = s->width, h = s->height, n = s->frameCount;
    // One image holds all frames side by side, w * n pixels wide and h high. Where a frame's
    // bitmap is smaller than the sprite, the rest of its cell keeps this fill value.
    std::vector<uint32_t> strip(size_t(w * n * h), 0xFF000000u);
    for (int64_t i = 0; i < n; ++i) {
        const CBitmap32* b = size_t(i) < s->bitmaps.size() ? s->bitmaps[size_t(i)] : nullptr;
        // A single missing or invalid bitmap abandons the whole strip. The file is written only
        // after the loop, so no partial one is left behind.
        if (!b || !b->IsValid()) {
            DebugConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        const uint32_t* pixels = b->GetPixelData(nullptr);
        // Clipping to the sprite's size keeps a wider bitmap from running into the next frame's
        // cell, and a taller one from running past the buffer.
        const int64_t bw = std::min<int64_t>(b->GetWidth(), w), bh = std::min<int64_t>(b->GetHeight(), h);
        // Rows are copied one at a time because the strides differ: the bitmap's own width in the
        // source, w * n in the strip. With w = 32 and n = 4, row 1 of frame 2 starts at 1 * 128 +
        // 64 = 192.
        for (int64_t y = 0; y < bh; ++y)
            std::memcpy(&strip[size_t(y * w * n + i * w)], pixels + y * b->GetWidth(), size_t(bw) * 4);
    }
    write_png_file(VXGS(args, 1), reinterpret_cast<const uint8_t*>(strip.data()), int32_t(w * n), int32_t(h));
}

bool IsRenderTarget(const TextureRecord* record)
{
    const TextureDevice& device = Texture_Device();
    // A record without a device texture, or a device without this query, counts as an ordinary
    // texture. The record must not be null; callers test that first.
    return record->deviceTexture && device.isRenderTarget && device.isRenderTarget(record->deviceTexture);
}

// The texture id behind a frame handle.
int32_t TextureIdOf(int32_t handle)
{
    // GetFrameTexture hands out either an entry handle or a plain texture id. A handle is turned
    // into the id of its page; anything else, -1 included, passes through unchanged.
    if (const TexturePageEntry* e = TPE_FromHandle(handle)) return e->texturePage;
    return handle;
}

// Prefetches (or flushes) a bitmap sprite's frames; false for other kinds
// after their message.
bool PrefetchOrFlush(const char* builtin, const CSprite* s, int32_t index, bool flush)
{
    if (s->kind == SPRITE_KIND_VECTOR) {
        DebugConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
        return false;
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        const CSkeletonSprite* skeleton = Sprite_Skeleton(s);
        if (!skeleton) {
            DebugConsole.Output("%s: spine sprite does not have skeleton (sprite id %d)\n", builtin, index);
            return false;
        }
        // Each atlas page's texture in order; the result stays -1.
        for (int32_t page = 0; page < skeleton->GetAtlasPageCount(); ++page) {
            const int32_t id = skeleton->GetAtlasPageTexture(page);
            if (id == -1) {
                DebugConsole.Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", builtin, index);
                continue;
            }
            TextureRecord* record = flush ? GR_Texture_Find(id) : GR_Texture_Get(id, false, true, false, false);
            // Render targets are passed over in both directions, so a flush never releases one.
            if (!record || IsRenderTarget(record)) continue;
            if (flush) {
                // Only a device texture that exists and is not borrowed is released, and only if
                // the device offers the call. The texture record itself stays.
                if (record->deviceTexture && !record->borrowed && Texture_Device().release)
                    Texture_Device().release(record->deviceTexture);
            } else {
                if (record->deviceTexture && Texture_Device().prepare) Texture_Device().prepare(record->deviceTexture);
                // Skeleton pages refresh their group state one by one, while the bitmap path below
                // does it once after its loop.
                GR_Texture_RefreshGroupState(id);
            }
        }
        return false;
    }
    // Despite its name this holds a texture id: that of the last frame prefetched. If the frames
    // use ids 7, 7 and 8, the refresh after the loop runs once, for 8. It stays -1 when every
    // frame was skipped.
    int32_t group = -1;
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const int32_t id = TextureIdOf(s->GetFrameTexture(f));
        TextureRecord* record = flush ? GR_Texture_Find(id) : GR_Texture_Get(id, false, true, false, false);
        if (!record || IsRenderTarget(record)) continue;
        if (flush) {
            if (record->deviceTexture && !record->borrowed && Texture_Device().release)
                Texture_Device().release(record->deviceTexture);
        } else {
            if (record->deviceTexture && Texture_Device().prepare) Texture_Device().prepare(record->deviceTexture);
            group = id;
        }
    }
    if (!flush && group >= 0) GR_Texture_RefreshGroupState(group);
    return true;
}

void FlushBatch()
{
    // Flushing calls this before the first release, so that batched draws go out while their
    // textures still exist. Prefetching releases nothing and does not need it.
    if (Texture_Device().flushBatch) Texture_Device().flushBatch();
}

BUILTIN(F_SpritePrefetch)
{
    result.InitReal(-1);
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole.Output("sprite_prefetch: Sprite id %d not found\n", index);
        // An unknown sprite answers 0, the same as success; -1 is left for the kinds that
        // PrefetchOrFlush returns false for.
        result.InitReal(0);
        return;
    }
    if (PrefetchOrFlush("sprite_prefetch", s, index, false)) result.InitReal(0);
}

BUILTIN(F_SpriteFlush)
{
    result.InitReal(-1);
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole.Output("sprite_flush: Sprite id %d not found\n", index);
        result.InitReal(0);
        return;
    }
    FlushBatch();
    if (PrefetchOrFlush("sprite_flush", s, index, true)) result.InitReal(0);
}

void Multi(RValue& result, int argc, RValue* args, const char* builtin, bool flush)
{
    result.InitReal(-1);
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY) {
        DebugConsole.Output("%s: parameter should be array of sprite indices\n", builtin);
        return;
    }
    // An empty array has no element block.
    RefDynamicArrayOfRValue* array = args[0].arr;
    // An empty array therefore ends here with the message and -1, not with 0.
    if (!array || !array->items) {
        DebugConsole.Output("%s: array parameter invalid\n", builtin);
        return;
    }
    // Once is enough for the whole array, since nothing in the loop queues new draws.
    if (flush) FlushBatch();
    for (int32_t i = 0; i < array->Length(); ++i) {
        const int32_t index = RValue_ToInt32(array->ElementAt(i));
        const CSprite* s = Sprite_Data(index);
        if (!s) {
            DebugConsole.Output("%s: Sprite id %d not found\n", builtin, index);
            // An unknown index is only logged: the sprites after it are still handled and the
            // result can still be 0.
            continue;
        }
        // A vector or skeleton sprite ends the loop with the result at -1. For bitmap, skeleton,
        // bitmap, the first is done, the skeleton's pages are done, and the last is never reached.
        if (!PrefetchOrFlush(builtin, s, index, flush)) return;
    }
    result.InitReal(0);
}

BUILTIN(F_SpritePrefetchMulti) { Multi(result, argc, args, "sprite_prefetch_multi", false); }
BUILTIN(F_SpriteFlushMulti) { Multi(result, argc, args, "sprite_flush_multi", true); }

BUILTIN(F_SpriteSetSpeed)
{
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole.Output("Sprite id %d not found\n", index);
        return;
    }
    // Tested after the lookup, so an unknown sprite is logged even when the speed arguments are
    // missing.
    if (argc < 3) return;
    s->playbackSpeed = float(VXGR(args, 1));
    s->playbackSpeedType = VXGI32(args, 2);
    // A sprite with a sequence of its own animates by the sequence's speed.
    if (CSequence* sequence = Sequence_ForSprite(index)) {
        sequence->playbackSpeed = s->playbackSpeed;
        sequence->playbackSpeedType = s->playbackSpeedType;
    }
}

BUILTIN(F_SpriteGetSpeed)
{
    result.InitReal(-1);
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole.Output("Sprite id %d not found\n", index);
        return;
    }
    // The sequence's speed wins over the sprite's. sprite_set_speed writes both, so they differ
    // only if something else changed one of them since.
    const CSequence* sequence = Sequence_ForSprite(index);
    result.InitReal(double(sequence ? sequence->playbackSpeed : s->playbackSpeed));
}

BUILTIN(F_SpriteGetSpeedType)
{
    result.InitReal(-1);
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole.Output("Sprite id %d not found\n", index);
        return;
    }
    // Same precedence as in the speed getter, so that speed and type come from the same source.
    const CSequence* sequence = Sequence_ForSprite(index);
    result.InitReal(double(sequence ? sequence->playbackSpeedType : s->playbackSpeedType));
}

// Backs several registered names with different argument counts; it ignores its arguments and
// touches no sprite.
BUILTIN(F_ReturnZero) { result.InitReal(0); }

#undef BUILTIN

}  // namespace

void Sprite_RegisterBuiltins()
{
    // The number after each function is its argument count. It matches the least argc that the
    // builtin checks for, so change the two together.
    Function_Add("sprite_exists", F_SpriteExists, 1, 0);
    Function_Add("sprite_get_name", F_SpriteGetName, 1, 0);
    Function_Add("sprite_get_number", F_SpriteGetNumber, 1, 0);
    Function_Add("sprite_get_width", F_SpriteGetWidth, 1, 0);
    Function_Add("sprite_get_height", F_SpriteGetHeight, 1, 0);
    Function_Add("sprite_get_xoffset", F_SpriteGetXOffset, 1, 0);
    Function_Add("sprite_get_yoffset", F_SpriteGetYOffset, 1, 0);
    Function_Add("sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, 0);
    Function_Add("sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, 0);
    Function_Add("sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, 0);
    Function_Add("sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, 0);
    Function_Add("sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, 0);
    Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9, 0);
    Function_Add("sprite_set_cache_size", F_ReturnZero, 2, 0);
    Function_Add("sprite_set_cache_size_ext", F_ReturnZero, 3, 0);
    Function_Add("font_set_cache_size", F_ReturnZero, 2, 0);
    Function_Add("sprite_get_tpe", F_ReturnZero, 2, 0);
    Function_Add("sprite_set_offset", F_SpriteSetOffset, 3, 0);
    Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 0);
    Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5, 0);
    Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 0);
    Function_Add("sprite_add", F_SpriteAdd, 6, 0);
    Function_Add("sprite_add_ext", F_SpriteAddExt, 5, 0);
    // Called in the middle of the list so that the surface builtins take their place in the
    // group's order, between sprite_add_ext and sprite_replace.
    Sprite_RegisterSurfaceBuiltins();
    Function_Add("sprite_replace", F_SpriteReplace, 7, 0);
    Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2, 0);
    Function_Add("sprite_delete", F_SpriteDelete, 1, 0);
    Function_Add("sprite_duplicate", F_SpriteDuplicate, 1, 0);
    Function_Add("sprite_assign", F_SpriteAssign, 2, 0);
    Function_Add("sprite_merge", F_SpriteMerge, 2, 0);
    Function_Add("sprite_save", F_SpriteSave, 3, 0);
    Function_Add("sprite_prefetch", F_SpritePrefetch, 1, 0);
    Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 0);
    Function_Add("sprite_flush", F_SpriteFlush, 1, 0);
    Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1, 0);
    // The version flag is read once, here, so the game file's version must be known before
    // registration. In other games these three names are not added.
    if (g_GameFile.version2) {
        Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3, 0);
        Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1, 0);
        Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1, 0);
    }
    NineSlice_RegisterBuiltins();
}
