// The map objects in the world room on the game's own data file: quest
// triggers and vocation chests clicked within reach send their request to
// the scripted peer, signs float their captions and play their effects
// every two seconds, fire fields report a touch; and against the
// development server, a chest answered and a fire burning.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Dev_Server.h"
#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Messages.h"
#include "session/scrClient/scrClient_Events.h"

RValue& dvl_Object_objSign_Alarm_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_text{"text"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_stepIn{"stepIn"};
CompiledVariable v_sprite_index{"sprite_index"};
CompiledVariable v_textList{"textList"};
CompiledVariable v_clientSocket{"clientSocket"};
CompiledVariable v_menu_inventory{"menu_inventory"};
CompiledBuiltin b_distance_to_object{"distance_to_object"};

// Every trigger kind and the request it sends (playerId left out; the
// test adds it).
struct Kind {
    const char* object;
    const char* request;
    bool under16;
};
const Kind kKinds[] = {
    {"objLeverRaazamuh1", R"({"Type":"RaamuzahLevers","idLever":1})", false},
    {"objInfernaTree", R"({"Type":"InfernaDemons","idStatue":1})", false},
    {"objQuestWeaponLowMage", R"({"Type":"FirstWeaponMage"})", false},
    {"objWintaSkullInquisition", R"({"Type":"InquisitionQuest","idStatue":1})", false},
    {"objInfernaLever5", R"({"Type":"InfernaLevers2","idLever":1})", false},
    {"objBlood3", R"({"Type":"RaamuzahGlobets","idQuest":3})", false},
    {"objChest4", R"({"Type":"Quest4"})", false},
    {"objChest39", R"({"Type":"Quest39"})", false},
    {"objQuest5KGold", R"({"Type":"5kQuest"})", false},
    {"objBlood4", R"({"Type":"RaamuzahGlobets","idQuest":4})", false},
    {"objTaskBossEasy", R"({"Type":"TaskBossEasy"})", false},
    {"objBlood5", R"({"Type":"RaamuzahGlobets","idQuest":5})", false},
    {"objLeverBackRaazamuh1", R"({"Type":"RaamuzahLevers","idLever":0})", false},
    {"objQuestCrownBlue", R"({"Type":"CrownBlue"})", false},
    {"objChest26", R"({"Type":"Quest26"})", false},
    {"objTaskBossMedium", R"({"Type":"TaskBossMedium"})", false},
    {"objQuestWeaponLowKnight", R"({"Type":"FirstWeaponKnight"})", false},
    {"objChest34", R"({"Type":"Quest34"})", true},
    {"objBlood6", R"({"Type":"RaamuzahGlobets","idQuest":6})", false},
    {"objAccess1", R"({"Type":"Access1"})", false},
    {"objQuestWeaponMedium", R"({"Type":"WeaponsMedium"})", false},
    {"objInfernaLever4", R"({"Type":"InfernaLevers","idLever":4})", false},
    {"objChest2", R"({"Type":"Quest2"})", false},
    {"objChest25", R"({"Type":"Quest25"})", false},
    {"objBarbarianTestAxe", R"({"Type":"BarbarianTest1","idStatue":1})", false},
    {"objBossAkenatn", R"({"Type":"TeleportPharaoh2"})", false},
    {"objChest3", R"({"Type":"Quest3"})", false},
    {"objChest5", R"({"Type":"Quest5"})", false},
    {"objChest6", R"({"Type":"Quest6"})", false},
    {"objChest8", R"({"Type":"Quest8"})", false},
    {"objChest9", R"({"Type":"Quest9"})", false},
    {"objChest20", R"({"Type":"Quest20"})", false},
    {"objChest21", R"({"Type":"Quest21"})", false},
    {"objChest22", R"({"Type":"Quest22"})", false},
    {"objChest23", R"({"Type":"Quest23"})", false},
    {"objChest24", R"({"Type":"Quest24"})", false},
    {"objChest27", R"({"Type":"Quest27"})", true},
    {"objChest35", R"({"Type":"Quest35"})", true},
    {"objChest36", R"({"Type":"Quest36"})", true},
    {"objChest37", R"({"Type":"Quest37"})", true},
    {"objChest38", R"({"Type":"Quest38"})", true},
    {"objChest40", R"({"Type":"Quest40"})", false},
    {"objChest", R"({"Type":"QuestTrainWeapons"})", false},
    {"objChestInquisition", R"({"Type":"InquisitionReward"})", true},
    {"objQuestWeaponLowPaladin", R"({"Type":"FirstWeaponPaladin"})", false},
    {"objQuest10KGold", R"({"Type":"10kQuest"})", false},
    {"objTaskBossHard", R"({"Type":"TaskBossHard"})", false},
    {"objTeleport", R"({"Type":"TeleportPharaoh1"})", false},
    {"objLavaStone", R"({"Type":"LavaStone"})", false},
    {"objPoisonFill", R"({"Type":"FillPoison"})", false},
    {"objAsphodelFlower", R"({"Type":"InfernaFlower"})", false},
    {"objLeverBackRaazamuh2", R"({"Type":"RaamuzahLevers","idLever":3})", false},
    {"objLeverRaazamuh2", R"({"Type":"RaamuzahLevers","idLever":4})", false},
    {"objInfernaLever1", R"({"Type":"InfernaLevers","idLever":1})", false},
    {"objInfernaLever2", R"({"Type":"InfernaLevers","idLever":2})", false},
    {"objInfernaLever3", R"({"Type":"InfernaLevers","idLever":3})", false},
    {"objInfernaLever6", R"({"Type":"InfernaLevers3"})", false},
    {"objLever5kGold", R"({"Type":"Lever5kGold","idLever":1})", false},
    {"objBlood1", R"({"Type":"RaamuzahGlobets","idQuest":1})", false},
    {"objBlood2", R"({"Type":"RaamuzahGlobets","idQuest":2})", false},
    {"objBlood7", R"({"Type":"RaamuzahGlobets","idQuest":7})", false},
    {"objInfernaStatue", R"({"Type":"InfernaStatue","idStatue":1})", false},
    {"objWintaStatue", R"({"Type":"YmirBoss","idStatue":1})", false},
    {"objFireBasinWinta", R"({"Type":"BarbarianTest4","idStatue":1})", false},
    {"objRuneCraft", R"({"Type":"WintaRuneCraft","idStatue":1})", false},
    {"objMagicPilar", R"({"Type":"AnihilatorQuest"})", false},
    {"objTextKnight", R"({"Type":"VocationKnightNew"})", false},
    {"objTextSorcerer", R"({"Type":"VocationMageNew"})", false},
    {"objTextPaladin", R"({"Type":"VocationPaladinNew"})", false},
    {"objTextDruid", R"({"Type":"VocationDruidNew"})", false},
    {"objTextFirstItems", R"({"Type":"FirstItemsNew"})", false},
};

class MapObjectsTest : public WorldScreenTest {
protected:
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        WorldScreenTest::TearDown();
    }
    static ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
    static double Num(const ScriptVar& ins, const char* name) { return Get(ins, name).Real(); }
    static ScriptVar Make(const char* object, double x, double y)
    {
        const ScriptVar index = CallBuiltin("asset_get_index", {ScriptVar(object)});
        EXPECT_GE(index.Real(), 0) << object;
        return CallBuiltin("instance_create_layer", {ScriptVar(x), ScriptVar(y), ScriptVar("Instances"), index});
    }
    static CInstance* Ins(const ScriptVar& id) { return Instance_FindFirstById(nullptr, nullptr, id.Int()); }
    static double Gap(const ScriptVar& ins)
    {
        CInstance* self = Ins(ins);
        return Compiled_CallBuiltin(b_distance_to_object, self, self, ScriptVar(47.0)).Real();
    }
    // The object, its box `gap` pixels right of the player's, top edges level.
    static ScriptVar Beside(const char* object, double gap)
    {
        const ScriptVar me = Player();
        const ScriptVar ins = Make(object, Num(me, "bbox_right") + 40, Num(me, "bbox_top"));
        Compiled_SetMember(ins, v_x, ScriptVar(Num(ins, "x") + gap - Gap(ins)));
        EXPECT_NEAR(Gap(ins), gap, 1e-5) << object;
        return ins;
    }
    // The GUI point of the room point.
    static int GuiX(double x) { return int(std::lround(x - CallBuiltin("camera_get_view_x", {Camera()}).Real())); }
    static int GuiY(double y) { return int(std::lround(y - CallBuiltin("camera_get_view_y", {Camera()}).Real())); }
    static ScriptVar Camera() { return CallBuiltin("view_get_camera", {ScriptVar(0.0)}); }
    // A press of the button at a GUI point: down in one frame, up in the next.
    void PressWith(int button, int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(button, x * kScale, y * kScale);
        Step();
        IO_OnMouseButtonUp(button, x * kScale, y * kScale);
        Step();
    }
    // A press in the middle of the instance's click rectangle.
    void PressOn(const ScriptVar& ins) { Press(GuiX(Num(ins, "x") + 16), GuiY(Num(ins, "y") + 16)); }

    // The rows' marks and what the game sent between them, as the peer
    // heard it (the map objects' requests only).
    void Mark(int row)
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        Compiled_CallScript(dvl_Script_scrSend, gui, gui,
                            Json(R"({"Type":"Mark","row":)" + std::to_string(row) + "}"));
    }
    std::map<int, std::vector<std::string>> Heard(GamePeer& peer)
    {
        Mark(-1);
        EXPECT_TRUE(Await([&] {
            peer.Frame();
            return peer.Finished();
        }));
        peer.Join();
        std::map<int, std::vector<std::string>> rows;
        int row = -2;
        const std::regex mark(R"re("row"\s*:\s*(-?\d+))re");
        const std::regex type(R"re("Type"\s*:\s*"([A-Za-z0-9]+)")re");
        std::set<std::string> wanted{"fireDamage"};
        for (const Kind& k : kKinds) {
            std::smatch m;
            const std::string r = k.request;
            if (std::regex_search(r, m, type)) wanted.insert(m[1]);
        }
        for (const std::string& message : peer.Received()) {
            std::smatch m;
            if (message.find("\"Mark\"") != std::string::npos && std::regex_search(message, m, mark)) {
                row = std::stoi(m[1]);
                continue;
            }
            if (std::regex_search(message, m, type) && wanted.count(m[1])) rows[row].push_back(message);
        }
        return rows;
    }
    std::string WithPlayer(const std::string& request)
    {
        return request.substr(0, request.size() - 1) + R"(,"playerId":)" +
               std::to_string(int64_t(Num(Player(), "id"))) + "}";
    }
};

#define EXPECT_HEARD(heard, expected)                                                                           \
    do {                                                                                                        \
        const std::vector<std::string> got_ = (heard);                                                          \
        const std::vector<std::string> want_ = (expected);                                                      \
        EXPECT_EQ(got_.size(), want_.size());                                                                   \
        for (size_t i_ = 0; i_ < got_.size() && i_ < want_.size(); ++i_)                                        \
            EXPECT_TRUE(Peer_JsonMatches(want_[i_], got_[i_]) && Peer_JsonMatches(got_[i_], want_[i_]))         \
                << got_[i_] << " is not " << want_[i_];                                                         \
    } while (0)

// Every kind at 16 pixels sends its own request (the kinds that need less
// than 16 only from 15.9), with the player's instance id as an integer.
TEST_F(MapObjectsTest, EveryTriggerKindSendsItsRequestWithinReach)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    int row = 0;
    std::map<int, std::string> expected;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.object);
        for (double gap : {16.0, 15.9}) {
            if (gap < 16 && !k.under16) continue;
            Mark(row);
            const ScriptVar ins = Beside(k.object, gap);
            PressOn(ins);
            CallBuiltin("instance_destroy", {ins});
            Step();
            expected[row] = gap == 16 && k.under16 ? "" : WithPlayer(k.request);
            ++row;
        }
    }
    const auto heard = Heard(peer);
    for (const auto& [r, want] : expected) {
        SCOPED_TRACE(r);
        const auto it = heard.find(r);
        EXPECT_HEARD(it == heard.end() ? std::vector<std::string>{} : it->second,
                     want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
    }
    for (const std::string& message : heard.count(0) ? heard.at(0) : std::vector<std::string>{})
        EXPECT_NE(message.find(R"("playerId":1)"), std::string::npos) << "an integer id: " << message;
}

// Reach compared as the runtime compares numbers, the cursor's rectangle
// with its edges, any button, a held button, two triggers under one press.
TEST_F(MapObjectsTest, ReachCursorAndButtonsDecideASend)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    struct Gap {
        double gap;
        bool near, under, pillar;
    };
    // Boxes lie at single-precision positions: near x = 400 one step is
    // 0.00003, so "just past 16" is 16.00003 and a gap within 0.00001 of 16
    // other than 16 itself cannot be placed here.
    const Gap gaps[] = {{15.9, true, true, true},     {16, true, false, true},  {16.00003, false, false, true},
                        {17, false, false, true},     {32, false, false, true}, {33, false, false, false}};
    struct Case {
        std::string what;
        std::vector<std::string> want;
    };
    std::vector<Case> cases;
    for (const Gap& g : gaps)
        for (const char* object : {"objChest4", "objChest34", "objTextKnight", "objMagicPilar"}) {
            const std::string name = object;
            const bool sends = name == "objChest34" ? g.under : name == "objMagicPilar" ? g.pillar : g.near;
            Mark(int(cases.size()));
            const ScriptVar ins = Beside(object, g.gap);
            PressOn(ins);
            CallBuiltin("instance_destroy", {ins});
            Step();
            const Kind* kind = nullptr;
            for (const Kind& k : kKinds)
                if (name == k.object) kind = &k;
            cases.push_back({name + " at " + std::to_string(g.gap), sends ? std::vector<std::string>{WithPlayer(kind->request)}
                                                                         : std::vector<std::string>{}});
        }
    // The cursor on the rectangle's right and bottom edges, and one past.
    const ScriptVar chest = Beside("objChest4", 0);
    CallBuiltin("variable_instance_set", {chest, ScriptVar("x"), ScriptVar(std::floor(Num(chest, "x")))});
    const std::string quest4 = WithPlayer(R"({"Type":"Quest4"})");
    const int left = GuiX(Num(chest, "x")), top = GuiY(Num(chest, "y"));
    const struct {
        const char* what;
        int x, y;
        bool sends;
    } points[] = {{"right edge", left + 32, top + 10, true},
                  {"bottom edge", left + 10, top + 32, true},
                  {"one past the right", left + 33, top + 10, false},
                  {"one past the bottom", left + 10, top + 33, false}};
    for (const auto& p : points) {
        Mark(int(cases.size()));
        Press(p.x, p.y);
        cases.push_back({p.what, p.sends ? std::vector<std::string>{quest4} : std::vector<std::string>{}});
    }
    for (int button = 1; button <= 5; ++button) {
        Mark(int(cases.size()));
        PressWith(button, left + 16, top + 16);
        cases.push_back({"button " + std::to_string(button), {quest4}});
    }
    // Held for a second; then two buttons going down in one step.
    Mark(int(cases.size()));
    IO_OnMouseMove((left + 16) * kScale, (top + 16) * kScale);
    IO_OnMouseButtonDown(1, (left + 16) * kScale, (top + 16) * kScale);
    for (int i = 0; i < 60; ++i) Step();
    IO_OnMouseButtonUp(1, (left + 16) * kScale, (top + 16) * kScale);
    Step();
    cases.push_back({"held", {quest4}});
    Mark(int(cases.size()));
    IO_OnMouseButtonDown(1, (left + 16) * kScale, (top + 16) * kScale);
    IO_OnMouseButtonDown(3, (left + 16) * kScale, (top + 16) * kScale);
    Step();
    IO_OnMouseButtonUp(1, (left + 16) * kScale, (top + 16) * kScale);
    IO_OnMouseButtonUp(3, (left + 16) * kScale, (top + 16) * kScale);
    Step();
    cases.push_back({"two buttons", {quest4}});
    // A second trigger on the same spot: both send.
    const ScriptVar lever = Make("objLeverRaazamuh1", Num(chest, "x"), Num(chest, "y"));
    Mark(int(cases.size()));
    Press(left + 16, top + 16);
    std::vector<std::string> both{quest4, WithPlayer(R"({"Type":"RaamuzahLevers","idLever":1})")};
    if (Num(lever, "id") < Num(chest, "id")) std::swap(both[0], both[1]);
    cases.push_back({"two triggers", both});

    const auto heard = Heard(peer);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto it = heard.find(int(i));
        std::vector<std::string> got = it == heard.end() ? std::vector<std::string>{} : it->second;
        if (cases[i].what == "two triggers" && got.size() == 2 && got[0].find("Quest4") == std::string::npos &&
            both[0].find("Quest4") != std::string::npos)
            std::swap(got[0], got[1]);  // the order of one step's instances is the runner's
        EXPECT_HEARD(got, cases[i].want);
    }
}

// Signs at a room speed of 60: captions at steps 120, 241 and 362, each
// with the sign's text 8 right of and below it, the effect at the sign
// (the chests': at the caption, sprite 139); the caption orange on screen.
TEST_F(MapObjectsTest, SignsFloatTheirCaptionsAndEffectsEveryTwoSeconds)
{
    m_screen.Watch();
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    ASSERT_EQ(Compiled_GetGlobal(v_room_speed).Real(), 60);
    const struct {
        const char* object;
        const char* text;
        bool chest;
    } signs[] = {
        {"objTextVip", "*VIP*", false},
        {"objTextLevel1", "Level 1", false},
        {"objTextLevel2", "Level 2", false},
        {"objTextLevel3", "Level 3", false},
        {"objTextLevel4", "Level 4", false},
        {"objTextLevel5", "Level 5", false},
        {"objTextLevel6", "Level 6", false},
        {"objTextLevel7", "Level 7", false},
        {"objTextLevel8", "Level 8", false},
        {"objTextLevel15", "Level 15", false},
        {"objTextLevel20", "Level 20", false},
        {"objTextLevel30", "Level 30", false},
        {"objTextLevel40", "Level 40", false},
        {"objTextLevel50", "Level 50", false},
        {"objTextKnight", "Click the chest\nto become a knight", true},
        {"objTextSorcerer", "Click the chest\nto become a sorcerer", true},
        {"objTextPaladin", "Click the chest\nto become a paladin", true},
        {"objTextDruid", "Click the chest\nto become a druid", true},
        {"objTextFirstItems", "First Items", true},
    };
    // The signs in a row far right of the player, the first over its head.
    const ScriptVar me = Player();
    const double px = Num(me, "x"), py = Num(me, "y");
    std::vector<ScriptVar> made;
    for (size_t i = 0; i < std::size(signs); ++i)
        made.push_back(Make(signs[i].object, i == 0 ? px - 8 : 1000 + 40 * double(i), i == 0 ? py - 8 : 100));
    const int effectsBefore = Count(kObjEffect);
    std::vector<int> firstLabel;
    for (int step = 1; step <= 362; ++step) {
        Step();
        const int labels = Count(kObjTextVisual);
        if (labels > 0 && (firstLabel.empty() || step - firstLabel.back() > 60)) firstLabel.push_back(step);
        if (step == 120) {
            ASSERT_EQ(labels, int(std::size(signs)));
            EXPECT_EQ(Count(kObjEffect) - effectsBefore, int(std::size(signs)));
            for (size_t i = 0; i < std::size(signs); ++i) {
                SCOPED_TRACE(signs[i].object);
                const double sx = Num(made[i], "x"), sy = Num(made[i], "y");
                bool label = false, effect = false;
                for (int k = 0; k < labels; ++k) {
                    const ScriptVar l = CallBuiltin("instance_find", {ScriptVar(kObjTextVisual), ScriptVar(double(k))});
                    if (Num(l, "x") == sx + 8 && std::abs(Num(l, "y") - (sy + 8)) < 1) {
                        label = true;
                        EXPECT_EQ(Text(Get(l, "text").Value()), signs[i].text);
                    }
                }
                for (int k = 0; k < Count(kObjEffect); ++k) {
                    const ScriptVar e = CallBuiltin("instance_find", {ScriptVar(kObjEffect), ScriptVar(double(k))});
                    const double at = signs[i].chest ? 8 : 0;
                    if (Num(e, "x") == sx + at && Num(e, "y") == sy + at) {
                        effect = true;
                        EXPECT_EQ(Num(e, "sprite_index"), signs[i].chest ? 139 : 337);
                    }
                }
                EXPECT_TRUE(label);
                EXPECT_TRUE(effect);
            }
            // The VIP caption over the player: orange 12 above and 8 right
            // of the sign's point.
            const int gx = GuiX(px - 8 + 8), gy = GuiY(py - 8 - 12);
            EXPECT_GT(Shaded(gx - 30, gy - 6, gx + 30, gy + 6, 255, 160, 64), 20);
        }
    }
    EXPECT_EQ(firstLabel, (std::vector<int>{120, 241, 362}));
}

// A sign in a room without the layer "Instances": its alarm raises the
// error for the missing layer and creates neither caption nor effect.
TEST_F(MapObjectsTest, ASignWithoutTheInstancesLayerRaisesAndCreatesNothing)
{
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar index = CallBuiltin("asset_get_index", {ScriptVar("objTextVip")});
    const ScriptVar sign =
        CallBuiltin("instance_create_depth", {ScriptVar(100.0), ScriptVar(100.0), ScriptVar(0.0), index});
    CallBuiltin("layer_destroy", {ScriptVar("Instances")});
    ASSERT_FALSE(CallBuiltin("layer_exists", {ScriptVar("Instances")}).Bool());
    ASSERT_TRUE(Exists(sign));
    const int labels = Count(kObjTextVisual), effects = Count(kObjEffect);
    std::string raised;
    try {
        Compiled_CallScript(dvl_Object_objSign_Alarm_0, Ins(sign), Ins(sign));
    } catch (const VXDVLException& e) {
        raised = Text(Member(ScriptVar(e.Value()), "message").Value());
    }
    EXPECT_EQ(raised, "instance_create_layer :: specified layer \"Instances\" does not exist");
    EXPECT_EQ(Count(kObjTextVisual), labels);
    EXPECT_EQ(Count(kObjEffect), effects);
}

// A chest's press in the step its alarm is re-armed still sends.
TEST_F(MapObjectsTest, AChestPressedInItsRearmingStepStillSends)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    const ScriptVar chest = Beside("objTextKnight", 8);
    for (int i = 0; i < 120; ++i) Step();
    ASSERT_EQ(Count(kObjTextVisual), 1);
    Mark(0);
    PressOn(chest);  // its down comes in step 121, where the alarm reads -1
    const auto heard = Heard(peer);
    EXPECT_HEARD(heard.count(0) ? heard.at(0) : std::vector<std::string>{},
                 std::vector<std::string>{WithPlayer(R"({"Type":"VocationKnightNew"})")});
}

// A press on an inventory cell is the inventory's: a chest (or a vocation
// chest) within reach under the cell sends nothing while the window is
// open, and the same press sends once it is closed.
TEST_F(MapObjectsTest, APressOnTheOpenInventoryReachesNoTriggerUnderIt)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    // The view has caught up with the character.
    for (int i = 0; i < 60; ++i) Step();
    const ScriptVar gui = GUI();
    const auto inventoryOpen = [&] { return Get(gui, "menu_state") == Compiled_GetGlobal(v_menu_inventory); };
    int row = 0;
    std::map<int, std::vector<std::string>> expected;
    for (const char* object : {"objChest4", "objTextKnight"}) {
        SCOPED_TRACE(object);
        // Just above the character, within reach, under the grid's last row.
        const ScriptVar chest = Make(object, std::floor(Num(Player(), "x")), std::floor(Num(Player(), "bbox_top")) - 32);
        ASSERT_LE(Gap(chest), 16);
        // A point of the chest's click rectangle on a cell of the grid
        // (cells 31 apart from (inv_x + 6, inv_y), 4 by 4).
        const int left = GuiX(Num(chest, "x")), top = GuiY(Num(chest, "y"));
        const int gridX = int(Num(gui, "inv_x")) + 6, gridY = int(Num(gui, "inv_y"));
        int px = -1, py = -1;
        for (int y = top + 1; y < top + 32 && px < 0; ++y)
            for (int x = left + 1; x < left + 32 && px < 0; ++x)
                if (x > gridX && x < gridX + 4 * 31 && y > gridY && y < gridY + 4 * 31 && (x - gridX) % 31 != 0)
                    px = x, py = y;
        ASSERT_GE(px, 0) << "the chest lies under no cell: " << left << "," << top;
        Press(420, 8);  // the top bar's Inventory
        ASSERT_TRUE(inventoryOpen());
        Mark(row);
        Press(px, py);
        EXPECT_TRUE(inventoryOpen()) << "the cell's press leaves the window open";
        expected[row++] = {};
        Press(420, 8);
        ASSERT_FALSE(inventoryOpen());
        Mark(row);
        Press(px, py);
        expected[row++] = {WithPlayer(std::string(R"({"Type":")") +
                                      (std::string(object) == "objChest4" ? "Quest4" : "VocationKnightNew") + "\"}")};
        CallBuiltin("instance_destroy", {chest});
        Step();
    }
    const auto heard = Heard(peer);
    for (const auto& [r, want] : expected) {
        SCOPED_TRACE(r);
        EXPECT_HEARD(heard.count(r) ? heard.at(r) : std::vector<std::string>{}, want);
    }
}

// A fire field reports the touch as it begins and once a second while it
// lasts; the other field, untouched, says nothing; leaving ends it.
TEST_F(MapObjectsTest, AFireFieldReportsATouchOnceASecond)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    // The player stands on (320, 480); the fields beside it.
    const ScriptVar me = Player();
    const auto standAt = [&](double x, double y) {
        CallBuiltin("variable_instance_set", {me, ScriptVar("x"), ScriptVar(x)});
        CallBuiltin("variable_instance_set", {me, ScriptVar("y"), ScriptVar(y)});
    };
    standAt(336, 496);
    Mark(0);
    const ScriptVar far = Make("objFire_1", 328, 800);
    const ScriptVar fire = Make("objFire_1", 320, 480);
    ASSERT_EQ(Gap(fire), 0);
    for (int i = 0; i < 181; ++i) Step();  // the touch, then three seconds
    Mark(1);
    CallBuiltin("variable_instance_set", {far, ScriptVar("y"), ScriptVar(Num(fire, "y"))});
    CallBuiltin("variable_instance_set", {fire, ScriptVar("y"), ScriptVar(800.0)});
    Step();  // now only the far field, at x 328, touches
    standAt(2000, 2000);
    for (int i = 0; i < 180; ++i) Step();
    EXPECT_FALSE(Get(fire, "stepIn").Bool());
    EXPECT_FALSE(Get(far, "stepIn").Bool());
    // Edge contact: the field's box starts where the player's ends.
    CallBuiltin("variable_instance_set", {far, ScriptVar("y"), ScriptVar(800.0)});
    Mark(2);
    standAt(336, 496);
    CallBuiltin("variable_instance_set", {fire, ScriptVar("y"), ScriptVar(480.0)});
    CallBuiltin("variable_instance_set", {fire, ScriptVar("x"), ScriptVar(Num(me, "bbox_right"))});
    const double edge = Gap(fire);
    Step();
    const auto heard = Heard(peer);
    const std::string here = R"({"Type":"fireDamage","posX":20,"posY":30,"onField":true})";
    EXPECT_HEARD(heard.count(0) ? heard.at(0) : std::vector<std::string>{},
                 (std::vector<std::string>{here, here, here, here}));
    EXPECT_HEARD(heard.count(1) ? heard.at(1) : std::vector<std::string>{},
                 std::vector<std::string>{R"({"Type":"fireDamage","posX":20.5,"posY":30,"onField":true})"});
    if (heard.count(0)) {
        for (const std::string& m : heard.at(0)) EXPECT_NE(m.find(R"("onField":true)"), std::string::npos) << m;
    }
    EXPECT_EQ(edge, 0);
    EXPECT_EQ(heard.count(2) ? heard.at(2).size() : 0u, 1u);
}

// Another player (an objPlayer by kind) standing in a fire is no touch of
// this client's: with the player away nothing is sent; the player stepping
// into the other field has that field, and only it, report.
TEST_F(MapObjectsTest, AnotherPlayerInAFireIsNoTouch)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    const ScriptVar other = Find(kOther);
    ASSERT_TRUE(Exists(other));
    const auto gapTo = [](const ScriptVar& field, const ScriptVar& body) {
        return Compiled_CallBuiltin(b_distance_to_object, Ins(field), Ins(field), body).Real();
    };
    const ScriptVar under = Make("objFire_1", Num(other, "x"), Num(other, "y"));
    const ScriptVar mine = Make("objFire_1", 320, 480);
    ASSERT_EQ(gapTo(under, other), 0);
    ASSERT_GT(gapTo(under, Player()), 32) << "the player stands tiles away";
    ASSERT_GT(gapTo(mine, Player()), 32);
    Mark(0);
    for (int i = 0; i < 130; ++i) Step();
    EXPECT_FALSE(Get(under, "stepIn").Bool());
    Mark(1);
    CallBuiltin("variable_instance_set", {Player(), ScriptVar("x"), ScriptVar(336.0)});
    CallBuiltin("variable_instance_set", {Player(), ScriptVar("y"), ScriptVar(496.0)});
    Step();
    const auto heard = Heard(peer);
    EXPECT_EQ(heard.count(0), 0u) << heard.at(0)[0];
    EXPECT_HEARD(heard.count(1) ? heard.at(1) : std::vector<std::string>{},
                 std::vector<std::string>{R"({"Type":"fireDamage","posX":20,"posY":30,"onField":true})"});
}

// Reach is the local player's: a chest beside another player (an objPlayer
// by kind) and tiles away from this one sends nothing when pressed; the
// same chest beside this player sends.
TEST_F(MapObjectsTest, AChestBesideAnotherPlayerIsOutOfReach)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    for (int i = 0; i < 60; ++i) Step();
    const ScriptVar other = Find(kOther);
    ASSERT_TRUE(Exists(other));
    const ScriptVar chest = Make("objChest4", std::floor(Num(other, "x")), std::floor(Num(other, "y")));
    ASSERT_LE(Compiled_CallBuiltin(b_distance_to_object, Ins(chest), Ins(chest), other).Real(), 16);
    ASSERT_GT(Compiled_CallBuiltin(b_distance_to_object, Ins(chest), Ins(chest), Player()).Real(), 16)
        << "the player stands away from the chest";
    Mark(0);
    PressOn(chest);
    CallBuiltin("instance_destroy", {chest});
    Step();
    Mark(1);
    const ScriptVar mine = Beside("objChest4", 0);
    PressOn(mine);
    const auto heard = Heard(peer);
    EXPECT_EQ(heard.count(0), 0u) << heard.at(0)[0];
    EXPECT_HEARD(heard.count(1) ? heard.at(1) : std::vector<std::string>{},
                 std::vector<std::string>{WithPlayer(R"({"Type":"Quest4"})")});
}

// No local player: a press on a trigger and a field under a body send
// nothing, and nothing fails.
TEST_F(MapObjectsTest, WithoutALocalPlayerNothingIsSent)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    const ScriptVar chest = Beside("objChest4", 0);
    const ScriptVar fire = Beside("objFire_1", 0);
    CallBuiltin("instance_destroy", {Player()});
    Mark(0);
    PressOn(chest);
    for (int i = 0; i < 70; ++i) Step();
    const auto heard = Heard(peer);
    EXPECT_EQ(heard.count(0), 0u);
    EXPECT_FALSE(Get(fire, "stepIn").Bool());
}

// Against the development server: the chest beside the start tile answers
// with a notice over the player; stepping into the fire shows a damage
// number.
class MapObjectsDevServerTest : public MapObjectsTest {
protected:
    DevServer server;
};

TEST_F(MapObjectsDevServerTest, TheChestIsAnsweredAndTheFireBurns)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start()) << Log();
    Step();
    const auto step = [this] { Step(); };
    ASSERT_TRUE(DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, step))
        << Traces();
    ASSERT_TRUE(server.Until([&] { return Count(kObjGUI) == 1 && Exists(Player()); }, step)) << Traces();
    const ScriptVar chest = CallBuiltin("instance_find", {CallBuiltin("asset_get_index", {ScriptVar("objChest4")}),
                                                          ScriptVar(0.0)});
    ASSERT_TRUE(Exists(chest)) << "the start room places objChest4";
    ASSERT_LE(Gap(chest), 16) << "objChest4 stands within reach of the start tile";
    PressOn(chest);
    const ScriptVar notices = CallBuiltin("instance_find", {ScriptVar(kObjText), ScriptVar(0.0)});
    ASSERT_TRUE(server.Until(
        [&] {
            const ScriptVar list = Get(notices, "textList");
            for (int32_t i = 0; i < list.Length(); ++i)
                if (Text(Get(list[i], "text").Value()) == "Your request has been accepted.") return true;
            return false;
        },
        step))
        << Traces();
    m_screen.Watch();
    Step();
    const ScriptVar me = Player();
    const int nx = GuiX(Num(me, "draw_x")), ny = GuiY(Num(me, "draw_y") + 20);
    EXPECT_GT(White(nx - 40, ny, nx + 40, ny + 10), 20);

    const ScriptVar fire = CallBuiltin("instance_find", {ScriptVar(39.0), ScriptVar(0.0)});
    ASSERT_TRUE(Exists(fire)) << "the start room places objFire_1";
    CallBuiltin("variable_instance_set", {me, ScriptVar("x"), ScriptVar(Num(fire, "x") + 16)});
    CallBuiltin("variable_instance_set", {me, ScriptVar("y"), ScriptVar(Num(fire, "y") + 16)});
    EXPECT_TRUE(server.Until([&] { return Count(kObjTextDamage) > 0; }, step)) << Traces();
}

}  // namespace
