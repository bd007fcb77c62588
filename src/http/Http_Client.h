// The HTTP client: requests of game code and extensions run on worker
// threads over libcurl, one easy handle per request, and come back to
// scripts as async HTTP events (kind 62) through the pending request list
// (file/Async_Request.h).
//
// Threads and ownership:
// - The worker table (eight slots), the start operations and the reaper run
//   on the main thread only; the table has no lock.
// - A request in the table runs on one of at most eight pool threads, made
//   as requests need them and kept until shutdown. Each pool thread keeps
//   one multi handle, whose connection cache keeps a connection to a server
//   open for the next request that thread runs.
// - While its worker runs, a request's data block, body, error text, header
//   text and curl handle belong to the worker. The main thread reads only
//   the state, the HTTP status, the content length and the bytes received
//   (atomics) for progress events.
// - A worker's last act on a request is to set its done flag; the reaper
//   takes only a request whose flag is set, sets state 7, and from then on
//   the main thread owns the whole record (the hand-out builds the final
//   event from it).
// - Response headers go into the record's result map under the map table's
//   lock, which the worker takes without HttpMutex.
//
// Every byte of a reply is untrusted: the body and Content-Length are
// capped, a stalled transfer ends on the low-speed time-out, redirects go
// only to http and https, and peers are verified.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "file/Async_Request.h"

// Request states beyond the record's own 1, 3 and 7.
enum HttpState : int32_t {
    HTTP_STATE_OPENED = 5,       // GET, form POST, or a full request whose method is "GET"
    HTTP_STATE_OPENED_POST = 6,  // a full request whose method is "POST"
    HTTP_STATE_WAIT_POST = 8,    // waiting for a worker slot
    HTTP_STATE_WAIT_GET = 9,
    HTTP_STATE_WAIT_REQUEST = 10,
};

struct HttpSettings {
    // Time to connect (name lookup and TLS included), milliseconds.
    int64_t connectTimeoutMs = 30000;
    // A transfer that moves fewer than lowSpeedBytes bytes (either way)
    // within lowSpeedTimeMs ends with an error: no server can hold a worker
    // slot for ever.
    int64_t lowSpeedTimeMs = 60000;
    int64_t lowSpeedBytes = 1;
    // The largest body (and Content-Length) taken; past it the transfer
    // stops with an error. At most INT32_MAX - 1 (the block is int32-sized).
    int32_t maxBodyBytes = 128 * 1024 * 1024;
    // A CA bundle file for verifying peers; empty: libcurl's default store.
    std::string caFile;
    // Hosts reached without a proxy (libcurl's NOPROXY list); empty: the
    // environment decides.
    std::string noProxy;
    // Stand-ins for the system refusing a session or a thread (tests).
    bool refuseSession = false;
    bool refuseThread = false;
};
HttpSettings& Http_Settings();

// Once at start-up, before any thread: libcurl's global set-up and the
// extension services. Safe to call again.
void Http_Init();
// Shutdown: running transfers are stopped and joined, and every request
// still waiting or running is dropped without an event.
void Http_Shutdown();

// Set by the builtins that take a URL (and by sprite loads from URLs):
// workers' errors reach the console only while it is set.
std::atomic<bool>& Http_InUse();

class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    enum Kind { KIND_GET, KIND_POST, KIND_FULL };
    HTTP_REQ_CONTEXT_WIN32(Kind kind, const char* url, Completion completion, Cleanup cleanup, void* user);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    Kind kind;
    // The request body: kept apart from the data block, which the response
    // fills (and may move) while the body may still be going out.
    std::vector<uint8_t> body;
    int32_t bodyLength = 0;
    // The last failure, "<step>: <message>", or empty.
    std::string errorText;
    // Set when the transfer ended for a cap or a time-out: the event then
    // reports failure whatever arrived.
    bool failed = false;
    std::atomic<bool> done{false};
    // Handed to the pool (main thread): the record then outlives the
    // worker's use of it.
    bool submitted = false;

    // Worker-side transfer state.
    void* easy = nullptr;    // the curl handle while the worker runs
    std::string headerText;  // the response header block being read
    bool headersFinal = false;
    bool sawLocation = false;
    int32_t redirects = 0;
};

class HTTP_REQ_CONTEXT_FULL final : public HTTP_REQ_CONTEXT_WIN32 {
public:
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;
    std::string method;
    std::string headers;  // "Key: value\r\n" lines
    bool noCookies = false;
};

// Start operations (main thread). Each returns the new request's id, or -1
// when no session could be had (nothing is made then). A request whose
// thread cannot be made still gets its final event, and so its id.
int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Cleanup cleanup,
                 void* user);
// The body is the text up to its terminating zero.
int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Cleanup cleanup, void* user);
// bodyLength -1: the body is a zero-terminated text; a null body: none.
int32_t Http_Request(const char* url, const char* method, const char* headers, const void* body,
                     HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Cleanup cleanup, void* user,
                     int32_t bodyLength, bool noCookies);

// Per frame, first thing in the async pass: reaps finished requests and
// starts the oldest waiting request for each slot freed from a full table.
void Http_ReapThreads();

// The worker slots in use (tests and benchmarks).
int32_t Http_RunningCount();

// The URL with unsafe bytes (controls, space, bytes from 0x7F, and
// "<>\\^`{|}) percent-encoded; everything else as given, except that an
// http URL on port 443 goes secure (https), as a request to that port does.
std::string Http_CanonicalUrl(const char* url);
