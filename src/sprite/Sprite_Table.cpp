// The sprite table, its name map and the run-time sprite operations:
// sprite_add, sprite_add_ext (asynchronous, ending in an Image Loaded
// event), sprite_replace, sprite_duplicate, sprite_assign, sprite_delete.
//
// Slots are appended and never reused; a failed add gives its slot back
// (the count goes down again) and never entered its name into the map.
// sprite_add_ext jobs run on the texture load manager: the file is read
// (save area at once, bundle on a worker), decoded on a worker that also
// cuts the frames, and completed on the main thread by
// Sprite_CompleteAsyncLoad. Workers touch only their job, found by id
// under the manager's lock.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "data/Asset_Lookup.h"
#include "ds/DS_Map.h"
#include "extension/File_Access.h"
#include "extension/Runner_Interface.h"
#include "file/Async_Request.h"
#include "http/Http_Client.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sequence/Sequence_Tables.h"
#include "sprite/GR_Texture.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_Decode.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Sprites live in two parallel arrays, objects and names, addressed by index, with a map from name
// to index beside them. Operations that can fail append a slot first, fill it, and enter the name
// once the work has succeeded or has been started. Asynchronous adds hand a job to the load
// manager; callbacks carry the job's id, store bytes and frame rectangles in it and move its state
// on, and the main thread then builds the sprite. Plain downloads skip the job and decode straight
// into the sprite from their completion callback. After a sprite's content is replaced, its index
// and name are bound again and its collision boxes invalidated where instances may already use it.
constexpr int32_t kEventImageLoaded = 60;

// The two vectors have the same length, and a sprite's index is its position in both. A deleted
// sprite leaves null in both places. The table owns the sprites and the names; each sprite's own
// name pointer is borrowed from here.
struct SpriteTable {
    std::vector<CSprite*> sprites;
    std::vector<char*> names;  // tracked allocator, owned
    // Keyed by the 31-bit hash and the text.
    std::unordered_map<std::string, int32_t> byName;
    // Filled from a game file's SPRT chunk: its sprites point into the image.
    bool fromFile = false;
};

// Built on first use, so it is ready even for code that runs during static initialisation.
SpriteTable& Table()
{
    static SpriteTable table;
    return table;
}

std::atomic<int32_t>& JobCounter()
{
    static std::atomic<int32_t> counter{0};
    return counter;
}

// The copy includes the closing zero, so "abc" takes 4 bytes. It comes from MemAlloc and has to go
// back through MemoryManager::Free; the text must not be null.
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// A name already in the map is pointed at the new index, so the sprite inserted last wins a
// lookup. A slot without a name adds no entry, but the change is still announced.
void InsertName(int32_t index)
{
    SpriteTable& t = Table();
    if (t.names[size_t(index)]) t.byName[t.names[size_t(index)]] = index;
    Asset_NamesChanged();
}

// Appends a slot named "__newsprite<index>" holding a new sprite.
int32_t AppendSlot(CSprite* sprite, bool insertName)
{
    SpriteTable& t = Table();
    const int32_t index = int32_t(t.sprites.size());
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "__newsprite%d", index);
    t.names.push_back(CopyText(buffer));
    t.sprites.push_back(sprite ? sprite : new CSprite());
    t.sprites.back()->index = index;
    t.sprites.back()->name = t.names.back();
    if (insertName) InsertName(index);
    return index;
}

// Gives the last slot back after a failed add (its name never entered the
// map).
void GiveBackSlot(int32_t index)
{
    SpriteTable& t = Table();
    // Just the last slot can go: removing one from the middle would shift the index of each sprite
    // after it.
    if (index != int32_t(t.sprites.size()) - 1) return;
    delete t.sprites.back();
    MemoryManager::Free(t.names.back());
    t.sprites.pop_back();
    t.names.pop_back();
}

// Points the sprite's index and borrowed name at its own slot again. It is called after loading or
// assigning, so that a copy goes by its own slot and not by its source's. The index must lie
// inside the table; an empty slot is skipped.
void Rebind(int32_t index)
{
    SpriteTable& t = Table();
    if (CSprite* s = t.sprites[size_t(index)]) {
        s->index = index;
        s->name = t.names[size_t(index)];
    }
}

void InvalidateBoxes(int32_t index)
{
    if (Sprite_Hooks().invalidateBBoxes) Sprite_Hooks().invalidateBBoxes(index);
}

// The comparison is case-sensitive, and a name with any other start is treated as a file.
bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// The extension is passed with its dot and compared without regard to case from the last dot on:
// "tree.v2.VXS" matches ".vxs".
bool HasExtension(const char* name, const char* extension)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot, extension) == 0;
}

// An unreadable file and an empty one both fail before the parser sees them.
bool LoadVectorFile(CSprite* sprite, const std::string& path, int32_t xorig, int32_t yorig)
{
    std::vector<uint8_t> bytes;
    if (!FileAccess_ReadWhole(path, &bytes) || bytes.empty()) return false;
    return Sprite_LoadVectorData(sprite, bytes.data(), bytes.size(), xorig, yorig, true);
}

// ---- sprite_add_ext.

void PostImageLoaded(const char* fileName, int32_t id, int32_t httpStatus, int32_t status)
{
    // The entries are triples of key, number and text: a text entry passes 0.0 and the string, a
    // number entry passes its value and null.
    const int32_t map = CreateDsMap(4, "filename", 0.0, fileName, "id", double(id), nullptr, "http_status",
                                    double(httpStatus), nullptr, "status", double(status), nullptr);
    Async_PostMapEvent(map, kEventImageLoaded);
}

void PostJobEvent(AsyncImageJob* job, int32_t status)
{
    PostImageLoaded(job->fileName.c_str(), job->sprite, job->httpStatus, status);
}

// Null when there is no manager or the job is gone, for instance cancelled while its file was
// being read. Each callback has to check for this and free the buffer it was handed.
AsyncImageJob* FindJob(int32_t id)
{
    TextureLoadManager* m = TextureLoadManager_Get();
    return m ? m->FindSpriteLoad(id) : nullptr;
}

// The callback argument is the job's id packed into a pointer, never an address to follow. A late
// callback for a deleted job thus fails its lookup instead of touching freed memory.
void* JobUser(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t JobId(void* user) { return int32_t(reinterpret_cast<intptr_t>(user)); }

// Worker: cuts the frames of the decoded strip and stores them in the job.
void PixelsReady(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    AsyncImageJob* job = FindJob(JobId(user));
    if (!job) {
        MemoryManager::Free(pixels);
        return;
    }
    if (!pixels || width <= 0 || height <= 0) {
        MemoryManager::Free(pixels);
        job->state = 14;
        return;
    }
    // The frame count is held between 1 and the strip's width, so no frame is narrower than one
    // pixel. A strip 100 wide with 3 frames gives w = 33, and the column left over at the right
    // belongs to no frame; 5 frames in a strip 2 wide become 2.
    const int64_t n = std::clamp<int64_t>(job->frames, 1, width);
    const int64_t w = width / n;
    job->entries.assign(size_t(n), TexturePageEntry());
    bool any = false;
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    for (int64_t k = 0; k < n; ++k) {
        // The box of pixels that are not fully transparent, with both ends included; -1 means none
        // found yet. Columns count from the strip's left edge, not the frame's. Rows are scanned
        // downwards, so the first hit fixes r0 and the latest one r1.
        int64_t c0 = -1, c1 = -1, r0 = -1, r1 = -1;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = k * w; x < k * w + w; ++x)
                if (pixels[(y * width + x) * 4 + 3] != 0) {
                    if (c0 < 0 || x < c0) c0 = x;
                    if (x > c1) c1 = x;
                    if (r0 < 0) r0 = y;
                    r1 = y;
                }
        TexturePageEntry& e = job->entries[size_t(k)];
        e.originalWidth = int16_t(w);
        e.originalHeight = int16_t(height);
        e.texturePage = -1;
        if (c0 < 0) {
            // A fully transparent frame: a 1 x 1 target at (0, 0), kept out
            // of the joint bounds.
            e.sourceX = int16_t(k * w);
            e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = 1;
            continue;
        }
        // The source is placed in the strip and the target in the frame. With w = 33, frame 1 and
        // visible columns 40 to 49, sourceX is 40, the width is 10 and targetX is 7.
        e.sourceX = int16_t(c0), e.sourceY = int16_t(r0);
        e.sourceWidth = e.targetWidth = int16_t(c1 - c0 + 1);
        e.sourceHeight = e.targetHeight = int16_t(r1 - r0 + 1);
        e.targetX = int16_t(c0 - k * w), e.targetY = int16_t(r0);
        // The joint bounds are relative to the frame, so that frames can be compared; they become
        // the sprite's bounding box. If no frame has a visible pixel they stay 0.
        if (!any || c0 - k * w < left) left = c0 - k * w;
        if (!any || c1 - k * w > right) right = c1 - k * w;
        if (!any || r0 < top) top = r0;
        if (!any || r1 > bottom) bottom = r1;
        any = true;
    }
    job->left = float(left), job->right = float(right), job->top = float(top), job->bottom = float(bottom);
    job->widths.assign(1, width);
    job->heights.assign(1, height);
    // Pixels are kept just for jobs that upload at once. The others keep the compressed file
    // bytes, from which the texture is created later.
    if (job->upload) {
        job->pixels.assign(1, pixels);
    } else {
        MemoryManager::Free(pixels);
    }
    // Set last, once the frames, bounds and sizes are stored, because this state is what lets the
    // main thread build the sprite from them.
    job->state = 6;
}

void PixelsReadyFlag(uint8_t* pixels, int32_t width, int32_t height, void* user, bool) { PixelsReady(pixels, width, height, user); }

// Chooses the decoder from the data itself, not from the file name. The compressed bytes stay in
// the job, since the texture is created from them on completion. An unknown format and a decoder
// that won't start both end in state 14.
void StartDecode(AsyncImageJob* job)
{
    const uint8_t* data = job->pageData[0];
    const uint64_t size = job->pageSizes[0];
    void* user = JobUser(job->id);
    bool started = false;
    switch (Image_Format(data, size)) {
    case ImageFormat::GIF:
        started = ReadGIF_Async(data, size, PixelsReady, user, -1, true);
        if (!started) DebugConsole.Output("sprite_add_ext() - couldn't decompress GIF\n");
        break;
    case ImageFormat::PNG:
        started = ReadPNG_Async(data, size, PixelsReady, user, -1, false);
        if (!started) DebugConsole.Output("sprite_add_ext() - couldn't decompress PNG\n");
        break;
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked:
        started = ReadQOIF_Async(data, size, PixelsReadyFlag, user, -1, false);
        if (!started) DebugConsole.Output("sprite_add_ext() - couldn't decompress QIOF\n");
        break;
    case ImageFormat::JPEG:
        started = ReadJPEG_Async(data, size, PixelsReadyFlag, user, -1, false);
        if (!started) DebugConsole.Output("sprite_add_ext() - couldn't decompress JPEG\n");
        break;
    case ImageFormat::Unknown: break;
    }
    if (!started) job->state = 14;
}

// The file's bytes are in (any thread).
void DataReady(uint8_t* bytes, uint64_t size, void* user)
{
    AsyncImageJob* job = FindJob(JobId(user));
    if (!job) {
        MemoryManager::Free(bytes);
        return;
    }
    if (!bytes || size == 0) {
        MemoryManager::Free(bytes);
        job->state = 13;
        return;
    }
    job->pageData.assign(1, bytes);
    job->pageSizes.assign(1, size);
    StartDecode(job);
}

// ---- Downloads (sprite_add, sprite_replace, sprite_add_ext of a URL).

// The response's bytes, or none when the transfer failed or sent nothing.
int64_t ResponseBytes(const HTTP_REQ_CONTEXT* request)
{
    const auto* full = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(request);
    if (!request->data || (full && full->failed)) return 0;
    // The count is held within the buffer: 500 bytes reported for a buffer of 400 gives 400, and a
    // negative count gives 0.
    return std::clamp<int64_t>(request->bytesReceived, 0, request->dataSize);
}

// Downloads url into sprite `index`; the record's flags as described with
// SpriteDownloadRecord.
int32_t StartDownload(const char* url, int32_t index, int32_t frames, bool collisionFlag, bool removeBack,
                      bool smooth, int32_t xorig, int32_t yorig)
{
    // Sprite_AddAsyncComplete takes these bits apart again; collision and smooth without
    // background removal give 1 + 4 = 5.
    const int32_t flags = (collisionFlag ? 1 : 0) | (removeBack ? 2 : 0) | (smooth ? 4 : 0);
    auto* record = new SpriteDownloadRecord{index, frames, xorig, yorig, flags};
    Http_InUse() = true;
    const int32_t id = Http_Get(url, Sprite_AddAsyncComplete, Sprite_FreeDownloadRecord, record);
    // A request that did not start leaves the record with this function. Otherwise
    // Sprite_FreeDownloadRecord deletes it.
    if (id < 0) delete record;
    return id;
}

// sprite_add_ext's download: the bytes go to the job's decoders; the job,
// not the download, posts the Image Loaded event.
int32_t AddExtFetchComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    AsyncImageJob* job = FindJob(JobId(user));
    if (!job) return -1;
    const int64_t length = ResponseBytes(request);
    const int32_t status = request->httpStatus;
    // Any status but 200, an empty body or a sprite deleted meanwhile fails the job. The HTTP
    // status is stored first so that the event can report it.
    if (status != 200 || length <= 0 || !Sprite_Data(job->sprite)) {
        job->httpStatus = status;
        job->state = 13;
        return -1;
    }
    // The request keeps its own buffer, so the job gets a copy from the allocator that DataReady
    // frees with.
    auto* block = static_cast<uint8_t*>(MemAlloc(size_t(length)));
    std::memcpy(block, request->data, size_t(length));
    DataReady(block, uint64_t(length), user);
    return -1;
}

// Main thread, when the job reaches state 6.
// A skeleton load: the pages get their textures, then the sprite takes the
// skeleton from the job.
bool CompleteSkeletonLoad(CSprite* sprite, AsyncImageJob* job)
{
    auto* skeleton = static_cast<CSkeletonSprite*>(job->skeleton);
    sprite->Clear();
    skeleton->CompleteAsyncPages(job);
    if (!skeleton->IsLoaded()) return false;
    // Ownership moves to the sprite. Left in the job, the skeleton would be deleted a second time
    // when the job lets go of it.
    job->skeleton = nullptr;
    sprite->skeleton = skeleton;
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->isSkeleton = true;
    sprite->frameCount = kSpriteSkeletonFrames;
    sprite->cullRadius = 0;
    skeleton->ComputeSize(&sprite->width, &sprite->height);
    Rebind(job->sprite);
    InvalidateBoxes(job->sprite);
    return true;
}

void ReleaseJobSkeleton(AsyncImageJob* job)
{
    delete static_cast<CSkeletonSprite*>(job->skeleton);
    job->skeleton = nullptr;
}

// Builds the sprite from what the worker left in the job; false means nothing could be built.
// Skeleton jobs branch off first because they have no frame entries.
bool CompleteAsyncLoad(AsyncImageJob* job)
{
    CSprite* sprite = Sprite_Data(job->sprite);
    if (sprite && !job->isImage && job->skeleton) return CompleteSkeletonLoad(sprite, job);
    if (!sprite || !job->isImage || job->entries.empty() || job->pageData.empty()) return false;
    sprite->Clear();
    sprite->transparent = false;
    sprite->smooth = false;
    sprite->preload = true;
    sprite->frameCount = int32_t(job->entries.size());
    // The same division as in PixelsReady, so the sprite is as wide as the frames that were cut:
    // 100 / 3 = 33. The entries were checked above, so the divisor is not 0.
    sprite->width = job->widths[0] / sprite->frameCount;
    sprite->height = job->heights[0];
    sprite->bboxMode = 0;
    sprite->collisionKind = SPRITE_COLLISION_RECTANGLE;
    sprite->xorigin = job->xorigin;
    sprite->yorigin = job->yorigin;
    const int32_t texture = GR_Texture_CreateFromImageFile(job->pageData[0], int64_t(job->pageSizes[0]));
    sprite->textures.assign(1, texture);
    if (job->upload && !job->pixels.empty() && job->pixels[0]) {
        TextureRecord* record = GR_Texture_Find(texture);
        if (record && record->deviceTexture && Texture_Device().upload)
            Texture_Device().upload(record->deviceTexture, job->pixels[0], job->widths[0], job->heights[0]);
        // Freed whether or not the upload took place, and nulled so that the job does not hold a
        // dangling pointer.
        MemoryManager::Free(job->pixels[0]);
        job->pixels[0] = nullptr;
    }
    for (TexturePageEntry& e : job->entries) {
        e.texturePage = texture;
        // Each frame gets its own heap copy, because the entries go away with the job. Setting
        // copiesOwned below marks these copies as the sprite's.
        sprite->frames.push_back(new TexturePageEntry(e));
    }
    sprite->copiesOwned = true;
    sprite->ComputeBoundingRadius();
    sprite->bboxLeft = job->left, sprite->bboxTop = job->top;
    sprite->bboxRight = job->right, sprite->bboxBottom = job->bottom;
    Rebind(job->sprite);
    InvalidateBoxes(job->sprite);
    return true;
}

bool JobSpriteExists(int32_t sprite) { return Sprite_Exists(sprite); }

}  // namespace

// ---- Queries.

CSprite* Sprite_Data(int32_t index)
{
    auto& sprites = Table().sprites;
    return (index >= 0 && size_t(index) < sprites.size()) ? sprites[size_t(index)] : nullptr;
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

// Counts deleted slots too, which makes it the upper bound for walking indices. After three adds
// and one delete this gives 3 and Sprite_CountLive gives 2.
int32_t Sprite_Count() { return int32_t(Table().sprites.size()); }

int32_t Sprite_CountLive()
{
    int32_t n = 0;
    for (CSprite* s : Table().sprites) n += s != nullptr;
    return n;
}

const char* Sprite_Name(int32_t index)
{
    SpriteTable& t = Table();
    if (!Sprite_Exists(index) || !t.names[size_t(index)]) return "<undefined>";
    return t.names[size_t(index)];
}

int32_t Sprite_Find(const char* name)
{
    if (!name) return -1;
    auto& map = Table().byName;
    const auto it = map.find(name);
    return it == map.end() ? -1 : it->second;
}

int32_t Sprite_GetAnimFrameCount(int32_t index)
{
    const CSprite* sprite = Sprite_Data(index);
    if (!sprite) return 0;
    // Skeleton sprites report their first animation's length in frames at
    // the sprite's playback rate; without skeleton data that is one frame.
    if (sprite->isSkeleton) return Sprite_SkeletonFrameCount(sprite);
    return sprite->frameCount;
}

// ---- Appending.

int32_t Sprite_Add(CSprite* sprite) { return AppendSlot(sprite, true); }

// The box includes its last pixel, so a width of 32 gives a right edge of 31. The size, origin and
// box are set before the bounding radius is computed.
int32_t Sprite_AddBox(int32_t width, int32_t height, int32_t xorigin, int32_t yorigin, int32_t frames,
                      int32_t collisionKind)
{
    auto* sprite = new CSprite;
    sprite->width = width;
    sprite->height = height;
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
    sprite->frameCount = frames;
    sprite->bboxLeft = 0;
    sprite->bboxTop = 0;
    sprite->bboxRight = float(width - 1);
    sprite->bboxBottom = float(height - 1);
    sprite->collisionKind = collisionKind;
    sprite->playbackSpeed = 1;
    sprite->playbackSpeedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
    sprite->ComputeBoundingRadius();
    return Sprite_Add(sprite);
}

int32_t Sprite_AddEmpty() { return AppendSlot(nullptr, true); }

int32_t Sprite_AddFile(const char* name, int32_t frames, bool collisionFlag, bool removeBack, bool smooth,
                       int32_t xorig, int32_t yorig)
{
    if (!name) return -1;
    // The name stays out of the map until the load has succeeded or the download has started, so a
    // failed add can simply give the slot back.
    const int32_t index = AppendSlot(nullptr, false);
    if (IsUrl(name)) {
        // The sprite stays empty until the download completes.
        if (StartDownload(name, index, frames, collisionFlag, removeBack, smooth, xorig, yorig) < 0) {
            GiveBackSlot(index);
            return -1;
        }
        InsertName(index);
        return index;
    }
    CSprite* sprite = Table().sprites[size_t(index)];
    const std::string path = FileAccess_ReadSide(name);
    bool ok = false;
    if (!path.empty()) {
        if (HasExtension(name, ".vxs")) ok = LoadVectorFile(sprite, path, xorig, yorig);
        else ok = sprite->LoadFromFile(name, frames, collisionFlag ? 1 : 0, removeBack, smooth, xorig, yorig, !removeBack);
    }
    if (!ok) {
        GiveBackSlot(index);
        return -1;
    }
    Rebind(index);
    InsertName(index);
    return index;
}

// Returns the index at once for work that goes on in the background; the event reports how it
// ended. Failures found before a job exists return -1. Frame counts below 1 count as 1.
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorig, int32_t yorig, bool upload)
{
    if (!name) return -1;
    if (frames <= 0) frames = 1;
    const bool url = IsUrl(name);
    const std::string path = url ? std::string() : FileAccess_ReadSide(name);
    if (!url && (path.empty() || !FileAccess_InSaveArea(name))) {
        // Not in the save area: it must be in the bundle.
        FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
        // Opening the file is just a test that it exists. It runs before a slot is appended, so
        // there is nothing to give back. Files in the save area skip it, and a failed read there
        // fails the job instead.
        if (!f) {
            PostImageLoaded(name, -1, 0, -3);
            return -1;
        }
        std::fclose(f);
    }
    const int32_t index = AppendSlot(nullptr, false);
    // Vector files are loaded here and now, without a job, so no event follows.
    if (!url && HasExtension(name, ".vxs")) {
        if (!LoadVectorFile(Table().sprites[size_t(index)], path, xorig, yorig)) {
            GiveBackSlot(index);
            return -1;
        }
        Rebind(index);
        InsertName(index);
        return index;
    }
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (!manager) {
        PostImageLoaded(name, -1, 0, -4);
        GiveBackSlot(index);
        return -1;
    }
    auto* job = new AsyncImageJob();
    job->id = TextureLoad_NextId(JobCounter());
    job->sprite = index;
    if (!url && HasExtension(name, ".json")) {
        // A skeleton: its files are read and parsed on a worker, then the
        // load manager reads and decodes the pages.
        job->upload = upload;
        job->fileName = name;
        job->httpStatus = 200;
        // The job has to be with the manager before its reading starts, because callbacks find it
        // by id.
        manager->StepSpriteLoad(job, true);
        if (!CSkeletonSprite::StartAsyncLoad(job, path)) job->state = 13;
        InsertName(index);
        return index;
    }
    job->isImage = true;
    job->frames = frames;
    job->xorigin = xorig;
    job->yorigin = yorig;
    job->upload = upload;
    job->fileName = name;
    job->httpStatus = 200;
    manager->StepSpriteLoad(job, true);  // queued, waiting (state 1)
    InsertName(index);
    if (url) {
        Http_InUse() = true;
        // The user value is an id, not an allocation, so no free callback is passed.
        if (Http_Get(name, AddExtFetchComplete, nullptr, JobUser(job->id)) < 0) job->state = 13;
    } else if (FileAccess_InSaveArea(name)) {
        std::vector<uint8_t> bytes;
        uint8_t* block = nullptr;
        if (FileAccess_ReadWhole(path, &bytes) && !bytes.empty()) {
            block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
            std::memcpy(block, bytes.data(), bytes.size());
        }
        // Called directly on this thread. If the read failed or the file was empty, block is still
        // null and DataReady puts the job into state 13.
        DataReady(block, bytes.size(), JobUser(job->id));
    } else if (!FileAccess_ReadAsync(path, DataReady, JobUser(job->id))) {
        job->state = 13;
    }
    return index;
}

// The local file is checked before the sprite is touched, so a missing file leaves the old picture
// in place. A deleted slot can be filled again, but it has no name any more and enters none into
// the map.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool collisionFlag, bool removeBack,
                    bool smooth, int32_t xorig, int32_t yorig)
{
    SpriteTable& t = Table();
    if (index < 0 || size_t(index) >= t.sprites.size() || !name) return false;
    if (IsUrl(name)) {
        // Filled when the download completes; the answer now is false.
        if (!t.sprites[size_t(index)]) t.sprites[size_t(index)] = new CSprite();
        Rebind(index);
        StartDownload(name, index, frames, collisionFlag, removeBack, smooth, xorig, yorig);
        return false;
    }
    const std::string path = FileAccess_ReadSide(name);
    if (path.empty()) return false;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        std::fclose(f);
    }
    if (!t.sprites[size_t(index)]) t.sprites[size_t(index)] = new CSprite();
    CSprite* sprite = t.sprites[size_t(index)];
    const bool ok =
        sprite->LoadFromFile(name, frames, collisionFlag ? 1 : 0, removeBack, smooth, xorig, yorig, !removeBack);
    Rebind(index);
    InsertName(index);
    InvalidateBoxes(index);
    return ok;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Data(index);
    if (!source) return -1;
    // Appending may move the table's array of pointers, but not the sprites themselves, so source
    // stays valid.
    const int32_t copyIndex = AppendSlot(nullptr, true);
    CSprite* copy = Table().sprites[size_t(copyIndex)];
    copy->Assign(*source);
    // Applies to bitmap sprites that have frames but no bitmaps of their own: the copy gets
    // bitmaps, then textures and page entries built from them.
    if (copy->bitmaps.empty() && copy->kind == SPRITE_KIND_BITMAP && copy->GenerateFrameBitmaps()) {
        // Keep the drawn size of frames a page stores scaled down.
        std::vector<TexturePageEntry> saved;
        for (const TexturePageEntry* e : copy->frames) saved.push_back(e ? *e : TexturePageEntry());
        // Entries the copy does not own are dropped without being deleted, as they belong
        // elsewhere.
        if (!copy->copiesOwned) copy->frames.clear();
        copy->CreateFrameTextures();
        copy->BuildFrameTPEs();
        for (size_t i = 0; i < saved.size() && i < copy->frames.size(); ++i) {
            // Guards the division below.
            if (saved[i].sourceWidth <= 0) continue;
            // A saved target of 128 from a source of 64 gives 2, so a rebuilt target of 64 grows
            // to 128. The division drops the remainder: 100 from 64 gives 1 and the frame is left
            // as built. The factor from the widths is used for the height as well.
            const int32_t s = saved[i].targetWidth / saved[i].sourceWidth;
            if (s <= 1) continue;
            TexturePageEntry* e = copy->frames[i];
            e->targetWidth = int16_t(e->targetWidth * s);
            e->targetHeight = int16_t(e->targetHeight * s);
            e->originalWidth = e->targetWidth;
            e->originalHeight = e->targetHeight;
        }
    }
    Rebind(copyIndex);
    return copyIndex;
}

// The source must hold a sprite. The destination may be a deleted slot, which gets a new sprite,
// but it must lie inside the table. It keeps its own index and name.
bool Sprite_Assign(int32_t dest, int32_t src)
{
    SpriteTable& t = Table();
    const int32_t count = int32_t(t.sprites.size());
    if (src < 0 || src >= count || dest < 0 || dest >= count || !t.sprites[size_t(src)]) return false;
    if (!t.sprites[size_t(dest)]) t.sprites[size_t(dest)] = new CSprite();
    t.sprites[size_t(dest)]->Assign(*t.sprites[size_t(src)]);
    Rebind(dest);
    return true;
}

bool Sprite_Delete(int32_t index)
{
    SpriteTable& t = Table();
    if (!Sprite_Exists(index)) return false;
    // Loads still running for this sprite are cancelled before it is deleted, so none of them
    // completes into it.
    if (TextureLoadManager* m = TextureLoadManager_Get()) m->CancelSpriteLoads(index);
    delete t.sprites[size_t(index)];
    t.sprites[size_t(index)] = nullptr;
    if (char* name = t.names[size_t(index)]) {
        const auto it = t.byName.find(name);
        // The map may point to a later sprite of the same name. If sprites 2 and 5 share one and
        // the map says 5, deleting 2 leaves the entry alone.
        if (it != t.byName.end() && it->second == index) t.byName.erase(it);
        MemoryManager::Free(name);
        t.names[size_t(index)] = nullptr;
    }
    Asset_NamesChanged();
    return true;
}

// Connects the load manager and the extension interface to the functions above. It has to run
// before the first sprite load finishes, as the manager builds frames and posts events through
// these hooks.
void Sprite_InstallLoadHooks()
{
    SpriteLoadHooks hooks;
    hooks.spriteExists = JobSpriteExists;
    hooks.buildFrames = CompleteAsyncLoad;
    hooks.postEvent = PostJobEvent;
    hooks.releaseSkeleton = ReleaseJobSkeleton;
    TextureLoad_SetSpriteLoadHooks(hooks);
    // The extension table's sprite slots.
    RunnerSpriteHooks extension;
    // Stored as untyped pointers, so whoever calls them must cast back to exactly these
    // signatures.
    extension.complete = reinterpret_cast<void*>(&Sprite_AddAsyncComplete);
    extension.freeRecord = reinterpret_cast<void*>(&Sprite_FreeDownloadRecord);
    extension.prepare = [](int32_t* index, int32_t xorig, int32_t yorig, int32_t frames, int32_t flags) -> void* {
        return Sprite_PrepareAsyncAdd(index, xorig, yorig, frames, flags);
    };
    RunnerInterface_SetSpriteHooks(extension);
}

// ---- Loading and teardown.

void Sprite_LoadTableBegin(uint32_t count);
void Sprite_LoadTableSet(uint32_t index, CSprite* sprite, const char* name);

// Empties the table and sizes it for count sprites, all null. Sprite_LoadTableSet then fills the
// slots and does no range check, so its index must be below count.
void Sprite_LoadTableBegin(uint32_t count)
{
    Sprite_Shutdown();
    SpriteTable& t = Table();
    // Set after the shutdown above, which clears it.
    t.fromFile = true;
    t.sprites.assign(count, nullptr);
    t.names.assign(count, nullptr);
}

// The table takes over the sprite and copies the name. Meant for a slot that is still empty: what
// was there before is not freed.
void Sprite_LoadTableSet(uint32_t index, CSprite* sprite, const char* name)
{
    SpriteTable& t = Table();
    t.sprites[index] = sprite;
    t.names[index] = CopyText(name ? name : "");
    Rebind(int32_t(index));
    InsertName(int32_t(index));
}

// Textures are made before the page entries, the same order Sprite_Duplicate uses. Deleted or
// unfilled slots are skipped.
void Sprite_InitTextures()
{
    for (CSprite* s : Table().sprites) {
        if (!s) continue;
        s->CreateFrameTextures();
        s->BuildFrameTPEs();
    }
}

// Sprites go before the names because they hold borrowed pointers to them.
void Sprite_Shutdown()
{
    SpriteTable& t = Table();
    for (CSprite* sprite : t.sprites) delete sprite;
    for (char* name : t.names) MemoryManager::Free(name);
    // Their own sequences go with them: a sprite added later at the same
    // index has none.
    Sequence_FreeSpriteSequences();
    t.sprites.clear();
    t.names.clear();
    t.byName.clear();
    t.fromFile = false;
    Asset_NamesChanged();
}

// Sprites from a game file point into its image, so they have to go before the image does. Sprites
// added at run time to such a table go with them; a table not filled from a file is left alone.
void Sprite_ReleaseGameFile()
{
    if (Table().fromFile) Sprite_Shutdown();
}

// ---- Downloads through the HTTP client (also started by extensions).

int32_t Sprite_AddAsyncComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    const auto* record = static_cast<const SpriteDownloadRecord*>(user);
    const int64_t length = ResponseBytes(request);
    const int32_t status = request->httpStatus;
    const char* url = request->url ? request->url : "";
    *map = CreateDsMap(4, "filename", 0.0, url, "id", double(record ? record->sprite : -1), nullptr, "http_status",
                       double(status), nullptr, "status", length > 0 ? 0.0 : -1.0, nullptr);
    CSprite* sprite = record ? Sprite_Data(record->sprite) : nullptr;
    // A 404 with a body, or a sprite deleted during the download, ends here: the event goes out
    // and no sprite is changed.
    if (status != 200 || length <= 0 || !sprite) return kEventImageLoaded;
    const bool removeBack = (record->flags & 2) != 0;
    // JPEG, GIF and PNG only, as for files.
    const bool loaded = sprite->LoadFromData(request->data, uint64_t(length), record->frames, record->flags & 1, removeBack,
                             (record->flags & 4) != 0, record->xorigin, record->yorigin, !removeBack);
    if (!loaded) DebugConsole.Output("Failed to decode data in Sprite_Add %s\n", url);
    Rebind(record->sprite);
    InvalidateBoxes(record->sprite);
    return kEventImageLoaded;
}

void Sprite_FreeDownloadRecord(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SpriteDownloadRecord*>(request->userData);
    // Nulled so that a second call deletes nothing.
    request->userData = nullptr;
}

// For downloads started elsewhere: reserves a named, empty sprite and returns the record to pass
// along as user data. The flags use the same bits as StartDownload. The caller holds the record
// until Sprite_FreeDownloadRecord deletes it.
SpriteDownloadRecord* Sprite_PrepareAsyncAdd(int32_t* index, int32_t xorig, int32_t yorig, int32_t frames,
                                             int32_t flags)
{
    const int32_t slot = AppendSlot(nullptr, true);
    if (index) *index = slot;
    return new SpriteDownloadRecord{slot, frames, xorig, yorig, flags};
}
