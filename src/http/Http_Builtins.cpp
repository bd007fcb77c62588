// The http_* builtins, full-request headers, completions and the extension
// services (Http_Builtins.h).
#include "http/Http_Builtins.h"

#include <cstring>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/File_Name.h"
#include "extension/Runner_Interface.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "http/Http_Client.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RefString.h"

namespace {

bool IsHttpUrl(const char* url)
{
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

// The value is rendered into a TextBuffer and copied by length before TextBuffer_Free, so the
// returned string does not depend on the buffer.
std::string ValueText(const RValue* v)
{
    TextBuffer text;
    RValue_ToString(v, &text);
    std::string out(text.Text(), text.length);
    TextBuffer_Free(&text);
    return out;
}

// The leading decimal digits of a text (0 when there are none), held to
// int32.
int32_t LeadingNumber(const std::string& text)
{
    // Wider than the result, so that one more digit on a value already at the limit still fits
    // before it is clamped.
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Clamping at each digit keeps long input from overflowing: "12abc" gives 12, and
        // "99999999999" stays at 2147483647.
        n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
    }
    return int32_t(n);
}

// The transfer's outcome: a body arrived and nothing cut it short.
bool Succeeded(const HTTP_REQ_CONTEXT* record)
{
    // An empty reply counts as a failure whatever its HTTP status, while a 404 page with a body
    // counts as a success here. Scripts tell those apart by "http_status".
    if (record->bytesReceived <= 0) return false;
    // Only the HTTP client's own record type has the failed flag; for other records the byte count
    // alone decides.
    const auto* http = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(record);
    return !http || !http->failed;
}

// The entries every final map starts with.
int32_t NewFinalMap(HTTP_REQ_CONTEXT* record)
{
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "id", record->id);
    DsMap_AddStringByIndex(map, "url", record->url ? record->url : "");
    return map;
}

void AddStatusEntries(HTTP_REQ_CONTEXT* record, int32_t map)
{
    DsMap_AddRealByIndex(map, "http_status", record->httpStatus);
    DsMap_AddRealByIndex(map, "response_headers", record->resultMap);
}

// Cleanup for http_get_file: the record owns the array that F_HttpGetFile made with new[], so it
// must go with delete[]. Clearing the pointer makes a second run harmless.
void FreePath(HTTP_REQ_CONTEXT* record)
{
    delete[] static_cast<char*>(record->userData);
    record->userData = nullptr;
}

// The buffer a response lands in is held (its reference count) from the
// start of the request until its final event has run.
void ReleaseBuffer(HTTP_REQ_CONTEXT* record)
{
    const auto index = int32_t(reinterpret_cast<intptr_t>(record->userData));
    if (Buffer_ReleaseRef(index) == BUFFER_RELEASE_UNDERFLOW)
        DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
}

void F_HttpGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Http_ReapThreads prints transfer errors only once this flag is set, so it is raised first,
    // even for a URL that is then refused.
    Http_InUse() = true;
    const char* url = VXGS(args, 0);
    result.InitReal(IsHttpUrl(url) ? Http_Get(url, Http_OnTextComplete, nullptr, nullptr) : -1);
}

void F_HttpGetFile(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Http_InUse() = true;
    const char* url = VXGS(args, 0);
    const char* name = File_NameArg(args, 1, "http_get_file");
    // Set before the checks so that each early return below already answers -1.
    result.InitReal(-1);
    if (!name || !IsHttpUrl(url)) return;
    // A name the save area refuses leaves an empty path: the download still
    // runs and its event reports the failure.
    char resolved[1024];
    resolved[0] = 0;
    LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
    if (resolved[0]) LoadSave_CreateParentFolders(resolved);
    // The path must outlive this call, since the completion uses it after the transfer, so the
    // stack text is copied to the heap and handed over as the record's user pointer.
    auto* path = new char[std::strlen(resolved) + 1];
    std::strcpy(path, resolved);
    const int32_t id = Http_Get(url, Http_OnFileComplete, FreePath, path);
    // A negative id means no record was made and FreePath will not run, so the path is freed here.
    // With a valid id it belongs to the record.
    if (id < 0) delete[] path;
    result.InitReal(id);
}

// Http_Post copies the body into the record before it returns, so the script's text is not needed
// while the transfer runs.
void F_HttpPostString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Http_InUse() = true;
    const char* url = VXGS(args, 0);
    const char* body = VXGS(args, 1);
    result.InitReal(IsHttpUrl(url) ? Http_Post(url, body, Http_OnTextComplete, nullptr, nullptr) : -1);
}

// The kinds F_HttpRequest accepts as a buffer index. A body of another kind that is not a string
// either sends the request without a body.
bool IsNumber(const RValue* v)
{
    const uint32_t kind = v->Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A method goes on the request line as it is: a byte that would end or
// split the line refuses it.
bool MethodIsSafe(const char* method)
{
    if (!*method) return false;
    // Values up to 0x20 cover the space, CR and LF, so "GET /x" is refused at its space. The
    // unsigned cast keeps bytes from 0x80 up from comparing as negative and being refused too.
    for (const char* p = method; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7F) return false;
    return true;
}

// The fourth argument picks the route. A string is sent as the body, and so is a buffer with
// content; both finish in Http_OnTextComplete. An empty buffer is instead the place the response
// is written to, through Http_OnBufferComplete. Anything else, including an index with no buffer,
// sends no body and gets a text result.
void F_HttpRequest(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Http_InUse() = true;
    result.InitReal(-1);
    const char* url = VXGS(args, 0);
    const char* method = VXGS(args, 1);
    const int32_t headerMap = VXGI32(args, 2);

    const char* text = nullptr;
    IBuffer* buffer = nullptr;
    int32_t bufferIndex = -1;
    int32_t bodyLength = 0;
    // The kind decides, not the content: the string "5" is a one-byte body, while the number 5 is
    // buffer index 5.
    if (args[3].Kind() == VALUE_STRING && RValue_StringText(&args[3])) {
        text = RValue_StringText(&args[3]);
        bodyLength = int32_t(std::strlen(text));
    } else if (IsNumber(&args[3])) {
        bufferIndex = args[3].AsInt32();
        buffer = Buffer_Get(bufferIndex);
        if (buffer) bodyLength = buffer->UsedSize();
    }
    std::string headers;
    bool noCookies = false;
    // bodyLength must be known before this call, which may lower it to the map's Content-Length;
    // the requests below then send only that many bytes.
    if (!Http_BuildHeaders(headerMap, &bodyLength, &noCookies, &headers)) return;
    if (!IsHttpUrl(url)) return;
    if (!MethodIsSafe(method)) {
        DebugConsole.Output("http_request: the method \"%s\" cannot go on a request line\n", method);
        return;
    }
    if (text) {
        result.InitReal(Http_Request(url, method, headers.c_str(), text, Http_OnTextComplete, nullptr, nullptr,
                                     bodyLength, noCookies));
    } else if (buffer && buffer->UsedSize() > 0) {
        // Http_Request copies the bytes before it returns, so the script may change or delete this
        // buffer at once and no reference is taken.
        result.InitReal(Http_Request(url, method, headers.c_str(), buffer->Data(), Http_OnTextComplete, nullptr,
                                     nullptr, bodyLength, noCookies));
    } else if (buffer) {
        // The index itself travels in the user pointer; nothing is allocated.
        // Http_OnBufferComplete and ReleaseBuffer cast it back the same way.
        void* user = reinterpret_cast<void*>(intptr_t(bufferIndex));
        const int32_t id = Http_Request(url, method, headers.c_str(), nullptr, Http_OnBufferComplete, ReleaseBuffer,
                                        user, 0, noCookies);
        // Taken only when a record exists, because ReleaseBuffer, that record's cleanup, is what
        // gives the reference back. Counting a refused request would hold the buffer for good.
        if (id >= 0) Buffer_AddRef(bufferIndex);
        result.InitReal(id);
    } else {
        result.InitReal(Http_Request(url, method, headers.c_str(), nullptr, Http_OnTextComplete, nullptr, nullptr, 0,
                                     noCookies));
    }
}

// The answer does not depend on http_set_request_crossorigin, which stores nothing.
void F_HttpGetRequestCrossorigin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue_SetString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

// Extension requests: the library names the event kind and may look at the
// final map (and add to it) before the event runs.
struct ExtensionRequest {
    // Returned by ExtensionComplete as the event kind, in place of the 62 that Http_OnTextComplete
    // gives.
    int32_t kind;
    void (*onResult)(int32_t map, void* user);
    void (*onCleanup)(void* user);
    // The library's own pointer, passed back to both callbacks. It is not freed here; that is left
    // to onCleanup.
    void* user;
};

int32_t ExtensionComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map)
{
    auto* request = static_cast<ExtensionRequest*>(user);
    // The map is filled first so that onResult sees every standard entry. Http_OnTextComplete
    // ignores its user argument, hence the null.
    Http_OnTextComplete(record, nullptr, map);
    if (request->onResult) request->onResult(*map, request->user);
    return request->kind;
}

void ExtensionCleanup(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ExtensionRequest*>(record->userData);
    if (!request) return;
    // This must come before the delete, as both the callback and its argument are read from the
    // request.
    if (request->onCleanup) request->onCleanup(request->user);
    delete request;
    record->userData = nullptr;
}

// The callbacks arrive as plain pointers, so the compiler cannot check them: they must really have
// the signatures cast to here.
ExtensionRequest* NewExtensionRequest(int32_t kind, void* onResult, void* onCleanup, void* user)
{
    return new ExtensionRequest{kind, reinterpret_cast<void (*)(int32_t, void*)>(onResult),
                                reinterpret_cast<void (*)(void*)>(onCleanup), user};
}

// Without a record ExtensionCleanup never runs, so the wrapper is deleted here. onCleanup is not
// called in that case, and the library keeps its user pointer after a -1.
int32_t ExtensionFinish(int32_t id, ExtensionRequest* request)
{
    if (id < 0) delete request;
    return id;
}

int32_t ExtensionGet(const char* url, int32_t kind, void* onResult, void* onCleanup, void* user)
{
    if (!url || !IsHttpUrl(url)) return -1;
    if (RunnerInterface_IsSpriteCompletion(onResult)) {
        // A sprite download: the sprite table's completion needs the reply's
        // bytes, which the text map cannot carry.
        const RunnerSpriteHooks& sprites = RunnerInterface_SpriteHooks();
        // On this route user goes straight to the sprite hooks as the record's user pointer, with
        // no ExtensionRequest around it; kind and onCleanup are not used.
        if (!sprites.complete || !user) return -1;
        Http_InUse() = true;
        return Http_Get(url, reinterpret_cast<HTTP_REQ_CONTEXT::Completion>(sprites.complete),
                        reinterpret_cast<HTTP_REQ_CONTEXT::Cleanup>(sprites.freeRecord), user);
    }
    ExtensionRequest* request = NewExtensionRequest(kind, onResult, onCleanup, user);
    return ExtensionFinish(Http_Get(url, ExtensionComplete, ExtensionCleanup, request), request);
}

int32_t ExtensionPost(const char* url, const char* body, int32_t kind, void* onResult, void* onCleanup, void* user)
{
    if (!url || !IsHttpUrl(url)) return -1;
    ExtensionRequest* request = NewExtensionRequest(kind, onResult, onCleanup, user);
    return ExtensionFinish(Http_Post(url, body ? body : "", ExtensionComplete, ExtensionCleanup, request), request);
}

int32_t ExtensionRequestFull(const char* url, const char* method, int32_t headerMap, const void* body,
                             int32_t bodyLength, int32_t kind, void* onResult, void* onCleanup, void* user)
{
    if (!url || !IsHttpUrl(url) || !method || !MethodIsSafe(method)) return -1;
    if (!body) bodyLength = 0;
    // A negative length marks the body as NUL-terminated text to be measured. The length has to be
    // settled before Http_BuildHeaders compares it with a Content-Length entry.
    if (body && bodyLength < 0) bodyLength = int32_t(std::strlen(static_cast<const char*>(body)));
    std::string headers;
    bool noCookies = false;  // libraries keep the session's cookies
    if (!Http_BuildHeaders(headerMap, &bodyLength, &noCookies, &headers)) return -1;
    ExtensionRequest* request = NewExtensionRequest(kind, onResult, onCleanup, user);
    return ExtensionFinish(Http_Request(url, method, headers.c_str(), body, ExtensionComplete, ExtensionCleanup,
                                        request, bodyLength, false),
                           request);
}

}  // namespace

// Works in two passes: the first checks each entry and settles the body length, the second writes
// the lines. The Content-Length line therefore carries the final length wherever it stands in the
// map, and the text stays empty on refusal. On false, *bodyLength and *noCookies may already have
// changed, so callers drop the request.
bool Http_BuildHeaders(int32_t mapIndex, int32_t* bodyLength, bool* noCookies, std::string* text)
{
    text->clear();
    // Held until return, so the map cannot be changed or freed by another holder of this lock
    // while it is walked.
    std::lock_guard<std::recursive_mutex> lock(DsMutex());
    CDS_Map* map = DsMap_GetByIndex(mapIndex);
    if (!map) return true;
    struct Line {
        std::string key, value;
        bool stringKey;
    };
    std::vector<Line> lines;
    map->ForEach([&](const DsMapEntry& e) {
        lines.push_back({ValueText(&e.key), ValueText(&e.value), e.key.Kind() == VALUE_STRING});
    });
    for (const Line& line : lines) {
        if (line.key.find_first_of("\r\n") != std::string::npos ||
            line.value.find_first_of("\r\n") != std::string::npos) {
            DebugConsole.Output("http_request: header \"%s\" holds a line break; the request is refused\n",
                                line.key.substr(0, line.key.find_first_of("\r\n")).c_str());
            return false;
        }
        // A key that is not a string still gets its line in the second pass, but is never matched
        // against the special names.
        if (!line.stringKey) continue;
        if (strcasecmp(line.key.c_str(), "Content-Length") == 0) {
            const int32_t n = LeadingNumber(line.value);
            // The length only goes down: with a 10-byte body, "4" makes it 4 and "20" leaves it at
            // 10, so no read passes the end of the body. A negative length takes the number as it
            // is.
            if (*bodyLength < 0 || *bodyLength > n) *bodyLength = n;
        } else if (strcasecmp(line.key.c_str(), "Cookie") == 0) {
            *noCookies = true;
        }
    }
    for (const Line& line : lines) {
        const bool exact = line.stringKey && line.key == "Content-Length";
        *text += line.key + ": " + (exact ? std::to_string(*bodyLength) : line.value) + "\r\n";
    }
    return true;
}

int32_t Http_OnTextComplete(HTTP_REQ_CONTEXT* record, void*, int32_t* map)
{
    *map = NewFinalMap(record);
    const int32_t received = record->bytesReceived;
    // The data carries no terminator of its own, so strnlen bounds the search by the bytes
    // received.
    const char* bytes = reinterpret_cast<const char*>(record->data);
    // The text ends at the first zero byte.
    const std::string body = bytes && received > 0 ? std::string(bytes, strnlen(bytes, size_t(received))) : "";
    DsMap_AddStringByIndex(*map, "result", body.c_str());
    AddStatusEntries(record, *map);
    DsMap_AddRealByIndex(*map, "status", Succeeded(record) ? 0 : -1);
    return 62;
}

int32_t Http_OnFileComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map)
{
    const char* path = static_cast<const char*>(user);
    const auto* http = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(record);
    bool written = false;
    // Success here rests on the write, not on Succeeded. A transfer that was cut short leaves the
    // target file untouched, while an error page with a body is still written.
    if (path && *path && !(http && http->failed))
        written = LoadSave_WriteFileRaw(path, record->data, record->bytesReceived);
    *map = NewFinalMap(record);
    DsMap_AddStringByIndex(*map, "result", path ? path : "");
    AddStatusEntries(record, *map);
    DsMap_AddRealByIndex(*map, "status", written ? 0 : -1);
    return 62;
}

int32_t Http_OnBufferComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map)
{
    const auto index = int32_t(reinterpret_cast<intptr_t>(user));
    IBuffer* buffer = Buffer_Get(index);
    const int32_t received = record->bytesReceived;
    // Writing starts at the buffer's current position. With no data or no buffer this value is
    // reported unchanged, or as 0.
    int64_t position = buffer ? buffer->Position() : 0;
    if (buffer && received > 0) {
        const int64_t end = IBuffer_CopyMemoryIn(buffer, record->data, received, 0, received, position,
                                                 buffer->Kind() == BUFFER_GROW, false, false);
        // The position moves past the copied bytes, so "result" tells the script where the
        // response ends. A negative end leaves it where it was.
        if (end >= 0) position = buffer->Seek(0, end);
    }
    *map = NewFinalMap(record);
    DsMap_AddRealByIndex(*map, "result", double(position));
    AddStatusEntries(record, *map);
    // Both sizes are the bytes that really arrived, not the length the server announced.
    DsMap_AddRealByIndex(*map, "contentLength", received);
    DsMap_AddRealByIndex(*map, "sizeDownloaded", received);
    DsMap_AddRealByIndex(*map, "status", Succeeded(record) ? 0 : -1);
    return 62;
}

void Http_RegisterBuiltins()
{
    // The functions index args without checking a count, so the number given here must cover the
    // highest index read: F_HttpRequest reads args[3] and is registered with 4.
    Function_Add("http_get", F_HttpGet, 1, 0);
    Function_Add("http_get_file", F_HttpGetFile, 2, 0);
    Function_Add("http_post_string", F_HttpPostString, 2, 0);
    Function_Add("http_request", F_HttpRequest, 4, 0);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0, 0);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1, 0);
    // Extension libraries reach the client through these hooks, which share the URL check and,
    // apart from sprite downloads, the text completion with the builtins.
    RunnerHttpHooks hooks;
    hooks.get = ExtensionGet;
    hooks.post = ExtensionPost;
    hooks.request = ExtensionRequestFull;
    RunnerInterface_SetHttpHooks(hooks);
}
