// The asynchronous request record and the pending list: how work that ends
// away from the game's event flow (HTTP, buffer and zip jobs, network
// packets, dialogs) reaches scripts as an async event with a ds_map as
// async_load.
//
// Ownership and locks: every record on the list is linked, changed and
// unlinked under HttpMutex (recursive). The map table's lock is taken after
// it, never before (the map service's lock/unlock). A posted map belongs to
// its event from the moment it is posted; the hand-out destroys it after
// the event. Records are deleted only by the hand-out (after state 7) or by
// Http_RemoveRequest.
//
// The maps themselves live in the data-structure map table, reached through
// the map service the owner of that table installs; without one, records
// have no result map (index -1) and posted maps are left to their poster.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

struct AsyncMapService {
    int32_t (*create)() = nullptr;                 // a new empty map's index, -1 when none
    void (*destroy)(int32_t map) = nullptr;        // a map already gone is skipped quietly
    // Adds a text entry unless the key is there (the first value stays).
    void (*addString)(int32_t map, const char* key, const char* value) = nullptr;
    void (*addReal)(int32_t map, const char* key, double value) = nullptr;
    void (*lock)() = nullptr;                      // the map table's lock
    void (*unlock)() = nullptr;
    void (*deleteBuffer)(int32_t buffer) = nullptr;
};
AsyncMapService& Async_MapService();

std::recursive_mutex& HttpMutex();

class HTTP_REQ_CONTEXT {
public:
    // Writes the map to hand out into *map (or leaves -1) and returns the
    // event kind; kinds below 60 are not dispatched.
    using Completion = int32_t (*)(HTTP_REQ_CONTEXT* record, void* user, int32_t* map);
    using Cleanup = void (*)(HTTP_REQ_CONTEXT* record);
    using PreDispatch = void (*)(HTTP_REQ_CONTEXT* record);

    enum State : int32_t { STATE_CREATED = 1, STATE_TRANSFER = 3, STATE_FINISHED = 7 };

    // Builds and links the record (at the tail with append, else at the
    // head) with a fresh id and a fresh result map.
    HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, Completion completion, Cleanup cleanup, void* user,
                     bool append);
    // Frees the data and URL and destroys the result map; does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;  // dataSize bytes of 0xFF, or null
    void* userData = nullptr;
    char* url = nullptr;
    Completion completion = nullptr;
    Cleanup cleanup = nullptr;
    PreDispatch preDispatch = nullptr;
    uint8_t active = 1;
    // A worker thread may write these while the hand-out reads them: the
    // state is stored last (release), so a reader that sees the transfer
    // state also sees the status and length written before it.
    std::atomic<int32_t> state{STATE_CREATED};
    int32_t id = 0;
    std::atomic<int32_t> httpStatus{200};
    int32_t resultMap = -1;
    int32_t dataSize = 0;
    std::atomic<int32_t> bytesReceived{0};
    std::atomic<int32_t> contentLength{-1};
    // Set by kinds that nobody else holds (posted events, buffer jobs): a
    // shutdown that drops the list frees them.
    bool ownedByList = false;
};

// The shared id counter (the extension interface hands out its address).
int32_t* Async_RequestIdCounter();
// The head of the pending list (tests and the shutdown).
HTTP_REQ_CONTEXT* Async_PendingHead();

// Unlinks and deletes a record; the caller holds HttpMutex.
void Http_RemoveRequest(HTTP_REQ_CONTEXT* record);

// Queues a finished event carrying the map; posted events reach scripts in
// posting order. Any thread.
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t kind);
// The same; the buffer is deleted after the event.
void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t kind);

// Fills the record's result map from response header text ("Key: value"
// lines; the first value of a key stays). The text is cut up in place.
void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, char* text);

// The hand-out, once per frame on the main thread: dispatch(kind, map)
// runs the async event of that kind with the map as async_load.
using AsyncDispatch = void (*)(int32_t kind, int32_t map);
void Async_HandOut(AsyncDispatch dispatch);

// Shutdown: the list is emptied; records still pending are not handed out
// (nor freed, unless the list owns them: other owners may still be working
// on theirs).
void Async_ForgetPending();
