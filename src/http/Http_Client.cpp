// The HTTP client's workers, start operations and reaper (Http_Client.h).
#include "http/Http_Client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <strings.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Memory_Manager.h"

namespace {

constexpr int32_t kReceiveBlock = 131072;
constexpr int kSlots = 8;
constexpr int32_t kMaxRedirects = 10;
// A response's header block is held whole until it is parsed.
constexpr size_t kMaxHeaderBytes = 1024 * 1024;
// How long a worker waits on its sockets before it looks at its clocks and
// at the shutdown flag again.
constexpr int64_t kPollMs = 100;

struct WorkerSlot {
    HTTP_REQ_CONTEXT_WIN32* request = nullptr;
};
WorkerSlot g_slots[kSlots];
int g_count = 0;

bool g_globalDone = false;
bool g_globalOk = false;
// The session: one share handle for the whole run, opened by the first
// request; it holds the cookies every request without its own Cookie header
// sends and stores.
CURLSH* g_share = nullptr;
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];
std::atomic<bool> g_stopping{false};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) { g_shareLocks[data].lock(); }
void ShareUnlock(CURL*, curl_lock_data data, void*) { g_shareLocks[data].unlock(); }

bool OpenSession()
{
    if (g_share) return true;
    if (!g_globalOk || Http_Settings().refuseSession) return false;
    g_share = curl_share_init();
    if (!g_share) return false;
    curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, ShareLock);
    curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
    curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return true;
}

void SetError(HTTP_REQ_CONTEXT_WIN32* r, const char* step, const std::string& message)
{
    r->errorText = std::string(step) + ": " + message;
    if (r->errorText.size() > 511) r->errorText.resize(511);
}

// The data block holds at least `need` bytes; false past the cap.
bool ReserveBlock(HTTP_REQ_CONTEXT_WIN32* r, int64_t need, bool doubling)
{
    if (need <= r->dataSize) return true;
    const int64_t cap = int64_t(std::min<int32_t>(Http_Settings().maxBodyBytes, INT32_MAX - 1)) + 1;
    if (need > cap) return false;
    int64_t size = need;
    if (doubling) size = std::min(cap, std::max(need, int64_t(r->dataSize) * 2));
    r->data = static_cast<uint8_t*>(MemoryManager::Realloc(r->data, uint64_t(size), __FILE__, __LINE__));
    r->dataSize = int32_t(size);
    return true;
}

// The final response's headers are in: the map gets them, the block is
// sized for the announced body, and progress events start.
bool FinishHeaders(HTTP_REQ_CONTEXT_WIN32* r, CURL* easy)
{
    r->headersFinal = true;
    long code = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0)
        r->httpStatus.store(int32_t(std::min<long>(code, INT32_MAX)), std::memory_order_relaxed);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) {
        if (length > Http_Settings().maxBodyBytes) {
            r->failed = true;
            SetError(r, "InternetReadFile", "Content-Length " + std::to_string(length) + " over the cap");
            return false;
        }
        r->contentLength.store(int32_t(length), std::memory_order_relaxed);
        ReserveBlock(r, length + 1, false);
    }
    Http_ParseResponseHeaders(r, r->headerText.data());
    r->state.store(HTTP_REQ_CONTEXT::STATE_TRANSFER, std::memory_order_release);
    return true;
}

bool StartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

// Each status line starts a new block (a redirect's, an interim 1xx, the
// final one); the final block's blank line ends the headers. Lines after it
// are trailers and are not kept.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
    const size_t length = size * count;
    if (r->headersFinal) return length;
    if (StartsWithNoCase(bytes, length, "HTTP/")) {
        r->headerText.clear();
        r->sawLocation = false;
    }
    if (r->headerText.size() + length > kMaxHeaderBytes) {
        r->failed = true;
        SetError(r, "HttpSendRequest", "response headers over the cap");
        return 0;
    }
    r->headerText.append(bytes, length);
    if (StartsWithNoCase(bytes, length, "Location:")) r->sawLocation = true;
    const bool blank = (length == 2 && bytes[0] == '\r' && bytes[1] == '\n') || (length == 1 && bytes[0] == '\n');
    if (!blank) return length;
    CURL* easy = static_cast<CURL*>(r->easy);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    r->httpStatus.store(int32_t(std::clamp<long>(code, 0, INT32_MAX)), std::memory_order_relaxed);
    if (code < 200) return length;  // an interim reply: the real one follows
    // A redirect that libcurl goes on to follow is not the answer.
    if (code >= 300 && code < 400 && code != 304 && r->sawLocation && r->redirects < kMaxRedirects) {
        ++r->redirects;
        return length;
    }
    return FinishHeaders(r, easy) ? length : 0;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
    const size_t length = size * count;
    // A body before a final header block (a redirect libcurl did not follow
    // after all): that block is the answer.
    if (!r->headersFinal && !FinishHeaders(r, static_cast<CURL*>(r->easy))) return 0;
    const int32_t received = r->bytesReceived.load(std::memory_order_relaxed);
    const int64_t end = int64_t(received) + int64_t(length);
    if (end > Http_Settings().maxBodyBytes || !ReserveBlock(r, end + 1, true)) {
        r->failed = true;
        SetError(r, "InternetReadFile", "body over the cap of " + std::to_string(Http_Settings().maxBodyBytes) +
                                            " bytes");
        return 0;
    }
    std::memcpy(r->data + received, bytes, length);
    r->bytesReceived.store(int32_t(end), std::memory_order_relaxed);
    return length;
}

curl_slist* AddHeader(curl_slist* list, const char* line)
{
    curl_slist* grown = curl_slist_append(list, line);
    return grown ? grown : list;
}

// The request's header lines for libcurl. libcurl's own additions that the
// request did not ask for are taken out: "Expect: 100-continue" (a round
// trip no server here answers), and for full requests a Content-Type the
// caller did not give.
curl_slist* BuildHeaderList(HTTP_REQ_CONTEXT_WIN32* r)
{
    curl_slist* list = AddHeader(nullptr, "Expect:");
    if (r->kind == HTTP_REQ_CONTEXT_WIN32::KIND_POST)
        list = AddHeader(list, "Content-Type: application/x-www-form-urlencoded");
    if (r->kind != HTTP_REQ_CONTEXT_WIN32::KIND_FULL) return list;
    auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(r);
    bool contentType = false;
    size_t start = 0;
    const std::string& text = full->headers;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty()) {
            if (StartsWithNoCase(line.c_str(), line.size(), "Content-Type:")) contentType = true;
            list = AddHeader(list, line.c_str());
        }
        start = end + 2;
    }
    if (!contentType) list = AddHeader(list, "Content-Type:");
    return list;
}

// Bytes moved either way so far, for the low-speed check.
int64_t BytesMoved(HTTP_REQ_CONTEXT_WIN32* r, CURL* easy)
{
    curl_off_t up = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    return int64_t(up) + int64_t(r->headerText.size()) + r->bytesReceived.load(std::memory_order_relaxed);
}

// Runs the transfer on the pool thread's multi handle, so that the worker
// can look at the low-speed window (in milliseconds, finer than libcurl's
// own check) and the shutdown flag while it waits.
CURLcode Perform(HTTP_REQ_CONTEXT_WIN32* r, CURL* easy, CURLM* multi)
{
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    const HttpSettings& settings = Http_Settings();
    CURLcode result = CURLE_OK;
    int64_t windowStart = NowMs();
    int64_t windowBytes = 0;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        if (g_stopping.load(std::memory_order_relaxed)) {
            r->failed = true;
            SetError(r, "InternetReadFile", "stopped at shutdown");
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const int64_t now = NowMs();
        if (now - windowStart >= settings.lowSpeedTimeMs) {
            const int64_t moved = BytesMoved(r, easy);
            if (moved - windowBytes < settings.lowSpeedBytes) {
                r->failed = true;
                SetError(r, r->headersFinal ? "InternetReadFile" : "HttpSendRequest",
                         "fewer than " + std::to_string(settings.lowSpeedBytes) + " bytes in " +
                             std::to_string(settings.lowSpeedTimeMs) + " ms");
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            windowStart = now;
            windowBytes = moved;
        }
        const int64_t wait = std::clamp<int64_t>(settings.lowSpeedTimeMs - (now - windowStart), 1, kPollMs);
        curl_multi_poll(multi, nullptr, 0, int(wait), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

const char* StepOf(CURLcode code, bool headersRead)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "InternetCanonicalizeUrl";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return "InternetConnect";
    default:
        return headersRead ? "InternetReadFile" : "HttpSendRequest";
    }
}

void Http_Worker(HTTP_REQ_CONTEXT_WIN32* r, CURLM* multi)
{
    CURL* easy = multi ? curl_easy_init() : nullptr;
    if (!easy) {
        SetError(r, "InternetConnect", "no transfer handle");
        r->done.store(true, std::memory_order_release);
        return;
    }
    r->easy = easy;
    const HttpSettings& settings = Http_Settings();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string url = Http_CanonicalUrl(r->url ? r->url : "");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Dravon HTTP");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request made over https never follows a redirect to http: the body
    // (a password) would go out in clear. Such a redirect ends in an error.
    const bool secure = url.size() >= 8 && StartsWithNoCase(url.data(), url.size(), "https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<int64_t>(settings.connectTimeoutMs, 1)));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
    if (!settings.noProxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, settings.noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.maxBodyBytes));

    bool cookies = true;
    int32_t opened = HTTP_STATE_OPENED;
    bool sendBody = r->kind == HTTP_REQ_CONTEXT_WIN32::KIND_POST;
    if (r->kind == HTTP_REQ_CONTEXT_WIN32::KIND_FULL) {
        auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(r);
        const std::string& method = full->method;
        cookies = !full->noCookies;
        if (method == "POST") {
            opened = HTTP_STATE_OPENED_POST;
            sendBody = true;
        } else if (method == "GET") {
            sendBody = r->bodyLength > 0;
            if (sendBody) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
        } else {
            // Other methods keep their state until the headers are read.
            opened = r->state.load();
            if (method == "HEAD") {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            } else {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
                sendBody = true;
            }
        }
    }
    if (sendBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->bodyLength));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body.empty() ? "" : reinterpret_cast<char*>(r->body.data()));
    }
    if (cookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, g_share);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    curl_slist* headers = BuildHeaderList(r);
    if (r->kind != HTTP_REQ_CONTEXT_WIN32::KIND_POST && opened == HTTP_STATE_OPENED)
        headers = AddHeader(headers, "Accept:");  // a GET asks for no particular type
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    r->state.store(opened, std::memory_order_release);

    // The status keeps its start value (200) until a reply is read: a
    // request that reached no server reports 200 with "status" -1.
    const CURLcode result = Perform(r, easy, multi);
    // A reply whose headers never became final (a redirect that could not
    // be followed, a transfer cut short): its last whole block is the answer.
    if (!r->headersFinal && !r->headerText.empty() &&
        (r->headerText.ends_with("\r\n\r\n") || r->headerText.ends_with("\n\n"))) {
        r->headersFinal = true;
        Http_ParseResponseHeaders(r, r->headerText.data());
    }
    if (result != CURLE_OK && r->errorText.empty())
        SetError(r, StepOf(result, r->headersFinal),
                 std::string(curl_easy_strerror(result)) + (errorBuffer[0] ? std::string(" (") + errorBuffer + ")" : ""));
    if (result == CURLE_OPERATION_TIMEDOUT || result == CURLE_FILESIZE_EXCEEDED) r->failed = true;
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    r->easy = nullptr;
    std::string().swap(r->headerText);
    r->done.store(true, std::memory_order_release);
}

// The worker pool: a queue of requests the table has started and the
// threads that run them. Its lock is a leaf.
//
// The pool is made by the first request handed to it, after the library's
// global start-up (which sets up TLS and registers TLS's own clean-up at
// exit), so a process that ends without the orderly shutdown still joins
// the threads here, before TLS is torn down: running transfers are told to
// stop, the queue is drained and each thread frees its TLS state as it ends.
struct WorkerPool {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<HTTP_REQ_CONTEXT_WIN32*> queue;
    std::vector<std::thread> threads;  // main thread only
    int idle = 0;                      // threads waiting for a request
    bool stop = false;

    // Stops and joins the threads once the queue is drained.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        stop = false;
    }
    ~WorkerPool()
    {
        g_stopping = true;
        Stop();
    }
};

WorkerPool& Pool()
{
    static WorkerPool pool;
    return pool;
}

void PoolThread()
{
    WorkerPool& pool = Pool();
    CURLM* multi = curl_multi_init();
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        ++pool.idle;
        pool.wake.wait(hold, [&pool] { return pool.stop || !pool.queue.empty(); });
        --pool.idle;
        if (pool.queue.empty()) break;
        HTTP_REQ_CONTEXT_WIN32* r = pool.queue.front();
        pool.queue.pop_front();
        hold.unlock();
        Http_Worker(r, multi);
        hold.lock();
    }
    hold.unlock();
    // Closes the connections the thread kept, then frees the thread's TLS
    // state (error queue, random generators).
    if (multi) curl_multi_cleanup(multi);
    OPENSSL_thread_stop();
}

// Queues a request for the pool, adding a thread when no idle one is left
// for it; false when there is no thread at all to run it.
bool PoolSubmit(HTTP_REQ_CONTEXT_WIN32* r)
{
    WorkerPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.idle <= int(pool.queue.size()) && pool.threads.size() < size_t(kSlots)) {
        try {
            pool.threads.emplace_back(PoolThread);
        } catch (const std::system_error& e) {
            DebugConsole.Output("Create Http Thread: %s\n", e.what());
            // A busy thread takes the request when its own is done.
            if (pool.threads.empty()) return false;
        }
    }
    r->submitted = true;
    pool.queue.push_back(r);
    pool.wake.notify_one();
    return true;
}

// Enters the request into a free slot and hands it to the pool; false when
// every slot is taken. A request no thread can run ends with its final
// event (a failure with no status).
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* r)
{
    if (g_count >= kSlots) return false;
    bool started = false;
    if (!Http_Settings().refuseThread) {
        started = PoolSubmit(r);
    } else {
        DebugConsole.Output("Create Http Thread: %s\n", "refused");
    }
    if (!started) {
        r->httpStatus = 0;
        r->failed = true;
        r->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
        return true;
    }
    g_slots[g_count++].request = r;
    return true;
}

int32_t Start(HTTP_REQ_CONTEXT_WIN32* r, int32_t waitState)
{
    const int32_t id = r->id;
    if (!Http_StartThread(r)) r->state = waitState;
    return id;
}

// Requests are made only when a session can be had; otherwise the console
// says so and nothing is made.
bool SessionReady()
{
    if (OpenSession()) return true;
    DebugConsole.Output("InternetOpen: %s\n", "the HTTP session could not be opened");
    return false;
}

void CopyBody(HTTP_REQ_CONTEXT_WIN32* r, const void* body, int32_t length)
{
    if (!body || length < 0) return;
    const auto* bytes = static_cast<const uint8_t*>(body);
    r->body.assign(bytes, bytes + length);
    r->bodyLength = length;
}

}  // namespace

HttpSettings& Http_Settings()
{
    static HttpSettings settings;
    return settings;
}

std::atomic<bool>& Http_InUse()
{
    static std::atomic<bool> inUse{false};
    return inUse;
}

void Http_Init()
{
    if (g_globalDone) return;
    g_globalDone = true;
    g_globalOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void Http_Shutdown()
{
    g_stopping = true;
    // Running transfers see the flag within one poll and end.
    for (int i = 0; i < g_count; ++i)
        while (!g_slots[i].request->done.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Pool().Stop();
    g_count = 0;
    g_stopping = false;
    if (g_share) curl_share_cleanup(g_share);
    g_share = nullptr;
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = Async_PendingHead(); r;) {
        HTTP_REQ_CONTEXT* next = r->next;
        if (dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r)) {
            if (r->cleanup) r->cleanup(r);
            Http_RemoveRequest(r);
        }
        r = next;
    }
}

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(Kind kind_, const char* url_, Completion completion_,
                                               Cleanup cleanup_, void* user)
    : HTTP_REQ_CONTEXT(url_, kReceiveBlock, completion_, cleanup_, user, false), kind(kind_)
{
}

// A record handed to the pool waits for its worker to be done with it.
HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    while (submitted && !done.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Cleanup cleanup,
                 void* user)
{
    if (!SessionReady()) return -1;
    auto* r = new HTTP_REQ_CONTEXT_WIN32(HTTP_REQ_CONTEXT_WIN32::KIND_GET, url, completion, cleanup, user);
    return Start(r, HTTP_STATE_WAIT_GET);
}

int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Cleanup cleanup, void* user)
{
    if (!SessionReady()) return -1;
    auto* r = new HTTP_REQ_CONTEXT_WIN32(HTTP_REQ_CONTEXT_WIN32::KIND_POST, url, completion, cleanup, user);
    CopyBody(r, body ? body : "", int32_t(std::strlen(body ? body : "")));
    return Start(r, HTTP_STATE_WAIT_POST);
}

int32_t Http_Request(const char* url, const char* method, const char* headers, const void* body,
                     HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Cleanup cleanup, void* user,
                     int32_t bodyLength, bool noCookies)
{
    if (!SessionReady()) return -1;
    auto* r = new HTTP_REQ_CONTEXT_FULL(HTTP_REQ_CONTEXT_WIN32::KIND_FULL, url, completion, cleanup, user);
    r->method = method ? method : "GET";
    r->headers = headers ? headers : "";
    r->noCookies = noCookies;
    if (body) {
        if (bodyLength < 0) bodyLength = int32_t(std::strlen(static_cast<const char*>(body)));
        CopyBody(r, body, bodyLength);
    }
    return Start(r, HTTP_STATE_WAIT_REQUEST);
}

void Http_ReapThreads()
{
    for (int i = 0; i < g_count; ++i) {
        HTTP_REQ_CONTEXT_WIN32* r = g_slots[i].request;
        if (!r->done.load(std::memory_order_acquire)) continue;
        if (!r->errorText.empty() && Http_InUse()) DebugConsole.Output("HttpError:%s\n", r->errorText.c_str());
        r->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
        g_slots[i] = g_slots[--g_count];
        g_slots[g_count].request = nullptr;
        if (g_count < kSlots - 1) continue;
        // The table was full: the oldest waiting request takes the slot.
        // The list keeps the newest at its head, so the oldest is the last.
        HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(HttpMutex());
            for (HTTP_REQ_CONTEXT* p = Async_PendingHead(); p; p = p->next) {
                const int32_t state = p->state.load();
                if (p->active && state >= HTTP_STATE_WAIT_POST && state <= HTTP_STATE_WAIT_REQUEST)
                    if (auto* waiting = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(p)) oldest = waiting;
            }
        }
        if (oldest) {
            oldest->state = HTTP_REQ_CONTEXT::STATE_CREATED;
            Http_StartThread(oldest);
        }
    }
}

int32_t Http_RunningCount() { return g_count; }

namespace {

// Whether an http URL names port 443: the request then goes secure.
bool HttpOnPort443(const std::string& url)
{
    constexpr size_t kScheme = 7;  // "http://"
    if (url.size() < kScheme || strncasecmp(url.c_str(), "http://", kScheme) != 0) return false;
    const size_t end = url.find_first_of("/?#", kScheme);
    std::string authority = url.substr(kScheme, end == std::string::npos ? std::string::npos : end - kScheme);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || authority.find(']', colon) != std::string::npos) return false;
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stoi(port) == 443;
}

}  // namespace

std::string Http_CanonicalUrl(const char* url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = url; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (HttpOnPort443(out)) out.insert(4, "s");
    return out;
}
