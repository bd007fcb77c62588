/*
 * Gives each test a freshly registered set of video builtins and calls them the way a script
 * would, by name and then by id. Call does the lookup, and Num and Draw reduce its result to
 * numbers. Events empties the asynchronous queue, so every call starts a new list, and TearDown
 * uses it to drop what a test left behind.
 */
#include "Video_Fixture.h"

#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "function/Function_Builtins.h"
#include "function/Video_Backend.h"
#include "function/Video_Player.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

void VideoTest::SetUp()
{
    GraphicsTest::SetUp();
    Function_Clear();
    Function_Vexa_Init();
}

void VideoTest::TearDown()
{
    // The player stops before the queue is drained, so an event raised by the shutdown is taken
    // here as well and cannot reach the next test.
    Video_Shutdown();
    Video_SetBackendFactory(nullptr);
    Events();
    Async_ForgetPending();
    Function_Clear();
    Buffer_FreeAll();
    GR_Surface_FreeAll();
    GraphicsTest::TearDown();
}

ScriptVar VideoTest::Call(const char* name, std::vector<ScriptVar> args)
{
    int id;
    ScriptVar result;
    if (!Function_Find(name, &id)) {
        ADD_FAILURE() << "no builtin " << name;
        return result;
    }
    std::vector<RValue*> pointers;
    // The pointers lead into args, which this function owns and does not resize, so they hold for
    // the whole call.
    for (ScriptVar& v : args) pointers.push_back(&v.Value());
    Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
    return result;
}

double VideoTest::Num(const char* name, std::vector<ScriptVar> args) { return Call(name, std::move(args)).Real(); }

std::vector<double> VideoTest::Draw()
{
    const ScriptVar r = Call("video_draw");
    return {r[0].Real(), r[1].Real(), r[2].Real()};
}

std::vector<std::pair<int32_t, std::string>> VideoTest::Events()
{
    // Static so that the captureless callback can reach it; callers get a copy.
    static std::vector<std::pair<int32_t, std::string>> got;
    got.clear();
    Async_HandOut([](int32_t kind, int32_t map) {
        std::string type;
        if (CDS_Map* m = DsMap_Table().Get(map)) {
            for (const RValue* key = m->FindFirst(); key; key = m->FindNext(key)) {
                const char* k = RValue_StringText(key);
                DsMapEntry* e = m->Find(key);
                if (k && std::string(k) == "type" && e && RValue_StringText(&e->value)) type = RValue_StringText(&e->value);
            }
        }
        got.emplace_back(kind, type);
        DsMap_DestroyIndex(map);
    });
    return got;
}

std::vector<uint8_t> VideoTest::Pixels(int32_t surface, int32_t* width, int32_t* height)
{
    *width = GR_Surface_GetWidth(surface);
    *height = GR_Surface_GetHeight(surface);
    if (*width <= 0 || *height <= 0) return {};
    return GR_Surface_ReadRect(surface, 0, 0, *width, *height);
}
