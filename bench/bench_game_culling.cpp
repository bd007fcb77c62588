// The start-up object's Begin Step culling over 10^4 entities (objEntity,
// object 23) scattered over a world room with the view in one corner,
// against a bare C++ loop over the same instances doing the same
// rectangle and world test: each instance's position, its worldInd member
// compared with the player's world by the runtime's equality, and its
// visible flag written. The ratio of the pair (same process) is the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Table.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/RValue_Operators.h"

RValue& dvl_Object_objController_Step_1(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                        RValue** args);

namespace {

constexpr int kEntities = 10000;
constexpr int32_t kObjEntity = 23;
constexpr int32_t kWorlds = 4;

CompiledVariable v_worldInd{"worldInd"};
CompiledVariable v_playerIns{"playerIns"};

CInstance* g_controller = nullptr;

bool StartGame()
{
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    Variable_BuiltIn_Init();
    // Every builtin before the code-link record binds compiled code to them.
    InitDVLFunctions();
    Camera_RegisterBuiltins();  // made at pre-initialisation by the runner
    GameDataBuilder game;
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    for (int32_t i = 0; i < kObjEntity; ++i) game.objects.push_back({.name = "objPlaceholder" + std::to_string(i)});
    game.objects.push_back({.name = "objEntity", .events = {{0, 0, "dvl_Object_objEntity_Create_0"}}});
    game.objects.push_back({.name = "objController", .events = {{3, 1, "dvl_Object_objController_Step_1"}}});
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_world";
    room.width = room.height = 4096;
    room.flags = 1;
    GameDataView view;
    view.enabled = true;
    view.viewW = 600;
    view.viewH = 378;
    room.views.push_back(view);
    room.instances.push_back({.object = "objController"});
    // A fixed scatter: about one entity in twelve lies in the widened view.
    uint32_t seed = 12345;
    for (int i = 0; i < kEntities; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t(seed >> 8) % 2400;
        seed = seed * 1103515245u + 12345u;
        const int32_t y = int32_t(seed >> 8) % 2400;
        room.instances.push_back({.x = x, .y = y, .object = "objEntity"});
    }
    game.globalVariables = {"cameraLeftExtended", "cameraTopExtended", "cameraRightExtended",
                            "cameraBottomExtended", "playerIns"};
    const std::string path = (std::filesystem::temp_directory_path() / "bench_game_culling.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_game_culling: %s\n", error.c_str());
        return false;
    }
    Compiled_HandOver();
    Instance_InstallHooks();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    // Worlds spread over the entities; the first entity is the player.
    int n = 0;
    CInstance* player = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
        if (i->objectIndex != kObjEntity) {
            g_controller = i;
            continue;
        }
        Compiled_SetMember(i, v_worldInd, ScriptVar(double(n++ % kWorlds)));
        if (!player) player = i;
    }
    if (player) Compiled_SetGlobal(v_playerIns, ScriptVar(double(player->id)));
    return g_controller && n == kEntities;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void BM_BeginStepCulling(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    RValue result = RValue_Undefined();
    for (auto _ : state) dvl_Object_objController_Step_1(g_controller, g_controller, result, 0, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_BeginStepCulling)->Unit(benchmark::kMicrosecond);

// The anchor: the same instances, the same widened view, the same world.
void BM_BareLoop(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<CInstance*> entities;
    for (auto* node = Object_Data(kObjEntity)->instancesWithDescendants.first; node; node = node->next)
        entities.push_back(node->item);
    const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
    const double left = camera->GetViewX() - 128, top = camera->GetViewY() - 128;
    const double right = left + camera->GetViewWidth() + 256, bottom = top + camera->GetViewHeight() + 256;
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar world = Compiled_GetMember(player, v_worldInd);
    const int32_t worldId = v_worldInd.Id();
    for (auto _ : state) {
        for (CInstance* i : entities) {
            bool shown = i->x >= left && i->x <= right && i->y >= top && i->y <= bottom;
            if (shown) {
                const RValue* w = i->FindSlot(worldId);
                shown = w && RValue_Equal(w, &world.Value());
            }
            if (shown) i->instanceFlags |= INSTANCE_VISIBLE;
            else i->instanceFlags &= ~uint32_t(INSTANCE_VISIBLE);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
