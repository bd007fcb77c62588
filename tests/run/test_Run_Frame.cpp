// The frame loop's choice between pacing by vertical blanks and sleeping,
// and the draw and window state a game starts and ends with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "draw/App_Surface.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "file/Game_SaveState.h"
#include "draw/GR_Text.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Debug_Profiler.h"
#include "host/Profiler.h"
#include "instance/Instance_Commands.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "sprite/TextureLoadManager.h"
#include "run/Window_Operations.h"
#include "script/IBuffer.h"

namespace {

TEST(FrameTick, SwapIntervalByRefreshRateAndSpeed)
{
    struct Case {
        float refresh;
        int speed;
        bool vsync;
        int interval;
        bool vblankPaces;
    };
    const Case cases[] = {
        {60, 60, true, 1, true},    // one blank per frame, no sleep
        {60, 30, true, 2, true},    // two blanks per frame
        {60, 50, true, 1, false},   // 1.2 blanks: the tick sleeps
        {60, 10, true, 1, false},   // 6 blanks is too many: the tick sleeps
        {60, 60, false, 1, true},   // matched rates pace by blanks even without vsync
        {144, 60, false, 0, false}, // 2.4 blanks: sleeps, vsync stays off
        {0, 30, true, 2, true},     // unknown refresh rate counts as 60
        {120, 30, true, 4, true},
        {60, 0, true, 1, false},    // no fixed speed: never paced by blanks
    };
    for (const Case& c : cases) {
        bool vblank = false;
        EXPECT_EQ(Run_ChooseSwapInterval(c.refresh, c.speed, c.vsync, &vblank), c.interval)
            << c.refresh << " Hz at " << c.speed;
        EXPECT_EQ(vblank, c.vblankPaces) << c.refresh << " Hz at " << c.speed;
    }
}

// A game run after another in the same process (its exit file) finds the
// application surface as the first one did: a game that switched it off or
// asked for a size leaves nothing of that to the next.
TEST(RunnerPasses, TheNextPassStartsWithTheApplicationSurfaceUnmade)
{
    AppSurface_Control().enabled = false;
    AppSurface_Control().resizePending = true;
    AppSurface_Control().pendingWidth = 50;
    GR_Surface_App() = AppSurfaceState{7, 640, 480};
    Runner_ResetRunState();
    EXPECT_TRUE(AppSurface_Control().enabled);
    EXPECT_FALSE(AppSurface_Control().resizePending);
    EXPECT_EQ(GR_Surface_App().id, kSurfaceNone);
    EXPECT_EQ(GR_Surface_App().width, -1);
    EXPECT_EQ(GR_Surface_App().height, -1);
}

// A one-room game whose options give the draw colour red.
class GameStateTest : public RoomGameTest {
protected:
    void TearDown() override
    {
        GR_Text_SetDefaultDrawColour(0xFFFFFFFFu);
        GR_Text_Reset();
        Window_SetCursor(0);
        RoomGameTest::TearDown();
    }
    static GameDataBuilder Game()
    {
        GameDataBuilder game;
        GameDataObject a;
        a.name = "obj_a";
        game.objects.push_back(a);
        GameDataRoom room;
        room.name = "r0";
        GameDataInstance i;
        i.object = "obj_a";
        room.instances.push_back(i);
        game.rooms.push_back(room);
        GameDataOptions options;
        options.constants = {{"@@DrawColour", "0x0000FF"}};
        game.options = options;
        return game;
    }
};

TEST_F(GameStateTest, TheOptionsDrawColourIsTheDrawColourAtTheStart)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    GR_Draw_SetColourDirect(0x00FF00);
    Run_PrepareTiming();
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(GameStateTest, ARestartPutsTheCursorAndTheDrawStateBack)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    Run_PrepareTiming();
    GR_Draw_SetColourDirect(0x00FF00);
    GR_Draw_SetAlphaDirect(0.5f);
    Window_SetCursor(-3);
    Game_RequestRestart();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(GR_Draw_GetAlpha(), 255u);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(Window_GetCursor(), 0);
}

// The GPU state saved when the game was prepared is what a restarted game
// starts with (the game's end sets the engine's defaults first), and it stays
// saved for the next start.
TEST_F(GameStateTest, ARestartStartsWithThePreparedGpuState)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    Run_PrepareTiming();
    const int depth = RenderStateManager::StackDepth();
    const uint32_t was = RenderStateManager::GetRenderState(20);
    RenderStateManager::SetRenderState(20, 0x1234);
    RenderStateManager::SaveState();
    RenderStateManager::SetRenderState(20, 0x77);
    Game_RequestRestart();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(RenderStateManager::GetRenderState(20), 0x1234u);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth + 1);
    RenderStateManager::RestoreState(false);
    RenderStateManager::SetRenderState(20, was);
}

// A profiled step shows the sections of its passes and of the list upkeep
// between them.
TEST_F(GameStateTest, AProfiledStepShowsTheSectionsOfItsPasses)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    Run_PrepareTiming();
    TextureLoadManager_Create();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("passes_" + std::to_string(getpid()) + ".txt");
    Profiler::Start(file.c_str(), 0);
    Profiler::BeginFrame();
    DoAStep();
    Profiler::EndFrame();
    Profiler::DumpAtEnd();
    Profiler::Shutdown();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    for (const char* name : {"HandleStep", "HandleAlarm", "HandleInstanceMovement", "HandleOther", "HandleCollision",
                             "UpdateActiveLists"})
        EXPECT_NE(text.str().find(name), std::string::npos) << name << "\n" << text.str();
}

// One game step opens the frame statistics' sections in the order of its
// phases, each with its colour: the collector's empty mark where the step
// begins, input, the update, drawing, scrolling and the collection.
TEST_F(GameStateTest, AStepOpensTheFrameSectionsOfItsPhases)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    Run_PrepareTiming();
    // As the start-up makes it: the step's drawing runs the loader's step.
    TextureLoadManager_Create();
    DebugProfiler& p = DebugProfiler_State();
    DebugProfiler_BeginFrame();
    DoAStep();
    const int32_t open = p.openCount;
    DebugProfiler_EndFrame();
    EXPECT_EQ(open, 1) << "only the frame's own section";
    struct Seen {
        std::string name;
        uint32_t colour;
    };
    std::vector<Seen> seen;
    for (int32_t i = 1; i < p.sectionCount; ++i)
        if (std::string(p.sections[i].name) != "Text") seen.push_back({p.sections[i].name, p.sections[i].colour});
    const Seen expected[] = {{"Garbage Collector", 0xFFFF0000u}, {"IO&Vexa", 0xFF00FF00u}, {"Update", 0xFF0000FFu},
                             {"Draw", 0xFF00FFFFu}, {"Scroll", 0xFF008080u}, {"Garbage Collector", 0xFFFF0000u}};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name) << i;
        EXPECT_EQ(seen[i].colour, expected[i].colour) << i;
    }
    // The first mark closes before input starts.
    EXPECT_LE(p.sections[1].end, p.sections[2].start);
}

// Loading a saved game starts input afresh, as entering a room does: a key
// held when the load was asked for is up in the step that applies it, while
// a step without a load keeps it down.
TEST_F(GameStateTest, AStepThatLoadsASavedGameClearsTheInputHeldBefore)
{
    GameDataBuilder game = Game();
    ASSERT_TRUE(Start(game, {}));
    Run_PrepareTiming();
    TextureLoadManager_Create();
    const int32_t buffer = Buffer_Create(256, BUFFER_GROW, 1);
    ASSERT_TRUE(Game_SaveToBufferIndex(buffer));
    // Fresh input, seeded by a first snapshot as the first frame does.
    IO_ResetAll();
    IO_Update();
    IO_OnKeyDown('A', false);
    DoAStep();
    EXPECT_TRUE(IO_KeyDown('A'));
    ASSERT_TRUE(Game_LoadFromBufferIndex(buffer));
    DoAStep();
    EXPECT_FALSE(Game_LoadQueued());
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_KeyPressed('A'));
    IO_OnKeyUp('A');
    Buffer_Delete(buffer);
}

}  // namespace
