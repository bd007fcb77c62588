// The input layer's per-step costs:
// - IO_Update with no input against a memcpy of the frame state it fills
//   (the anchor: the least any snapshot could cost);
// - the mouse pass (HandleMouse) over 10,000 instances of an object with
//   No Button, Left Button, Mouse Enter and Mouse Leave events, the pointer
//   over a few of them, against a bare loop that tests the pointer against
//   every instance's box: over an array of the instances, and over the
//   object's instance list that every pass walks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Input_Events.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

void BM_IOUpdateNoInput(benchmark::State& state)
{
    IO_Init();
    IO_Update();
    for (auto _ : state) {
        IO_Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IOUpdateNoInput);

void BM_MemcpyFrameState(benchmark::State& state)
{
    std::vector<IOFrameState> from(1), to(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), sizeof(IOFrameState));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrameState);

struct MouseWorld {
    CRoom* room = nullptr;
    std::vector<CInstance*> instances;

    explicit MouseWorld(int n)
    {
        Object_TableInit();
        Collision_ResetTree();
        const int32_t sprite = Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_RECTANGLE);
        auto* object = new CObject(0);
        object->sprite = sprite;
        for (int subtype : {0, 3, 10, 11})
            object->events.Insert(Event_Key(EVENT_MOUSE, subtype), Object_NewEvent(0, 0));
        Object_Insert(object);
        Object_SetCount(1);
        ObjectLists_Build();
        room = new CRoom;
        Room_SetCurrent(room);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> at(0, 4800);
        for (int k = 0; k < n; ++k) instances.push_back(room->AddInstance(at(random), at(random), 0));
        for (CInstance* i : instances) Compute_BoundingBox(i, false);
        IO_Init();
        IO_OnMouseMove(2400, 2400);
        IO_Update();
    }

    ~MouseWorld()
    {
        for (CInstance* i : instances) {
            room->DeleteInstance(i, true);
            i->FreeObject(false);
        }
        Room_SetCurrent(nullptr);
        delete room;
        Collision_Free();
        ObjectLists_Free();
        Object_FreeAll();
        Sprite_Shutdown();
    }
};

void BM_MousePass(benchmark::State& state)
{
    MouseWorld world(int(state.range(0)));
    for (auto _ : state) HandleMouse();
}
BENCHMARK(BM_MousePass)->Arg(10000);

void BM_BareMouseBoxLoop(benchmark::State& state)
{
    MouseWorld world(int(state.range(0)));
    const float x = float(IO_DeviceMouseRawX(0)), y = float(IO_DeviceMouseRawY(0));
    for (auto _ : state) {
        int over = 0;
        for (CInstance* i : world.instances)
            over += x >= i->bboxLeft && x < i->bboxRight && y >= i->bboxTop && y < i->bboxBottom;
        benchmark::DoNotOptimize(over);
    }
}
BENCHMARK(BM_BareMouseBoxLoop)->Arg(10000);

// The same test over the object's instance list, the walk any pass over
// the instances of an object makes.
void BM_BareMouseListLoop(benchmark::State& state)
{
    MouseWorld world(int(state.range(0)));
    const float x = float(IO_DeviceMouseRawX(0)), y = float(IO_DeviceMouseRawY(0));
    const CObject* object = Object_Data(0);
    for (auto _ : state) {
        int over = 0;
        for (auto* node = object->instances.first; node; node = node->next) {
            const CInstance* i = node->item;
            over += x >= i->bboxLeft && x < i->bboxRight && y >= i->bboxTop && y < i->bboxBottom;
        }
        benchmark::DoNotOptimize(over);
    }
}
BENCHMARK(BM_BareMouseListLoop)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
