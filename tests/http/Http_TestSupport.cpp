// Test support for the HTTP client (Http_TestSupport.h).
#include "http/Http_TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "file/File_Builtins.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Error.h"
#include "http/Http_Client.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Object_Table.h"
#include "script/RefString.h"

namespace {

// The folder hooks return pointers into this string, so it has to stay unchanged while a test
// runs.
std::string g_saveFolder;

// Builds the string from the stored length, so a zero byte inside the text is kept, and frees the
// buffer before returning.
std::string ValueText(const RValue* v)
{
    TextBuffer text;
    RValue_ToString(v, &text);
    std::string out(text.Text(), text.length);
    TextBuffer_Free(&text);
    return out;
}

// Copies a map as text under the map lock, so the result stays valid after the map is gone. An
// index without a map gives an empty result, and of two keys with the same text the later one
// wins.
std::map<std::string, std::string> Entries(int32_t index)
{
    std::map<std::string, std::string> out;
    std::lock_guard<std::recursive_mutex> lock(DsMutex());
    if (CDS_Map* map = DsMap_GetByIndex(index))
        map->ForEach([&](const DsMapEntry& e) { out[ValueText(&e.key)] = ValueText(&e.value); });
    return out;
}

std::vector<HttpEvent> g_events;
std::string g_console;

// Receives each event from Async_HandOut and copies its map at once. A response_headers entry
// holds the index of a second map as text, so "5" leads to the entries of map 5.
void Record(int32_t kind, int32_t map)
{
    HttpEvent event;
    event.kind = kind;
    event.map = map;
    event.entries = Entries(map);
    auto it = event.entries.find("response_headers");
    if (it != event.entries.end()) event.headers = Entries(std::atoi(it->second.c_str()));
    g_events.push_back(event);
}

// The path goes into a shell command between single quotes, so it must not contain one itself.
void RemoveTree(const std::string& path)
{
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
}

}  // namespace

// Events and console text live in globals because the hooks that fill them have no fixture object
// to write to.
std::vector<HttpEvent>& HttpFixture::Events() { return g_events; }
std::string& HttpFixture::Console() { return g_console; }

// Puts every setting the tests depend on back to a known value before building a new save folder,
// so nothing carries over from an earlier test.
void HttpFixture::SetUp()
{
    Http_Init();
    HttpSettings& settings = Http_Settings();
    settings = HttpSettings{};
    settings.noProxy = "*";
    settings.connectTimeoutMs = 3000;
    settings.lowSpeedTimeMs = 4000;
    Http_InUse() = false;
    g_events.clear();
    g_console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
    Error_State() = ErrorState{};

    // The async code makes, fills, locks and destroys its maps through these functions, so they
    // must be set before a request can deliver an event.
    AsyncMapService& maps = Async_MapService();
    maps.create = [] { return CreateDsMap(0); };
    maps.destroy = DsMap_DestroyByIndex;
    maps.addString = [](int32_t map, const char* key, const char* value) { DsMap_AddStringByIndex(map, key, value); };
    maps.addReal = [](int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); };
    maps.lock = DsMutex_Enter;
    maps.unlock = DsMutex_Leave;
    maps.deleteBuffer = Buffer_Delete;

    // A writable array, because mkdtemp replaces the X characters in place; afterwards it holds
    // the folder's real name.
    char pattern[] = "/tmp/runner_http_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_save = std::string(pattern) + "/";
    g_saveFolder = m_save;
    LoadSave_Settings().saveFolder = [] { return g_saveFolder.c_str(); };
    LoadSave_Settings().bundleFolder = [] { return g_saveFolder.c_str(); };
    LoadSave_ResetGameFileFolder();
    AllowList_Clear();

    // Emptied first, so Call finds only the builtins registered from here on.
    Function_Clear();
    Function_File_Init();
}

// The order matters: the client is shut down and the pending events dropped while the maps,
// buffers and service functions they may use still exist. Only then are the tables freed and the
// hooks reset. The null callback keeps these last events out of the record.
void HttpFixture::TearDown()
{
    Http_Shutdown();
    Async_HandOut(nullptr);
    Async_ForgetPending();
    Function_Clear();
    Code_ScratchReset();
    GCObjectTable_FreeAll();
    Buffer_FreeAll();
    DsAll_Destroy();
    Async_MapService() = AsyncMapService{};
    Console_Settings().overlayLogHook = nullptr;
    LoadSave_Settings() = LoadSaveSettings{};
    LoadSave_ResetGameFileFolder();
    Http_Settings() = HttpSettings{};
    RemoveTree(m_save);
}

void HttpFixture::Frame()
{
    Http_ReapThreads();
    Async_HandOut(Record);
}

// Tests the condition before each frame, so one that already holds returns true without running
// any. Returns false once the deadline has passed, and the caller has to check for that.
bool HttpFixture::Pump(const std::function<bool()>& done)
{
    // A minute: only a request that never ends meets it, however slowly a
    // loaded machine runs the transfer threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
    }
    return true;
}

// n counts all final events recorded since the list was last cleared, not since this call: to wait
// for a second request after a first, pass 2.
bool HttpFixture::PumpFinals(size_t n)
{
    return Pump([&] { return Finals().size() >= n; });
}

std::vector<HttpEvent> HttpFixture::Finals() const
{
    std::vector<HttpEvent> out;
    for (const HttpEvent& e : g_events)
        if (e.Final()) out.push_back(e);
    return out;
}

// Runs a builtin by name as a script would. It releases the references held by the arguments, so
// they must not be used afterwards, while the result belongs to the caller. An unknown name fails
// the test and gives undefined.
RValue HttpFixture::Call(const char* name, std::vector<RValue> args)
{
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    // The addresses stay valid because args no longer grows.
    for (RValue& a : args) pointers.push_back(&a);
    RValue result = RValue_Undefined();
    if (index >= 0) Builtin_Call(nullptr, nullptr, result, int(args.size()), index, pointers.data());
    for (RValue& a : args) RValue_ReleaseRefs(&a);
    return result;
}

double HttpFixture::CallReal(const char* name, std::vector<RValue> args)
{
    RValue v = Call(name, std::move(args));
    // -999 marks a result that is not a real, so a comparison with the expected number fails
    // instead of reading the wrong field.
    const double d = v.Kind() == VALUE_REAL ? v.val : -999;
    RValue_ReleaseRefs(&v);
    return d;
}

// The value holds a string reference, which Call releases when it is passed as an argument;
// otherwise the test has to release it.
RValue HttpFixture::Str(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

RValue HttpFixture::Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// Gives an empty string when the value has no text, and goes by the stored length, so zero bytes
// inside the text survive.
std::string HttpFixture::TextOf(const RValue& v)
{
    const char* text = RValue_StringText(&v);
    return text ? std::string(text, RValue_StringLength(&v)) : std::string();
}

// Returns the index of a new map, the form in which scripts pass one. DsAll_Destroy in TearDown
// clears a map the test leaves behind.
int32_t HttpFixture::HeaderMap(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const int32_t map = CreateDsMap(0);
    for (const auto& [key, value] : entries) DsMap_AddStringByIndex(map, key.c_str(), value.c_str());
    return map;
}

std::map<std::string, std::string> HttpFixture::MapEntries(int32_t map) { return Entries(map); }
