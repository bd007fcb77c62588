// Building sprites at run time: from image files and decoded pixels (a
// strip cut into frames), from one bitmap, by appending a frame, by merging
// another sprite's frames, by copying a sprite whole, and by reading frames
// back from their pages into bitmaps. Sprites built here keep their frames
// as bitmaps with one texture and one full-frame entry copy per frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "extension/File_Access.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_Decode.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TBitmap.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Turns images into per-frame bitmaps and derives the rest from them in a fixed order: textures,
// entries, bounding box, precise masks. File loads narrow down from path to encoded bytes to RGBA
// pixels to a strip cut into frames, while a .json path tries the skeleton loader first. Merging
// and copying use bitmaps where the sprite has them and otherwise copy textures through a device
// read-back. GenerateBitmapDataForFrame reads one frame back from its texture, for merges and for
// refilling the bitmaps. The sprite owns its bitmaps, but its frame entries only while copiesOwned
// is set.
bool EndsWithJson(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= 5 && strcasecmp(path + n - 5, ".json") == 0;
}

// A 32-bit bitmap of the RGBA pixels: as they are, or with the background
// removed (and smoothed).
CBitmap32* ConvertPixels(const uint8_t* rgba, int32_t w, int32_t h, bool removeBack, bool smooth, bool plainCopy)
{
    BitmapLoader loader(rgba, w, h);
    IBitmap* bitmap = loader.CreateBitmap(0);
    if (!bitmap) return nullptr;
    // plainCopy wins over the other two flags: removeBack and smooth are not passed on when it is
    // set.
    CBitmap32* out = plainCopy ? new CBitmap32(bitmap, false, false, true) : new CBitmap32(bitmap, removeBack, smooth);
    delete bitmap;
    // An invalid bitmap is turned into null here, so callers have one failure to test for:
    // LoadStrip accepts the null, and ConvertBitmap falls back to a copy.
    if (!out->IsValid()) {
        delete out;
        return nullptr;
    }
    return out;
}

// Gives the caller a new bitmap to own and never null: a plain copy, an invalid input or a failed
// conversion all end in a straight copy of the input.
CBitmap32* ConvertBitmap(const CBitmap32& bitmap, bool removeBack, bool smooth, bool plainCopy)
{
    if (plainCopy || !bitmap.IsValid()) return new CBitmap32(bitmap);
    const auto* pixels = reinterpret_cast<const uint8_t*>(bitmap.GetPixelData(nullptr));
    CBitmap32* out = ConvertPixels(pixels, bitmap.GetWidth(), bitmap.GetHeight(), removeBack, smooth, false);
    return out ? out : new CBitmap32(bitmap);
}

// A texture format as the read-back error names it.
const char* TextureFormatName(int32_t format)
{
    switch (format) {
    case 1:
    case 2: return "bc1";
    case 3:
    case 4: return "bc2";
    case 5: return "bc3";
    case 6: return "rgba8unorm";
    case 9: return "r16float";
    case 10: return "r32float";
    case 11: return "rgba4unorm";
    case 12: return "r8unorm";
    case 13: return "rg8unorm";
    case 14: return "rgba16float";
    case 15: return "rgba32float";
    default: return "none";
    }
}

}  // namespace

bool CSprite::LoadFromFile(const char* path, int32_t frames, int32_t collision, bool removeBack, bool smoothIt,
                           int32_t xorig, int32_t yorig, bool plainCopy)
{
    std::vector<uint8_t> bytes;
    const std::string resolved = FileAccess_ReadSide(path);
    // A skeleton that does not load falls through to the image path below, where its bytes are
    // still checked against the accepted image formats.
    if (EndsWithJson(path) && !resolved.empty()) {
        // A skeleton: the atlas and JSON of the same base name beside it.
        if (CSkeletonSprite* loaded = CSkeletonSprite::LoadFromFiles(resolved)) {
            // The old skeleton is deleted only once the new one has loaded, so a failed load
            // leaves it in place.
            delete skeleton;
            skeleton = loaded;
            kind = SPRITE_KIND_SKELETON;
            isSkeleton = true;
            frameCount = kSpriteSkeletonFrames;
            cullRadius = 0;
            // ComputeSize leaves width and height as they were when no attachment gives bounds.
            loaded->ComputeSize(&width, &height);
            return true;
        }
    }
    if (resolved.empty() || !FileAccess_ReadWhole(resolved, &bytes) || bytes.empty()) return false;
    return LoadFromData(bytes.data(), bytes.size(), frames, collision, removeBack, smoothIt, xorig, yorig, plainCopy);
}

bool CSprite::LoadFromData(const uint8_t* bytes, uint64_t length, int32_t frames, int32_t collision, bool removeBack,
                           bool smoothIt, int32_t xorig, int32_t yorig, bool plainCopy)
{
    const ImageFormat format = Image_Format(bytes, length);
    // Formats are settled before decoding, so the default case of the switch below can only be
    // JPEG. Up to a successful decode the sprite is untouched, because clearing first happens in
    // LoadStrip.
    if (format != ImageFormat::PNG && format != ImageFormat::GIF && format != ImageFormat::JPEG) return false;
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    switch (format) {
    case ImageFormat::PNG: pixels = ReadPNG_Owned(bytes, length, &w, &h, false); break;
    case ImageFormat::GIF: pixels = ReadGIF(bytes, length, &w, &h, false, true); break;
    default: pixels = ReadJPEG(bytes, length, &w, &h); break;
    }
    if (!pixels) return false;
    const bool ok = LoadFromPixels(pixels, w, h, frames, collision, removeBack, smoothIt, xorig, yorig, plainCopy);
    // The decoded pixels belong to this method and go back to MemoryManager, not delete. They can
    // be freed here because LoadFromPixels works on its own converted bitmap.
    MemoryManager::Free(pixels);
    return ok;
}

bool CSprite::LoadFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t frames, int32_t collision,
                             bool removeBack, bool smoothIt, int32_t xorig, int32_t yorig, bool plainCopy)
{
    CBitmap32* image = ConvertPixels(rgba, w, h, removeBack, smoothIt, plainCopy);
    // LoadStrip clears the sprite, so it has to run before the fields below are set. The strip is
    // deleted right after, as each frame was cut into a bitmap of its own.
    LoadStrip(image, removeBack, smoothIt, frames, plainCopy);
    delete image;
    bboxMode = 0;
    preload = true;
    collisionKind = collision;
    xorigin = xorig;
    yorigin = yorig;
    // The order matters: textures are made from the bitmaps, entries describe those textures, and
    // the box and masks come last, with bboxMode and collisionKind already in place.
    CreateFrameTextures();
    BuildFrameTPEs();
    ComputeBoundingBox();
    BuildPreciseMasks();
    return true;
}

void CSprite::LoadStrip(const CBitmap32* image, bool removeBack, bool smoothIt, int32_t frames, bool)
{
    Clear();
    transparent = removeBack;
    smooth = smoothIt;
    // The sprite has been cleared by now, so a missing or invalid image leaves it without frames;
    // only the two flags above are set.
    if (!image || !image->IsValid()) {
        DebugConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // At least one frame and at most one per pixel column, so no frame is
    // empty; sizes are worked out in 64 bits.
    const int64_t columns = image->GetWidth();
    // Asking for 0 frames gives 1, and asking for 5 from a strip 2 pixels wide gives 2 frames of
    // width 1.
    const int64_t n = std::clamp<int64_t>(frames, 1, std::max<int64_t>(columns, 1));
    frameCount = int32_t(n);
    // The division drops the remainder: 100 columns in 3 frames give a width of 33, with frames
    // starting at 0, 33 and 66 and the last column unused.
    width = int32_t(columns / n);
    height = image->GetHeight();
    for (int32_t i = 0; i < frameCount; ++i)
        bitmaps.push_back(new CBitmap32(*image, int32_t(int64_t(i) * width), 0, width, height));
}

void CSprite::CreateFromBitmap(const CBitmap32& bitmap, int32_t collision, bool removeBack, bool smoothIt,
                               bool preloadIt, int32_t xorig, int32_t yorig, bool plainCopy)
{
    // The name is carried across Clear, so the sprite keeps it while its content is replaced.
    const char* keepName = name;
    Clear();
    name = keepName;
    frameCount = 1;
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
    bboxMode = 0;
    transparent = removeBack;
    smooth = smoothIt;
    preload = preloadIt;
    collisionKind = collision;
    xorigin = xorig;
    yorigin = yorig;
    bitmaps.push_back(ConvertBitmap(bitmap, removeBack, smoothIt, plainCopy));
    CreateFrameTextures();
    BuildFrameTPEs();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

void CSprite::AddFromBitmap(const CBitmap32& bitmap, bool removeBack, bool smoothIt, bool plainCopy)
{
    // The first frame sets the sprite's size; later ones are resized to it, so a 32x16 bitmap
    // added to a 64x64 sprite becomes 64x64.
    if (frameCount <= 0) {
        width = bitmap.GetWidth();
        height = bitmap.GetHeight();
    }
    ++frameCount;
    CBitmap32* added = ConvertBitmap(bitmap, removeBack, smoothIt, plainCopy);
    bitmaps.push_back(added);
    // Entries are rebuilt for all frames below, so the old list must go first. Only entries the
    // sprite owns are deleted; a borrowed list is just dropped, since its entries belong
    // elsewhere.
    if (copiesOwned)
        for (TexturePageEntry* entry : frames) delete entry;
    frames.clear();
    copiesOwned = false;
    if (added->GetWidth() != width || added->GetHeight() != height) added->Resize(width, height);
    CreateFrameTextures();
    BuildFrameTPEs();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

void CSprite::CopyOwnedTextures(const CSprite& source, float ax, float ay, const char* message)
{
    // The source's own textures, copied through a read-back.
    std::vector<int32_t> copies;
    // copies gets one element per source texture, -1 where the read-back was not possible, so that
    // its indices match source.textures for the page lookup below.
    for (int32_t id : source.textures) {
        int32_t copy = -1;
        const TextureRecord* record = GR_Texture_Find(id);
        const TextureDevice& device = Texture_Device();
        std::vector<uint8_t> pixels;
        if (record && record->deviceTexture && !record->borrowed && device.readRect &&
            device.readRect(record->deviceTexture, 0, 0, record->width, record->height, &pixels))
            copy = GR_Texture_CreateFromRGBA(record->width, record->height, pixels.data());
        copies.push_back(copy);
        textures.push_back(copy);
    }
    const bool wasOwned = copiesOwned || frames.empty();
    if (!wasOwned) {
        // A borrowed frame list cannot take owned copies beside it.
        return;
    }
    if (!source.copiesOwned) return;
    for (const TexturePageEntry* from : source.frames) {
        auto* entry = new TexturePageEntry(*from);
        // Truncated through int32_t, keeping the low 16 bits of a product
        // past the int16_t range.
        const auto scaled = [](int16_t v, float by) { return int16_t(Real_ToInt32(float(v) * by, INT32_MIN)); };
        // Only the target fields are scaled, since the copied page has the same pixels and the
        // source rectangle still fits it. A targetWidth of 33 at ax = 0.5 gives 16.5, stored as
        // 16.
        entry->targetWidth = scaled(entry->targetWidth, ax);
        entry->targetX = scaled(entry->targetX, ax);
        entry->targetHeight = scaled(entry->targetHeight, ay);
        entry->targetY = scaled(entry->targetY, ay);
        int32_t page = -1;
        for (size_t i = 0; i < source.textures.size(); ++i)
            if (source.textures[i] == from->texturePage) page = copies[i];
        // The message is for an entry whose page is not among the source's own textures. A texture
        // that is listed but could not be copied gives page -1 without a message. The entry is
        // added either way, so later frames keep their positions.
        if (page < 0 && std::find(source.textures.begin(), source.textures.end(), from->texturePage) ==
                            source.textures.end())
            DebugConsole.Output(message, source.index);
        entry->texturePage = page;
        frames.push_back(entry);
    }
    // Marks the cloned entries as this sprite's to delete.
    copiesOwned = true;
}

bool CSprite::AddFromSprite(const CSprite& source)
{
    // An empty destination takes the source's size first, which makes both scale factors below
    // come out as 1 for sources of positive size.
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    if (fromDataFile) {
        Error_Raise("sprite_merge() requires the destination sprite to have been either duplicated or loaded "
                    "dynamically");
        return false;
    }
    if (!bitmaps.empty()) {
        // Each source frame adds exactly one bitmap, from a copy, else a read-back, else a blank
        // one, so the bitmaps stay in step with frameCount.
        for (int32_t j = 0; j < source.frameCount; ++j) {
            CBitmap32* b = size_t(j) < source.bitmaps.size() && source.bitmaps[size_t(j)]
                               ? new CBitmap32(*source.bitmaps[size_t(j)])
                               : GenerateBitmapDataForFrame(&source, j);
            if (!b) b = new CBitmap32(width, height, 0);
            if (b->GetWidth() != width || b->GetHeight() != height) b->Resize(width, height);
            bitmaps.push_back(b);
        }
        frameCount += source.frameCount;
        CreateFrameTextures();
        BuildFrameTPEs();
        ComputeBoundingBox();
    } else {
        // The lower bound of 1 keeps a source of zero width from dividing by zero; the same goes
        // for the height below.
        const float ax = float(width) / float(std::max(source.width, 1));
        const float ay = float(height) / float(std::max(source.height, 1));
        CopyOwnedTextures(source, ax, ay, "CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n");
        frameCount += source.frameCount;
        // The box becomes the union of both boxes in destination pixels. With ax = 2, a source box
        // from 4 to 20 counts as 8 to 40, and joined with 10 to 30 it gives 8 to 40.
        bboxLeft = std::min(bboxLeft, source.bboxLeft * ax);
        bboxTop = std::min(bboxTop, source.bboxTop * ay);
        bboxRight = std::max(bboxRight, source.bboxRight * ax);
        bboxBottom = std::max(bboxBottom, source.bboxBottom * ay);
    }
    BuildPreciseMasks();
    return true;
}

void CSprite::Assign(const CSprite& source)
{
    // Assigning a sprite to itself must stop here, because Clear would wipe the source before it
    // is read.
    if (source.kind != SPRITE_KIND_BITMAP || &source == this) return;
    const char* keepName = name;
    const int32_t keepIndex = index;
    Clear();
    name = keepName;
    index = keepIndex;
    width = source.width, height = source.height;
    bboxLeft = source.bboxLeft, bboxTop = source.bboxTop, bboxRight = source.bboxRight,
    bboxBottom = source.bboxBottom;
    transparent = source.transparent, smooth = source.smooth, preload = source.preload;
    bboxMode = source.bboxMode, collisionKind = source.collisionKind;
    xorigin = source.xorigin, yorigin = source.yorigin;
    frameCount = source.frameCount;
    cullRadius = source.cullRadius;
    playbackSpeed = source.playbackSpeed, playbackSpeedType = source.playbackSpeedType;
    // Three ways to copy the frames: a borrowed list is shared by pointer, owned entries without
    // bitmaps get their textures read back and copied at scale 1, and everything else copies the
    // bitmaps and rebuilds textures and entries.
    if (source.HasFrameList() && !source.copiesOwned) {
        frames = source.frames;
    } else if (source.copiesOwned && source.bitmaps.empty()) {
        CopyOwnedTextures(source, 1, 1, "CSprite::Assign() Error duplicating TPE data for sprite %d\n");
    } else {
        // Null bitmaps are kept as null so that frame indices do not shift.
        for (const CBitmap32* b : source.bitmaps) bitmaps.push_back(b ? new CBitmap32(*b) : nullptr);
        CreateFrameTextures();
        if (!(source.HasFrameList() && !source.copiesOwned)) BuildFrameTPEs();
    }
    BuildPreciseMasks();
    if (source.nineSlice) {
        // The nine-slice data is copied into a new object rather than shared, so changing one
        // sprite's slices does not alter the other's.
        auto* copy = new CNineSliceData();
        copy->left = source.nineSlice->left, copy->top = source.nineSlice->top;
        copy->right = source.nineSlice->right, copy->bottom = source.nineSlice->bottom;
        copy->enabled = source.nineSlice->enabled;
        std::copy(source.nineSlice->tileMode, source.nineSlice->tileMode + 5, copy->tileMode);
        copy->dirty = true;
        CSprite_SetNineSliceData(this, copy);
    }
}

bool CSprite::GenerateFrameBitmaps()
{
    if (kind != SPRITE_KIND_BITMAP) return false;
    // The old bitmaps can go first because the read-back works from textures, not from them. If a
    // frame fails, the result is false and the bitmaps hold just the frames before it.
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    for (int32_t n = 0; n < frameCount; ++n) {
        CBitmap32* b = GenerateBitmapDataForFrame(this, n);
        if (!b) return false;
        bitmaps.push_back(b);
    }
    return true;
}

// Returns a new bitmap that the caller must delete, or null when the frame cannot be read. Without
// a frame list the whole texture is the frame; with one, the entry's rectangle is read from its
// page and laid out on a canvas of the frame's full size.
CBitmap32* GenerateBitmapDataForFrame(const CSprite* sprite, int32_t n)
{
    if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || n < 0 || n >= sprite->frameCount) return nullptr;
    if (!sprite->HasFrameList()) {
        // Frames held as whole textures read back whole.
        if (size_t(n) >= sprite->textures.size()) return nullptr;
        const TextureRecord* record = GR_Texture_Find(sprite->textures[size_t(n)]);
        const TextureDevice& device = Texture_Device();
        std::vector<uint8_t> pixels;
        if (!record || !record->deviceTexture || record->borrowed || !device.readRect ||
            !device.readRect(record->deviceTexture, 0, 0, record->width, record->height, &pixels))
            return nullptr;
        BitmapLoader loader(pixels.data(), record->width, record->height);
        IBitmap* bitmap = loader.CreateBitmap(0);
        auto* out = new CBitmap32(bitmap, false, false, true);
        delete bitmap;
        return out;
    }
    // The index wraps, so a list shorter than frameCount repeats: with 3 entries, frame 4 uses
    // entry 1.
    const TexturePageEntry* e = sprite->frames[size_t(n) % sprite->frames.size()];
    if (!e) return nullptr;
    TextureRecord* record = GR_Texture_Get(e->texturePage, false, true, true, false);
    if (!record || !record->deviceTexture || record->borrowed) return nullptr;
    const TextureDevice& device = Texture_Device();
    // The copying below assumes four bytes per pixel, so a page in another format raises an error
    // instead of being misread.
    if (device.format && device.format(record->deviceTexture) != 6) {
        Error_Raise("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                    TextureFormatName(device.format(record->deviceTexture)), "rgba8unorm");
        return nullptr;
    }
    // The source rectangle, clipped to its page: an entry from a game file
    // may name pixels the page does not have.
    const int32_t pageW = record->width, pageH = record->height;
    const int32_t sx0 = std::clamp<int32_t>(e->sourceX, 0, pageW), sy0 = std::clamp<int32_t>(e->sourceY, 0, pageH);
    // On a page 256 wide, a sourceX of 250 with a sourceWidth of 10 ends at 256 instead of 260,
    // leaving rw = 6.
    const int32_t sx1 = std::clamp<int32_t>(int32_t(e->sourceX) + e->sourceWidth, 0, pageW);
    const int32_t sy1 = std::clamp<int32_t>(int32_t(e->sourceY) + e->sourceHeight, 0, pageH);
    const int32_t rw = sx1 - sx0, rh = sy1 - sy0;
    if (rw <= 0 || rh <= 0 || e->targetWidth <= 0 || e->targetHeight <= 0 || !device.readRect) return nullptr;
    std::vector<uint8_t> src;
    if (!device.readRect(record->deviceTexture, sx0, sy0, rw, rh, &src) || src.size() < size_t(rw) * rh * 4)
        return nullptr;
    const float scx = float(e->targetWidth) / float(std::max<int16_t>(e->sourceWidth, 1));
    const float scy = float(e->targetHeight) / float(std::max<int16_t>(e->sourceHeight, 1));
    // The canvas is the original size at the entry's scale, but never smaller than the target. A
    // source 32 wide with a target of 16 gives scx = 0.5, so an original width of 40 makes w = 20.
    const int32_t w = std::max<int32_t>(e->targetWidth, int32_t(float(e->originalWidth) * scx));
    const int32_t h = std::max<int32_t>(e->targetHeight, int32_t(float(e->originalHeight) * scy));
    // The canvas starts as all zeros, so whatever the frame does not cover stays transparent.
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 0);
    int32_t px = int32_t(float(e->targetX) * scx), py = int32_t(float(e->targetY) * scy);
    // Shifts the frame back so that it ends inside the canvas; the max below then catches a
    // negative target offset.
    if (px + e->targetWidth > w) px = w - e->targetWidth;
    if (py + e->targetHeight > h) py = h - e->targetHeight;
    px = std::max(px, 0), py = std::max(py, 0);
    // The fraction lost when px was truncated is added to the sampling position. A targetX of 5 at
    // scx = 0.5 lands on 2.5, so px = 2 and fx = 0.5, and column j = 3 then reads source column
    // int(0.5 + 6) = 6.
    const float fx = float(e->targetX) * scx - std::floor(float(e->targetX) * scx);
    const float fy = float(e->targetY) * scy - std::floor(float(e->targetY) * scy);
    const bool same = e->targetWidth == e->sourceWidth && e->targetHeight == e->sourceHeight;
    for (int32_t i = 0; i < e->targetHeight && py + i < h; ++i) {
        // A clipped source ends differently in the two cases: at equal size the loop stops at the
        // last row read and the rest stays transparent, while a scaled frame repeats that last
        // row. Columns work the same way.
        const int32_t row = same ? i : std::min(int32_t(fy + float(i) / scy), rh - 1);
        if (row >= rh) break;
        for (int32_t j = 0; j < e->targetWidth && px + j < w; ++j) {
            const int32_t col = same ? j : std::min(int32_t(fx + float(j) / scx), rw - 1);
            if (col >= rw) break;
            std::memcpy(&out[(size_t(py + i) * w + size_t(px + j)) * 4], &src[(size_t(row) * rw + size_t(col)) * 4], 4);
        }
    }
    BitmapLoader loader(out.data(), w, h);
    IBitmap* bitmap = loader.CreateBitmap(0);
    auto* result = new CBitmap32(bitmap, false, false, true);
    delete bitmap;
    return result;
}
