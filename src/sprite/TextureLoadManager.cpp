// The texture load manager (TextureLoadManager.h): page requests that read
// and decode one external page, group requests that run a page request for
// each page of a group, and their queues.
#include "sprite/TextureLoadManager.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "extension/File_Access.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/TextureGroup.h"
#include "sprite/Texture_Device.h"

namespace {

// Runs texture loads as small state machines: a page request finds its file, reads it, may decode
// it and hands it to the device, while a group request starts a page request per valid texture and
// waits for the group's flags. A synchronous load loops over the steps on the spot and never
// enters a queue; an asynchronous one is queued by its first step and then advanced by Update.
// Worker completions find their request by id under the lock and change its state, which a later
// step picks up. Cancelling only sets a flag; the stepping code does the cleanup.
TextureLoadManager* g_manager = nullptr;

// Callbacks carry the request's id in the user pointer, not its address, so a completion that
// arrives after the request was deleted finds nothing instead of touching freed memory.
void* IdAsUser(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t UserAsId(void* user) { return int32_t(intptr_t(user)); }

void FreeBytes(TexturePageRequest* r)
{
    // The exchange leaves null behind, so a later cleanup of the same request cannot free the
    // block twice.
    MemoryManager::Free(r->fileData.exchange(nullptr));
    r->fileSize = 0;
}
void FreePixels(TexturePageRequest* r) { MemoryManager::Free(r->pixels.exchange(nullptr)); }

void DecodedPlain(uint8_t* pixels, int32_t w, int32_t h, void* user)
{
    TextureLoadManager::OnPageDecoded(pixels, w, h, UserAsId(user));
}
// Adapter for the decoders whose callback has an extra bool; the value is not used.
void DecodedFlag(uint8_t* pixels, int32_t w, int32_t h, void* user, bool)
{
    TextureLoadManager::OnPageDecoded(pixels, w, h, UserAsId(user));
}
void FileRead(uint8_t* bytes, uint64_t size, void* user)
{
    TextureLoadManager::OnPageFileRead(bytes, size, UserAsId(user));
}

// The decoder by the first four bytes: 1 PNG, 2 QOIF, 3 GIF, 4 JPEG, -1.
int32_t DecoderFor(const uint8_t* data, uint64_t size)
{
    switch (Image_Format(data, size)) {
    case ImageFormat::PNG: return 1;
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked: return 2;
    case ImageFormat::GIF: return 3;
    case ImageFormat::JPEG: return 4;
    case ImageFormat::Unknown: break;
    }
    return -1;
}

// Adds at the tail, so requests are stepped in the order they were queued. The caller holds
// m_mutex.
template <class R>
void Append(R*& head, R*& tail, int32_t& count, R* r)
{
    r->previous = tail;
    r->next = nullptr;
    if (tail) tail->next = r;
    else head = r;
    tail = r;
    ++count;
}

// The caller holds m_mutex, and r must be in this list. r's own links are left as they were, and r
// is not deleted.
template <class R>
void Unlink(R*& head, R*& tail, int32_t& count, R* r)
{
    if (r->previous) r->previous->next = r->next;
    else head = r->next;
    if (r->next) r->next->previous = r->previous;
    else tail = r->previous;
    --count;
}

// Makes a device texture from the request's bytes and fills the record;
// the bytes are freed (the device keeps a copy).
bool CreateFromBytes(TexturePageRequest* r)
{
    uint8_t* bytes = r->fileData.load();
    const uint64_t size = r->fileSize.load();
    MainConsole.Output("Loaded texture - %s - %d(%08x)\n", r->fileName.c_str(), int(size), unsigned(size));
    // The size stays -1 unless Image_GetSize fills it in; without a positive width and height the
    // device is not asked for a texture.
    int32_t w = -1, h = -1;
    Image_GetSize(bytes, size, &w, &h);
    const TextureDevice& device = Texture_Device();
    D3DTexture* texture = device.createFromImage && w > 0 && h > 0
                              ? device.createFromImage(bytes, int64_t(size), w, h, true, true)
                              : nullptr;
    // Freed on success and failure alike, so a request cannot go back to an earlier step and use
    // these bytes again.
    FreeBytes(r);
    if (!texture) return false;
    GR_Texture_SetDevice(r->record, r->texture, texture, w, h);
    return true;
}

}  // namespace

// Returns the value before the count, so a fresh counter gives 0 first. At 2147483647 that value
// is returned and 0 is stored. A failed exchange reloads value, and the loop then works out next
// again, so two callers never take the same step of the counter.
int32_t TextureLoad_NextId(std::atomic<int32_t>& counter)
{
    int32_t value = counter.load();
    int32_t next;
    do {
        next = value == INT32_MAX ? 0 : value + 1;
    } while (!counter.compare_exchange_weak(value, next));
    return value;
}

std::atomic<int32_t>& TextureLoadManager::PageIdCounter()
{
    static std::atomic<int32_t> counter{0};
    return counter;
}

std::atomic<int32_t>& TextureLoadManager::GroupIdCounter()
{
    static std::atomic<int32_t> counter{0};
    return counter;
}

void TextureLoadManager::CreateMutex()
{
    if (!m_mutex.impl) Mutex_Create(&m_mutex, "TextureLoadMutex");
}

// The new request is in no queue yet. Its first asynchronous step appends it, and from then on
// Update deletes it; after a synchronous run the caller does.
TexturePageRequest* TextureLoadManager::NewPageRequest(int32_t texture, bool prefetch)
{
    auto* r = new TexturePageRequest();
    r->id = TextureLoad_NextId(PageIdCounter());
    r->texture = texture;
    r->prefetch = prefetch;
    return r;
}

TextureGroupRequest* TextureLoadManager::NewGroupRequest(int32_t group, bool prefetch)
{
    auto* r = new TextureGroupRequest();
    r->id = TextureLoad_NextId(GroupIdCounter());
    r->group = group;
    r->prefetch = prefetch;
    return r;
}

// Does not unlink, so a queued request must be taken out of the list first.
void TextureLoadManager::DeletePageRequest(TexturePageRequest* request)
{
    FreeBytes(request);
    FreePixels(request);
    delete request;
}

// The caller must hold m_mutex, and may use the result on a worker only while it does, since
// Update unlinks and deletes under the same lock. Synchronous requests are not in the list and are
// not found.
TexturePageRequest* TextureLoadManager::FindPageById(int32_t id)
{
    for (TexturePageRequest* r = m_pageHead; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

// Takes ownership of bytes: they end up in the request or are freed here, whichever way the call
// ends.
void TextureLoadManager::OnPageFileRead(uint8_t* bytes, uint64_t size, int32_t requestId)
{
    TextureLoadManager* m = g_manager;
    if (!m) {
        MemoryManager::Free(bytes);
        return;
    }
    MutexLock lock(&m->m_mutex);
    TexturePageRequest* r = m->FindPageById(requestId);
    // A request cancelled during its read has already left kPageReading, so its late bytes are
    // dropped here.
    if (!r || r->state.load() != kPageReading) {
        MemoryManager::Free(bytes);
        return;
    }
    if (bytes && size) {
        // Size and data go in before the state, because StepPage reads the state without the lock
        // and uses the bytes as soon as it sees the new value. An empty file takes the other
        // branch and counts as missing.
        r->fileSize = size;
        r->fileData = bytes;
        r->state = r->prefetch ? kPageDecode : kPageCreate;
    } else {
        MemoryManager::Free(bytes);
        r->state = kPageFileMissing;
    }
}

// Takes ownership of pixels in the same way as OnPageFileRead does for bytes. Null pixels mean
// that the decode failed.
void TextureLoadManager::OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId)
{
    TextureLoadManager* m = g_manager;
    if (!m) {
        MemoryManager::Free(pixels);
        return;
    }
    MutexLock lock(&m->m_mutex);
    TexturePageRequest* r = m->FindPageById(requestId);
    if (!r || r->state.load() != kPageDecoding) {
        MemoryManager::Free(pixels);
        return;
    }
    if (pixels) {
        r->pixelWidth = width;
        r->pixelHeight = height;
        r->pixels = pixels;
        r->state = kPageDecoded;
    } else {
        // Only the state changes here; the file bytes stay with the request until it is deleted,
        // and the record's error is set by the main thread's next step.
        r->state = kPageDecodeFailed;
    }
}

// A synchronous run goes New, Locate, Create, then Fetch when prefetching, Done, Finished. It
// never enters kPageReading or kPageDecoding, so the loop cannot end up waiting for a worker. The
// result is that of the last step: true only if the request ended by way of Done or Cancelled with
// a record.
bool TextureLoadManager::LoadTextureFile(TexturePageRequest* request, bool asynchronous)
{
    if (asynchronous) return StepPage(request, true);
    bool ok = false;
    while (request->state.load() != kPageFinished) ok = StepPage(request, false);
    return ok;
}

// One step. A cancelled request goes to "cancelled" from any working state,
// except while a worker decodes its bytes: it waits for the decode so the
// bytes are not freed under the worker.
bool TextureLoadManager::StepPage(TexturePageRequest* r, bool asynchronous)
{
    // Read once, so a change made by a worker during this step is handled by the next one.
    const int32_t state = r->state.load();
    // kPageNew lies outside the range, so a request cancelled before its first step is still
    // queued and can be removed by Update. A cancelled read needs no waiting: its completion sees
    // the changed state and frees its own bytes.
    if (r->cancelled && state >= kPageLocate && state <= kPageFetch && state != kPageDecoding) {
        FreeBytes(r);
        FreePixels(r);
        r->state = kPageCancelled;
        return false;
    }
    auto resident = [r] { return r->record && GR_Texture_IsResident(r->record); };
    // Marks the record and enters a failure state; the step after that refreshes the group and
    // finishes the request.
    auto fail = [r](int32_t to) {
        if (r->record) r->record->loadError = -1;
        r->state = to;
        return false;
    };
    switch (state) {
    case kPageNew:
        r->record = GR_Texture_Find(r->texture);
        r->state = r->record ? kPageLocate : kPageNoTexture;
        // Queued even when no record was found, because Update is what finishes and deletes
        // asynchronous requests.
        if (asynchronous) {
            MutexLock lock(&m_mutex);
            Append(m_pageHead, m_pageTail, m_pageCount, r);
        }
        return false;
    case kPageLocate: {
        if (!r->record) {
            r->state = kPageNoTexture;
            return false;
        }
        // Another request or a draw may have loaded the texture already; then nothing is read, and
        // a prefetch still goes on to prepare it.
        if (resident()) {
            r->state = r->prefetch ? kPageFetch : kPageDone;
            return false;
        }
        r->fileName = TextureGroup_PageFileName(r->texture);
        const bool inSave = FileAccess_InSaveArea(r->fileName.c_str());
        const std::string path = FileAccess_ReadSide(r->fileName.c_str());
        // A file in the save area is read right here even for an asynchronous request; only other
        // files go to a worker.
        if (!inSave && asynchronous) {
            // Set before the read is started, since OnPageFileRead discards bytes for a request in
            // any other state. If the read cannot be started, fail replaces it.
            r->state = kPageReading;
            if (path.empty() || !FileAccess_ReadAsync(path, FileRead, IdAsUser(r->id))) return fail(kPageFileMissing);
            return false;
        }
        std::vector<uint8_t> bytes;
        if (path.empty() || !FileAccess_ReadWhole(path, &bytes) || bytes.empty()) return fail(kPageFileMissing);
        // Copied out of the vector into a MemAlloc block, because FreeBytes hands fileData to
        // MemoryManager::Free.
        auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        r->fileSize = bytes.size();
        r->fileData = block;
        // Only an asynchronous prefetch decodes on a worker. Any other load lets the device make
        // the texture straight from the file's bytes.
        r->state = asynchronous && r->prefetch ? kPageDecode : kPageCreate;
        return false;
    }
    // Nothing to do until OnPageFileRead or OnPageDecoded changes the state.
    case kPageReading:
    case kPageDecoding:
        return false;
    case kPageDecode: {
        if (resident()) {
            FreeBytes(r);
            r->state = r->prefetch ? kPageFetch : kPageDone;
            return false;
        }
        const uint8_t* bytes = r->fileData.load();
        const uint64_t size = r->fileSize.load();
        if (!bytes) return fail(kPageFileMissing);
        r->decoder = DecoderFor(bytes, size);
        // Must come before the decode is queued: a fast worker may finish at once, and
        // OnPageDecoded accepts pixels only in this state.
        r->state = kPageDecoding;
        bool queued = false;
        switch (r->decoder) {
        case 1: queued = ReadPNG_Async(bytes, size, DecodedPlain, IdAsUser(r->id), -1, true); break;
        case 2: queued = ReadQOIF_Async(bytes, size, DecodedFlag, IdAsUser(r->id), -1, true); break;
        case 3: queued = ReadGIF_Async(bytes, size, DecodedPlain, IdAsUser(r->id), -1, true); break;
        case 4: queued = ReadJPEG_Async(bytes, size, DecodedFlag, IdAsUser(r->id), -1, true); break;
        default: break;
        }
        // With an unknown format or a refused job no completion will come, so the request falls
        // back to creating the texture from the bytes it still holds.
        if (!queued) r->state = kPageCreate;
        return false;
    }
    case kPageCreate:
        if (resident()) {
            FreeBytes(r);
            r->state = r->prefetch ? kPageFetch : kPageDone;
            return false;
        }
        // CreateFromBytes frees the bytes even when it fails, so the failure path has only the
        // error to record.
        if (!r->fileData.load() || !CreateFromBytes(r)) return fail(kPageFileMissing);
        r->state = r->prefetch ? kPageFetch : kPageDone;
        return false;
    case kPageDecoded: {
        if (resident()) {
            FreeBytes(r);
            FreePixels(r);
            r->state = kPageDone;
            return false;
        }
        // The file bytes were kept through the decode because the texture is made from them first;
        // the decoded pixels are uploaded into it afterwards.
        if (!r->fileData.load() || !CreateFromBytes(r)) {
            FreePixels(r);
            return fail(kPageFileMissing);
        }
        const TextureDevice& device = Texture_Device();
        // Taken out of the request, so this step owns the pixels and frees them whether or not the
        // device has an upload function.
        uint8_t* pixels = r->pixels.exchange(nullptr);
        if (device.upload) device.upload(r->record->deviceTexture, pixels, r->pixelWidth, r->pixelHeight);
        MemoryManager::Free(pixels);
        r->state = kPageDone;
        return false;
    }
    case kPageFetch: {
        const TextureDevice& device = Texture_Device();
        if (!r->record->borrowed && r->record->deviceTexture && device.prepare)
            device.prepare(r->record->deviceTexture);
        r->state = kPageDone;
        return false;
    }
    // A cancelled load also refreshes the group and returns true when it has a record, so true
    // does not by itself mean that the texture is resident.
    case kPageDone:
    case kPageCancelled:
        if (r->record) GR_Texture_RefreshGroupState(r->texture);
        r->state = kPageFinished;
        return r->record != nullptr;
    case kPageNoTexture:
    case kPageFileMissing:
    case kPageDecodeFailed:
        if (r->record) {
            // Needed for kPageDecodeFailed, which a worker sets without touching the record; the
            // states entered through fail have this value already.
            r->record->loadError = -1;
            GR_Texture_RefreshGroupState(r->texture);
        }
        r->state = kPageFinished;
        return false;
    default:
        return false;
    }
}

// The caller has checked that the group exists. Ids without a texture are skipped: of five ids
// with one invalid, an asynchronous run leaves pagesPending at 4. A synchronous run loads and
// deletes each page in turn, so the count stays 0.
void TextureLoadManager::StartPageRequests(TextureGroupRequest* request, bool asynchronous)
{
    TextureGroup* group = TextureGroup_Get(request->group);
    request->pagesPending = 0;
    for (int32_t id : group->textures) {
        if (!GR_Texture_Find(id)) continue;
        TexturePageRequest* page = NewPageRequest(id, request->prefetch);
        LoadTextureFile(page, asynchronous);
        if (!asynchronous) DeletePageRequest(page);
        else ++request->pagesPending;
    }
}

// The synchronous loop always ends, because StepGroup leaves kGroupWaiting in a single step when
// it is not asynchronous. The result is also true for a cancelled request.
bool TextureLoadManager::QueueFetch(TextureGroupRequest* request, bool asynchronous)
{
    if (!asynchronous) {
        bool ok = false;
        while (request->state.load() != kGroupFinished) ok = StepGroup(request, false);
        return ok;
    }
    return StepGroup(request, true);
}

bool TextureLoadManager::StepGroup(TextureGroupRequest* r, bool asynchronous)
{
    TextureGroup* group = TextureGroup_Get(r->group);
    switch (r->state.load()) {
    case kGroupNew:
        if (group) {
            StartPageRequests(r, asynchronous);
            r->state = kGroupWaiting;
        } else {
            r->state = kGroupInvalid;
        }
        // The lock is taken only now, since StartPageRequests takes it itself to queue each page.
        // An invalid group is queued too, so that Update can delete the request.
        if (asynchronous) {
            MutexLock lock(&m_mutex);
            Append(m_groupHead, m_groupTail, m_groupCount, r);
        }
        return false;
    case kGroupWaiting:
        // Brings the group's flags up to date before the tests below. Their order matters:
        // cancellation wins over everything, and a failed page ends the wait even if others are
        // still loading.
        if (group) TextureGroup_RefreshState(r->group);
        if (r->cancelled) r->state = kGroupCancelled;
        else if (!group) r->state = kGroupInvalid;
        else if (group->failed) r->state = kGroupFailed;
        else if (group->loaded && (!r->prefetch || group->fetched)) r->state = kGroupLoaded;
        // Every page request has finished (a synchronous run, or the last
        // queued one removed): a group that still does not count as loaded
        // (a listed id that names no texture) never will, so the wait ends
        // as a failure.
        else if (!asynchronous || r->pagesPending == 0) r->state = kGroupFailed;
        return false;
    case kGroupLoaded:
    case kGroupCancelled:
        r->state = kGroupFinished;
        return true;
    case kGroupInvalid:
    case kGroupFailed:
        r->state = kGroupFinished;
        return false;
    default:
        return false;
    }
}

// Returns true only when a synchronous call has just loaded the group. A group that is already
// loaded, one already queued and every asynchronous call give false.
bool TextureLoadManager::LoadGroup(int32_t index, bool prefetch, bool asynchronous)
{
    TextureGroup* group = TextureGroup_Get(index);
    if (!group) {
        MainConsole.Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (group->loaded && (!prefetch || group->fetched)) return false;
    // A queued prefetch covers a plain load, but a queued plain load does not cover a prefetch,
    // which then gets its own request.
    if (FindGroupRequest(index, prefetch) >= 0) return false;
    TextureGroupRequest* r = NewGroupRequest(index, prefetch);
    QueueFetch(r, asynchronous);
    // The request now belongs to the queue and must not be touched or deleted here.
    if (asynchronous) return false;
    group = TextureGroup_Get(index);
    const bool done = group && group->loaded && (!prefetch || group->fetched);
    delete r;
    return done;
}

bool TextureLoadManager::UnloadGroup(int32_t index)
{
    TextureGroup* group = TextureGroup_Get(index);
    if (!group) {
        MainConsole.Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (group->loadKind == 0) {
        MainConsole.Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                           group->name);
        return false;
    }
    // Cancelled before the textures are freed; otherwise a page load still in the queue could make
    // its texture again after the unload.
    CancelGroupRequests(index, true);
    if (Texture_Device().flushBatch) Texture_Device().flushBatch();
    for (int32_t id : group->textures)
        if (GR_Texture_Find(id)) GR_Texture_Free(id);
    TextureGroup_RefreshState(index);
    return true;
}

// Only sets flags; the requests stay queued until Update steps them to their end. A page without a
// record belongs to no known group and is passed over.
void TextureLoadManager::CancelGroupRequests(int32_t index, bool withPages)
{
    MutexLock lock(&m_mutex);
    for (TextureGroupRequest* r = m_groupHead; r; r = r->next)
        if (r->group == index) r->cancelled = true;
    if (!withPages) return;
    for (TexturePageRequest* r = m_pageHead; r; r = r->next)
        if (r->record && r->record->group == index) r->cancelled = true;
}

// With withGroups, each queued load of the group that holds the texture is cancelled too, but the
// group's other page requests run on.
void TextureLoadManager::CancelTextureRequests(int32_t texture, bool withGroups)
{
    MutexLock lock(&m_mutex);
    for (TexturePageRequest* r = m_pageHead; r; r = r->next) {
        if (r->texture != texture) continue;
        r->cancelled = true;
        if (!withGroups || !r->record) continue;
        for (TextureGroupRequest* g = m_groupHead; g; g = g->next)
            if (g->group == r->record->group) g->cancelled = true;
    }
}

bool TextureLoadManager::HasPageRequest(int32_t texture, bool prefetch)
{
    MutexLock lock(&m_mutex);
    for (TexturePageRequest* r = m_pageHead; r; r = r->next)
        if (r->texture == texture && (!prefetch || r->prefetch)) return true;
    return false;
}

// A plain query matches both kinds of request, a prefetch query only a prefetching one. Ids start
// at 0, so callers must test for >= 0, not for nonzero.
int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool prefetch)
{
    MutexLock lock(&m_mutex);
    for (TextureGroupRequest* r = m_groupHead; r; r = r->next)
        if (r->group == group && (!prefetch || r->prefetch)) return r->id;
    return -1;
}

int32_t TextureLoadManager::PageQueueLength()
{
    MutexLock lock(&m_mutex);
    return m_pageCount;
}

int32_t TextureLoadManager::GroupQueueLength()
{
    MutexLock lock(&m_mutex);
    return m_groupCount;
}

// Steps run outside the lock (a step may start a read or a decode whose
// completion takes it); only the walk and the unlinking hold it. Requests
// are only ever unlinked here, on the main thread, so the walk's next
// pointer stays valid across a step.
void TextureLoadManager::Update()
{
    TexturePageRequest* page;
    {
        MutexLock lock(&m_mutex);
        page = m_pageHead;
    }
    while (page) {
        StepPage(page, true);
        MutexLock lock(&m_mutex);
        // Read after the step and under the lock, so a request appended during the step is still
        // reached in this walk.
        TexturePageRequest* next = page->next;
        if (page->state.load() == kPageFinished) {
            Unlink(m_pageHead, m_pageTail, m_pageCount, page);
            // Must run before the page is deleted. Group requests are matched by the record's
            // group, and the count stops at 0. As groups are stepped after pages, a group sees its
            // last page's end in the same Update.
            for (TextureGroupRequest* g = m_groupHead; g; g = g->next)
                if (page->record && g->group == page->record->group && g->pagesPending > 0) --g->pagesPending;
            DeletePageRequest(page);
        }
        page = next;
    }
    AsyncImageJob* load;
    {
        MutexLock lock(&m_mutex);
        load = m_spriteHead;
    }
    while (load) {
        StepSpriteLoad(load, true);
        MutexLock lock(&m_mutex);
        AsyncImageJob* next = load->next;
        if (load->state.load() == 11) {
            Unlink(m_spriteHead, m_spriteTail, m_spriteCount, load);
            // Runs with the lock held, and so does the releaseSkeleton hook it calls.
            ReleaseSpriteLoad(load);
        }
        load = next;
    }
    TextureGroupRequest* group;
    {
        MutexLock lock(&m_mutex);
        group = m_groupHead;
    }
    while (group) {
        StepGroup(group, true);
        MutexLock lock(&m_mutex);
        TextureGroupRequest* next = group->next;
        // A group that has just become loaded goes through kGroupFinished in the next Update and
        // is deleted then.
        if (group->state.load() == kGroupFinished) {
            Unlink(m_groupHead, m_groupTail, m_groupCount, group);
            delete group;
        }
        group = next;
    }
}

TextureLoadManager* TextureLoadManager_Create()
{
    if (!g_manager) {
        g_manager = new TextureLoadManager();
        g_manager->CreateMutex();
    }
    return g_manager;
}

TextureLoadManager* TextureLoadManager_Get() { return g_manager; }
