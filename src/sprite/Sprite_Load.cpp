// The SPRT chunk: {u32 count, count u32 record offsets}; each record a fixed
// head, then either the old form (a frame count and the bitmap payload) or
// the versioned form (record version, kind, and for version-2 files the
// playback speed, speed type and the sequence and nine-slice block
// offsets by record version), then the kind's payload.
//
// Everything is checked before it is kept: frame entry offsets must name
// records of the TPAG chunk (read before this one), masks must lie inside
// the image, counts and sizes must be sane. Skeleton sprites unscramble
// their texts into copies of their own (the image stays as read); one that
// does not load stays a skeleton sprite without a skeleton and reports one
// error through the skeleton error list.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "sequence/Sequence_Load.h"
#include "sequence/Sequence_Model.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_NineSlice.h"
#include "script/RValue.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

void Sprite_LoadTableBegin(uint32_t count);
void Sprite_LoadTableSet(uint32_t index, CSprite* sprite, const char* name);

namespace {

constexpr uint32_t kHeadSize = 60;
// Frame sizes beyond this are refused: no page holds them.
constexpr int32_t kMaxSide = 32768;
constexpr uint32_t kMaxFrames = 1u << 20;

ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

// A reader over the rest of the image from a position.
struct Cursor {
    const ChunkCheck& check;
    const uint8_t* at;
    const uint8_t* chunkEnd;

    bool Has(uint64_t bytes) const { return check.Remaining(at) >= bytes; }
    bool Word(int32_t* value, const char* what)
    {
        if (!Has(4)) return check.Fail(at, "the sprite record ends before its %s", what);
        *value = Image_I32(at);
        at += 4;
        return true;
    }
};

// A frame list of n offsets at the cursor, each naming a TPAG record.
bool ReadFrameList(Cursor& c, uint32_t n, CSprite* sprite)
{
    if (n > kMaxFrames) return c.check.Fail(c.at, "a sprite of %u frames", n);
    if (!c.check.Entries(c.at, c.check.Remaining(c.at), n, 4, "sprite frame entries")) return false;
    sprite->frames.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = Image_U32(c.at + 4 * i);
        if (offset == 0) continue;
        TexturePageEntry* entry = TPE_FromFileOffset(offset);
        if (!entry)
            return c.check.Fail(c.at + 4 * i, "sprite frame %u names no texture-page entry of the TPAG chunk", i);
        sprite->frames[i] = entry;
    }
    c.at += 4 * uint64_t(n);
    return true;
}

bool ReadBitmapPayload(Cursor& c, CSprite* sprite, bool withCount, uint32_t count)
{
    if (withCount) {
        int32_t n = 0;
        if (!c.Word(&n, "frame count")) return false;
        if (n < 0) return c.check.Fail(c.at - 4, "a negative frame count %d", n);
        count = uint32_t(n);
    }
    if (!ReadFrameList(c, count, sprite)) return false;
    sprite->frameCount = int32_t(count);
    // Frames of offset 0 leave holes; drawing such a frame draws nothing.
    int32_t masks = 0;
    if (!c.Word(&masks, "mask count")) return false;
    if (masks >= 1) {
        if (uint32_t(masks) > kMaxFrames) return c.check.Fail(c.at - 4, "%d masks", masks);
        const uint64_t bytes = uint64_t(sprite->MaskBytes()) * uint64_t(masks);
        if (!c.check.Entries(c.at, c.check.Remaining(c.at), uint64_t(masks), uint64_t(sprite->MaskBytes()),
                             "sprite masks"))
            return false;
        sprite->fileMasks = c.at;
        sprite->fileMaskCount = masks;
        sprite->separateMasks = masks == sprite->frameCount;
        c.at += bytes;
    }
    sprite->ComputeBoundingRadius();
    return true;
}

bool ReadVectorPayload(Cursor& c, CSprite* sprite)
{
    int32_t version = 0;
    if (!c.Word(&version, "vector format")) return false;
    if (version >= 8) {
        int32_t n = 0;
        if (!c.Word(&n, "vector image count")) return false;
        if (n < 0) return c.check.Fail(c.at - 4, "a negative vector image count %d", n);
        if (!ReadFrameList(c, uint32_t(n), sprite)) return false;
    }
    const char* error = "";
    // The payload ends with the chunk.
    const uint64_t length = c.at < c.chunkEnd ? uint64_t(c.chunkEnd - c.at) : 0;
    if (!Sprite_LoadVectorData(sprite, c.at, length, sprite->xorigin, sprite->yorigin, false, &error))
        return c.check.Fail(c.at, "the vector payload is malformed: %s", error);
    return true;
}

bool ReadSkeletonPayload(Cursor& c, CSprite* sprite, const char* name)
{
    int32_t n = 0;
    if (!c.Word(&n, "skeleton page count")) return false;
    if (n < 0) return c.check.Fail(c.at - 4, "a negative skeleton page count %d", n);
    if (!ReadFrameList(c, uint32_t(n), sprite)) return false;
    int32_t format = 0, unused = 0, jsonLength = 0, atlasLength = 0;
    if (!c.Word(&format, "skeleton format") || !c.Word(&unused, "skeleton word") ||
        !c.Word(&jsonLength, "skeleton JSON length") || !c.Word(&atlasLength, "atlas length"))
        return false;
    if (jsonLength < 0 || atlasLength < 0) return c.check.Fail(c.at - 8, "negative skeleton lengths");
    uint64_t pages = 0;
    int32_t pageWords[3] = {0, 0, 0};
    if (format < 2) {
        for (int32_t& v : pageWords)
            if (!c.Word(&v, "skeleton page size")) return false;
    } else if (format == 2 || format == 3) {
        int32_t p = 0;
        if (!c.Word(&p, "skeleton page records")) return false;
        if (p < 0) return c.check.Fail(c.at - 4, "a negative page record count %d", p);
        pages = uint64_t(p);
    }
    const uint64_t bytes = uint64_t(jsonLength) + uint64_t(atlasLength) + pages * 12;
    if (!c.Has(bytes)) return c.check.Fail(c.at, "the skeleton data of %llu bytes leaves the image",
                                           static_cast<unsigned long long>(bytes));
    const uint8_t* texts = c.at;
    CSkeletonSprite* skeleton = nullptr;
    if (format < 2)
        skeleton = CSkeletonSprite::CreateFromData(texts, uint32_t(jsonLength), uint32_t(atlasLength), pageWords[1],
                                                   pageWords[2], *sprite);
    else if (format == 2 || format == 3)
        skeleton = CSkeletonSprite::CreateFromDataPages(texts, uint32_t(jsonLength), uint32_t(atlasLength),
                                                        texts + uint64_t(jsonLength) + uint64_t(atlasLength),
                                                        uint32_t(pages), *sprite);
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->isSkeleton = true;
    sprite->frameCount = kSpriteSkeletonFrames;
    sprite->cullRadius = 0;
    if (skeleton && skeleton->IsLoaded()) {
        sprite->skeleton = skeleton;
        return true;
    }
    // The sprite stays a skeleton sprite with no skeleton; start-up raises
    // one error for all such sprites once loading is done.
    char reason[64];
    std::snprintf(reason, sizeof reason, "skeleton format %d is not known", format);
    const std::string why = skeleton ? skeleton->LastError() : std::string(reason);
    delete skeleton;
    const std::string bang(77, '!');
    std::string text = std::string("Spine Error Detected: ") + (name ? name : "") + " - " + why + "\n";
    DebugConsole.Output("%s\n%s\n%s%s\n%s\n", bang.c_str(), bang.c_str(), text.c_str(), bang.c_str(), bang.c_str());
    Skeleton_ReportError(text.c_str());
    return true;
}

// A sequence origin truncated to a whole number. The origin is a float made
// from an int32 of the file; the largest ints round up to 2^31, which holds
// at the int range's end.
int32_t OriginOf(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The sprite's own sequence: a word not read, then one sequence record,
// read whole. Its origin (whole numbers) becomes the sprite's; the sequence
// stays the sprite's own, outside the sequence table.
bool ReadSequenceBlock(const ChunkCheck& check, const uint8_t* field, CSprite* sprite)
{
    const uint8_t* block;
    if (!check.OptionalRecord(field, 4 + 32, "sequence block", &block)) return false;
    if (!block) return true;
    CSequence* sequence = Sequence_ReadRecord(check, block + 4, check.image.base + check.image.size);
    if (!sequence) return false;
    sprite->xorigin = OriginOf(sequence->xorigin);
    sprite->yorigin = OriginOf(sequence->yorigin);
    sprite->ComputeBoundingRadius();
    sprite->hasSequence = true;
    Sequence_SetSpriteSequence(sprite->index, sequence);
    return true;
}

bool ReadNineSlice(const ChunkCheck& check, const uint8_t* field, CSprite* sprite)
{
    const uint8_t* block;
    if (!check.OptionalRecord(field, 40, "nine-slice block", &block)) return false;
    if (!block) return true;
    auto* data = new CNineSliceData();
    data->left = Image_I32(block);
    data->top = Image_I32(block + 4);
    data->right = Image_I32(block + 8);
    data->bottom = Image_I32(block + 12);
    data->enabled = Image_I32(block + 16) != 0;
    for (int i = 0; i < 5; ++i) data->tileMode[i] = Image_I32(block + 20 + 4 * i);
    data->dirty = true;
    CSprite_SetNineSliceData(sprite, data);
    return true;
}

// One record into a cleared sprite.
bool LoadRecord(const ChunkCheck& check, const uint8_t* r, CSprite* sprite, const char* name, const uint8_t* chunkEnd)
{
    sprite->Clear();
    sprite->width = Image_I32(r + 4);
    sprite->height = Image_I32(r + 8);
    if (sprite->width < 0 || sprite->height < 0 || sprite->width > kMaxSide || sprite->height > kMaxSide)
        return check.Fail(r + 4, "a sprite of %dx%d", sprite->width, sprite->height);
    sprite->bboxLeft = float(Image_I32(r + 12));
    sprite->bboxRight = float(Image_I32(r + 16));
    sprite->bboxBottom = float(Image_I32(r + 20));
    sprite->bboxTop = float(Image_I32(r + 24));
    sprite->transparent = Image_U32(r + 28) != 0;
    sprite->smooth = Image_U32(r + 32) != 0;
    sprite->preload = Image_U32(r + 36) != 0;
    sprite->bboxMode = Image_I32(r + 40);
    sprite->collisionKind = Image_I32(r + 44);
    sprite->xorigin = Image_I32(r + 48);
    sprite->yorigin = Image_I32(r + 52);
    sprite->fromDataFile = true;
    const int32_t frameWord = Image_I32(r + 56);
    const bool major2 = g_GameFile.version2;
    Cursor c{check, r + 60, chunkEnd};
    if (frameWord != -1) {
        // The old form: the frame count in the head, the list at 60, except
        // a version-2 file's count of 0, whose list has its own count.
        if (frameWord < 0) return check.Fail(r + 56, "a negative frame count %d", frameWord);
        if (major2 && frameWord == 0) return ReadBitmapPayload(c, sprite, true, 0);
        return ReadBitmapPayload(c, sprite, false, uint32_t(frameWord));
    }
    int32_t version = 0, kind = 0;
    if (!c.Word(&version, "record version") || !c.Word(&kind, "kind")) return false;
    const uint8_t* sequenceField = nullptr;
    const uint8_t* nineSliceField = nullptr;
    if (major2) {
        if (!c.Has(8)) return check.Fail(c.at, "the sprite record ends before its playback speed");
        std::memcpy(&sprite->playbackSpeed, c.at, 4);
        sprite->playbackSpeedType = Image_I32(c.at + 4);
        c.at += 8;
        if (version > 1) {
            if (!c.Has(4)) return check.Fail(c.at, "the sprite record ends before its sequence offset");
            sequenceField = c.at;
            c.at += 4;
        }
        if (version > 2) {
            if (!c.Has(4)) return check.Fail(c.at, "the sprite record ends before its nine-slice offset");
            nineSliceField = c.at;
            c.at += 4;
        }
    }
    sprite->frameCount = 0;
    switch (kind) {
    case SPRITE_KIND_BITMAP:
        // A version-1 file's versioned record carries no frames.
        if (major2 && !ReadBitmapPayload(c, sprite, true, 0)) return false;
        break;
    case SPRITE_KIND_VECTOR:
        if (!ReadVectorPayload(c, sprite)) return false;
        break;
    case SPRITE_KIND_SKELETON:
        if (!ReadSkeletonPayload(c, sprite, name)) return false;
        break;
    default: return check.Fail(r + 64, "sprite kind %d is not known", kind);
    }
    if (!major2) return true;
    if (sequenceField && !ReadSequenceBlock(check, sequenceField, sprite)) return false;
    return !nineSliceField || ReadNineSlice(check, nineSliceField, sprite);
}

}  // namespace

bool SPRT_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{LoadedImage(), GameFile_Tag("SPRT")};
    uint32_t count;
    if (!check.OffsetList(data, size, "sprite record", &count)) return false;
    Sprite_LoadTableBegin(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 4 + 4 * i;
        if (Image_U32(field) == 0) continue;
        const uint8_t* record = check.Record(field, kHeadSize, "sprite record");
        if (!record) return false;
        const char* name;
        if (!check.String(record, "sprite name", &name)) return false;
        auto* sprite = new CSprite();
        sprite->index = int32_t(i);  // its own sequence is kept by index
        if (!LoadRecord(check, record, sprite, name, data + size)) {
            delete sprite;
            return false;
        }
        Sprite_LoadTableSet(i, sprite, name);
    }
    // Sprites answer the asset lookup by name (asset_get_index).
    Asset_SetTableLookup(kAssetSprite, AssetTableLookup{Sprite_Find, Sprite_Name});
    return true;
}

void Sprite_RegisterChunkReaders() { GameFile_SetChunkReader(GameFile_Tag("SPRT"), SPRT_Load); }
