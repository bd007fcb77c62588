// Asset initialisers: each function bound to the global member of its
// name as a method over the global object, in declaration order; the
// start-up globals of Macros; the empty initialiser the lettering and
// hunting assets share.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Foundation_Fixture.h"
#include "foundation/World.h"
#include "script/Object_Family.h"

namespace {

CompiledBuiltin b_names{"variable_struct_get_names"};

// The helpers look a name up on two sides: Entry finds the compiled function in the link table,
// GlobalMember reads what an initialiser left on the global object. A test passes when both sides
// lead to the same function.
class InitialisersTest : public FoundationFixture {
protected:
    static VXObjectBase* Global() { return Variable_GlobalObject(); }
    // The compiled function of a table entry, by compiled name.
    static CompiledFunction Entry(const char* name)
    {
        // A linear search that compares names by content, so the first match wins. An unknown name
        // gives nullptr, which callers must rule out before they call the result.
        const SCodeLink& link = Compiled_LinkRecord();
        for (uint32_t i = 0; i < link.codeEntryCount; ++i) {
            if (std::string(link.compiledScripts[i].name) == name) return link.compiledScripts[i].function;
        }
        return nullptr;
    }
    static int MemberCount()
    {
        // Counts the names the global object holds at this moment. Other members may already be
        // there, so tests compare two counts and don't expect a fixed total.
        return Compiled_CallBuiltin(b_names, nullptr, nullptr, ObjectValue(Global())).Length();
    }
    // The global member's value (a copy; undefined when missing).
    static ScriptVar GlobalMember(const char* name)
    {
        const RValue* v = Global()->FindMemberByName(name);
        return v ? ScriptVar(*v) : ScriptVar();
    }
};

TEST_F(InitialisersTest, MiscBindsItsFunctionsToTheGlobalObject)
{
    // Taken before the initialiser runs, so that the difference below is its work alone. A name
    // that was already bound, or one bound beyond the table, would make the sum wrong.
    const int before = MemberCount();
    Run(dvl_GlobalScript_misc);
    // All 33 (those that live beside their windows among them), listed in
    // the asset's order of declaration.
    const struct {
        const char* name;
        CompiledFunction function;
    } bound[] = {
        {"getActiveDailyTask", dvl_Script_getActiveDailyTask},
        {"findDropsInRange", dvl_Script_findDropsInRange},
        {"get_item_info", dvl_Script_get_item_info},
        {"clamp1", dvl_Script_clamp1},
        {"hasItem", dvl_Script_hasItem},
        {"getPlayerGuildRank", dvl_Script_getPlayerGuildRank},
        {"object_property", dvl_Script_object_property},
        {"instance_position_visible", dvl_Script_instance_position_visible},
        {"get_ms_now", dvl_Script_get_ms_now},
        {"scrFaceToCompassStr", dvl_Script_scrFaceToCompassStr},
        {"can_send_invite", dvl_Script_can_send_invite},
        {"timeToString", dvl_Script_timeToString},
        {"getTimeUnit", dvl_Script_getTimeUnit},
        {"faceDir", dvl_Script_faceDir},
        {"inRange", dvl_Script_inRange},
        {"inRangeEntity", dvl_Script_inRangeEntity},
        {"inRangeDepot", dvl_Script_inRangeDepot},
        {"inRangeElement", dvl_Script_inRangeElement},
        {"inRangeShop", dvl_Script_inRangeShop},
        {"inRangeLoot", dvl_Script_inRangeLoot},
        {"in", dvl_Script_in},
        {"getGuildMembers", dvl_Script_getGuildMembers},
        {"getVocations", dvl_Script_getVocations},
        {"getVocation", dvl_Script_getVocation},
        {"adjacentTo", dvl_Script_adjacentTo},
        {"find_spell_by_conjured", dvl_Script_find_spell_by_conjured},
        {"get_endpoint", dvl_Script_get_endpoint},
        {"validateSpellLevel", dvl_Script_validateSpellLevel},
        {"validateSpellUsage", dvl_Script_validateSpellUsage},
        {"getLastItemSlotInd", dvl_Script_getLastItemSlotInd},
        {"useSpell", dvl_Script_useSpell},
        {"instance_position_sprite", dvl_Script_instance_position_sprite},
        {"validType", dvl_Script_validType},
    };
    ASSERT_EQ(std::size(bound), 33u);
    EXPECT_EQ(MemberCount(), before + int(std::size(bound)));
    for (const auto& b : bound) {
        SCOPED_TRACE(b.name);
        ScriptVar method = GlobalMember(b.name);
        // The cast gives null when the member holds another kind of object, and the assertion then
        // stops before ref is read. ref is a plain pointer, so method stays in scope while it is
        // used.
        auto* ref = dynamic_cast<CScriptRef*>(RValue_AsObject(&method.Value()));
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->function, b.function);
        // The right function alone is not enough: the method must also carry the global object
        // itself as its self, compared here by identity.
        EXPECT_EQ(RValue_AsObject(&ref->boundSelf), Global());
    }

    // Through the binding from any caller: the bound function runs.
    VXObjectBase* caller = NewStruct();
    // Only this local refers to the new struct, so the root keeps it from being collected during
    // the call.
    GCRootScope keep(caller);
    // 90061000 ms is 86400000 + 3600000 + 60000 + 1000, or one day, one hour, one minute and one
    // second. The expected text stops after the two largest units.
    ScriptVar text = Compiled_CallMethod(GlobalMember("timeToString"), caller, caller, ScriptVar(90061000.0));
    EXPECT_STREQ(text.Text(), "1d 1h");
}

TEST_F(InitialisersTest, BindingsRunWithTheGlobalObjectAsSelf)
{
    // array_from shows its self: the copy stays in self's array_cpy.
    Run(dvl_GlobalScript_array_from);
    VXObjectBase* caller = NewStruct();
    GCRootScope keep(caller);
    const ScriptVar source = Arr({1.0, 2.0});
    // The caller is passed as self and other, yet the bound self takes precedence, so array_cpy
    // lands on the global object.
    Compiled_CallMethod(GlobalMember("array_from"), caller, caller, source);
    EXPECT_TRUE(Global()->HasMember("array_cpy"));
    // Must be checked before the direct call below, which gives the caller this very member.
    EXPECT_FALSE(caller->HasMember("array_cpy"));
    // The same function without a binding takes the self it is handed.
    Compiled_CallScript(dvl_Script_array_from, caller, caller, source);
    EXPECT_TRUE(caller->HasMember("array_cpy"));
}

TEST_F(InitialisersTest, EveryArrayAssetAndScrGetInputBindTheirFunction)
{
    for (const char* name : {"array_join", "array_findIndex", "array_reduce", "array_map", "array_some",
                             "array_every", "array_filter", "array_forEach", "array_fill", "array_from",
                             "array_flat", "array_find", "scr_get_input"}) {
        SCOPED_TRACE(name);
        // Both compiled names are built from the member's name: array_map gives
        // dvl_GlobalScript_array_map and dvl_Script_array_map.
        CompiledFunction init = Entry(("dvl_GlobalScript_" + std::string(name)).c_str());
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(Run(init).Kind(), VALUE_UNDEFINED);
        ScriptVar method = GlobalMember(name);
        auto* ref = dynamic_cast<CScriptRef*>(RValue_AsObject(&method.Value()));
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->function, Entry(("dvl_Script_" + std::string(name)).c_str()));
    }
}

TEST_F(InitialisersTest, MacrosMakesTheStartUpGlobals)
{
    Run(dvl_GlobalScript_Macros);
    ScriptVar clicked = GlobalMember("clicked");
    // The kind is checked first, because a missing member would come back as undefined.
    EXPECT_EQ(clicked.Kind(), VALUE_BOOL);
    EXPECT_FALSE(clicked.Bool());
    const ScriptVar rooms = GlobalMember("ROOM_LIST");
    ASSERT_EQ(rooms.Kind(), VALUE_ARRAY);
    // Stops the test on a wrong length, since the checks below index up to 34.
    ASSERT_EQ(rooms.Length(), 35);
    // Pairs of index and room, picked around the breaks in the sequence: index 6 holds 11, 7 jumps
    // to 22, and 8 goes on with 12.
    const std::vector<std::pair<int, double>> rows = {{0, 5}, {6, 11}, {7, 22}, {8, 12}, {20, 25},
                                                      {21, 27}, {34, 40}};
    for (const auto& [at, room] : rows) EXPECT_EQ(rooms[at].Real(), room) << at;
    // Room 26 is absent from the whole list: index 20 holds 25 and index 21 holds 27.
    for (int32_t i = 0; i < 35; ++i) EXPECT_NE(rooms[i].Real(), 26);
}

TEST_F(InitialisersTest, TheSharedEmptyInitialiserChangesNothing)
{
    const CompiledFunction init = Entry("dvl_GlobalScript___LetteringConfig");
    ASSERT_NE(init, nullptr);
    // Three names share one function pointer, so the single call below covers them all.
    EXPECT_EQ(Entry("dvl_GlobalScript___LetteringMacros"), init);
    EXPECT_EQ(Entry("dvl_GlobalScript_scr_HuntingAnalyzer"), init) << "the hunting statistics set no global";
    const int before = MemberCount();
    // Starts as a number, so that undefined afterwards shows the initialiser wrote the result
    // itself.
    ScriptVar result(12.0);
    init(Global(), Global(), result.Value(), 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(MemberCount(), before);
}

}  // namespace
