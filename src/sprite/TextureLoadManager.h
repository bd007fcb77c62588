// The texture load manager: the one global object that owns the queues of
// page and group loads, stepped once per frame at the start of the draw
// phase (Update). Draws reach it through GR_Texture_EnsureLoaded, scripts
// through the texture-group builtins.
//
// Threads: the main thread creates, steps and removes every request. Worker
// threads only read files and decode images; their completions
// (OnPageFileRead, OnPageDecoded) take the lock, find the request by id and
// store their results. A request's state and result fields are atomics, as
// a worker may write them while the main thread reads. The lock
// ("TextureLoadMutex") guards the queues; it is never held while a new
// request is queued, and a completion for a request that is gone (finished,
// cancelled and removed) changes nothing.
//
// Lifetime: made once at start-up (before the game file is read, since
// loading may queue work on it) and kept for the rest of the process; a
// second start-up in the same process finds it and keeps it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Thread.h"
#include "sprite/Texture_PageEntry.h"

struct TextureRecord;

// Page request states.
enum : int32_t {
    kPageNew = 0,
    kPageLocate = 1,
    kPageReading = 2,
    kPageDecode = 3,
    kPageDecoding = 4,
    kPageCreate = 5,
    kPageDecoded = 6,
    kPageFetch = 7,
    kPageDone = 8,
    kPageCancelled = 9,
    kPageFinished = 10,
    kPageNoTexture = 11,
    kPageFileMissing = 12,
    kPageDecodeFailed = 13,
};

// Group request states.
enum : int32_t {
    kGroupNew = 0,
    kGroupWaiting = 1,
    kGroupLoaded = 2,
    kGroupCancelled = 3,
    kGroupFinished = 4,
    kGroupInvalid = 5,
    kGroupFailed = 6,
};

struct TexturePageRequest {
    int32_t id = 0;
    int32_t texture = -1;
    bool prefetch = false;
    std::string fileName;
    std::atomic<uint8_t*> fileData{nullptr};  // tracked allocator
    std::atomic<uint64_t> fileSize{0};
    std::atomic<uint8_t*> pixels{nullptr};    // tracked allocator
    std::atomic<int32_t> pixelWidth{0}, pixelHeight{0};
    int32_t decoder = -1;  // 1 PNG, 2 QOIF, 3 GIF, 4 JPEG
    std::atomic<int32_t> state{kPageNew};
    std::atomic<bool> cancelled{false};
    TextureRecord* record = nullptr;
    TexturePageRequest* next = nullptr;
    TexturePageRequest* previous = nullptr;
};

struct TextureGroupRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool prefetch = false;
    std::atomic<int32_t> state{kGroupNew};
    std::atomic<bool> cancelled{false};
    // Page requests not yet finished; a synchronous wait ends at 0 even
    // when the group can never count as loaded (an invalid listed id).
    int32_t pagesPending = 0;
    TextureGroupRequest* next = nullptr;
    TextureGroupRequest* previous = nullptr;
};

// One asynchronous sprite_add_ext load of a skeleton sprite: made and
// filled by the sprite table, stepped here (StepSpriteLoad). The states:
// 0 new, 1 waiting for the skeleton files, 2 files in, 3 reading the page
// images, 4 pages read, 5 decoding, 6 decoded, 7 built, 8 cancelled, 9 and
// 10 ended without an event, 11 to be released, 12 no sprite, skeleton or
// pages, 13 a read could not be queued, 14 a decode could not be queued,
// 15 the frames could not be built. Workers only store into their page's
// slots and change the state word; the main thread reads the slots after
// it sees the state they set.
struct AsyncImageJob {
    int32_t id = 0;
    int32_t sprite = -1;
    std::atomic<int32_t> state{0};
    std::atomic<bool> cancelled{false};
    bool endWithoutEvent = false;  // ends the load without an event
    void* skeleton = nullptr;      // the skeleton data (the sprite table's)
    std::vector<std::string> pageFiles;
    std::vector<uint8_t*> pageData;  // tracked allocator, per page
    std::vector<uint64_t> pageSizes;
    std::vector<uint8_t*> pixels;    // decoded, per page
    std::vector<int32_t> widths, heights;
    std::atomic<int32_t> pendingReads{0};
    std::string fileName;
    // A skeleton load's files: "<folder><base>.atlas" and ".json". Kept
    // with the job rather than in a parse task of its own, which a queue
    // dropped at shutdown would never free.
    std::string skeletonFolder, skeletonBase;
    int32_t httpStatus = 0;
    // An image load of sprite_add_ext: the file's bytes go in pageData[0]
    // and the decoded pixels in pixels[0]; the decoder's worker cuts the
    // frames (one trimmed entry each, page -1 until completion) and the
    // joint bounds, then sets state 6.
    bool isImage = false;
    int32_t frames = 1;
    int32_t xorigin = 0, yorigin = 0;
    bool upload = false;
    std::vector<TexturePageEntry> entries;
    float left = 0, right = 0, top = 0, bottom = 0;
    AsyncImageJob* next = nullptr;
    AsyncImageJob* previous = nullptr;
};

// What a skeleton load needs of the sprite table above.
struct SpriteLoadHooks {
    bool (*spriteExists)(int32_t sprite) = nullptr;
    // Builds the sprite's frames from the decoded pages; false on failure.
    bool (*buildFrames)(AsyncImageJob* job) = nullptr;
    // Posts the image-loaded async event with the status.
    void (*postEvent)(AsyncImageJob* job, int32_t status) = nullptr;
    // Frees the skeleton data.
    void (*releaseSkeleton)(AsyncImageJob* job) = nullptr;
};
void TextureLoad_SetSpriteLoadHooks(const SpriteLoadHooks& hooks);

// A request id counter: hands out its value, then counts on, restarting at
// 0 where it would turn negative.
int32_t TextureLoad_NextId(std::atomic<int32_t>& counter);

class TextureLoadManager {
public:
    TextureLoadManager() = default;
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    // Makes the manager's lock "TextureLoadMutex" (once).
    void CreateMutex();
    // Steps every queued request once and removes the finished ones.
    void Update();

    bool LoadGroup(int32_t group, bool prefetch, bool asynchronous);
    bool UnloadGroup(int32_t group);
    // One step of a group request (queued when asynchronous).
    bool QueueFetch(TextureGroupRequest* request, bool asynchronous);
    // One step of a page request (queued when asynchronous); a synchronous
    // call runs it to its end.
    bool LoadTextureFile(TexturePageRequest* request, bool asynchronous);

    static void OnPageFileRead(uint8_t* bytes, uint64_t size, int32_t requestId);
    static void OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);

    // One step of a skeleton sprite load (queued when asynchronous).
    bool StepSpriteLoad(AsyncImageJob* job, bool asynchronous);
    static void ReleaseSpriteLoad(AsyncImageJob* job);

    void CancelGroupRequests(int32_t group, bool withPages);
    void CancelTextureRequests(int32_t texture, bool withGroups);
    void CancelSpriteLoads(int32_t sprite);
    AsyncImageJob* FindSpriteLoad(int32_t id);
    int32_t SpriteLoadQueueLength();

    // Under the lock: the queued page request for a texture (with prefetch
    // when asked), the queued group request's id, or none / -1.
    bool HasPageRequest(int32_t texture, bool prefetch);
    int32_t FindGroupRequest(int32_t group, bool prefetch);
    int32_t PageQueueLength();
    int32_t GroupQueueLength();

    TexturePageRequest* NewPageRequest(int32_t texture, bool prefetch);
    TextureGroupRequest* NewGroupRequest(int32_t group, bool prefetch);
    static void DeletePageRequest(TexturePageRequest* request);

    // Settings (texturegroup_set_mode and the defaults).
    bool implicitLoading = true;
    bool debugMessages = false;
    bool asyncLoading = true;
    int32_t fallbackSprite = -1;

    // The id counters, for tests of the wrap.
    static std::atomic<int32_t>& PageIdCounter();
    static std::atomic<int32_t>& GroupIdCounter();

private:
    bool StepPage(TexturePageRequest* request, bool asynchronous);
    bool StepGroup(TextureGroupRequest* request, bool asynchronous);
    void StartPageRequests(TextureGroupRequest* request, bool asynchronous);
    TexturePageRequest* FindPageById(int32_t id);

    Mutex m_mutex;
    TexturePageRequest* m_pageHead = nullptr;
    TexturePageRequest* m_pageTail = nullptr;
    int32_t m_pageCount = 0;
    AsyncImageJob* m_spriteHead = nullptr;
    AsyncImageJob* m_spriteTail = nullptr;
    int32_t m_spriteCount = 0;
    TextureGroupRequest* m_groupHead = nullptr;
    TextureGroupRequest* m_groupTail = nullptr;
    int32_t m_groupCount = 0;
};

// Makes the manager and its lock unless it exists; returns it.
TextureLoadManager* TextureLoadManager_Create();
// The manager, or null before start-up.
TextureLoadManager* TextureLoadManager_Get();
