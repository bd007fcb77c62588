// The game's data file: every asset at the index the game logic names it
// by, the rooms with their layers and objects, and the persistent pair of
// the start-up room. The runner's own game.win, numbered by its code
// table, is started by the build's headless run (tests/game/CMakeLists).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Game_Fixture.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"
#include "script/RValue.h"
#include "script/Script_Var.h"

namespace {

// Objects the game logic names by index.
const std::vector<std::pair<int32_t, std::string>> kObjects = {
    {0, "txtEmail"},         {6, "objExpGainNew"},         {7, "objDebugBlock"},
    {12, "objBloodFloor"},   {16, "objTextHealMana"},      {20, "objPvpBorder"},
    {21, "objBlockWater"},   {22, "objBlockRock"},         {23, "objEntity"},
    {35, "objBloque"},       {71, "objCollision"},
    {33, "objTextSpells"},   {46, "objText"},              {47, "objPlayer"},
    {48, "objTextDamageCritical"}, {49, "objMonster"},     {56, "objTextDamageMp"},
    {57, "objDrop"},         {58, "objNpc"},               {63, "objTextDamage"},
    {65, "btnLogin"},        {69, "objNotificationWindow"}, {74, "objTextVisual"},
    {79, "objOnline"},       {84, "txtUsername"},          {93, "objCharacterList"},
    {94, "objTextChat"},     {98, "objTextDamageElemental"}, {122, "txtPassword"},
    {126, "objOtherPlayer"}, {129, "objTextBroadcast"},    {132, "objEffect"},
    {137, "objGUI"},         {138, "oClient"},             {141, "objTextHealing"},
    {110, "objNoDamage"},    {111, "objSkull"},            {112, "objRespawn"},
    {149, "objProjectile"},  {150, "objDecor"},
    {105, "btnParty"},       {106, "objChat"},
    {39, "objFire_1"}};

// Every room's objects by name, in placement order.
std::vector<std::string> PlacedObjects(const GameDataRoom& room)
{
    std::vector<std::string> names;
    for (const GameDataInstance& instance : room.instances) names.push_back(instance.object);
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class GameDataTest : public GameTest {};

TEST_F(GameDataTest, EveryIndexResolvesToItsAsset)
{
    ASSERT_TRUE(StartGame()) << Log();
    ASSERT_GE(Object_Count(), 151);
    std::set<int32_t> named;
    for (const auto& [index, name] : kObjects) {
        const CObject* object = Object_Data(index);
        ASSERT_NE(object, nullptr) << index;
        EXPECT_STREQ(object->name, name.c_str()) << index;
        EXPECT_EQ(Object_FindByName(name.c_str()), index) << name;
        named.insert(index);
    }
    // The gaps are empty placeholders: no events, no parent, no sprite.
    for (int32_t index = 0; index <= 150; ++index) {
        if (named.count(index)) continue;
        const CObject* object = Object_Data(index);
        ASSERT_NE(object, nullptr) << index;
        EXPECT_EQ(std::string(object->name), "objPlaceholder" + std::to_string(index));
        EXPECT_EQ(object->parentIndex, -1) << index;
        EXPECT_EQ(object->sprite, -1) << index;
    }
    // The families the game logic's `with` and position queries rely on.
    for (const auto& [child, parent] : std::vector<std::pair<int32_t, int32_t>>{
             {47, 23}, {126, 47}, {49, 23}, {57, 23}, {58, 23}, {150, 23}}) {
        EXPECT_EQ(Object_Data(child)->parentIndex, parent) << child;
        EXPECT_TRUE(Object_IsAncestor(Object_Data(child), 23)) << child;
    }
    // The map's solid kinds under their collision parent.
    for (int32_t child : {20, 21, 22, 35}) EXPECT_EQ(Object_Data(child)->parentIndex, 71) << child;
    const int32_t controller = Object_FindByName("objController");
    ASSERT_GE(controller, 151);
    EXPECT_TRUE(Object_Data(controller)->flags & OBJECT_PERSISTENT);
    EXPECT_TRUE(Object_Data(138)->flags & OBJECT_PERSISTENT);
    EXPECT_FALSE(Object_Data(Object_FindByName("objCamera"))->flags & OBJECT_PERSISTENT);

    // Sprites by name, and the objects that show them.
    for (const char* sprite : {"spr_logo", "spr_input", "spr_btn_login"}) EXPECT_GE(Sprite_Find(sprite), 0) << sprite;
    EXPECT_EQ(Object_Data(Object_FindByName("objLogo"))->sprite, Sprite_Find("spr_logo"));
    EXPECT_EQ(Object_Data(65)->sprite, Sprite_Find("spr_btn_login"));
    EXPECT_EQ(Object_Data(0)->sprite, Sprite_Find("spr_input"));

    // 41 rooms: the start, the account screens and the 35 worlds of
    // ROOM_LIST, which name rooms of the file in the server's order.
    ASSERT_EQ(Room_Number(), 41);
    for (const auto& [index, name] : std::vector<std::pair<int, std::string>>{
             {0, "room_start"}, {1, "room_login"}, {3, "room_recovery"}, {4, "room_register"},
             {26, "room_characters"}, {2, "roomPlaceholder2"}})
        EXPECT_EQ(Room_Data(index)->name, name) << index;
    const RValue* list = Global("ROOM_LIST");
    ASSERT_NE(list, nullptr);
    const ScriptVar worlds(*list);
    ASSERT_EQ(worlds.Length(), 35);
    for (int32_t w = 0; w < 35; ++w)
        EXPECT_EQ(Room_Data(worlds[w].Int())->name, "room_world" + std::to_string(w)) << w;
}

TEST_F(GameDataTest, RoomsHoldTheirObjectsAndLayers)
{
    ASSERT_TRUE(StartGame()) << Log();
    const std::vector<GameDataRoom>& rooms = Game().rooms;
    ASSERT_EQ(rooms.size(), 41u);
    const std::map<int, std::vector<std::string>> screens = {
        {1, {"objLogo", "txtEmail", "txtPassword", "btnLogin", "objRememberUser", "objLoadUser", "btnToRegisterRoom",
             "btnRecoverAccount", "objOnline"}},
        {3, {"txtEmail", "btnRecoverAccount2", "btnBack"}},
        {4, {"txtEmail", "txtUsername", "txtPassword", "btnRegister", "btnBack"}},
        {26, {"objCharacterList"}}};
    for (const auto& [room, objects] : screens) {
        const std::vector<std::string> placed = PlacedObjects(rooms[size_t(room)]);
        for (const std::string& object : objects) EXPECT_TRUE(Holds(placed, object)) << room << " " << object;
    }
    // The development server's world places one of each map object by the
    // start tile.
    const auto world0 = std::find_if(rooms.begin(), rooms.end(),
                                     [](const GameDataRoom& r) { return r.name == "room_world0"; });
    ASSERT_NE(world0, rooms.end());
    const std::vector<std::string> props = PlacedObjects(*world0);
    for (const char* object : {"objChest4", "objLeverRaazamuh1", "objMagicPilar", "objTextLevel2", "objTextVip",
                               "objTextKnight", "objTextSorcerer", "objTextFirstItems", "objFire_1"})
        EXPECT_TRUE(Holds(props, object)) << object;
    EXPECT_EQ(std::count(props.begin(), props.end(), "objFire_1"), 2);
    // The remembered login is loaded into a field that exists already.
    const std::vector<std::string> login = PlacedObjects(rooms[1]);
    EXPECT_LT(std::find(login.begin(), login.end(), "txtEmail"), std::find(login.begin(), login.end(), "objLoadUser"));

    const std::vector<std::string> tileLayers = {"Base",   "Ground1", "Ground2", "Walls1",
                                                 "Walls2", "Decor1",  "Decor2",  "Roofs"};
    const RValue* list = Global("ROOM_LIST");
    const ScriptVar worlds(*list);
    for (size_t r = 0; r < rooms.size(); ++r) {
        if (rooms[r].name.rfind("roomPlaceholder", 0) == 0) continue;  // never entered
        const std::vector<std::string> placed = PlacedObjects(rooms[r]);
        // A camera in every room; the persistent pair only in the first.
        EXPECT_TRUE(Holds(placed, "objCamera")) << r;
        EXPECT_EQ(Holds(placed, "objController"), r == 0) << r;
        EXPECT_EQ(Holds(placed, "oClient"), r == 0) << r;
    }
    for (int32_t w = 0; w < worlds.Length(); ++w) {
        const GameDataRoom& room = rooms[size_t(worlds[w].Int())];
        std::vector<std::string> layers;
        for (const GameDataLayer& layer : room.layers) layers.push_back(layer.name);
        ASSERT_FALSE(layers.empty()) << w;
        EXPECT_EQ(layers[0], "Instances") << w;
        EXPECT_EQ(std::vector<std::string>(layers.begin() + 1, layers.end()), tileLayers) << w;
        for (size_t l = 1; l < room.layers.size(); ++l) EXPECT_EQ(room.layers[l].kind, 4u) << w;
    }
}

}  // namespace
