// The start-up object: the display and time zone it sets, the enum structs
// it builds, the login room it opens, the lock file it keeps on Windows,
// the culling of the entities at the start of every step and the texture
// filter at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <stdlib.h>
#include <utility>
#include <vector>

#include "Game_Fixture.h"
#include "draw/App_Surface.h"
#include "file/LoadSave.h"
#include "graphics/Graphics_Device.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/OS_Queries.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"
#include "script/RValue_Operators.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int32_t kObjController = 151;
constexpr int32_t kObjPlayer = 47;
constexpr int32_t kObjDecor = 150;

CompiledVariable v_working_directory{"working_directory"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_playerIns{"playerIns"};


// A struct's members by name (the runtime lists names in its own order).
std::vector<std::pair<std::string, ScriptVar>> Members(const RValue& s)
{
    std::vector<std::pair<std::string, ScriptVar>> out;
    const ScriptVar names = CallBuiltin("variable_struct_get_names", {ScriptVar(s)});
    for (int32_t i = 0; i < names.Length(); ++i) {
        const std::string name = names[i].Text();
        out.emplace_back(name, CallBuiltin("variable_struct_get", {ScriptVar(s), names[i]}));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<std::string> Strings(const ScriptVar& array)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.Length(); ++i) out.emplace_back(array[i].Text());
    return out;
}

class ControllerTest : public GameTest {
protected:
    void TearDown() override
    {
        OS_SetReportedType(6);
        GameTest::TearDown();
    }

    // An entity of the object at (x, y) in the current room with the world
    // number given (none: no worldInd set).
    static CInstance* Entity(int32_t object, double x, double y, const ScriptVar& world)
    {
        const ScriptVar made = CallBuiltin("instance_create_depth", {ScriptVar(x), ScriptVar(y), ScriptVar(0.0),
                                                                      ScriptVar(double(object))});
        CInstance* instance = CInstance_Find(made.Int());
        if (instance && world.Kind() != VALUE_UNDEFINED)
            CallBuiltin("variable_instance_set", {made, ScriptVar("worldInd"), world});
        return instance;
    }
    static void SetPlayer(CInstance* player)
    {
        Compiled_SetGlobal(v_playerIns, ScriptVar(player ? double(player->id) : -4.0));
    }
    static bool Shown(const CInstance* instance) { return instance->Has(INSTANCE_VISIBLE); }
};

TEST_F(ControllerTest, StartUpPreparesTheDisplayBuildsTheEnumsAndOpensTheLoginRoom)
{
    Graphics_SetVSync(true);
    Window_State().frameCountdown = 0;
    ASSERT_TRUE(StartGame()) << Log();
    // The start-up room handed over to the login room before the first
    // frame; the controller came along.
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    ASSERT_NE(FirstInstance(kObjController), nullptr);
    EXPECT_FALSE(AppSurface_Control().enabled);
    EXPECT_EQ(CallBuiltin("date_get_timezone", {}).Real(), 1);
    // display_reset(0, false): vertical sync off, the display marked for a
    // reset before the next frame.
    EXPECT_FALSE(Graphics_GetVSync());
    EXPECT_EQ(Window_State().frameCountdown, 1);

    const std::vector<std::pair<std::string, double>> vocation = {
        {"none", 1}, {"knight", 2}, {"mage", 4}, {"paladin", 8}, {"druid", 16}};
    const std::vector<std::pair<std::string, double>> skull = {{"white", 0}, {"red", 1}, {"yellow", 2}};
    const std::vector<std::pair<std::string, double>> slots = {
        {"amulet", 0}, {"helmet", 1}, {"melee", 2}, {"ranged", 2}, {"wand", 2}, {"spear", 2},
        {"trainWeaponSword", 2}, {"trainWeaponSpear", 2}, {"trainWeaponWand", 2}, {"chest", 3},
        {"shield", 4}, {"ring", 5}, {"legs", 6}, {"boots", 7}, {"ammo", 8}};
    for (auto [global, expected] : {std::pair{"Vocation", vocation}, {"Skull_ind", skull}, {"EQUIP_SLOT", slots}}) {
        std::sort(expected.begin(), expected.end());
        const RValue* value = Global(global);
        ASSERT_NE(value, nullptr) << global;
        const auto members = Members(*value);
        ASSERT_EQ(members.size(), expected.size()) << global;
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].first, expected[i].first) << global;
            EXPECT_EQ(members[i].second.Kind(), VALUE_REAL) << global << "." << members[i].first;
            EXPECT_EQ(members[i].second.Real(), expected[i].second) << global << "." << members[i].first;
        }
    }
    const RValue* tags = Global("tagGroups");
    ASSERT_NE(tags, nullptr);
    const auto groups = Members(*tags);
    std::vector<std::pair<std::string, std::vector<std::string>>> expectedGroups = {
        {"damage", {"melee", "ranged", "ammo", "wand", "spear", "trainWeaponSword", "trainWeaponSpear",
                    "trainWeaponWand"}},
        {"armour", {"chest", "shield", "boots", "helmet", "amulet", "ring", "legs"}},
        {"unstackable", {}},
        {"potion", {"potion"}},
        {"action", {"potion", "rune"}}};
    ASSERT_EQ(groups.size(), expectedGroups.size());
    std::sort(expectedGroups.begin(), expectedGroups.end());
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, expectedGroups[i].first);
        ASSERT_EQ(groups[i].second.Kind(), VALUE_ARRAY) << groups[i].first;
        EXPECT_EQ(Strings(groups[i].second), expectedGroups[i].second) << groups[i].first;
    }

    // addSprite sets the target's sprite.
    CInstance* controller = FirstInstance(kObjController);
    const RValue* addSprite = controller->FindMemberByName("addSprite");
    ASSERT_NE(addSprite, nullptr);
    ScriptVar item = CallBuiltin("@@NewObject@@", {});
    RValue* argv[] = {&item.Value(), nullptr};
    ScriptVar sprite(466.0);
    argv[1] = &sprite.Value();
    ScriptVar ignored;
    Method_Call(controller, controller, ignored.Value(), 2, addSprite, argv);
    EXPECT_EQ(Text(*RValue_AsObject(&item.Value())->FindMemberByName("sprite")), "466");

    // One step later the game is still in the login room.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
}

// The lock file is kept only where os_type is Windows: here nothing is
// written unless the test says the system is Windows. It is written again
// after a deletion and removed at game end.
TEST_F(ControllerTest, LockFileOnlyOnWindowsAndBackAfterADeletion)
{
    // Outside the game's folder (the temporary folder), as the save area is.
    char folder[] = "/var/tmp/game_lock_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    static std::string s_saveArea;
    s_saveArea = std::string(folder) + "/";
    LoadSave_Settings().saveFolder = [] { return s_saveArea.c_str(); };
    ASSERT_TRUE(StartGame()) << Log();
    const ScriptVar path = Compiled_GetGlobal(v_working_directory) + ScriptVar("game_lock.txt");
    CallBuiltin("file_delete", {path});
    auto exists = [&] { return CallBuiltin("file_exists", {path}).Bool(); };
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(exists());

    OS_SetReportedType(0);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(exists());
    // Written into the save area, under the game's own name.
    EXPECT_TRUE(std::filesystem::exists(s_saveArea + "game_lock.txt"));
    const ScriptVar file = CallBuiltin("file_text_open_read", {path});
    EXPECT_EQ(std::string(CallBuiltin("file_text_readln", {file}).Text()), "lock");
    CallBuiltin("file_text_close", {file});
    CallBuiltin("file_delete", {path});
    ASSERT_FALSE(exists());
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(exists());

    CallBuiltin("game_end", {});
    EXPECT_FALSE(Frame());
    Run_EndGame();  // as the frame loop does when the game has ended
    EXPECT_FALSE(exists());
    EXPECT_FALSE(std::filesystem::exists(s_saveArea + "game_lock.txt"));
    LoadSave_Settings().saveFolder = nullptr;
    std::filesystem::remove_all(folder);
}

// The widened view of the example: view (1000, 500) of 800 x 600 gives the
// area (872, 372) to (1928, 1228), edges included; the world test is made
// only inside it.
// The entities are scenery, an entity kind the world makes (a bare entity
// has no sprites to apply: its first step raises an error, which ends the
// game as the runner handles errors).
TEST_F(ControllerTest, BeginStepShowsOnlyEntitiesNearTheViewInThePlayersWorld)
{
    ASSERT_TRUE(StartGame()) << Log();
    ScriptException_InstallErrorHooks();  // errors as the runner handles them
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    ASSERT_GE(camera.Real(), 0);
    CallBuiltin("camera_set_view_pos", {camera, ScriptVar(1000.0), ScriptVar(500.0)});
    CallBuiltin("camera_set_view_size", {camera, ScriptVar(800.0), ScriptVar(600.0)});

    CInstance* edge = Entity(kObjDecor, 872, 800, ScriptVar(3.0));
    CInstance* outside = Entity(kObjDecor, 871, 800, ScriptVar(3.0));
    CInstance* corner = Entity(kObjDecor, 1928, 1228, ScriptVar(3.0));
    CInstance* below = Entity(kObjDecor, 1000, 1229, ScriptVar(3.0));
    CInstance* otherWorld = Entity(kObjDecor, 1200, 800, ScriptVar(4.0));
    CInstance* noWorld = Entity(kObjDecor, 1200, 800, ScriptVar());
    ASSERT_TRUE(edge && outside && corner && below && otherWorld && noWorld);

    // Before the local player exists every entity with a world number is
    // hidden.
    ASSERT_TRUE(Frame());
    for (const CInstance* entity : {edge, outside, corner, below, otherWorld}) EXPECT_FALSE(Shown(entity));
    EXPECT_TRUE(Shown(noWorld));  // undefined equals the undefined world
    EXPECT_EQ(Global("cameraLeftExtended")->AsReal(), 872);
    EXPECT_EQ(Global("cameraTopExtended")->AsReal(), 372);
    EXPECT_EQ(Global("cameraRightExtended")->AsReal(), 1928);
    EXPECT_EQ(Global("cameraBottomExtended")->AsReal(), 1228);

    // The camera follows the player's drawn position at the end of each
    // step: this one keeps the view where it is.
    CInstance* player = Entity(kObjPlayer, 1300, 669, ScriptVar(3.0));
    ASSERT_NE(player, nullptr);
    SetPlayer(player);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Shown(edge));
    EXPECT_FALSE(Shown(outside));
    EXPECT_TRUE(Shown(corner));
    EXPECT_FALSE(Shown(below));
    EXPECT_FALSE(Shown(otherWorld));
    EXPECT_FALSE(Shown(noWorld));
    EXPECT_TRUE(Shown(player));

    // Moving into the area shows an entity again.
    CallBuiltin("variable_instance_set", {ScriptVar(double(outside->id)), ScriptVar("x"), ScriptVar(873.0)});
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Shown(outside));

    // Without a camera on view 0 the area is the whole plane.
    CallBuiltin("view_set_camera", {ScriptVar(0.0), ScriptVar(-1.0)});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Global("cameraLeftExtended")->AsReal(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Global("cameraBottomExtended")->AsReal(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(Shown(below));
    EXPECT_FALSE(Shown(otherWorld));
    CallBuiltin("view_set_camera", {ScriptVar(0.0), camera});
    SetPlayer(nullptr);
}

// End Step turns linear filtering on, whatever the last frame left set.
TEST_F(ControllerTest, EndStepTurnsTextureFilteringOn)
{
    ASSERT_TRUE(StartGame()) << Log();
    CallBuiltin("gpu_set_tex_filter", {ScriptVar(false)});
    ASSERT_FALSE(CallBuiltin("gpu_get_tex_filter", {}).Bool());
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(CallBuiltin("gpu_get_tex_filter", {}).Bool());
}

}  // namespace
