// The world events that change bodies and show what happens to them, on the
// game's own data file: appearance and status, PvP and death, path
// markers, runes and exhaustion, damage, healing, projectiles, effects and
// area markers. Deltas messages are handed to the dispatcher as the receive
// path hands them, with the session object as self; the player (1001) is in
// world 3 at tile (10, 7) with a monster (2001) beside it, an NPC (2003)
// and a monster of world 4 (2002).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Text_Recorder.h"
#include "Game_Fixture.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Peer_Events.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "room/Run_Room.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"

// These four Draw events are declared at global scope because the tests call them directly.
// Declared inside the unnamed namespace below, they would name different functions with internal
// linkage and the link would fail.
RValue& dvl_Object_objOtherPlayer_Draw_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);
RValue& dvl_Object_objTextDamage_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);
RValue& dvl_Object_objTextSpells_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);
RValue& dvl_Object_objExpGainNew_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);

namespace {

// Handles for script names, shared by the tests. A handle carries only a name, so the same one
// serves different holders: v_pvp reads an entity's pvp struct and also the number inside that
// struct's timer, and v_timer is used under both pvp and ban. playerIns, view_camera,
// FEEDBACK_PER_STEP, pointer_null and entityIdToInstanceIdMap are read or set as globals, the
// others as members.
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_hp{"hp"};
CompiledVariable v_mp{"mp"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_image_speed{"image_speed"};
CompiledVariable v_image_index{"image_index"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledVariable v_text{"text"};
CompiledVariable v_textColor{"textColor"};
CompiledVariable v_sprite_index{"sprite_index"};
CompiledVariable v_name{"name"};
CompiledVariable v_canChangeName{"canChangeName"};
CompiledVariable v_feet_sprite_color{"feet_sprite_color"};
CompiledVariable v_head_sprite_color{"head_sprite_color"};
CompiledVariable v_outfit{"outfit"};
CompiledVariable v_statusEffects{"statusEffects"};
CompiledVariable v_antilogout{"antilogout"};
CompiledVariable v_ban{"ban"};
CompiledVariable v_pvp{"pvp"};
CompiledVariable v_enabled{"enabled"};
CompiledVariable v_timer{"timer"};
CompiledVariable v_skullExpire{"skullExpire"};
CompiledVariable v_frags{"frags"};
CompiledVariable v_factor{"factor"};
CompiledVariable v_optPvp{"optPvp"};
CompiledVariable v_optFactor{"optFactor"};
CompiledVariable v_attackTarget{"attackTarget"};
CompiledVariable v_target{"target"};
CompiledVariable v_targetPos{"targetPos"};
CompiledVariable v_image_angle{"image_angle"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_spd{"spd"};
CompiledVariable v_hitSpr{"hitSpr"};
CompiledVariable v_idFlag{"idFlag"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_level{"level"};
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_FEEDBACK_PER_STEP{"FEEDBACK_PER_STEP"};
CompiledVariable v_pointer_null{"pointer_null"};
CompiledVariable v_hotkeys{"hotkeys"};
CompiledVariable v_inv{"inv"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};

// Collects the text the console's log hook receives. It is a function static because the hook is a
// plain function pointer, so the lambda installed in SetUp can capture nothing, not even the
// fixture. The text outlives a test, which is why SetUp empties it.
std::string& Traces()
{
    static std::string text;
    return text;
}

// Entity ids as the messages carry them. They are not instance ids: Find turns one into the
// instance, and the literal JSON in the tests repeats the same numbers.
constexpr double kPlayer = 1001;
constexpr double kMonster = 2001;
constexpr double kFarMonster = 2002;
constexpr double kNpc = 2003;

// Builds a JSON array of n definitions with ids 0 to n-1, all with the same name. Defs(2, "item")
// gives [{"id":0,"name":"item"},{"id":1,"name":"item"}], and n = 0 gives an empty array.
std::string Defs(int n, const char* kind)
{
    std::string out = "[";
    for (int k = 0; k < n; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":")" + kind + "\"}";
    return out + "]";
}

// The login answer that Enter dispatches before the world message. It puts player 1001 at tile
// (10, 7) of world 3 with 150 hit points, factor 0 and PvP off, which are the starting values the
// PvP test measures changes against.
std::string ResChar()
{
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":31,"hp":150,"mp":60,"factor":0,"pvp":{"enabled":false,"timer":{"pvp":0,"frags":[],"skullExpire":{}}}},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":{},"spells":)" +
           Defs(38, "spell") + R"(,"items":)" + Defs(255, "item") +
           R"(,"maxAtrDefense":100,"movementFactor":1,"formulaVariation":{},"timezone":0})";
}

// The entities of the world message. The rat stands in the player's row, ten tiles to its right,
// so a shot from it to the player points straight left. The NPC's record has no hp or mp on
// purpose: the damage test relies on it. The wolf belongs to world 4, which makes it the entity
// that is held but not in the player's world.
const char* kEntities =
    R"([{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":7,"name":"Rat","hp":100,"mp":0},)"
    R"({"type":5,"entityId":2002,"worldInd":4,"x":13,"y":7,"name":"Wolf","hp":100,"mp":0},)"
    R"({"type":2,"entityId":2003,"worldInd":3,"x":8,"y":7,"name":"Sage"}])";

// Wraps one or more event objects into a Deltas message. Nothing is inserted between them, so a
// caller that passes several must write the commas itself.
std::string Deltas(const std::string& events) { return R"({"Type":"Deltas","deltas":[)" + events + "]}"; }

// Fixture that starts the game, feeds it messages and reads back the instances they changed. A
// test calls Enter first, then Event for each message, and calls Clear where leftovers of earlier
// feedback would spoil a count.
class WorldBodiesTest : public GameTest {
protected:
    // The base set-up runs first. After it the scripted dialog host is installed and given sixteen
    // message entries, and the log hook is swapped for one that appends to Traces. The old hook is
    // kept so that TearDown can put it back.
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
    }
    // Undoes SetUp before the base class ends the game. Pending dialogs are freed while the
    // scripted host is still installed, and the pending room is reset so that a room change
    // requested late in one test is not carried into the next.
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }
    // Hides the base class's Frame, so the plain calls in these tests come here. Instances of
    // kObjOnline are deactivated before the step, and since a deactivated instance runs no events
    // they take no part in it.
    bool Frame()
    {
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        return GameTest::Frame();
    }
    // The game in world 3 with the entities made and the HUD there.
    bool Enter()
    {
        // Sixty frames a second is the rate behind the frame counts in the ban test, where 310
        // frames stand for a little over five seconds.
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ConnectSink();
        ScriptException_InstallErrorHooks();
        Frame();
        // The character has to come before the world: the world message creates entities around a
        // player that this message describes. The frame after both lets the requested room change
        // take place.
        Dispatch(ResChar());
        Dispatch(std::string(R"({"Type":"World","entities":)") + kEntities + "}");
        Frame();
        // Room 8 is the room of world 3; the respawn test finds world 4 in room 9. Checking the
        // monster and the single HUD as well means that a true result covers the entities and the
        // interface, not just the room.
        return Run_CurrentRoomIndex() == 8 && Exists(Find(kMonster)) && Count(kObjGUI) == 1;
    }
    // Parses the JSON with the game's own json_parse, so numbers, strings and structs have the
    // types a script would see, and then runs the client's JSON script. The ASSERT leaves only
    // this function, not the test that called it, so after a missing client the later checks of
    // that test still run and fail too.
    void Dispatch(const std::string& json)
    {
        const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(json.c_str())});
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        VXObjectBase* self = client;
        // The client object is passed both as self and as other.
        Compiled_CallScript(dvl_Script_scrClientJson, self, self, msg);
    }
    // Sends events through the full Deltas dispatch. No frame runs here, so a test sees the state
    // exactly as the events left it.
    void Event(const std::string& json) { Dispatch(Deltas(json)); }
    // Removes the feedback of earlier rows.
    void Clear()
    {
        // Destroying an object index also takes its children, so kObjTextDamage covers the healing
        // and mana numbers too. Effects go before projectiles, and ending a projectile may leave a
        // hit effect behind; a test that needs an exact count after clearing projectiles must take
        // a baseline first, as the fight at the end of the peer test does.
        for (double o : {kObjTextDamage, kObjEffect, kObjBloodFloor, kObjProjectile, kObjDebugBlock})
            CallBuiltin("instance_destroy", {ScriptVar(o)});
        // The frame finishes the removal and starts a new step with a fresh feedback allowance.
        // Traces are emptied after it so that anything logged during the frame goes as well.
        Frame();
        Traces().clear();
    }

    // Reads the global anew on every call, so the result is right even after a room change.
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    // Maps an entity id to its instance through the game's own lookup script, called without a
    // self or other.
    static ScriptVar Find(double id) { return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id)); }
    static bool Exists(const ScriptVar& ins) { return CallBuiltin("instance_exists", {ins}).Bool(); }
    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    // Instances of exactly this object (children not counted).
    static int CountExact(double object)
    {
        // instance_number and instance_find take in child objects, so each instance found has its
        // object_index compared with the one asked for. An elemental number, for example, is
        // counted by Count(kObjTextDamage) but not by CountExact(kObjTextDamage).
        int n = 0;
        const int all = Count(object);
        for (int i = 0; i < all; ++i) {
            const ScriptVar ins = CallBuiltin("instance_find", {ScriptVar(object), ScriptVar(double(i))});
            if (CallBuiltin("variable_instance_get", {ins, ScriptVar("object_index")}).Real() == object) ++n;
        }
        return n;
    }
    // Gives the instance at position 0. Tests assert the count first where they need to know that
    // this is the one they mean.
    static ScriptVar First(double object) { return CallBuiltin("instance_find", {ScriptVar(object), ScriptVar(0.0)}); }
    // Reads a member as a number. Members that may hold a string or a struct go through
    // Compiled_GetMember instead.
    static double M(const ScriptVar& ins, const CompiledVariable& v) { return Compiled_GetMember(ins, v).Real(); }
    static ScriptVar GUI() { return First(kObjGUI); }

    ScriptedDialogHost dialogs;

private:
    // The hook that was installed before SetUp, put back by TearDown.
    void (*m_savedHook)(const char*) = nullptr;
};

// Runs one table of hits against the rat, resetting its points before each row, and checks the
// values, the floating number, the critical marker, the blood and the effect. After the table come
// fireDirect, an entity without points of its own, and records that must change nothing.
TEST_F(WorldBodiesTest, DamageTakesHitPointsOrManaAndShowsItsNumbersBloodAndEffect)
{
    ASSERT_TRUE(Enter()) << Log();
    struct Row {
        const char* record;  // members after entityId
        // The rat's mana before the hit. Its hit points start at 100 in every row.
        double mpBefore;
        // Hit points and mana expected after the hit.
        double hp, mp;
        double numberObject;  // -1 for none
        double colour;        // textColor of the number (-1: not checked)
        // Expected number of critical markers and of blood spots.
        int critical, blood;
        // Sprite index of the one effect that each row must leave.
        double effect;
    };
    // With buff true, mana pays first and hit points pay the rest. A hit of 30 on 50 mana leaves
    // 20 mana and 100 hit points, with a mana number and no blood. On 20 mana it uses all 20 and
    // takes 30 - 20 = 10 from the hit points, giving 90, and now shows an ordinary number with
    // blood. A hit of 0 shows no number, and -5 without buff raises the hit points to 105.
    const Row rows[] = {
        {R"("damage":30,"buff":true)", 50, 100, 20, kObjTextDamageMp, -1, 0, 0, 546},
        {R"("damage":30,"buff":true)", 30, 100, 0, kObjTextDamageMp, -1, 0, 0, 546},
        {R"("damage":30,"buff":true)", 20, 90, 0, kObjTextDamage, 255, 0, 1, 960},
        {R"("damage":30,"buff":true)", 0, 70, 0, kObjTextDamage, 255, 0, 1, 960},
        {R"("damage":0,"buff":true)", 50, 100, 50, -1, -1, 0, 0, 765},
        {R"("damage":-5,"buff":false)", 0, 105, 0, -1, -1, 0, 0, 765},
        {R"("damage":10,"buff":false,"critical":true,"subType":3)", 0, 90, 0, kObjTextDamage, 10158221, 1, 1, 960},
        {R"("damage":10,"buff":false,"subType":2)", 0, 90, 0, kObjTextDamageElemental, 8421504, 0, 1, 960},
        {R"("damage":10,"buff":false,"subType":7)", 0, 90, 0, kObjTextDamageElemental, 255, 0, 1, 960},
        // The kind is matched as script values compare: within the epsilon.
        {R"("damage":10,"buff":false,"subType":4.000001)", 0, 90, 0, kObjTextDamageElemental, 65535, 0, 1, 960},
        {R"("damage":10,"buff":false,"critical":false)", 0, 90, 0, kObjTextDamage, 255, 0, 1, 960},
        // Members of another kind still land the hit: a subType that is no
        // kind number keeps the default colour, a critical not true is none.
        {R"("damage":10,"buff":false,"subType":"fire")", 0, 90, 0, kObjTextDamageElemental, 255, 0, 1, 960},
        {R"("damage":10,"buff":false,"subType":[2])", 0, 90, 0, kObjTextDamageElemental, 255, 0, 1, 960},
        {R"("damage":10,"buff":false,"subType":null,"critical":"yes")", 0, 90, 0, kObjTextDamageElemental, 255, 0, 1,
         960},
        {R"("damage":10,"buff":false,"critical":{})", 0, 90, 0, kObjTextDamage, 255, 0, 1, 960},
    };
    const ScriptVar rat = Find(kMonster);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        Clear();
        // Both values are written again for each row, so one row's result cannot feed the next.
        Compiled_SetMember(rat, v_hp, ScriptVar(100.0));
        Compiled_SetMember(rat, v_mp, ScriptVar(row.mpBefore));
        Event(R"({"event":"damageEntity","entityId":2001,)" + std::string(row.record) + "}");
        EXPECT_EQ(M(rat, v_hp), row.hp);
        EXPECT_EQ(M(rat, v_mp), row.mp);
        // The critical marker is a child of the damage number, so it is taken out of the total.
        // The critical row has 2 instances in all, 2 - 1 = 1 number.
        const int numbers = Count(kObjTextDamage) - Count(kObjTextDamageCritical);
        EXPECT_EQ(numbers, row.numberObject < 0 ? 0 : 1);
        if (row.numberObject >= 0) {
            EXPECT_EQ(CountExact(row.numberObject), 1);
            const ScriptVar number = First(row.numberObject);
            // The rows that show a number have damage 30 or 10, so looking for "30" in the record
            // is enough to know which. The number shows the whole hit, even when mana paid part of
            // it: the row that loses 20 mana and 10 hit points still reads 30.
            EXPECT_EQ(M(number, v_text), std::string(row.record).find("30") != std::string::npos ? 30 : 10);
            if (row.colour >= 0) {
                EXPECT_EQ(M(number, v_textColor), row.colour);
            }
            // No frame has run since the event, so the number has not begun to rise and sits
            // exactly on the rat.
            EXPECT_EQ(M(number, v_x), M(rat, v_x));
            EXPECT_EQ(M(number, v_y), M(rat, v_y));
        }
        EXPECT_EQ(CountExact(kObjTextDamageCritical), row.critical);
        EXPECT_EQ(Count(kObjBloodFloor), row.blood);
        // An ASSERT, because the next line reads the first effect and needs one to exist.
        ASSERT_EQ(Count(kObjEffect), 1);
        EXPECT_EQ(M(First(kObjEffect), v_sprite_index), row.effect);
    }
    // fireDirect shows its number whatever the sign, with the fire effect.
    Clear();
    Compiled_SetMember(rat, v_hp, ScriptVar(100.0));
    // A damage of 0 is the telling case: damageEntity shows no number for it, while fireDirect
    // shows "0".
    Event(R"({"event":"fireDirect","entityId":2001,"damage":0})");
    EXPECT_EQ(M(rat, v_hp), 100);
    ASSERT_EQ(CountExact(kObjTextDamage), 1);
    EXPECT_EQ(M(First(kObjTextDamage), v_text), 0);
    EXPECT_EQ(M(First(kObjEffect), v_sprite_index), 980);
    // An entity whose record carried no hit or mana points (the NPC, whose
    // spawn sets them to -1).
    Event(R"({"event":"damageEntity","entityId":2003,"damage":5,"buff":true},)"
          R"({"event":"manaEntity","entityId":2003,"mpIncr":2},{"event":"pvpSet","entityId":2003,"enable":true})");
    // From -1 a hit of 5 gives -1 - 5 = -6, so the negative mana takes up none of it. Mana ends at
    // 2 and not at 1, which shows that the starting -1 is not carried into the sum.
    EXPECT_EQ(M(Find(kNpc), v_hp), -6);
    EXPECT_EQ(M(Find(kNpc), v_mp), 2);
    EXPECT_TRUE(Compiled_GetMember(Compiled_GetMember(Find(kNpc), v_pvp), v_enabled).Bool());
    // Another world, an unknown entity, a malformed record: nothing made.
    Clear();
    const ScriptVar wolf = Find(kFarMonster);
    // Four records in one message. The last is still examined and traced after the third has been
    // dropped, so one bad record does not end the message.
    Event(R"({"event":"damageEntity","entityId":2002,"damage":10,"buff":false},)"
          R"({"event":"damageEntity","entityId":4242,"damage":10,"buff":false},)"
          R"({"event":"damageEntity","entityId":2001,"damage":"10","buff":false},)"
          R"({"event":"fireDirect","entityId":2001})");
    EXPECT_EQ(M(wolf, v_hp), 100);
    // Still the 100 set before fireDirect: the string "10" was refused and not converted to a
    // number.
    EXPECT_EQ(M(rat, v_hp), 100);
    EXPECT_EQ(Count(kObjTextDamage) + Count(kObjEffect) + Count(kObjBloodFloor), 0);
    EXPECT_NE(Traces().find("Deltas event damageEntity dropped: member missing or mistyped: damage"), std::string::npos)
        << Traces();
    EXPECT_NE(Traces().find("Deltas event fireDirect dropped: member missing or mistyped: damage"), std::string::npos);
}

// Every floating kind, made where a creator makes it, as its row says: the
// depth its Step gives, how far it rises in a step, and the colour, scale,
// alignment and offset from its point on the GUI layer it draws with.
TEST_F(WorldBodiesTest, EveryFloatingKindRisesAndDrawsAsItsRowSays)
{
    ASSERT_TRUE(Enter()) << Log();
    Clear();
    using DrawEvent = RValue& (*)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**);
    // One floating kind with the Draw event to call for it and the values expected. h and v are
    // the alignments, dx and dy the offset of the text from the instance.
    struct Row {
        double kind;
        DrawEvent draw;
        double depthOffset;  // depth = -y + this (NaN: the Step leaves it)
        double rise;
        double colour, scale, h, v, dx, dy;
    };
    // NaN marks a kind whose Step leaves the depth alone. It compares unequal even to itself, so
    // the loop has to test for it with isnan.
    const double kKeeps = std::nan("");
    // The critical marker's row has colour -1, which sends it down the branch for a drawn sprite;
    // its remaining zeros are not used there.
    const Row rows[] = {
        {kObjTextDamage, dvl_Object_objTextDamage_Draw_64, 100, 0.1, 255, 0.45, 1, 1, 0, -6},
        {kObjTextDamageElemental, dvl_Object_objTextDamage_Draw_64, 100, 0.1, 255, 0.45, 1, 1, 0, -6},
        {kObjTextDamageMp, dvl_Object_objTextDamage_Draw_64, -2000, 0.1, 16711680, 0.45, 1, 1, 0, -6},
        {kObjTextHealing, dvl_Object_objTextDamage_Draw_64, -2000, 0.1, 8164351, 0.45, 1, 1, -6, -6},
        {kObjTextHealMana, dvl_Object_objTextDamage_Draw_64, -2000, 0.1, 16766127, 0.45, 1, 1, 6, -6},
        {kObjTextVisual, dvl_Object_objTextDamage_Draw_64, -2000, 0.1, 4235519, 0.5, 1, 1, 0, -20},
        {kObjTextSpells, dvl_Object_objTextSpells_Draw_64, 100, 0.05, 4235519, 0.6, 1, 0, 1, -28},
        {kObjTextDamageCritical, dvl_Object_objTextDamage_Draw_64, 100, 0, -1, 0, 0, 0, 0, 0},
        {kObjExpGainNew, dvl_Object_objExpGainNew_Draw_64, kKeeps, 0.25, 16777215, 0.5, 1, 1, 0, -13},
    };
    // The camera of view 0, needed below to turn a room position into one on the GUI layer.
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // The label is made directly at (300, 200), with no event behind it, so its text and owner
        // have to be filled in by hand before the first frame runs.
        const ScriptVar label =
            CallBuiltin("instance_create_depth", {ScriptVar(300.0), ScriptVar(200.0), ScriptVar(0.0), ScriptVar(row.kind)});
        Compiled_SetMember(label, v_text, ScriptVar(7.0));
        Compiled_SetMember(label, v_owner, Player());
        Frame();
        ASSERT_TRUE(Exists(label));
        // One step's rise: a damage number at 200 must be at 199.9 after the frame. The tolerance
        // leaves room for a coordinate stored in single precision.
        EXPECT_NEAR(M(label, v_y), 200 - row.rise, 1e-4);
        // The critical marker turns at the default image speed of 1 in its
        // first step; its Draw GUI then slows it to 0.15 (below).
        const double firstTurn = M(label, v_image_index);
        if (!std::isnan(row.depthOffset)) {
            // The expected depth starts from the original y of 200 and not from the raised one.
            // For the damage number it is -200 + 100 = -100.
            EXPECT_EQ(M(label, v_depth), -200 + row.depthOffset);
        }
        TextRecorder recorder;
        RecordedTexts().clear();
        RValue result;
        // The Draw event needs the instance itself, not its id, so the object is looked up before
        // the call.
        VXObjectBase* self = Instance_FindFirstById(nullptr, nullptr, label.Int());
        ASSERT_NE(self, nullptr);
        std::vector<std::string> pictures;
        {
            // The recorder lives only in this inner block, and its calls are copied out before it
            // ends, so the built-in calls made by the checks below are not mixed in.
            CallRecorder recorded({"draw_sprite_ext"});
            try {
                row.draw(self, self, result, 0, nullptr);
            } catch (const VXDVLException& e) {
                // A script error thrown by the Draw event is turned into a readable failure here
                // instead of ending the test with an unknown exception.
                const ScriptVar error(e.Value());
                FAIL() << "runtime error: " << Text(CallBuiltin("string", {error}).Value());
            }
            // Arguments 0 and 4 of draw_sprite_ext are the sprite and the horizontal scale, giving
            // text such as "761*0.5".
            for (const RecordedCall& c : Calls()) pictures.push_back(c.args.at(0) + "*" + c.args.at(4));
        }
        if (row.colour < 0) {
            // The critical marker draws its sprite, sprite 761 at half size,
            // and keeps it turning.
            EXPECT_TRUE(RecordedTexts().empty());
            EXPECT_EQ(pictures, std::vector<std::string>{"761*0.5"});
            EXPECT_EQ(Text(CallBuiltin("sprite_get_name", {ScriptVar(761.0)}).Value()), "spr_critical");
            // The Draw event that was just called set this speed, so the next frame is the first
            // that turns the picture slowly.
            EXPECT_NEAR(M(label, v_image_speed), 0.15, 1e-6);
            EXPECT_NEAR(M(label, v_image_alpha), 1, 1e-5);
            const double before = M(label, v_image_index);
            Frame();
            const double turn = M(label, v_image_index) - before;
            ASSERT_GT(turn, 0);
            // The first step turned at speed 1 and this one at 0.15, so the ratio should be 1 /
            // 0.15, about 6.67. Comparing the two turns cancels the sprite's own frame rate, and
            // the check above keeps the divisor from being zero.
            EXPECT_NEAR(firstTurn / turn, 1 / 0.15, 1e-3);
        } else {
            ASSERT_EQ(RecordedTexts().size(), 1u);
            const DrawnText& t = RecordedTexts()[0];
            EXPECT_EQ(t.text, "7");
            EXPECT_EQ(t.colour, row.colour);
            EXPECT_EQ(t.scale, row.scale);
            EXPECT_EQ(t.h, row.h);
            EXPECT_EQ(t.v, row.v);
            // Without view 0's camera the view's corner counts as (0, 0).
            const bool viewed = World_IsNumber(camera) && camera.Real() >= 0;
            const double vx = viewed ? CallBuiltin("camera_get_view_x", {camera}).Real() : 0;
            const double vy = viewed ? CallBuiltin("camera_get_view_y", {camera}).Real() : 0;
            // The text is placed relative to the view's corner. The healing number has dx -6, so
            // with the corner at (0, 0) it is drawn at x = 294.
            EXPECT_NEAR(t.x, 300 - vx + row.dx, 1e-9);
            EXPECT_NEAR(t.y, M(label, v_y) - vy + row.dy, 1e-4);
        }
        // Removed before the next row, so that later frames and checks deal with a single label.
        CallBuiltin("instance_destroy", {label});
    }
}

// Checks healEntity and manaEntity with positive, zero and negative amounts. The value always
// changes by the amount, and a number object and an effect appear for all of them, but only a
// positive amount is written into the number.
TEST_F(WorldBodiesTest, HealingAndManaRaiseTheValuesAndShowNumbersAndEffects)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar rat = Find(kMonster);
    struct Row {
        const char* record;
        double hp, mp;
        double numberObject;
        // True where the number's text must be a positive amount, false where it must be a string.
        bool text;
        double effect;
    };
    // The rat starts at 90 hit points and 10 mana. A heal of 25 gives 115, above the 100 it was
    // created with, so the client applies no upper limit here. A heal of -5 gives 85, and a mana
    // change of -3 gives 7.
    const Row rows[] = {
        {R"("event":"healEntity","entityId":2001,"heal":25)", 115, 10, kObjTextHealing, true, 791},
        {R"("event":"healEntity","entityId":2001,"heal":0)", 90, 10, kObjTextHealing, false, 791},
        {R"("event":"healEntity","entityId":2001,"heal":-5)", 85, 10, kObjTextHealing, false, 791},
        {R"("event":"manaEntity","entityId":2001,"mpIncr":7)", 90, 17, kObjTextHealMana, true, 36},
        {R"("event":"manaEntity","entityId":2001,"mpIncr":-3)", 90, 7, kObjTextHealMana, false, 36},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        Clear();
        Compiled_SetMember(rat, v_hp, ScriptVar(90.0));
        Compiled_SetMember(rat, v_mp, ScriptVar(10.0));
        Event(std::string("{") + row.record + "}");
        EXPECT_EQ(M(rat, v_hp), row.hp);
        EXPECT_EQ(M(rat, v_mp), row.mp);
        ASSERT_EQ(CountExact(row.numberObject), 1);
        // Kept as a script value and not read as a number, because its type is what separates the
        // two cases below.
        const ScriptVar text = Compiled_GetMember(First(row.numberObject), v_text);
        if (row.text)
            EXPECT_GT(text.Real(), 0);
        else
            EXPECT_EQ(text.Kind(), uint32_t(VALUE_STRING));
        ASSERT_EQ(Count(kObjEffect), 1);
        EXPECT_EQ(M(First(kObjEffect), v_sprite_index), row.effect);
    }
    Clear();
    // The wolf is in another world, 4242 is not held, and the last record lacks its heal. None of
    // them may leave a number or an effect.
    Event(R"({"event":"healEntity","entityId":2002,"heal":5},{"event":"manaEntity","entityId":4242,"mpIncr":5},)"
          R"({"event":"healEntity","entityId":2001})");
    EXPECT_EQ(M(Find(kFarMonster), v_hp), 100);
    EXPECT_EQ(Count(kObjTextDamage) + Count(kObjEffect), 0);
    EXPECT_NE(Traces().find("healEntity dropped: member missing or mistyped: heal"), std::string::npos);
}

// Follows projectiles, single effects and area markers from the message to the instance: where
// each is placed, how a sprite given as a number or a name is resolved, and which targets and
// worlds make nothing.
TEST_F(WorldBodiesTest, ProjectilesEffectsAndAreaMarkersFollowTheirTargets)
{
    // Flights and animations follow the frames.
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    // The player stands at (336, 240); a tile target (12, 7) lies to its right.
    Event(R"({"event":"spawnProjectile","entityId":1001,"target":{"targetPos":{"x":12,"y":7,"worldInd":3}},)"
          R"("sprite":57,"worldInd":3,"speed":4,"hitSpr":"spr_fx_hit"})");
    // The shooter's point is the centre of its tile, 10 * 32 + 16 = 336, but the target point is
    // the corner of tile (12, 7), at 12 * 32 = 384 and 7 * 32 = 224. The two are not the same kind
    // of point, so do not "correct" one to match the other.
    ASSERT_EQ(Count(kObjProjectile), 1);
    ScriptVar p = First(kObjProjectile);
    // A projectile accepts its sprite as a number and uses it unchanged, while hitSpr is resolved
    // from its name to an index. spawnEffect below treats a number differently.
    EXPECT_EQ(M(p, v_sprite_index), 57);
    EXPECT_EQ(M(p, v_x), 336);
    EXPECT_EQ(M(Compiled_GetMember(p, v_targetPos), v_x), 384);
    EXPECT_EQ(M(Compiled_GetMember(p, v_targetPos), v_y), 224);
    EXPECT_EQ(M(p, v_spd), 4);
    EXPECT_EQ(M(p, v_hitSpr), 960);
    EXPECT_TRUE(Compiled_GetMember(p, v_visible).Bool());
    // A projectile of another world from a shooter in the player's: made, hidden.
    Clear();
    Event(R"({"event":"spawnProjectile","entityId":2001,"target":{"id":1001},"sprite":"spr_projectile",)"
          R"("worldInd":4,"speed":4})");
    ASSERT_EQ(Count(kObjProjectile), 1);
    p = First(kObjProjectile);
    EXPECT_FALSE(Compiled_GetMember(p, v_visible).Bool());
    // A target given by id is stored as the instance, so the projectile can follow it.
    EXPECT_EQ(Compiled_GetMember(p, v_target), Player());
    // The rat is to the right of the player in the same row, so the flight points left, which is
    // 180 degrees.
    EXPECT_EQ(M(p, v_image_angle), 180);
    EXPECT_NE(Traces().find("no spr"), std::string::npos);
    // The projectile flies to the player and leaves no hit effect.
    for (int i = 0; i < 400 && Count(kObjProjectile) > 0; ++i) Frame();
    // The loop's limit of 400 frames keeps a projectile that never arrives from hanging the test.
    // The way is 656 - 336 = 320 pixels, and the message named no hit sprite, so nothing is left
    // on arrival.
    EXPECT_EQ(Count(kObjProjectile), 0);
    EXPECT_EQ(Count(kObjEffect), 0);
    // No shooter, a shooter of another world, a target the client does not hold.
    Clear();
    // The last record has a target with neither an id nor a position, which counts as a malformed
    // member and is traced. The other three are well formed but have no usable shooter or target.
    Event(R"({"event":"spawnProjectile","entityId":4242,"target":{"id":1001},"sprite":57,"worldInd":3,"speed":4},)"
          R"({"event":"spawnProjectile","entityId":2002,"target":{"id":1001},"sprite":57,"worldInd":3,"speed":4},)"
          R"({"event":"spawnProjectile","entityId":2001,"target":{"id":4242},"sprite":57,"worldInd":3,"speed":4},)"
          R"({"event":"spawnProjectile","entityId":2001,"target":{},"sprite":57,"worldInd":3,"speed":4})");
    EXPECT_EQ(Count(kObjProjectile), 0);
    EXPECT_NE(Traces().find("spawnProjectile dropped: member missing or mistyped: target"), std::string::npos);

    // An effect on a tile, on an entity, in another world.
    Clear();
    Event(R"({"event":"spawnEffect","target":{"targetPos":{"x":3,"y":5,"worldInd":3}},"sprite":"spr_fx_fire"},)"
          R"({"event":"spawnEffect","target":{"id":2002},"sprite":"spr_fx_fire"},)"
          R"({"event":"spawnEffect","target":{"targetPos":{"x":3,"y":5,"worldInd":4}},"sprite":"spr_fx_fire"})");
    ASSERT_EQ(Count(kObjEffect), 1);
    // An effect on a tile is placed at the tile's corner: 3 * 32 = 96 and 5 * 32 = 160. Of the
    // three records only this one is in the player's world.
    EXPECT_EQ(M(First(kObjEffect), v_x), 96);
    EXPECT_EQ(M(First(kObjEffect), v_y), 160);
    EXPECT_EQ(M(First(kObjEffect), v_sprite_index), 980);
    EXPECT_NE(Traces().find("Created effect with sprite: spr_fx_fire (980)"), std::string::npos);
    // A sprite of another kind names no sprite: the index -1, used as it is.
    Clear();
    Event(R"({"event":"spawnEffect","target":{"targetPos":{"x":3,"y":5,"worldInd":3}},"sprite":12})");
    // The effect is made even though no sprite was found, unlike an effect for another world,
    // which is not made at all.
    ASSERT_EQ(Count(kObjEffect), 1);
    EXPECT_EQ(M(First(kObjEffect), v_sprite_index), -1);
    EXPECT_NE(Traces().find("Created effect with sprite: 12 (-1)"), std::string::npos) << Traces();

    // Area markers at tile centres; the held entity's world wins over targetPos.
    Clear();
    // The targetPos names world 9 on purpose. The markers can appear only because the rat, which
    // is held and in world 3, decides the world.
    Event(R"({"event":"actionRadius","target":{"id":2001,"targetPos":{"x":0,"y":0,"worldInd":9}},)"
          R"("spriteStr":"spr_fx_area","radius":1,"points":[{"x":0,"y":0},{"x":2,"y":1}]})");
    ASSERT_EQ(Count(kObjEffect), 2);
    const ScriptVar a = CallBuiltin("instance_find", {ScriptVar(kObjEffect), ScriptVar(0.0)});
    const ScriptVar b = CallBuiltin("instance_find", {ScriptVar(kObjEffect), ScriptVar(1.0)});
    // The centres are (16, 16) for point (0, 0) and (80, 48) for point (2, 1). The sums are
    // compared so that the test does not depend on which marker instance_find returns first.
    EXPECT_EQ(M(a, v_x) + M(b, v_x), 16 + 80);
    EXPECT_EQ(M(a, v_y) + M(b, v_y), 16 + 48);
    EXPECT_EQ(M(a, v_target), kNoone);
    Clear();
    // An empty list of points makes no marker, and neither does a position in another world.
    Event(R"({"event":"actionRadius","target":{"targetPos":{"x":0,"y":0,"worldInd":3}},"spriteStr":"spr_fx_area",)"
          R"("points":[]},{"event":"actionRadius","target":{"targetPos":{"x":0,"y":0,"worldInd":4}},)"
          R"("spriteStr":"spr_fx_area","points":[{"x":1,"y":1}]})");
    EXPECT_EQ(Count(kObjEffect), 0);
}

// Checks PvP flags, skulls, frags and attack mode on the local player and on another entity, then
// the deaths of the player and of an attacked monster. The HUD's copies of these settings must
// follow the local player alone.
TEST_F(WorldBodiesTest, PvpStateFragsAttackModeAndDeath)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar player = Player();
    const ScriptVar rat = Find(kMonster);
    // These read the struct again at each use, so a check still sees the current one if an event
    // has replaced it.
    auto pvp = [](const ScriptVar& ins) { return Compiled_GetMember(ins, v_pvp); };
    auto timer = [&](const ScriptVar& ins) { return Compiled_GetMember(pvp(ins), v_timer); };

    Event(R"({"event":"pvpSet","entityId":2001,"enable":true})");
    EXPECT_TRUE(Compiled_GetMember(pvp(rat), v_enabled).Bool());
    // The rat's flag must not reach the HUD's option; the same event for the player three lines on
    // does change it.
    EXPECT_FALSE(Compiled_GetMember(GUI(), v_optPvp).Bool());
    Event(R"({"event":"pvpSet","entityId":1001,"enable":true})");
    EXPECT_TRUE(Compiled_GetMember(pvp(player), v_enabled).Bool());
    EXPECT_TRUE(Compiled_GetMember(GUI(), v_optPvp).Bool());

    // The first two records add to the skulls and do not replace them, so white and yellow are
    // both there afterwards, which makes two names. The third changes only the timer's pvp number.
    // The fourth carries an empty skull and is dropped.
    Event(R"({"event":"pvpUpdate","entityId":1001,"skull":{"white":111}},)"
          R"({"event":"pvpUpdate","entityId":1001,"skull":{"yellow":{"a":1}}},)"
          R"({"event":"pvpUpdate","entityId":1001,"pvp":42},)"
          R"({"event":"pvpUpdate","entityId":1001,"skull":{}})");
    const ScriptVar skulls = Compiled_GetMember(timer(player), v_skullExpire);
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {skulls}).Int(), 2);
    EXPECT_EQ(CallBuiltin("variable_struct_get", {skulls, ScriptVar("white")}).Real(), 111);
    EXPECT_EQ(M(timer(player), v_pvp), 42);
    EXPECT_NE(Traces().find("pvpUpdate dropped"), std::string::npos);

    Event(R"({"event":"fragsUpdate","entityId":2001,"frags":[1,2,3]},{"event":"fragsUpdate","entityId":1001,"frags":[1,2]})");
    // The rat's three frags went to the rat, so the player's list holds its own two.
    EXPECT_EQ(Compiled_GetMember(timer(player), v_frags).Length(), 2);

    Event(R"({"event":"attackMode","entityId":2001,"factor":2})");
    EXPECT_EQ(M(rat, v_factor), 2);
    // The player's record started with factor 0, and the rat's change leaves the HUD's option
    // there.
    EXPECT_EQ(M(GUI(), v_optFactor), 0);
    Event(R"({"event":"attackMode","entityId":1001,"factor":1})");
    EXPECT_EQ(M(player, v_factor), 1);
    EXPECT_EQ(M(GUI(), v_optFactor), 1);

    // Without the local player's instance the events that need it are dropped.
    CallBuiltin("instance_deactivate_object", {player});
    // Earlier events of this test have already left traces, so the text is emptied to make sure
    // that what is found below comes from this message.
    Traces().clear();
    Event(R"({"event":"pvpSet","entityId":1001,"enable":false},{"event":"attackMode","entityId":1001,"factor":0})");
    EXPECT_NE(Traces().find("pvpSet dropped"), std::string::npos) << Traces();
    EXPECT_NE(Traces().find("attackMode dropped"), std::string::npos);
    // The rest of the test needs the player active again.
    CallBuiltin("instance_activate_object", {player});

    // The local player dies and respawns in the same world: no room change.
    Event(R"({"event":"playerDied","character":{"type":1,"entityId":1001,"worldInd":3,"x":5,"y":5,"hp":150}})");
    Frame();
    EXPECT_EQ(Run_CurrentRoomIndex(), 8);
    // A respawn places the entity at the centre of its tile: (5 + 0.5) * 32 = 176.
    EXPECT_EQ(M(player, v_x), 5.5 * 32);

    // The attacked monster dies and respawns: target cleared, projectiles
    // lose it. (Without a connection the report to the server fails and
    // scrSend asks for the restart: the room is not looked at after this.)
    const ScriptVar gui = GUI();
    Compiled_SetMember(gui, v_attackTarget, rat);
    // No frame runs between this shot and the death below, so the projectile is still in flight
    // when its target dies.
    Event(R"({"event":"spawnProjectile","entityId":1001,"target":{"id":2001},"sprite":57,"worldInd":3,"speed":1})");
    ASSERT_EQ(Count(kObjProjectile), 1);
    Event(R"({"event":"playerDied","character":{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":21,"hp":100,"level":3}})");
    EXPECT_EQ(M(gui, v_attackTarget), kNoone);
    EXPECT_EQ(M(First(kObjProjectile), v_target), kNoone);
    // The rat moves from tile (20, 7) to (20, 21), which puts it at 656 and 688. Its stored path
    // shrinks to one entry, so it does not walk on along the old one.
    EXPECT_EQ(M(rat, v_x), 20.5 * 32);
    EXPECT_EQ(M(rat, v_y), 21.5 * 32);
    EXPECT_EQ(M(rat, v_level), 3);
    EXPECT_EQ(M(rat, v_movePathSize), 1);
}

// The counterpart of the same-world respawn: a death record with world 4 must change the room
// within one frame.
TEST_F(WorldBodiesTest, TheLocalPlayerRespawningInAnotherWorldChangesTheRoom)
{
    ASSERT_TRUE(Enter()) << Log();
    Event(R"({"event":"playerDied","character":{"type":1,"entityId":1001,"worldInd":4,"x":5,"y":5,"hp":150}})");
    Frame();
    EXPECT_EQ(Run_CurrentRoomIndex(), 9);
    // The player is read again through the global because the room has changed. The HUD must exist
    // once, neither lost nor doubled by the change.
    EXPECT_EQ(M(Player(), v_x), 5.5 * 32);
    EXPECT_EQ(Count(kObjGUI), 1);
}

// Checks that simple state events copy their members onto the entity named, and that an event with
// one bad member changes nothing at all.
TEST_F(WorldBodiesTest, AppearanceNameAndStatusAreCopiedOntoTheEntity)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar player = Player();
    const ScriptVar rat = Find(kMonster);
    // Seven events for the rat in one message. The zero hit points and the empty status list are
    // real values and must be stored, not taken for missing ones.
    Event(R"({"event":"colour","entityId":2001,"feet_sprite_color":1,"legs_sprite_color":2,"body_sprite_color":3,)"
          R"("head_sprite_color":4},{"event":"outfitSelect","entityId":2001,"outfit":7},)"
          R"({"event":"charRecover","entityId":2001,"hp":0,"mp":5},)"
          R"({"event":"statusEffects","entityId":2001,"statusEffects":[]},)"
          R"({"event":"antilogoutUpdate","entityId":2001,"antilogoutTime":5},)"
          R"({"event":"banEntity","entityId":2001,"ban":{"timer":9,"reason":"x"}},)"
          R"({"event":"canChangeName","entityId":2001,"canChangeName":true})");
    EXPECT_EQ(M(rat, v_feet_sprite_color), 1);
    EXPECT_EQ(M(rat, v_head_sprite_color), 4);
    EXPECT_EQ(M(rat, v_outfit), 7);
    EXPECT_EQ(M(rat, v_hp), 0);
    EXPECT_EQ(M(rat, v_mp), 5);
    EXPECT_EQ(Compiled_GetMember(rat, v_statusEffects).Length(), 0);
    EXPECT_EQ(M(rat, v_antilogout), 5);
    EXPECT_EQ(M(Compiled_GetMember(rat, v_ban), v_timer), 9);
    EXPECT_TRUE(Compiled_GetMember(rat, v_canChangeName).Bool());
    // The name goes to the local player; not when the entity is not held.
    Event(R"({"event":"updateName","entityId":4242,"name":"Nobody","canChangeName":false})");
    // The entity id 4242 is unknown, so the local player's name stays as the login record gave it.
    EXPECT_EQ(Text(Compiled_GetMember(player, v_name).Value()), "Brenna");
    Event(R"({"event":"updateName","entityId":1001,"name":"[c_red]x","canChangeName":false})");
    // The text in square brackets stays in the name as it was sent.
    EXPECT_EQ(Text(Compiled_GetMember(player, v_name).Value()), "[c_red]x");
    EXPECT_FALSE(Compiled_GetMember(player, v_canChangeName).Bool());
    // Mistyped members drop the event whole.
    Traces().clear();
    // The feet colour 9 is valid by itself but comes with a legs colour of the wrong type. The
    // feet must stay at 1, which shows that the members are checked before the first one is
    // written.
    Event(R"({"event":"colour","entityId":2001,"feet_sprite_color":9,"legs_sprite_color":"red",)"
          R"("body_sprite_color":3,"head_sprite_color":4},{"event":"banEntity","entityId":2001,"ban":{"reason":"x"}})");
    EXPECT_EQ(M(rat, v_feet_sprite_color), 1);
    EXPECT_NE(Traces().find("colour dropped: member missing or mistyped: legs_sprite_color"), std::string::npos);
    EXPECT_NE(Traces().find("banEntity dropped: member missing or mistyped: ban.timer"), std::string::npos);
}

// Covers three groups: the debug markers for paths and sight lines, runes with their effect on the
// hotkey bar, and the exhaustion animation.
TEST_F(WorldBodiesTest, PathMarkersRunesAndExhaustion)
{
    ASSERT_TRUE(Enter()) << Log();
    // The two equal endpoints are not merged, so three endpoints and two sight points make five
    // markers.
    Event(R"({"event":"DEBUG_pathEndpointAdd","x":3,"y":4},{"event":"DEBUG_pathEndpointAdd","x":3,"y":4},)"
          R"({"event":"DEBUG_pathEndpointAdd","x":5,"y":4},{"event":"DEBUG_losCheck","points":[{"x":3,"y":4},{"x":6,"y":6}]})");
    EXPECT_EQ(Count(kObjDebugBlock), 5);
    EXPECT_EQ(M(First(kObjDebugBlock), v_x), 96);
    // The first marker is an endpoint at tile 3, so x is 3 * 32 = 96.
    EXPECT_EQ(M(First(kObjDebugBlock), v_idFlag), 1);
    // Each sight check replaces the markers of the one before, so an empty list just removes them:
    // 5 - 2 = 3.
    Event(R"({"event":"DEBUG_losCheck","points":[]})");
    EXPECT_EQ(Count(kObjDebugBlock), 3);
    // The sight point brings the count to four. The delete then removes whatever stands on tile
    // (3, 4), both endpoints and the sight marker, and leaves the endpoint at 5 * 32 = 160.
    Event(R"({"event":"DEBUG_losCheck","points":[{"x":3,"y":4}]},{"event":"DEBUG_pathEndpointDelete","x":3,"y":4})");
    EXPECT_EQ(Count(kObjDebugBlock), 1);
    EXPECT_EQ(M(First(kObjDebugBlock), v_x), 160);

    // Runes: at the entity in the player's world; none in another.
    Clear();
    // The wolf is in another world and 4242 is unknown, so of three runes only the rat's makes an
    // effect.
    Event(R"({"event":"runeCreate","entityId":2002},{"event":"runeCreate","entityId":4242},{"event":"runeCreate","entityId":2001})");
    ASSERT_EQ(Count(kObjEffect), 1);
    EXPECT_EQ(M(First(kObjEffect), v_sprite_index), 139);
    EXPECT_EQ(M(First(kObjEffect), v_x), M(Find(kMonster), v_x));
    // A rune of the local player recounts the hotkey bar's items on the HUD;
    // another player's leaves the bar alone; with the local player's id the
    // bar is recounted even when its entity is not held.
    struct RuneRow {
        // The entity id as text, because it is pasted into the message.
        const char* id;
        bool unheld;  // the entity is not held by the client
        const char* inv;
        int effects;
        // The whole bar expected after the event, as JSON.
        const char* hotkeys;
    };
    // A filled slot holds a kind, an id and, for inv, an amount; -4 is an empty slot. In the
    // second row item 3 is held as stacks of 4 and 2, so its slot becomes 6, and item 2 is not in
    // the inventory, so its slot is emptied. The spells slot is not recounted.
    const char* bar = R"([["inv",3,9],["inv",2,1],["spells",0,1],-4])";
    const RuneRow runeRows[] = {
        {"2001", false, R"([{"id":3,"amt":4}])", 1, bar},
        {"1001", false, R"([{"id":3,"amt":4},{"id":3,"amt":2}])", 1, R"([["inv",3,6],-4,["spells",0,1],-4])"},
        {"1001", true, R"([{"id":3,"amt":1}])", 0, R"([["inv",3,1],-4,["spells",0,1],-4])"},
    };
    for (const RuneRow& row : runeRows) {
        SCOPED_TRACE(row.id);
        Clear();
        // Parsed anew for each row, since the recount changes the bar.
        Compiled_SetMember(GUI(), v_hotkeys, CallBuiltin("json_parse", {ScriptVar(bar)}));
        Compiled_SetMember(Player(), v_inv, CallBuiltin("json_parse", {ScriptVar(row.inv)}));
        // Only the id's entry in the lookup map is removed; the player's instance stays. That
        // separates "not held" from "no player". The entry is put back after the checks, or later
        // lookups of the player would fail.
        if (row.unheld) CallBuiltin("ds_map_delete", {Compiled_GetGlobal(v_entityIdToInstanceIdMap), ScriptVar(kPlayer)});
        Event(R"({"event":"runeCreate","entityId":)" + std::string(row.id) + "}");
        EXPECT_EQ(Count(kObjEffect), row.effects);
        // The expected bar goes through the same parse and stringify as the real one, so
        // differences in number format or spacing cannot fail the test.
        EXPECT_EQ(Text(CallBuiltin("json_stringify", {Compiled_GetMember(GUI(), v_hotkeys)}).Value()),
                  Text(CallBuiltin("json_stringify", {CallBuiltin("json_parse", {ScriptVar(row.hotkeys)})}).Value()));
        if (row.unheld)
            CallBuiltin("ds_map_set", {Compiled_GetGlobal(v_entityIdToInstanceIdMap), ScriptVar(kPlayer), Player()});
    }
    // Exhaustion removes a spell animation at the entity and stays itself.
    Clear();
    // The mana event leaves its own animation on the rat. The exhaustion removes that one and adds
    // sprite 765, so the count stays at one.
    Event(R"({"event":"manaEntity","entityId":2001,"mpIncr":1},{"event":"playerExhaust","entityId":2001})");
    ASSERT_EQ(Count(kObjEffect), 1);
    EXPECT_EQ(M(First(kObjEffect), v_sprite_index), 765);
    // The second exhaustion does not remove the first, which gives two. The wolf's adds nothing
    // because it is in another world.
    Event(R"({"event":"playerExhaust","entityId":2001},{"event":"playerExhaust","entityId":2002})");
    EXPECT_EQ(Count(kObjEffect), 2);
}

// Checks that the cap limits only what is shown, never the change of values, and that the
// allowance comes back with the next step.
TEST_F(WorldBodiesTest, ABurstOfFeedbackIsCappedPerStepAndCountedInOneTrace)
{
    ASSERT_TRUE(Enter()) << Log();
    // The cap is lowered so that a short burst exceeds it, and the frame starts a step that has
    // used none of it.
    Compiled_SetGlobal(v_FEEDBACK_PER_STEP, ScriptVar(10.0));
    Frame();
    std::string burst;
    for (int i = 0; i < 20; ++i) burst += std::string(i ? "," : "") + R"({"event":"fireDirect","entityId":2001,"damage":1})";
    Event(burst);
    // Twenty hits ask for a number and an effect each, 40 instances in all. Ten are made and 30
    // refused, the figure the trace must name.
    EXPECT_EQ(Count(kObjTextDamage) + Count(kObjEffect), 10);
    EXPECT_EQ(M(Find(kMonster), v_hp), 80);  // the values all change
    // The refusals are added up during the step and reported in one trace when the next frame
    // runs.
    Frame();
    EXPECT_NE(Traces().find("World feedback: 30 instances refused in one step"), std::string::npos) << Traces();
    Event(R"({"event":"fireDirect","entityId":2001,"damage":1})");
    // The ten from before are still there, and the new step's allowance admits both instances of
    // this hit: 10 + 2 = 12.
    EXPECT_EQ(Count(kObjTextDamage) + Count(kObjEffect), 12);
}

// The local player's ban shows as one notice entry, renewed every five
// seconds on one holder, however long the ban lasts; no ban, no notice.
TEST_F(WorldBodiesTest, ABanShowsOneNoticeEntryRenewedWhileItLasts)
{
    ASSERT_TRUE(Enter()) << Log();
    // Looks up the player's banNotice member at each call. It is undefined until the first notice
    // is made.
    auto holder = [] { return CallBuiltin("variable_instance_get", {Player(), ScriptVar("banNotice")}); };
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_EQ(holder().Kind(), VALUE_UNDEFINED) << "no ban, no notice";
    // The timer is the ban's end time and not a duration; this one lies far enough ahead for the
    // text to count days.
    Event(R"({"event":"banEntity","entityId":1001,"ban":{"timer":4102444800000,"reason":""}})");
    // At 60 frames a second this is just over five seconds, one renewal interval.
    for (int i = 0; i < 310; ++i) Frame();
    const ScriptVar first = holder();
    ASSERT_TRUE(Exists(first));
    const ScriptVar list = CallBuiltin("variable_instance_get", {first, ScriptVar("textList")});
    ASSERT_EQ(list.Length(), 1);
    const std::string text = CallBuiltin("variable_struct_get", {list[0], ScriptVar("text")}).Text();
    // rfind with position 0 tests whether the text begins with this.
    EXPECT_EQ(text.rfind("You are banned.\nTime left: ", 0), 0u) << text;
    EXPECT_NE(text.find("d "), std::string::npos) << text;  // days ahead
    // The expected ending, line break included, is 20 characters long. The prefix checked above is
    // longer than that, so substr cannot run past the start.
    EXPECT_EQ(text.substr(text.size() - 20), "\nReason: Unspecified");
    // More than ten seconds, enough for further renewals. The same holder must still have a single
    // entry, not one for each renewal.
    for (int i = 0; i < 610; ++i) Frame();
    EXPECT_EQ(holder(), first);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {first, ScriptVar("textList")}).Length(), 1);
    EXPECT_EQ(Count(kObjText), 2);  // the room's list and the ban's holder
    // The ban lifted: the entry ages out and none comes back; a ban on
    // another entity shows nothing.
    Event(R"({"event":"banEntity","entityId":1001,"ban":{"timer":0,"reason":"x"}},)"
          R"({"event":"banEntity","entityId":2001,"ban":{"timer":4102444800000,"reason":"y"}})");
    // Over eleven seconds, long enough for the last entry to run out. The holder stays, with an
    // empty list.
    for (int i = 0; i < 700; ++i) Frame();
    EXPECT_EQ(CallBuiltin("variable_instance_get", {first, ScriptVar("textList")}).Length(), 0);
    // A ban whose end has passed still shows until the server clears it,
    // with no time left.
    Event(R"({"event":"banEntity","entityId":1001,"ban":{"timer":1000,"reason":"Old"}})");
    for (int i = 0; i < 310; ++i) Frame();
    // The notice goes back into the first holder, so the old reference can still be used here.
    const ScriptVar expired = CallBuiltin("variable_instance_get", {first, ScriptVar("textList")});
    ASSERT_EQ(expired.Length(), 1);
    EXPECT_EQ(std::string(CallBuiltin("variable_struct_get", {expired[0], ScriptVar("text")}).Text()),
              "You are banned.\nTime left: \nReason: Old");
}

// The peer's events of every kind, about each entity the world holds and
// one it does not (the local player dies last), apply without a trace or
// an error box; a fight's burst
// of 600 leaves at most a step's cap of feedback.
TEST_F(WorldBodiesTest, ThePeersEventsOfEveryKindApplyCleanly)
{
    ASSERT_TRUE(Enter()) << Log();
    // The player comes last because its death record is added only in its own turn. The loop also
    // includes 4242, which no instance stands for: events about it must pass without a dropped
    // trace.
    for (double id : {kMonster, kNpc, kFarMonster, 4242.0, kPlayer}) {
        // The third argument is the other party of the events, so it must differ from the entity
        // itself: the player, or the rat when the player is the subject.
        std::vector<std::string> events = Peer_BodyEvents(int(id), 3, id == kPlayer ? int(kMonster) : int(kPlayer));
        if (id == kPlayer) events.push_back(Peer_PlayerDied(int(id), 3));
        Dispatch(Peer_Deltas(events));
        Frame();
        EXPECT_EQ(Traces().find("dropped"), std::string::npos) << id << Traces();
        EXPECT_TRUE(dialogs.asked.empty()) << id;
    }
    EXPECT_TRUE(Exists(Player()));
    // The name that the peer's own rename event set, brackets included.
    EXPECT_EQ(Compiled_GetMember(Player(), v_name).Text(), std::string("[c_red]x"));
    Clear();
    // Known starting values, since the events above have already changed the rat's points.
    Compiled_SetMember(Find(kMonster), v_hp, ScriptVar(100.0));
    Compiled_SetMember(Find(kMonster), v_mp, ScriptVar(0.0));
    std::vector<std::string> fight;
    // All 600 events go out in one message below with no frame between them, so they share one
    // step's allowance.
    for (int k = 0; k < 600; ++k) fight.push_back(Peer_FightEvent(k, int(kMonster), 3, int(kPlayer)));
    // Counts all kinds of feedback the fight can make; child objects are counted with
    // kObjTextDamage.
    auto feedback = [] {
        int n = 0;
        for (double o : {kObjTextDamage, kObjEffect, kObjBloodFloor, kObjProjectile}) n += Count(o);
        return n;
    };
    const int before = feedback();  // the hit effects of the projectiles Clear ended
    Dispatch(Peer_Deltas(fight));
    EXPECT_EQ(feedback() - before, kFeedbackPerStep);
    // The 600 events amount to 60 rounds. The first takes 20 hit points and leaves 3 mana; each of
    // the 59 later ones takes 18 and adds 1 mana. That ends at 100 - 20 - 1062 = -982 hit points
    // and 62 mana, so hit points are not held at zero.
    EXPECT_EQ(M(Find(kMonster), v_hp), 100 - 20 - 18 * 59);
    EXPECT_EQ(M(Find(kMonster), v_mp), 3 + 59);
    EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace


// An other player's Draw: its layers by facing, then the skull, party and
// guild marks as the local player sees them, the attack-target mark under
// it, "Loading..." before set-up and nothing while hidden.
TEST_F(WorldBodiesTest, AnOtherPlayersLayersAndMarksAreDrawnInOrder)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar me = Player();
    // Writes a member from JSON text, so one helper can set numbers, strings, booleans and
    // structs. A string therefore needs its own quotes inside the raw text.
    auto set = [](const ScriptVar& ins, const char* name, const char* json) {
        CallBuiltin("variable_instance_set",
                    {ins, ScriptVar(name), CallBuiltin("json_parse", {ScriptVar(json)})});
    };
    set(me, "_id", R"("p1")");
    set(me, "partyId", "77");
    set(me, "guild", R"({"name":"Alpha","warmode":true,"enemy":"Beta"})");
    const ScriptVar rec = CallBuiltin(
        "json_parse", {ScriptVar(R"({"type":1,"entityId":2100,"worldInd":3,"x":12,"y":7,"name":"Zed","outfit":"player",)"
                                 R"("face":"S","partyId":-1,"guild":-1,)"
                                 R"("pvp":{"enabled":1,"timer":{"pvp":0,"skullExpire":{},"frags":[]}}})")});
    // The other player is spawned by the script directly and not through a world message, so the
    // test holds its instance at once.
    const ScriptVar zed = Compiled_CallScript(dvl_Script_spawnPlayer, nullptr, nullptr, rec, ScriptVar(126.0));
    ASSERT_TRUE(Exists(zed));
    auto get = [&](const char* name) { return CallBuiltin("variable_instance_get", {zed, ScriptVar(name)}); };
    // Marks are placed relative to the drawn position, not to x and y, so the expected strings are
    // built from these.
    const int dx = int(get("draw_x").Real()), dy = int(get("draw_y").Real());
    // Gives "sprite:frame", the form draw() uses for a layer. The values are taken once and stay
    // right because no frame runs in this test after the spawn.
    auto layer = [&](const char* name) { return Number(get(name).Value()) + ":" + Number(get("image_index").Value()); };
    const std::string hand = layer("hand_sprite"), face = layer("face_sprite"), feet = layer("feet_sprite"),
                      legs = layer("legs_sprite"), body = layer("body_sprite"), head = layer("head_sprite");
    ASSERT_NE(get("face_sprite").Real(), -1) << "the player outfit has a face layer";
    // Expected text for a mark at 4 right of and 11 above the drawn position, plus an offset down.
    // Skulls use 0, party marks 6 and guild marks 12, so the three stand below each other: a party
    // mark is at dy - 5.
    auto mark = [&](int sprite, int frame, int below) {
        return std::to_string(sprite) + ":" + std::to_string(frame) + "@" + std::to_string(dx + 4) + "," +
               std::to_string(dy - 11 + below);
    };
    // Runs the real Draw event and turns the recorded calls into one string, so a single
    // comparison checks what was drawn, how often and in what order.
    auto draw = [&] {
        CallRecorder recorder({"draw_sprite_ext", "draw_sprite", "draw_text"});
        RValue result = RValue_Undefined();
        VXObjectBase* self = Instance_FindFirstById(nullptr, nullptr, int32_t(zed.Real()));
        dvl_Object_objOtherPlayer_Draw_0(self, self, result, 0, nullptr);
        // Layers by sprite and frame; marks as "sprite:frame@x,y"; texts.
        std::string out;
        for (const RecordedCall& call : Calls()) {
            out += out.empty() ? "" : " ";
            if (call.name == "draw_text") {
                out += "text:" + call.args.at(2);
                continue;
            }
            const int sprite = std::stoi(call.args.at(0));
            out += call.args[0] + ":" + call.args.at(1);
            // These sprites are the marks, and only they carry a position in the string. A new
            // mark sprite has to be added here, or its place would go unchecked.
            if (sprite == 266 || sprite == 530 || sprite == 709 || sprite == 835 || sprite == 858 || sprite == 956 ||
                sprite == 1045)
                out += "@" + call.args.at(2) + "," + call.args.at(3);
        }
        return out;
    };
    // The layers in drawing order, from the hand at the bottom to the head on top. The face comes
    // second and is the only one that may be missing.
    auto layers = [&](bool withFace) {
        return hand + (withFace ? " " + face : "") + " " + feet + " " + legs + " " + body + " " + head;
    };
    EXPECT_EQ(draw(), layers(true));
    set(zed, "face", R"("N")");
    EXPECT_EQ(draw(), layers(false)) << "facing north: no face layer";
    set(zed, "face", R"("S")");
    set(zed, "face_sprite", "-1");
    EXPECT_EQ(draw(), layers(false)) << "a face that names no sprite is skipped";

    struct Row {
        const char* member;
        const char* json;
        std::string marks;
    };
    // White and red together show red's frame 1. A yellow skull depends on the viewer: it shows
    // for "p1", the local player's _id, and not for "p2". The viewer's guild is Alpha at war with
    // Beta, so another Alpha gets 956, Beta gets 858, and Gamma gets 1045 even while at war with
    // Delta.
    const Row rows[] = {
        {"pvp", R"({"timer":{"skullExpire":{"white":1,"red":1}}})", mark(530, 1, 0)},
        {"pvp", R"({"timer":{"skullExpire":{"yellow":{"p1":1}}}})", mark(530, 2, 0)},
        {"pvp", R"({"timer":{"skullExpire":{"yellow":{"p2":1}}}})", ""},
        {"partyId", "77", mark(709, 0, 6)},
        {"partyId", "78", ""},
        {"guild", R"({"name":"Gamma","warmode":false})", mark(1045, 0, 12)},
        {"guild", R"({"name":"Alpha","warmode":true})", mark(956, 0, 12)},
        {"guild", R"({"name":"Beta","warmode":true,"enemy":"Alpha"})", mark(858, 0, 12)},
        {"guild", R"({"name":"Gamma","warmode":true,"enemy":"Delta"})", mark(1045, 0, 12)},
        {"guild", "-1", ""},
    };
    for (const Row& row : rows) {
        set(zed, "pvp", R"({"timer":{"skullExpire":{}}})");
        set(zed, "partyId", "-1");
        set(zed, "guild", "-1");
        set(zed, row.member, row.json);
        // Skull, party and guild are all reset before the row's one member is set, so a row can
        // show at most its own mark, and it comes after the layers.
        EXPECT_EQ(draw(), layers(false) + (row.marks.empty() ? "" : " " + row.marks)) << row.member << " " << row.json;
    }
    // The party's leader; a skull member holding the null pointer is absent.
    set(zed, "partyId", "2100");
    set(me, "partyId", "2100");
    // The party id 2100 equals this player's own entity id, which makes it the leader and gives
    // mark 835 in place of 709. JSON has no way to write the null pointer, so that skull is put
    // into the struct by hand.
    const ScriptVar skulls = CallBuiltin("json_parse", {ScriptVar(R"({"red":1})")});
    CallBuiltin("variable_struct_set", {skulls, ScriptVar("red"), Compiled_GetGlobal(v_pointer_null)});
    set(zed, "pvp", R"({"timer":{"skullExpire":{}}})");
    Compiled_SetMember(Compiled_GetMember(get("pvp"), v_timer), v_skullExpire, skulls);
    EXPECT_EQ(draw(), layers(false) + " " + mark(835, 0, 6));

    // A guild at war seen by a local player without a guild: no mark, the
    // trace every frame.
    set(zed, "partyId", "-1");
    set(zed, "guild", R"({"name":"Beta","warmode":true,"enemy":"Alpha"})");
    set(me, "guild", "-1");
    // The war mark needs the viewer's guild to compare with. With that set to -1 the mark is left
    // out and a trace is written, once per Draw: two draws, two traces.
    Traces().clear();
    EXPECT_EQ(draw(), layers(false));
    EXPECT_EQ(draw(), layers(false));
    size_t crashes = 0;
    // Counts the matches by searching again from one character past the last one found.
    for (size_t at = Traces().find("###### GUILD CRASH"); at != std::string::npos;
         at = Traces().find("###### GUILD CRASH", at + 1))
        ++crashes;
    EXPECT_EQ(crashes, 2u) << Traces();

    // The HUD's target: its mark first, with the player's frame.
    set(zed, "guild", "-1");
    Compiled_SetMember(GUI(), v_attackTarget, zed);
    // The target mark comes before the layers, so it lies under the player. It sits at the drawn
    // position itself, without the offset the other marks have.
    EXPECT_EQ(draw(), "266:" + Number(get("image_index").Value()) + "@" + std::to_string(dx) + "," +
                         std::to_string(dy) + " " + layers(false));
    Compiled_SetMember(GUI(), v_attackTarget, ScriptVar(-4.0));

    // Before set-up "Loading..." at its position; hidden, nothing at all.
    set(zed, "didSetup", "false");
    // The layers are left out as well: the text is the only thing drawn.
    EXPECT_EQ(draw(), "text:Loading...");
    set(zed, "override_visible", "false");
    // Set-up is still false here, so this also shows that being hidden is tested before the
    // "Loading..." text.
    EXPECT_EQ(draw(), "");
}

// The HUD's helpers: the button hit test's inclusive edges, the bar's
// widths, and each text style's calls (font, outline passes, face colour,
// alignment).
TEST_F(WorldBodiesTest, TheHudHelpersHitButtonsPaintBarsAndOutlineTexts)
{
    ASSERT_TRUE(Enter()) << Log();
    const double sprite = 813;  // the loot button
    // The size is read from the data file, so the edges and widths below follow the sprite if it
    // changes.
    const double w = CallBuiltin("sprite_get_width", {ScriptVar(sprite)}).Real();
    const double h = CallBuiltin("sprite_get_height", {ScriptVar(sprite)}).Real();
    ASSERT_GT(w, 1);
    ASSERT_GT(h, 1);
    // A button as the script expects it: a struct with a corner and a sprite.
    auto button = [](double spr) {
        return CallBuiltin("json_parse", {ScriptVar((R"({"x":100,"y":50,"spr":)" + std::to_string(spr) + "}").c_str())});
    };
    // The far corner at 100 + w, 50 + h still counts as a hit, and one pixel further does not. The
    // last entry presses the near corner of a button whose sprite does not exist, which must be a
    // miss and not an error.
    const struct {
        double spr, px, py;
        bool hit;
    } presses[] = {
        {sprite, 100, 50, true},  {sprite, 100 + w, 50 + h, true}, {sprite, 101 + w, 60, false},
        {sprite, 99, 60, false},  {sprite, 100, 49, false},        {99999, 100, 50, false},
    };
    for (const auto& p : presses)
        EXPECT_EQ(Compiled_CallScript(dvl_Script_on_button, nullptr, nullptr, ScriptVar(p.px), ScriptVar(p.py),
                                      button(p.spr))
                      .Bool(),
                  p.hit)
            << p.spr << " at " << p.px << ", " << p.py;

    // The share is limited to the range from 0 to 1: 15 of 10 draws the full width, and -5 of 10
    // draws width 0. Zero is still drawn, while a maximum of 0 draws nothing, so the share is
    // never worked out by dividing by it.
    const struct {
        double value, max;
        const char* width;  // of the stretched sprite; null: nothing drawn
    } bars[] = {{10, 10, "w"}, {15, 10, "w"},  {5, 10, "w/2"},   {1, 3, "w/3"},
                {0, 10, "0"},  {-5, 10, "0"}, {5, 0, nullptr}};
    for (const auto& bar : bars) {
        CallRecorder recorder({"draw_sprite_stretched"});
        Compiled_CallScript(dvl_Script_draw_bar, nullptr, nullptr, ScriptVar(4.0), ScriptVar(6.0),
                            ScriptVar(sprite), ScriptVar(bar.value), ScriptVar(bar.max));
        if (!bar.width) {
            EXPECT_EQ(Recorded(), "") << bar.value << " of " << bar.max;
            continue;
        }
        const double width = std::string(bar.width) == "w" ? w : std::string(bar.width) == "w/2" ? w / 2
                             : std::string(bar.width) == "w/3"                                 ? w / 3
                                                                                               : 0;
        // The expected width and height go through the same number formatting as the recorded
        // arguments, so w / 3 compares as equal text.
        RValue wv, hv;
        wv.InitReal(width);
        hv.InitReal(h);
        EXPECT_EQ(Recorded(), "draw_sprite_stretched(813,0,4,6," + Number(wv) + "," + Number(hv) + ")")
            << bar.value << " of " << bar.max;
    }

    // Each style: its calls for (10, 20, scale, "Hi"[, valign, halign]).
    auto num = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", v);
        return std::string(text);
    };
    // The expected calls of one text: font, then black copies to the left, right, above and below
    // at distance o, then the face colour and the text itself on top. With o = 2 the copies are at
    // x 8 and 12 and at y 18 and 22.
    auto passes = [&](double o, double scale, const char* face) {
        auto at = [&](double x, double y) {
            return "draw_text_transformed(" + num(x) + "," + num(y) + ",Hi," + num(scale) + "," + num(scale) + ",0)";
        };
        return "draw_set_font(2) draw_set_colour(0) " + at(10 - o, 20) + " " + at(10 + o, 20) + " " + at(10, 20 - o) +
               " " + at(10, 20 + o) + " draw_set_colour(" + face + ") " + at(10, 20);
    };
    // Each style is called with a scale, and with alignments only where the row lists them. When
    // they are left out, the styles that set an alignment use 0 and 1. Passed values lose their
    // fraction towards zero: 1.9 becomes 1 and -0.5 becomes 0.
    const struct {
        const char* style;
        double scale;
        std::vector<double> alignment;  // valign, halign passed
        const char* set;                // alignment calls expected
        // Outline distance and drawn scale. They follow the scale passed in, as in the row with 2,
        // except for draw_textBroadcast, which is given 3 and draws at 0.5 all the same.
        double offset, drawnScale;
        const char* face;
    } styles[] = {
        {"draw_textGUI", 1, {}, "", 1, 1, "16777215"},
        {"draw_textChat", 1, {}, "draw_set_valign(0) draw_set_halign(1) ", 1, 1, "65535"},
        {"draw_textDamage", 2, {2, 0}, "draw_set_valign(2) draw_set_halign(0) ", 2, 2, "255"},
        {"draw_textMidLag", 1, {0, 1.9}, "draw_set_valign(0) draw_set_halign(1) ", 1, 1, "4235519"},
        {"draw_textHealing", 1, {0, -0.5}, "draw_set_valign(0) draw_set_halign(0) ", 1, 1, "65280"},
        {"draw_textDamageMana", 1, {}, "draw_set_valign(0) draw_set_halign(1) ", 1, 1, "16711680"},
        {"draw_textEntity", 1, {}, "draw_set_valign(0) draw_set_halign(1) ", 1, 1, "65280"},
        {"draw_textBroadcast", 3, {}, "draw_set_valign(0) draw_set_halign(1) ", 0.5, 0.5, "255"},
    };
    const ScriptVar x(10.0), y(20.0), text("Hi");
    for (const auto& style : styles) {
        // The styles are methods held in globals, so they are fetched by name and called as
        // methods, not as scripts.
        const ScriptVar method = CallBuiltin("variable_global_get", {ScriptVar(style.style)});
        CallRecorder recorder({"draw_set_font", "draw_set_colour", "draw_set_halign", "draw_set_valign",
                               "draw_text_transformed"});
        // Leaving the alignments out is a different call from passing them, since the number of
        // arguments decides whether the defaults apply.
        if (style.alignment.empty())
            Compiled_CallMethod(method, nullptr, nullptr, x, y, ScriptVar(style.scale), text);
        else
            Compiled_CallMethod(method, nullptr, nullptr, x, y, ScriptVar(style.scale), text,
                                ScriptVar(style.alignment[0]), ScriptVar(style.alignment[1]));
        EXPECT_EQ(Recorded(), style.set + passes(style.offset, style.drawnScale, style.face)) << style.style;
    }
}

// The local player in a frame: its outfit layers over nothing (the entity
// base draws no flat sprite under them), and nothing at all before set-up.
TEST_F(WorldBodiesTest, TheLocalPlayerDrawsItsLayersOnlyAndNothingBeforeSetUp)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar me = Player();
    // The flat sprite the entity base could draw. It is looked up by name, and the check below
    // makes sure it exists, or not finding it among the drawn sprites would prove nothing.
    const std::string flat = Number(CallBuiltin("asset_get_index", {ScriptVar("spr_player")}).Value());
    const std::string body = Number(CallBuiltin("variable_instance_get", {me, ScriptVar("body_sprite")}).Value());
    ASSERT_NE(flat, "-1");
    ASSERT_NE(body, "-1");
    // The sprites the player's Draw event draws, each between blanks.
    auto sprites = [&] {
        CallRecorder recorder({"draw_sprite_ext", "draw_sprite"});
        VXObjectBase* self = Instance_FindFirstById(nullptr, nullptr, int32_t(me.Real()));
        // event_perform with type 8 and number 0 runs the object's normal Draw event as the engine
        // would, so inherited code is included. That matters here, because the flat sprite would
        // come from the base object.
        int id = -1;
        EXPECT_TRUE(Function_Find("event_perform", &id));
        ScriptVar type(8.0), number(0.0), out0;
        RValue* argv[] = {&type.Value(), &number.Value(), nullptr};
        Builtin_Call(self, self, out0.Value(), 2, id, argv);
        // The blanks on both sides make a search match whole numbers: " 12 " is not found inside "
        // 112 ".
        std::string out = " ";
        for (const RecordedCall& call : Calls()) out += call.args.at(0) + " ";
        return out;
    };
    // The body layer shows that the event did draw the outfit; only then does the missing flat
    // sprite mean anything.
    std::string drawn = sprites();
    EXPECT_NE(drawn.find(" " + body + " "), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(" " + flat + " "), std::string::npos) << drawn;

    CallBuiltin("variable_instance_set", {me, ScriptVar("didSetup"), ScriptVar(false)});
    // The same instance is drawn again with only didSetup changed, so the missing body comes from
    // that flag. The flat sprite must not step in for it either.
    drawn = sprites();
    EXPECT_EQ(drawn.find(" " + body + " "), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(" " + flat + " "), std::string::npos) << drawn;
}
