// The world events of progress, goods and social life on the game's own
// data file: levels and skills, vocations, attributes, refusals, goods,
// trades, tasks, guilds, parties and chat. The peer's events (Peer_Events.h)
// are handed to the dispatcher as the receive path hands them, with the
// session object as self, in world 3 with the local player (1001), another
// player (2001) and a monster (2005) there and a monster of world 4 (2006).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Game_Fixture.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Peer_Events.h"
#include "game/peer/Peer_Messages.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "room/Run_Room.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"

namespace {

CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_textList{"textList"};
CompiledVariable v_text{"text"};
CompiledVariable v_life{"life"};
CompiledVariable v_script{"script"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_sameWorld{"sameWorld"};
CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_textToSend{"textToSend"};
CompiledVariable v_msgs{"msgs"};
CompiledVariable v_level{"level"};
CompiledVariable v_hotkeys{"hotkeys"};
CompiledVariable v_rankList{"rankList"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_timeStart{"timeStart"};
CompiledVariable v_timeActual{"timeActual"};
CompiledVariable v_experienceGained{"experienceGained"};
CompiledVariable v_experienceMinute{"experienceMinute"};
CompiledVariable v_resultExperience{"resultExperience"};
CompiledVariable v_draw_textGUI{"draw_textGUI"};
CompiledVariable v_draw_textBroadcast{"draw_textBroadcast"};
CompiledVariable v_menu_party_reply{"menu_party_reply"};
CompiledVariable v_guild{"guild"};
CompiledVariable v_expires{"expires"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};

std::string& Traces()
{
    static std::string text;
    return text;
}

constexpr int kPlayer = 1001, kOther = 2001, kRat = 2005, kWolf = 2006, kUnknown = 424242;

std::string Entity(int type, int id, int world, int x, int y, const char* name, const std::string& more = "")
{
    return R"({"type":)" + std::to_string(type) + R"(,"entityId":)" + std::to_string(id) + R"(,"worldInd":)" +
           std::to_string(world) + R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"name":")" + name + "\"" + more + "}";
}

std::string ResChar()
{
    return R"({"Type":"ResChar","character":)" +
           Entity(1, kPlayer, 3, 10, 7, "Brenna",
                  R"(,"level":5,"experience":100,"hp":50,"mp":20,"inv":[],"bank":{"coins":3,"deposited":40},)"
                  R"("skills":{"melee":{"level":10,"tick":7,"old":1}},"premium":{"expires":1})") +
           R"(,"taskCollection":[{"id":1}],"dailyTasks":[{"g":1}],"forgeItems":{},"spells":[{"id":0}],)"
           R"("items":[{"id":0},{"id":1},{"id":2},{"id":3}],"maxAtrDefense":100,"movementFactor":1,)"
           R"("formulaVariation":{},"timezone":0})";
}

std::string Event(const std::string& name, int id, const std::string& more = "")
{
    return R"({"event":")" + name + R"(","entityId":)" + std::to_string(id) + more + "}";
}

class WorldEventsTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 64; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }

    bool Frame()
    {
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        try {
            return GameTest::Frame();
        } catch (const VXDVLException& e) {
            ADD_FAILURE() << "runtime error in a frame: " << Json(ScriptVar(e.Value()));
            return false;
        }
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Dispatch(const std::string& json)
    {
        const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(json.c_str())});
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        VXObjectBase* self = client;
        try {
            Compiled_CallScript(dvl_Script_scrClientJson, self, self, msg);
        } catch (const VXDVLException& e) {
            ADD_FAILURE() << "runtime error: " << Json(ScriptVar(e.Value())) << " in " << json.substr(0, 300);
        }
    }
    void Events(const std::vector<std::string>& events) { Dispatch(Peer_Deltas(events)); }

    // Into world 3 with its entities, the HUD and the notice lists there.
    bool Enter()
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ConnectSink();
        ScriptException_InstallErrorHooks();
        Frame();
        Dispatch(ResChar());
        Dispatch(R"({"Type":"World","entities":[)" + Entity(1, kOther, 3, 8, 7, "Arvid", R"(,"level":12)") + "," +
                 Entity(5, kRat, 3, 20, 7, "Rat", R"(,"experience":10,"skills":[])") + "," +
                 Entity(5, kWolf, 4, 12, 7, "Wolf") + "]}");
        Frame();
        return Run_CurrentRoomIndex() == 8 && FirstInstance(int32_t(kObjGUI)) && FirstInstance(int32_t(kObjText)) &&
               FirstInstance(int32_t(kObjTextBroadcast));
    }

    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static ScriptVar Find(double id) { return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id)); }
    static ScriptVar Of(double object) { return ScriptVar(double(FirstInstance(int32_t(object))->id)); }
    static ScriptVar Var(const ScriptVar& ins, const char* name)
    {
        return CallBuiltin("variable_instance_get", {ins, ScriptVar(name)});
    }
    static std::string Json(const ScriptVar& v) { return Text(CallBuiltin("json_stringify", {v}).Value()); }
    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    // The texts of a notice list, oldest first.
    static std::vector<std::string> Notices(double object = kObjText)
    {
        std::vector<std::string> out;
        const ScriptVar list = Compiled_GetMember(Of(object), v_textList);
        for (int i = 0; i < list.Length(); ++i) out.push_back(Text(Compiled_GetMember(list[i], v_text).Value()));
        return out;
    }
    static double Life(int k, double object = kObjText)
    {
        return Compiled_GetMember(Compiled_GetMember(Of(object), v_textList)[k], v_life).Real();
    }
    // The message boxes shown so far (they open one after another: the
    // frames let the queued ones follow).
    std::vector<std::string> Boxes()
    {
        Frames(8);
        std::vector<std::string> out;
        for (const DialogRequest& r : dialogs.asked) out.push_back(r.prompt);
        return out;
    }

    ScriptedDialogHost dialogs;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

using Texts = std::vector<std::string>;

// The value's JSON equals the expected JSON (members in any order, numbers
// by value; the engine's reader keeps true as 1).
#define EXPECT_JSON(value, expected)                                                       \
    do {                                                                                   \
        const std::string got_ = Json(value);                                              \
        EXPECT_TRUE(Peer_JsonMatches(expected, got_) && Peer_JsonMatches(got_, expected))  \
            << got_ << " is not " << (expected);                                           \
    } while (0)

TEST_F(WorldEventsTest, LevelsRiseAndFallWithTheirNoticesAndExperienceFollowsTheWorld)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), rat = Find(kRat), wolf = Find(kWolf);
    // 5 -> 7 names 6 and 7; two events, two notices; an unknown id nothing.
    const std::string up = R"(,"hp":90,"maxHp":91,"mp":40,"maxMp":41,"moveSpeed":3,"currentAttributePoints":"x")";
    Events({Event("levelUp", kPlayer, up + R"(,"level":7,"experience":5000)"),
            Event("levelUp", kPlayer, up + R"(,"level":8,"experience":6000)"),
            Event("levelUp", kUnknown, up + R"(,"level":99,"experience":1)")});
    EXPECT_EQ(Notices(), (Texts{"You advanced from level 6 to level 7", "You advanced from level 7 to level 8"}));
    EXPECT_EQ(Var(me, "level").Real(), 8);
    EXPECT_EQ(Var(me, "maxMp").Real(), 41);
    EXPECT_EQ(Text(Var(me, "currentAttributePoints").Value()), "x");
    EXPECT_EQ(Compiled_GetMember(Compiled_GetMember(Of(kObjText), v_textList)[0], v_script),
              Compiled_GetGlobal(v_draw_textGUI));

    // Until the statistics window first resets them the statistics globals
    // do not exist: the local player's gain ends its statistics steps at
    // once, silently, and leaves them so.
    const CompiledVariable* statistics[] = {&v_timeStart, &v_timeActual, &v_experienceGained, &v_experienceMinute,
                                            &v_resultExperience};
    Events({Event("experienceGain", kPlayer, R"(,"experienceGain":40,"worldInd":5)")});
    for (const CompiledVariable* v : statistics) EXPECT_EQ(Compiled_GetGlobal(*v).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Var(me, "experience").Real(), 6000);
    EXPECT_EQ(Count(kObjExpGainNew), 0);
    EXPECT_EQ(Traces().find("ERROR"), std::string::npos) << Traces();
    // The window's reset.
    for (const CompiledVariable* v : statistics) Compiled_SetGlobal(*v, ScriptVar(0.0));

    // A gain of a monster in the player's world: its experience and the
    // floating number, no statistics.
    Events({Event("experienceGain", kRat, R"(,"experienceGain":15,"worldInd":3)"),
            Event("experienceGain", kWolf, R"(,"experienceGain":15,"worldInd":4)")});
    EXPECT_EQ(Var(rat, "experience").Real(), 25);
    EXPECT_EQ(Var(wolf, "experience").Kind(), VALUE_UNDEFINED);
    ASSERT_EQ(Count(kObjExpGainNew), 1);
    EXPECT_EQ(Var(Of(kObjExpGainNew), "text").Real(), 15);
    EXPECT_EQ(Var(Of(kObjExpGainNew), "x").Real(), Var(rat, "x").Real());
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 0);
    EXPECT_EQ(Compiled_GetGlobal(v_timeStart).Real(), 0);

    // The local player's first gain, in another world: statistics only; the
    // figure is the plain division by the few milliseconds (or none) since
    // the start, infinite or very large.
    Events({Event("experienceGain", kPlayer, R"(,"experienceGain":40,"worldInd":5)")});
    EXPECT_GT(Compiled_GetGlobal(v_timeStart).Real(), 0);
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 40);
    EXPECT_EQ(Compiled_GetGlobal(v_experienceMinute).Real(),
              std::floor(40 / Compiled_GetGlobal(v_timeActual).Real() * 3600));
    EXPECT_GT(Compiled_GetGlobal(v_experienceMinute).Real(), 40 * 3600);
    EXPECT_EQ(Var(me, "experience").Real(), 6000);
    EXPECT_EQ(Count(kObjExpGainNew), 1);

    // Ten seconds into the statistics, three gains 0.5 s apart: alarm 9
    // fires once, two seconds after the third.
    Compiled_SetGlobal(v_timeStart, Compiled_GetGlobal(v_timeStart) - ScriptVar(10000.0));
    Compiled_SetGlobal(v_resultExperience, ScriptVar(-1.0));
    for (int k = 0; k < 3; ++k) {
        Events({Event("experienceGain", kPlayer, R"(,"experienceGain":100,"worldInd":3)")});
        Frames(30);
    }
    EXPECT_EQ(Var(me, "experience").Real(), 6300);
    const double perHour = Compiled_GetGlobal(v_experienceMinute).Real();
    EXPECT_GT(perHour, 100000);   // 340 in about 10 s
    EXPECT_LT(perHour, 130000);
    Frames(120 - 30 - 2);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), -1);
    Frames(3);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), perHour);
    Compiled_SetGlobal(v_resultExperience, ScriptVar(-1.0));
    Frames(200);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), -1);
    // The floating numbers go after their second.
    EXPECT_EQ(Count(kObjExpGainNew), 0);

    // Death: the box with the loss; expLoss leaves level, hp and mp.
    Events({Event("expLoss", kPlayer, R"(,"experience":10,"currentAttributePoints":0,"attributePoints":3,"exploss":250)"),
            Event("levelDown", kOther,
                  R"(,"hp":1,"maxHp":2,"mp":3,"maxMp":4,"level":11,"experience":9,"moveSpeed":2,)"
                  R"("currentAttributePoints":0,"attributePoints":1,"exploss":7)")});
    const std::string died = "You died!\nBrave adventurer you met a sad fate!\nGods did a sacrifice to bring you back "
                             "to life \nwith a small sacrifice!\nYou lost ";
    EXPECT_EQ(Boxes(), (Texts{died + "250 experience points.", died + "7 experience points."}));
    EXPECT_EQ(Var(me, "level").Real(), 8);
    EXPECT_EQ(Var(me, "hp").Real(), 90);
    EXPECT_EQ(Var(me, "experience").Real(), 10);
    EXPECT_EQ(Var(Find(kOther), "level").Real(), 11);

    // A member of the wrong kind drops the event with one trace.
    Traces().clear();
    Events({Event("levelUp", kPlayer, up + R"(,"level":"9","experience":1)"),
            Event("experienceGain", kRat, R"(,"experienceGain":"5","worldInd":3)")});
    EXPECT_EQ(Var(me, "level").Real(), 8);
    EXPECT_EQ(Var(rat, "experience").Real(), 25);
    EXPECT_NE(Traces().find("Deltas event levelUp dropped: member missing or mistyped: level"), std::string::npos);
    EXPECT_NE(Traces().find("Deltas event experienceGain dropped: member missing or mistyped: experienceGain"),
              std::string::npos)
        << Traces();
}

TEST_F(WorldEventsTest, SkillsFollowTheServer)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player();
    Events({Event("skillUp", kPlayer, R"(,"skillName":"melee","skill":{"level":12,"tick":0})"),
            Event("skillUp", kPlayer, R"(,"skillName":"shield","skill":{"level":3,"tick":1})"),
            Event("skillGain", kPlayer, R"(,"skillName":"shield","tick":0)"),
            Event("skillGain", kPlayer, R"(,"skillName":"melee","tick":5)"),
            // The rat's skills are no struct: it is given one.
            Event("skillUp", kRat, R"(,"skillName":"magic","skill":{"level":2})"),
            Event("skillUp", kUnknown, R"(,"skillName":"magic","skill":{"level":2})"),
            Event("skillGain", kPlayer, R"(,"skillName":"distance","tick":5)")});
    EXPECT_JSON(Var(me, "skills"), R"({"melee":{"level":12,"tick":5},"shield":{"level":3,"tick":1}})");
    EXPECT_EQ(Notices(), (Texts{"You advanced to melee skill 12", "You advanced to shield skill 3",
                                "You advanced to magic skill 2"}));
    EXPECT_JSON(Var(Find(kRat), "skills"), R"({"magic":{"level":2}})");
    EXPECT_NE(Traces().find("Deltas event skillGain dropped: member missing or mistyped: skillName"),
              std::string::npos);
    // skillUpdate replaces the set; a later gain works on the new one.
    Events({Event("skillUpdate", kPlayer, R"(,"skills":{"magic":{"level":4,"tick":1}},"bonusSkills":[1])"),
            Event("skillGain", kPlayer, R"(,"skillName":"magic","tick":2)")});
    EXPECT_JSON(Var(me, "skills"), R"({"magic":{"level":4,"tick":3}})");
    EXPECT_JSON(Var(me, "bonusSkills"), "[1]");
}

TEST_F(WorldEventsTest, VocationsAndPromotionsAreStoredAndAnnounced)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther);
    // updateVocation named after another player still changes the local one;
    // the same notice twice is refreshed, not doubled.
    Events({Event("vocationSelected", kOther, R"(,"vocation":8)"),
            Event("updateVocationStarter", kRat, R"(,"vocation":16)"),
            Event("updateVocation", kOther, R"(,"vocation":4)")});
    EXPECT_EQ(Var(other, "vocation").Real(), 8);
    EXPECT_EQ(Var(Find(kRat), "vocation").Real(), 16);
    EXPECT_EQ(Var(me, "vocation").Real(), 4);
    EXPECT_EQ(Notices(), Texts{"You are now a mage."});
    Frames(100);
    EXPECT_LT(Life(0), 300 - 90);
    Events({Event("updateVocation", kPlayer, R"(,"vocation":4)"), Event("updateVocation", kPlayer, R"(,"vocation":1)"),
            Event("updateVocation", kUnknown, R"(,"vocation":2)")});
    EXPECT_EQ(Notices(), Texts{"You are now a mage."});
    EXPECT_EQ(Life(0), 300);
    EXPECT_EQ(Var(me, "vocation").Real(), 1);
    // Promotions: the local player only, the record replaced whole, two
    // notices for two events.
    Events({Event("promotionUpdate", kPlayer, R"(,"promotion":{"Advanced":{"bought":1},"Superior":{"bought":false}},"attackSpeed":900)"),
            Event("promotionUpdate", kPlayer, R"(,"promotion":{"Exalted":{"bought":1}},"attackSpeed":800)"),
            Event("promotionUpdate", kOther, R"(,"promotion":{},"attackSpeed":1)")});
    EXPECT_JSON(Var(me, "promotions"), R"({"Exalted":{"bought":1}})");
    EXPECT_EQ(Var(me, "attackSpeed").Real(), 800);
    EXPECT_EQ(Var(other, "promotions").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Notices(), (Texts{"You are now a mage.", "\nYou have been promoted!", "\nYou have been promoted!"}));
    EXPECT_EQ(Compiled_GetMember(Compiled_GetMember(Of(kObjText), v_textList)[1], v_script),
              Compiled_GetGlobal(v_draw_textBroadcast));
    // The vocation is matched as script values compare: within the epsilon.
    Events({Event("updateVocation", kPlayer, R"(,"vocation":16.000001)")});
    EXPECT_EQ(Notices().back(), "You are now a druid.");
}

TEST_F(WorldEventsTest, AttributesStatsAndTheAccountStateFollowTheServer)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther);
    Events({Event("updateAttributes", kOther, R"(,"currentAttributePoints":1,"attributePoints":5,"maxHp":100,"maxMp":50,"hp":99,"mp":49)"),
            Event("updateStats", kPlayer, R"(,"spd":4,"moveSpeed":9,"currentAttributePoints":0)"),
            Event("updateBonusExp", kOther, R"(,"expBonus":1700000000000)"),
            Event("updateBless", kOther, R"(,"bless":[{"bought":1}],"gold":{"coins":10,"deposited":500})"),
            Event("updateBless", kUnknown, R"(,"bless":[],"gold":{"coins":0})"),
            Event("updateVcoins", kOther, R"(,"coins":25)"), R"({"event":"coins","coins":30})",
            Event("updateAccess", kPlayer, R"(,"accessTeleport":[{"id":1}],"inv":[{"id":3,"amt":1}],"msg":"Go.")"),
            Event("updateAccess", kPlayer, R"(,"accessTeleport":[{"id":2}],"inv":[],"msg":"Go.")"),
            R"({"event":"premium","premium":1800000000000})", R"({"event":"premium","premium":1800000000000})"});
    EXPECT_EQ(Var(other, "hp").Real(), 99);
    EXPECT_EQ(Var(other, "attributePoints").Real(), 5);
    EXPECT_EQ(Var(me, "moveSpeed").Real(), 4);
    EXPECT_EQ(Var(me, "experienceBonus").Real(), 1700000000000);
    EXPECT_JSON(Var(me, "bless"), R"([{"bought":1}])");
    EXPECT_JSON(Var(me, "bank"), R"({"coins":10,"deposited":500})");
    EXPECT_EQ(Var(other, "coins").Real(), 25);
    EXPECT_EQ(Var(me, "coins").Real(), 30);
    EXPECT_JSON(Var(me, "accessTeleport"), R"([{"id":2}])");
    EXPECT_JSON(Var(me, "inv"), "[]");
    EXPECT_EQ(Notices(), Texts{"Go."});
    const ScriptVar expires = Compiled_GetMember(Var(me, "premium"), v_expires);
    EXPECT_EQ(expires.Kind(), VALUE_INT64);
    EXPECT_EQ(expires.Real(), 1800000000000);
    EXPECT_EQ(Boxes(), (Texts{"[System Message]\nPremium time added", "[System Message]\nPremium time added"}));
    // The same access text later restarts the notice's five seconds.
    Frames(100);
    ASSERT_LT(Life(0), 300);
    Events({Event("updateAccess", kPlayer, R"(,"accessTeleport":[],"inv":[],"msg":"Go.")")});
    EXPECT_EQ(Notices(), Texts{"Go."});
    EXPECT_EQ(Life(0), 300);
}

TEST_F(WorldEventsTest, RefusalsShowTheServersTextOnceAndRefreshIt)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    Events({Event("noItem", kPlayer, R"(,"message":"You lack the key.")"),
            Event("noEnoughtLevel", kOther, R"(,"message":"You need level 20.")"),
            Event("notPremium", kUnknown, R"(,"message":"Premium only.")"),
            Event("noAccess", kPlayer, R"(,"message":7)")});
    EXPECT_EQ(Notices(), (Texts{"You lack the key.", "You need level 20."}));
    EXPECT_NE(Traces().find("dropped: member missing or mistyped: message"), std::string::npos);
    Frames(120);
    Events({Event("noItem", kPlayer, R"(,"message":"You lack the key.")")});
    EXPECT_EQ(Notices(), (Texts{"You lack the key.", "You need level 20."}));
    EXPECT_EQ(Life(0), 300);
    // Five seconds after the refresh it is gone; six seconds apart, shown twice.
    Frames(302);
    EXPECT_EQ(Notices(), Texts{});
    Events({Event("noItem", kPlayer, R"(,"message":"You lack the key.")")});
    EXPECT_EQ(Notices(), Texts{"You lack the key."});
    // A vocation notice on screen is refreshed by an equal refusal text.
    Events({Event("updateVocation", kPlayer, R"(,"vocation":2)")});
    Frames(10);
    Events({Event("noAccess", kPlayer, R"(,"message":"You are now a knight.")")});
    EXPECT_EQ(Notices(), (Texts{"You lack the key.", "You are now a knight."}));
    EXPECT_EQ(Life(1), 300);
}

TEST_F(WorldEventsTest, GoodsAreReplacedWholeAndTheHotkeysRecounted)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther), gui = Of(kObjGUI);
    CallBuiltin("variable_instance_set",
                {gui, ScriptVar("hotkeys"),
                 CallBuiltin("json_parse", {ScriptVar(R"([["inv",3,9],["inv",2,1],["spells",0,1],-4])")})});
    Events({Event("updateInv", kOther, R"(,"inv":[{"id":3,"amt":1}],"equip":[-4])"),
            Event("itemInvReject", kOther, R"(,"inv":[])"), Event("itemInvPickup", kOther, R"(,"inv":[],"bank":9)")});
    EXPECT_JSON(Var(other, "inv"), R"([{"id":3,"amt":1}])");
    EXPECT_JSON(Var(other, "equip"), "[-4]");
    EXPECT_JSON(Compiled_GetMember(gui, v_hotkeys), R"([["inv",3,9],["inv",2,1],["spells",0,1],-4])");
    // The local player's last potion of kind 2 goes: its slot is cleared.
    Events({Event("updateInv", kPlayer, R"(,"inv":[{"id":3,"amt":4,"rarity":0},{"id":3,"amt":2,"rarity":1}],"equip":[])")});
    EXPECT_JSON(Compiled_GetMember(gui, v_hotkeys), R"([["inv",3,6],-4,["spells",0,1],-4])");
    Events({Event("itemInvPickup", kPlayer, R"(,"inv":[{"id":3,"amt":1}],"bank":1500)"),
            Event("updateDepot", kPlayer, R"(,"inv":[{"id":3,"amt":1}],"depot":[{"id":9,"amt":1}])")});
    EXPECT_JSON(Var(me, "bank"), R"({"coins":1500,"deposited":40})");
    EXPECT_JSON(Var(me, "depot"), R"([{"id":9,"amt":1}])");
    EXPECT_JSON(Compiled_GetMember(gui, v_hotkeys), R"([["inv",3,1],-4,["spells",0,1],-4])");
    // An unregistered local player: no inventory change, the bar recounted.
    CallBuiltin("ds_map_delete", {Compiled_GetGlobal(v_entityIdToInstanceIdMap), ScriptVar(1001.0)});
    Events({Event("updateInv", kPlayer, R"(,"inv":[],"equip":[])")});
    EXPECT_JSON(Var(me, "inv"), R"([{"id":3,"amt":1}])");
    EXPECT_JSON(Compiled_GetMember(gui, v_hotkeys), R"([["inv",3,1],-4,["spells",0,1],-4])");
    // updateBank names another entity and still replaces the local bank;
    // two equal chest notices both stand.
    Events({Event("updateBank", kOther, R"(,"bank":{"coins":0,"deposited":700})"),
            Event("updateBank", kUnknown, R"(,"bank":{"coins":1})"),
            Event("updateChest", kOther, R"(,"inv":[],"msg":"You found a sword.")"),
            Event("updateChest", kOther, R"(,"inv":[],"msg":"You found a sword.")")});
    EXPECT_JSON(Var(me, "bank"), R"({"coins":0,"deposited":700})");
    EXPECT_EQ(Notices(), (Texts{"You found a sword.", "You found a sword."}));
}

TEST_F(WorldEventsTest, TradeOffersAndStorePurchasesLand)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther);
    Events({Event("addOffert", kPlayer, R"(,"offerts":[{"item":3,"amt":2,"price":10}],"inv":[])"),
            Event("offertSuccess", kPlayer, R"(,"invChar":[{"id":1,"amt":1}],"coinsChar":0)"),
            Event("updateSelling", kOther, R"(,"offertsSeller":[{"item":1,"amt":1,"price":5}],"coinsSeller":120)")});
    EXPECT_JSON(Var(me, "tradeShop"), R"([{"item":3,"amt":2,"price":10}])");
    EXPECT_JSON(Var(me, "bank"), R"({"coins":0,"deposited":40})");
    EXPECT_JSON(Var(me, "inv"), R"([{"id":1,"amt":1}])");
    const std::string once = Json(Var(other, "tradeShop")) + Json(Var(other, "bank"));
    Events({Event("updateSelling2", kOther, R"(,"offertsSeller":[{"item":1,"amt":1,"price":5}],"coinsSeller":120)")});
    EXPECT_EQ(Json(Var(other, "tradeShop")) + Json(Var(other, "bank")), once);
    EXPECT_JSON(Var(other, "tradeShop"), R"([{"item":1,"amt":1,"price":5}])");
    EXPECT_JSON(Var(other, "bank"), R"({"coins":120})");
    Events({Event("addOffert", kPlayer, R"(,"offerts":[],"inv":[{"id":2,"amt":1}])"),
            Event("storeProduct", kPlayer, R"(,"inv":[],"msg":"Bought.")"),
            Event("storeProduct", kPlayer, R"(,"inv":[],"msg":"Bought again.")"),
            Event("outfitBought", kPlayer, R"(,"outfits":[{"name":"Citizen","available":1}],"msg":"New outfit.")"),
            Event("errorOutfit", kPlayer, R"(,"msg":"Not for sale.")"), Event("errorShop", kPlayer),
            Event("errorShop", kUnknown), Event("storeProduct", kUnknown, R"(,"inv":[],"msg":"x")")});
    EXPECT_JSON(Var(me, "tradeShop"), "[]");
    EXPECT_JSON(Var(me, "outfits"), R"([{"name":"Citizen","available":1}])");
    EXPECT_EQ(Boxes(), (Texts{"[System Message]\nBought.", "[System Message]\nBought again.",
                              "[System Message]\nNew outfit.", "[System Message]\nNot for sale.",
                              "[System Message]\nYou do not have enought coins to afford this service."}));
}

TEST_F(WorldEventsTest, TasksQuestsAndRankingsAreStoredWhereTheyAreRead)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther), gui = Of(kObjGUI);
    const std::string globalDaily = Json(CallBuiltin("variable_global_get", {ScriptVar("dailyTasks")}));
    Events({Event("updateTask", kPlayer, R"(,"currentTask":3,"taskKills":0)"), Event("taskKill", kPlayer, R"(,"task":25)"),
            Event("taskKill", kOther, R"(,"task":4)"), Event("updateTaskPoints", kOther, R"(,"tPoints":12)"),
            Event("updateTaskPoints", kUnknown, R"(,"tPoints":99)"),
            Event("updateDailyTasks", kPlayer, R"(,"dailyTasks":{"day":1})"),
            Event("updateQuests", kPlayer, R"(,"quests":{"q1":2})"),
            Event("ranking", kPlayer, R"(,"rankList":[[900,2,"Brenna"],[800,4,"Arvid"],[700,8,"Cid"]])")});
    EXPECT_EQ(Var(me, "currentTask").Real(), 3);
    EXPECT_EQ(Var(me, "taskKills").Real(), 25);
    EXPECT_EQ(Var(other, "taskKills").Real(), 4);
    EXPECT_EQ(Var(me, "taskPoints").Real(), 12);
    EXPECT_EQ(Var(other, "taskPoints").Kind(), VALUE_UNDEFINED);
    EXPECT_JSON(Var(me, "dailyTasks"), R"({"day":1})");
    EXPECT_EQ(Json(CallBuiltin("variable_global_get", {ScriptVar("dailyTasks")})), globalDaily);
    EXPECT_JSON(Var(me, "quests"), R"({"q1":2})");
    EXPECT_JSON(Compiled_GetMember(gui, v_rankList), R"([[900,2,"Brenna"],[800,4,"Arvid"],[700,8,"Cid"]])");
    // A shorter ranking leaves nothing of the longer; an unknown asker's and
    // a malformed one are not shown.
    Events({Event("ranking", kPlayer, R"(,"rankList":[[1,16,"Dora"]])"),
            Event("ranking", kUnknown, R"(,"rankList":[[2,16,"Eve"]])"),
            Event("ranking", kPlayer, R"(,"rankList":[["Eve",16,2]])"),
            Event("cancelTask", kPlayer, R"(,"currentTask":-1,"taskKills":0)")});
    EXPECT_JSON(Compiled_GetMember(gui, v_rankList), R"([[1,16,"Dora"]])");
    EXPECT_NE(Traces().find("Deltas event ranking dropped: member missing or mistyped: rankList"), std::string::npos);
    EXPECT_EQ(Var(me, "currentTask").Real(), -1);
}

TEST_F(WorldEventsTest, GuildAndPartyMembershipFollowTheServer)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player(), other = Find(kOther), gui = Of(kObjGUI);
    Events({Event("guildUpdate", kPlayer, R"(,"guildInv":[{"name":"A"}],"guild":{"name":"B"})"),
            Event("guildUpdate", kOther, R"(,"guild":{"name":"B"})"),
            Event("guildUpdateList", kOther, R"(,"guild":[["Ann",3,2,0,"List",1]])"),
            Event("guildUpdateList", kUnknown, R"(,"guild":[["Nope",3,2,0,"Nope",1]])"),
            Event("guildUpdateList", kOther, R"(,"guild":{"name":"Not a list"})"),
            Event("inviteGuild", kOther, R"(,"guildInv":[])"),
            Event("createGuild", kPlayer, R"(,"guild":{"name":"C"},"msg":"Guild created.")"),
            Event("createGuild", kPlayer, R"(,"guild":{"name":"C"},"msg":"Guild created.")")});
    EXPECT_JSON(Var(me, "guildInv"), R"([{"name":"A"}])");
    EXPECT_JSON(Var(me, "guild"), R"({"name":"C"})");
    EXPECT_JSON(Var(other, "guild"), R"({"name":"B"})");
    EXPECT_JSON(Var(other, "guildInv"), "[]");
    EXPECT_JSON(Compiled_GetGlobal(v_guild), R"([["Ann",3,2,0,"List",1]])");
    EXPECT_EQ(Notices(), Texts{"Guild created."});

    // Invitations: another player's sets its inviteId only; the local
    // player's opens the reply window over whatever was open.
    CallBuiltin("variable_instance_set", {gui, ScriptVar("menu_state"), ScriptVar(5.0)});
    Events({Event("partyInvite", kOther, R"(,"partyId":2001)")});
    EXPECT_EQ(Var(other, "inviteId").Real(), 2001);
    EXPECT_EQ(Compiled_GetMember(gui, v_menu_state).Real(), 5);
    Events({Event("partyInvite", kPlayer, R"(,"partyId":2001)")});
    EXPECT_EQ(Var(me, "inviteId").Real(), 2001);
    EXPECT_EQ(Compiled_GetMember(gui, v_menu_state), Compiled_GetGlobal(v_menu_party_reply));
    EXPECT_TRUE(CallBuiltin("is_method", {Compiled_GetMember(gui, v_menu_state_draw)}).Bool());
    Frame();  // the window draws
    Events({Event("partyReply", kPlayer, R"(,"partyId":2001)"), Event("partyReply", kOther, R"(,"partyId":2001)")});
    EXPECT_EQ(Var(me, "partyId").Real(), 2001);
    Events({Event("partyLeave", kOther)});
    EXPECT_EQ(Var(other, "partyId").Kind(), VALUE_PTR);
    Events({Event("partyReply", kOther, R"(,"partyId":7)"), R"({"event":"partyDisband","partyId":2001})"});
    EXPECT_EQ(Var(me, "partyId").Kind(), VALUE_PTR);
    EXPECT_EQ(Var(other, "partyId").Real(), 7);
}

TEST_F(WorldEventsTest, ChatLinesBubblesBroadcastsAndNotices)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar other = Find(kOther), gui = Of(kObjGUI);
    Events({Peer_ChatLine(kOther, 3, "hello"), Peer_ChatLine(kOther, 4, "far away"),
            Peer_ChatLine(kUnknown, 3, "nobody")});
    // A bubble a line: the one said in another world is kept but not shown.
    ASSERT_EQ(Count(kObjTextChat), 2);
    for (double k : {0.0, 1.0}) {
        const ScriptVar b = CallBuiltin("instance_find", {ScriptVar(kObjTextChat), ScriptVar(k)});
        EXPECT_EQ(Compiled_GetMember(b, v_sameWorld).Bool(), Text(Var(b, "text").Value()) == "hello");
    }
    const ScriptVar bubble = Of(kObjTextChat);
    EXPECT_EQ(Compiled_GetMember(bubble, v_owner), other);
    EXPECT_EQ(Text(Var(bubble, "text").Value()), "hello");
    EXPECT_TRUE(Compiled_GetMember(bubble, v_sameWorld).Bool());
    const ScriptVar history = Compiled_GetMember(gui, v_chatMessages);
    ASSERT_EQ(history.Length(), 2);
    EXPECT_EQ(Compiled_GetMember(history[0], v_owner), other);
    EXPECT_EQ(Compiled_GetMember(history[0], v_level).Real(), 12);
    EXPECT_EQ(Text(Compiled_GetMember(history[1], v_msgs).Value()), "far away");
    EXPECT_EQ(Text(Compiled_GetMember(gui, v_textToSend).Value()), "far away");
    // A later line has a bubble of its own, which lives five seconds from
    // then; the earlier ones are gone by their alarms.
    Frames(200);
    Events({Peer_ChatLine(kOther, 3, "back")});
    Frames(200);
    ASSERT_EQ(Count(kObjTextChat), 1);
    EXPECT_NE(Of(kObjTextChat), bubble);
    EXPECT_EQ(Text(Var(Of(kObjTextChat), "text").Value()), "back");
    EXPECT_TRUE(Compiled_GetMember(Of(kObjTextChat), v_sameWorld).Bool());
    // Seven lines: all enter the history, in order (the chat box trims it
    // as it draws).
    std::vector<std::string> seven;
    for (int k = 0; k < 7; ++k) seven.push_back(Peer_ChatLine(kPlayer, 3, "line " + std::to_string(k)));
    Events(seven);
    EXPECT_EQ(Count(kObjTextChat), 8);
    const ScriptVar kept = Compiled_GetMember(gui, v_chatMessages);
    ASSERT_EQ(kept.Length(), 10);
    EXPECT_EQ(Text(Compiled_GetMember(kept[3], v_msgs).Value()), "line 0");
    // The bubbles go after five seconds.
    Frames(301);
    EXPECT_EQ(Count(kObjTextChat), 0);

    // Spell words: the caster's world only, for one second.
    Events({R"({"event":"showMessagesSpells","entityId":2001,"worldInd":4,"textual":"exura"})",
            R"({"event":"showMessagesSpells","entityId":2001,"worldInd":3,"textual":"exori"})"});
    ASSERT_EQ(Count(kObjTextSpells), 1);
    EXPECT_EQ(Text(Var(Of(kObjTextSpells), "text").Value()), "exori");
    Frames(61);
    EXPECT_EQ(Count(kObjTextSpells), 0);

    // Broadcasts go to the notice list twice; the save notice to the
    // broadcast list for the local player only; notices refresh.
    Events({R"({"event":"showBroadcast","text":"Restart."})", R"({"event":"showBroadcast","text":"Restart."})",
            Event("serverSave", kOther, R"(,"text":"Saving.")"), Event("serverSave", kPlayer, R"(,"text":"Saving.")"),
            Event("notifyClient", kPlayer, R"(,"msg":"Hi.")"), Event("notifyClient", kPlayer, R"(,"msg":"Hi.")"),
            Event("notifyClient", kUnknown, R"(,"msg":"Nobody.")")});
    EXPECT_EQ(Notices(), (Texts{"Restart.", "Restart.", "Hi."}));
    EXPECT_EQ(Notices(kObjTextBroadcast), Texts{"Saving."});
    // Each entry keeps the drawing script it was given: the broadcast's in
    // the ordinary list too.
    const ScriptVar broadcastScript = Compiled_GetGlobal(v_draw_textBroadcast);
    const ScriptVar noticeScript = Compiled_GetGlobal(v_draw_textGUI);
    const ScriptVar list = Compiled_GetMember(Of(kObjText), v_textList);
    EXPECT_EQ(Compiled_GetMember(list[0], v_script), broadcastScript);
    EXPECT_EQ(Compiled_GetMember(list[2], v_script), noticeScript);
    EXPECT_EQ(Compiled_GetMember(Compiled_GetMember(Of(kObjTextBroadcast), v_textList)[0], v_script), broadcastScript);
}

// Floods stay bounded: a 1 MB line is cut where it enters, and bubbles,
// floating numbers, notices and the chat history stop at their caps
// however many arrive.
TEST_F(WorldEventsTest, FloodsOfLinesAndNumbersStayBounded)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const std::string huge(1 << 20, 'w');
    std::vector<std::string> flood;
    for (int k = 0; k < 200; ++k) {
        flood.push_back(Peer_ChatLine(kOther, 3, k == 199 ? huge : "x"));
        flood.push_back(Event("experienceGain", kRat, R"(,"experienceGain":1,"worldInd":3)"));
        flood.push_back(Event("experienceGain", kRat, R"(,"experienceGain":1,"worldInd":3)"));
        flood.push_back(Event("noItem", kPlayer, R"(,"message":"n)" + std::to_string(k) + "\""));
    }
    Events(flood);
    // One step's feedback stops at its cap, whichever kinds it holds.
    // One speaker keeps its latest bubbles, however many lines.
    EXPECT_GT(scrClient_FeedbackRefused(), 0);
    EXPECT_EQ(Count(kObjTextChat), kMaxBubblesPerSpeaker);
    EXPECT_GT(Count(kObjExpGainNew), 0);
    EXPECT_EQ(Notices().size(), size_t(kMaxNoticeEntries));
    // The history keeps its cap of records, the 1 MB line cut.
    const ScriptVar history = Compiled_GetMember(Of(kObjGUI), v_chatMessages);
    ASSERT_EQ(history.Length(), int32_t(kChatMessagesCap));
    const ScriptVar last = Compiled_GetMember(history[history.Length() - 1], v_msgs);
    EXPECT_LE(Text(last.Value()).size(), size_t(kMaxShownChars) + 3);

    // Sign labels made in bulk are gone after their second.
    for (int k = 0; k < 300; ++k)
        CallBuiltin("instance_create_depth", {ScriptVar(100.0), ScriptVar(100.0), ScriptVar(0.0), ScriptVar(kObjTextVisual)});
    EXPECT_EQ(Count(kObjTextVisual), 300);
    Frames(61);
    EXPECT_EQ(Count(kObjTextVisual), 0);
}

// A chat flood, a hundred lines a step from many speakers, keeps the
// speakers' latest bubbles within their share and the room's cap.
TEST_F(WorldEventsTest, AChatFloodKeepsTheLatestBubblesWithinTheCaps)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    std::vector<std::string> creations;
    for (int k = 0; k < 50; ++k)
        creations.push_back(R"({"event":"create","entity":)" + Entity(1, 3000 + k, 3, 12 + k % 10, 9, "Talker") + "}");
    Events(creations);
    ASSERT_TRUE(CallBuiltin("instance_exists", {Find(3049)}).Bool());
    struct Row {
        int speakers, lines;
        int bubbles;
    };
    const Row rows[] = {{1, 7, 7}, {1, 10, 8}, {2, 20, 16}, {9, 90, 64}, {50, 10000, 64}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.speakers) + " speakers, " + std::to_string(row.lines) + " lines");
        Frames(301);
        ASSERT_EQ(Count(kObjTextChat), 0);
        for (int sent = 0; sent < row.lines;) {
            std::vector<std::string> step;
            for (int k = 0; k < 100 && sent < row.lines; ++k, ++sent)
                step.push_back(Peer_ChatLine(3000 + sent % row.speakers, 3, std::to_string(sent)));
            Events(step);
            Frame();
            ASSERT_LE(Count(kObjTextChat), kMaxBubbles);
        }
        EXPECT_EQ(Count(kObjTextChat), row.bubbles);
        // Each speaker's bubbles are its latest lines, at most its share.
        std::map<double, std::vector<int>> bySpeaker;
        for (int k = 0; k < Count(kObjTextChat); ++k) {
            const ScriptVar b = CallBuiltin("instance_find", {ScriptVar(kObjTextChat), ScriptVar(double(k))});
            bySpeaker[Compiled_GetMember(b, v_owner).Real()].push_back(std::stoi(Text(Var(b, "text").Value())));
        }
        for (auto& [speaker, lines] : bySpeaker) {
            EXPECT_LE(lines.size(), size_t(kMaxBubblesPerSpeaker));
            std::sort(lines.begin(), lines.end());
            EXPECT_GT(lines.front(), row.lines - 1 - int(kMaxBubbles) * row.speakers);
            if (row.speakers * int(kMaxBubblesPerSpeaker) <= int(kMaxBubbles)) {
                EXPECT_EQ(lines.back(), row.lines - row.speakers + int(lines.back() % row.speakers));
            }
        }
        if (row.speakers * int(kMaxBubblesPerSpeaker) > int(kMaxBubbles)) {
            // The room's cap keeps the latest lines whoever said them.
            int oldest = row.lines;
            for (auto& [speaker, lines] : bySpeaker) oldest = std::min(oldest, lines.front());
            EXPECT_EQ(oldest, row.lines - int(kMaxBubbles));
        }
    }
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
}

// The rows every Part shares: an entity the client does not hold changes
// nothing and shows nothing; the events that need no entity still act.
TEST_F(WorldEventsTest, EventsAboutAnEntityTheClientDoesNotHoldChangeNothing)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const ScriptVar me = Player();
    const std::string before = Json(CallBuiltin("variable_instance_get_names", {me}));
    std::vector<std::string> events = Peer_ProgressEvents(kUnknown, 3);
    Events(events);
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
    // Only the events without a lookup act: coins, premium (its box), the
    // broadcast; nothing reached the HUD, the bubbles or the entities.
    EXPECT_EQ(Boxes(), Texts{"[System Message]\nPremium time added"});
    EXPECT_EQ(Notices(), Texts{"Server restart in 5 minutes."});
    EXPECT_EQ(Notices(kObjTextBroadcast), Texts{});
    EXPECT_EQ(Count(kObjTextChat) + Count(kObjTextSpells) + Count(kObjExpGainNew), 0);
    EXPECT_EQ(Compiled_GetMember(Of(kObjGUI), v_chatMessages).Length(), 0);
    EXPECT_EQ(Var(me, "level").Real(), 5);
    EXPECT_EQ(Var(me, "coins").Real(), 30);
    // Every kind once for the local player applies without a trace.
    Traces().clear();
    Events(Peer_ProgressEvents(kPlayer, 3));
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
    EXPECT_EQ(Var(me, "level").Real(), 6);
    EXPECT_EQ(Count(kObjTextChat), 1);
}

}  // namespace
