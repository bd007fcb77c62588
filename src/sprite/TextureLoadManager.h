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

#include "host/Thread.h"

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

    void CancelGroupRequests(int32_t group, bool withPages);
    void CancelTextureRequests(int32_t texture, bool withGroups);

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
    TextureGroupRequest* m_groupHead = nullptr;
    TextureGroupRequest* m_groupTail = nullptr;
    int32_t m_groupCount = 0;
};

// Makes the manager and its lock unless it exists; returns it.
TextureLoadManager* TextureLoadManager_Create();
// The manager, or null before start-up.
TextureLoadManager* TextureLoadManager_Get();
