// Buffer files: a buffer saved to or loaded from a file of the save area at
// once, or by an asynchronous job whose outcome reaches the game as the
// save/load async event (kind 72). Jobs may be collected into a named group
// whose name becomes a folder of the save area.
//
// Every name goes through the save-area resolvers (file/LoadSave.h) at the
// moment the file is touched: a save lands in the save area or nowhere; a
// load reads the save area's copy, else the bundle's.
//
// Lifetimes: a save copies its bytes when it is queued and holds nothing.
// A load raises its buffer's refCount when queued, so that buffer_delete is
// refused until the request's completion has released it; every path that
// drops a load node (a refused start, a refused group end, the completion)
// releases that reference once.
//
// Threads: everything here runs on the main thread. The file work of a
// request runs in the async hand-out, before the request's event.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file/Async_Request.h"

class IBuffer;

// The whole-file forms (buffer_save, buffer_load and their variants).
// Save writes the used bytes from offset (clamped into the used range; a
// size below 0 means all of them) as the whole file. Load reads the file
// into the buffer at destOffset (a grow buffer grows to fit, a wrap buffer
// wraps, another cuts at its end); the position does not move. Both give
// false when the file could not be written or read.
bool IBuffer_Save(IBuffer* buffer, const char* filename, int64_t offset, int64_t size);
bool IBuffer_Load(IBuffer* buffer, const char* filename, int64_t sourceOffset, int64_t sourceSize,
                  int64_t destOffset);

// One file of a request.
struct BufferAsyncNode {
    int32_t buffer = -1;       // the source (save) or the destination (load)
    std::string filename;      // as the script gave it
    std::vector<uint8_t> bytes;  // save: the bytes, copied when queued
    int64_t size = 0;          // save: bytes copied; load: bytes to take (below 0: all)
    int64_t offset = 0;        // save: where they were taken; load: where they go
    void* user = nullptr;      // the caller's record (zip jobs)
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT;
// Runs in the hand-out once the files are done; writes the map to hand out
// (or leaves -1) and returns the event kind (below 60: no event). It owns
// releasing the load references of the request's nodes.
using BufferAsyncCompletion = int32_t (*)(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t* map);

class ASYNC_SAVE_LOAD_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<BufferAsyncNode> nodes, const char* groupName, bool isSave,
                                bool groupEnd, BufferAsyncCompletion completion, void* fileContext);

    std::vector<BufferAsyncNode> nodes;
    std::string groupName;  // "default" when no group was open
    bool isSave;
    int32_t status = 1;     // 0 once any file failed
    int32_t error = 0;
    bool groupEnd;
    bool noFolder;          // the group name is empty: names are used as given
    void* fileContext;
    BufferAsyncCompletion bufferCompletion;
    bool processed = false;
};

// The default completion: releases the load references and builds the map
// {"id", "status", "error"}; kind 72.
int32_t Buffer_AsyncDefaultCompletion(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t* map);
// Releases one load reference, with the console line of a failure.
void Buffer_AsyncReleaseRef(int32_t buffer);

// Queue a save or a load; the request id, or -1 (refused, or queued in the
// open group when inGroup). A null group name means "default"; an empty one
// uses each name as given.
int32_t Buffer_AsyncAddSaveJob(int32_t buffer, const char* filename, int64_t offset, int64_t size,
                               BufferAsyncCompletion completion, void* user, void* fileContext, bool inGroup,
                               const char* groupName);
int32_t Buffer_AsyncAddLoadJob(int32_t buffer, const char* filename, int64_t offset, int64_t size,
                               BufferAsyncCompletion completion, void* user, void* fileContext, bool inGroup,
                               const char* groupName);
// Makes a load request of the nodes (whose references are held); -1 with
// the references released when refused. clearLists empties the group's
// pending lists.
int32_t Buffer_AsyncStartLoad(std::vector<BufferAsyncNode> nodes, const char* groupName, bool groupEnd,
                              BufferAsyncCompletion completion, void* fileContext, bool clearLists);
bool Buffer_AsyncGroupActive();
// Closes the group and drops its pending jobs (releasing their references)
// and the stored options: shutdown and tests.
void Buffer_AsyncReset();

// Registers buffer_save, buffer_save_ext, buffer_load, buffer_load_ext,
// buffer_load_partial, buffer_save_async, buffer_load_async and the three
// group builtins.
void Buffer_RegisterFileBuiltins();
