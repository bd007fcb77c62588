// The asynchronous request record, the pending list and the posting of
// finished events (Async_Request.h).
#include "file/Async_Request.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/Memory_Manager.h"

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
int32_t g_nextId = 0;

// What a posted event carries until the hand-out has run it.
struct PostedEvent {
    int32_t map;
    int32_t kind;
    int32_t buffer;
};

// The map table's lock, when its owner gave one; taken after HttpMutex.
struct MapLock {
    MapLock()
    {
        if (Async_MapService().lock) Async_MapService().lock();
    }
    ~MapLock()
    {
        if (Async_MapService().unlock) Async_MapService().unlock();
    }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
};

void DestroyMap(int32_t map)
{
    if (map >= 0 && Async_MapService().destroy) Async_MapService().destroy(map);
}

// The map goes to the hand-out, which destroys it after the event: the
// record forgets it, so that its cleanup cannot destroy a new map that took
// the same index in the meantime.
int32_t Async_DeliverPosted(HTTP_REQ_CONTEXT*, void* user, int32_t* map)
{
    auto* posted = static_cast<PostedEvent*>(user);
    *map = posted->map;
    posted->map = -1;
    return posted->kind;
}

void Async_ReleasePosted(HTTP_REQ_CONTEXT* record)
{
    auto* posted = static_cast<PostedEvent*>(record->userData);
    if (!posted) return;
    // Only a map that was never handed out (the list was dropped) is left.
    DestroyMap(posted->map);
    if (posted->buffer >= 0 && Async_MapService().deleteBuffer) Async_MapService().deleteBuffer(posted->buffer);
    delete posted;
    record->userData = nullptr;
}

HTTP_REQ_CONTEXT* Post(int32_t map, int32_t buffer, int32_t kind)
{
    auto* posted = new PostedEvent{map, kind, buffer};
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, Async_DeliverPosted, Async_ReleasePosted, posted, true);
    record->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
    return record;
}

void Unlink(HTTP_REQ_CONTEXT* record)
{
    for (HTTP_REQ_CONTEXT** link = &g_head; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            return;
        }
    }
}

}  // namespace

AsyncMapService& Async_MapService()
{
    static AsyncMapService service;
    return service;
}

std::recursive_mutex& HttpMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int32_t* Async_RequestIdCounter() { return &g_nextId; }
HTTP_REQ_CONTEXT* Async_PendingHead() { return g_head; }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t dataSize_, Completion completion_, Cleanup cleanup_,
                                   void* user, bool append)
{
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    MapLock maps;
    if (dataSize_ > 0) {
        data = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(dataSize_), __FILE__, __LINE__, false));
        std::memset(data, 0xFF, size_t(dataSize_));
    }
    dataSize = dataSize_;
    if (append && g_head) {
        HTTP_REQ_CONTEXT* last = g_head;
        while (last->next) last = last->next;
        last->next = this;
    } else {
        next = g_head;
        g_head = this;
    }
    completion = completion_;
    cleanup = cleanup_;
    userData = user;
    if (url_) {
        const size_t length = std::strlen(url_);
        url = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
        std::memcpy(url, url_, length + 1);
    }
    id = g_nextId++;
    resultMap = Async_MapService().create ? Async_MapService().create() : -1;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    if (data) MemoryManager::Free(data);
    if (url) MemoryManager::Free(url);
    if (resultMap != -1) {
        MapLock maps;
        DestroyMap(resultMap);
    }
}

void Http_RemoveRequest(HTTP_REQ_CONTEXT* record)
{
    if (!record) return;
    Unlink(record);
    delete record;
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t kind) { return Post(map, -1, kind); }

void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t kind) { Post(map, buffer, kind); }

void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, char* text)
{
    if (!record || !text || !Async_MapService().addString) return;
    MapLock maps;
    char* line = text;
    while (*line) {
        char* end = line + std::strcspn(line, "\r\n");
        const bool last = *end == 0;
        *end = 0;
        if (char* colon = std::strstr(line, ": ")) {
            *colon = 0;
            Async_MapService().addString(record->resultMap, line, colon + 2);
        }
        if (last) break;
        line = end + 1;
    }
}

void Async_HandOut(AsyncDispatch dispatch)
{
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    MapLock maps;
    const AsyncMapService& service = Async_MapService();
    // An event may post further events (they join the tail and are handed
    // out in this walk) or remove other records, so after each event the
    // walk goes on from the first record it has not visited yet.
    std::vector<HTTP_REQ_CONTEXT*> visited;
    auto nextUnvisited = [&] {
        for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next)
            if (std::find(visited.begin(), visited.end(), r) == visited.end()) return r;
        return static_cast<HTTP_REQ_CONTEXT*>(nullptr);
    };
    while (HTTP_REQ_CONTEXT* record = nextUnvisited()) {
        visited.push_back(record);
        if (!record->active) continue;
        if (record->preDispatch) record->preDispatch(record);
        if (record->state == HTTP_REQ_CONTEXT::STATE_TRANSFER && record->completion && service.create) {
            const int32_t progress = service.create();
            if (progress < 0) continue;
            // Five entries: "id", "status" 1, "url", "contentLength",
            // "sizeDownloaded".
            if (service.addReal) {
                service.addReal(progress, "id", record->id);
                service.addReal(progress, "status", 1);
            }
            if (service.addString) service.addString(progress, "url", record->url ? record->url : "");
            if (service.addReal) {
                service.addReal(progress, "contentLength", record->contentLength);
                service.addReal(progress, "sizeDownloaded", record->bytesReceived);
            }
            if (dispatch) dispatch(62, progress);
            DestroyMap(progress);
        } else if (record->state == HTTP_REQ_CONTEXT::STATE_FINISHED) {
            Unlink(record);
            int32_t map = -1;
            const int32_t kind = record->completion ? record->completion(record, record->userData, &map) : 0;
            if (kind >= 60 && dispatch) dispatch(kind, map);
            DestroyMap(map);
            if (record->cleanup) record->cleanup(record);
            delete record;
        }
    }
}

void Async_ForgetPending()
{
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    // Posted events and the records marked as the list's own are freed.
    // Other records may still be in their owners' hands and are only
    // dropped.
    HTTP_REQ_CONTEXT* record = g_head;
    g_head = nullptr;
    while (record) {
        HTTP_REQ_CONTEXT* following = record->next;
        if (record->completion == Async_DeliverPosted || record->ownedByList) {
            if (record->cleanup) record->cleanup(record);
            delete record;
        }
        record = following;
    }
}
