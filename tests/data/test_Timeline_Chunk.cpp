// Timelines: the TMLN chunk as the writer writes it and the loader checks
// it, the table with its empty slots and names, the moment list through the
// timeline builtins, and deletion that leaves every other index in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "data/Script_Table.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_TestCall.h"
#include "script/Code_Table.h"
#include "script/Script_Var.h"
#include "sequence/Timeline_Table.h"

namespace {

// Entry 0 belongs to no timeline in TimelineGame. The damaged-chunk test relies on that: it
// patches an action's code index to 0 and expects a refusal, because "dvl_Timeline_other_5" lacks
// the "dvl_Timeline_tl_a_" prefix. Putting a tl_a entry first would make that case pass the
// loader's check.
const std::vector<std::string> kCode = {"dvl_Timeline_other_5", "dvl_Timeline_tl_a_5", "dvl_Timeline_tl_a_9"};

// Slots: tl_a (moments 5 and 9 with code, 7 without), none, tl_c with its
// moments out of order, and a timeline without a name.
GameDataBuilder TimelineGame()
{
    GameDataBuilder game;
    game.codeNames = kCode;
    game.timelines.push_back(
        GameDataTimeline{"tl_a", {{5, "dvl_Timeline_tl_a_5"}, {7, ""}, {9, "dvl_Timeline_tl_a_9"}}});
    // A nullopt is a slot with no timeline at all, while the last entry is a real timeline whose
    // name is empty and which has no moments. The first test tells the two apart by existence and
    // by the name returned.
    game.timelines.push_back(std::nullopt);
    game.timelines.push_back(GameDataTimeline{"tl_c", {{10, ""}, {3, ""}}});
    game.timelines.push_back(GameDataTimeline{"", {}});
    return game;
}

class TimelineTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        // The compiled code gets the same name list as the game file's codeNames, so that loaded
        // timeline events can be bound to their entries.
        SetCompiledCode(kCode);
    }

public:
    static ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args)
    {
        return Builtin_TestCall(name, args);
    }
    static double Real(const char* name, std::initializer_list<ScriptVar> args) { return Call(name, args).Real(); }

    static std::vector<int32_t> Times(const CTimeLine* t)
    {
        std::vector<int32_t> times;
        for (int32_t i = 0; i < t->GetMomentCount(); ++i) times.push_back(t->GetMomentTime(i));
        return times;
    }
    // Each moment's action as a script index, "event" or "none".
    static std::vector<std::string> Actions(const CTimeLine* t)
    {
        std::vector<std::string> actions;
        for (int32_t i = 0; i < t->GetMomentCount(); ++i) {
            const TimelineAction a = t->GetMomentEvent(i);
            // Zero is the empty action, so it is tested before the value is classed as a script or
            // an event. A moment whose script was set to 100042 therefore reads "100042", and one
            // without code reads "none".
            actions.push_back(!a ? "none"
                                 : TimelineAction_IsScript(a) ? std::to_string(TimelineAction_Script(a)) : "event");
        }
        return actions;
    }
};

TEST_F(TimelineTest, TheChunkFillsTheTableSlotBySlot)
{
    ASSERT_TRUE(LoadAndPrepare(TimelineGame())) << Log();
    // Length counts slots and Count counts timelines: four slots, one of them empty, give 4 and 3.
    // Loops over indices must run to the length and skip empty slots.
    EXPECT_EQ(TimeLine_Length(), 4);
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    // An empty slot answers with the text "<undefined>", whereas the existing but nameless slot 3
    // answers null. Code that prints a name has to handle both.
    EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
    EXPECT_STREQ(TimeLine_Name(0), "tl_a");
    EXPECT_EQ(TimeLine_Name(3), nullptr);  // read without a name
    EXPECT_TRUE(TimeLine_Exists(3));
    EXPECT_EQ(TimeLine_Find("tl_c"), 2);
    EXPECT_EQ(TimeLine_Find("nothing"), -1);
    int32_t kind = kAssetNone;
    EXPECT_EQ(Asset_FindByName("tl_c", &kind), 2);
    EXPECT_EQ(kind, kAssetTimeline);

    const CTimeLine* a = TimeLine_Data(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Times(a), (std::vector<int32_t>{5, 7, 9}));
    EXPECT_EQ(Actions(a), (std::vector<std::string>{"event", "none", "event"}));
    // The first action of tl_a must be an event before it is read as one, which the "event" at
    // index 0 above has just established. The event's code then has to be the entry named in the
    // file.
    const TimelineEvent* event = TimelineAction_Event(a->GetMomentEvent(0));
    ASSERT_NE(event->code, nullptr);
    EXPECT_STREQ(event->code->name, "dvl_Timeline_tl_a_5");
    EXPECT_EQ(Times(TimeLine_Data(2)), (std::vector<int32_t>{10, 3}));  // the file's order

    EXPECT_EQ(Call("timeline_get_name", {ScriptVar(2.0)}).Text(), std::string("tl_c"));
    EXPECT_EQ(Real("timeline_exists", {ScriptVar(1.0)}), 0);
    EXPECT_EQ(Real("timeline_size", {ScriptVar(0.0)}), 3);
    EXPECT_EQ(Real("timeline_max_moment", {ScriptVar(0.0)}), 9);
    // An empty slot gives -1 for both size and last moment. An existing timeline without moments
    // gives 0 instead, as the clearing test shows, so the two cases stay distinguishable.
    EXPECT_EQ(Real("timeline_size", {ScriptVar(1.0)}), -1);
    EXPECT_EQ(Real("timeline_max_moment", {ScriptVar(1.0)}), -1);
}

// Deleting empties the slot and nothing else moves: an instance running a
// later timeline keeps it. timeline_add still appends at the length.
TEST_F(TimelineTest, DeletingATimelineKeepsEveryOtherIndex)
{
    ASSERT_TRUE(LoadAndPrepare(TimelineGame())) << Log();
    // The pointer is taken before the deletion and compared after it, which shows that slot 2
    // still holds the same object and not an equal copy.
    const CTimeLine* c = TimeLine_Data(2);
    EXPECT_EQ(Real("timeline_delete", {ScriptVar(0.0)}), 1);
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_EQ(TimeLine_Data(2), c);
    EXPECT_STREQ(TimeLine_Name(2), "tl_c");
    EXPECT_EQ(TimeLine_Find("tl_a"), -1);
    EXPECT_EQ(TimeLine_Length(), 4);
    // Slot 1 has been empty since loading, so deleting it returns 0 and logs a message, unlike the
    // successful deletion of slot 0, which returned 1.
    EXPECT_EQ(Real("timeline_delete", {ScriptVar(1.0)}), 0);
    EXPECT_NE(Log().find("Trying to delete non-existing timeline."), std::string::npos) << Log();

    // Slots 0 and 1 are empty by now, yet the new timeline goes to index 4, the old length. Its
    // default name is built from that index.
    EXPECT_EQ(Real("timeline_add", {}), 4);
    EXPECT_STREQ(TimeLine_Name(4), "__newtimeline4");
    EXPECT_EQ(Real("timeline_add", {}), 5);
    EXPECT_EQ(Real("timeline_delete", {ScriptVar(4.0)}), 1);  // frees its own name
    EXPECT_EQ(TimeLine_Find("__newtimeline4"), -1);
    EXPECT_EQ(Real("timeline_add", {}), 6);
    // Seven slots exist, 0 to 6, and 0, 1 and 4 are empty, which leaves 2, 3, 5 and 6.
    EXPECT_EQ(TimeLine_Count(), 4);
}

// The moment list on times 5, 7, 10: insertion in time order, one moment per
// time, removal leaving an empty moment at the end, both searches, clear.
TEST_F(TimelineTest, MomentsStayInTimeOrderThroughAddDeleteAndClear)
{
    ASSERT_TRUE(LoadAndPrepare(TimelineGame())) << Log();
    const double t = Real("timeline_add", {});
    auto build = [&] {
        // Clearing first lets each case start from the same three moments on one timeline. The
        // times go in as 10, 5, 7 so that the order seen later comes from the insertion, and each
        // script index is 100000 plus its time, so an action shows which moment it came with.
        Call("timeline_clear", {ScriptVar(t)});
        for (double time : {10.0, 5.0, 7.0})
            Call("timeline_moment_add_script", {ScriptVar(t), ScriptVar(time), ScriptVar(100000 + time)});
        return TimeLine_Data(int32_t(t));
    };
    CTimeLine* line = build();
    EXPECT_EQ(Times(line), (std::vector<int32_t>{5, 7, 10}));
    // Time 7 already has a moment, so its action is replaced: the list still has three entries and
    // the middle one changes from 100007 to 100042.
    Call("timeline_moment_add_script", {ScriptVar(t), ScriptVar(7.0), ScriptVar(100042.0)});
    EXPECT_EQ(Actions(line), (std::vector<std::string>{"100005", "100042", "100010"}));

    // Removing 7 moves 10 down one place, and the last entry keeps its time 10 but loses its
    // action, giving times 5, 10, 10. Removing 10 shifts nothing and empties only the last action.
    // Time 6 matches no moment, so the list is unchanged.
    struct Case {
        double time;
        std::vector<int32_t> times;
        std::vector<std::string> actions;
    } const cases[] = {
        {7, {5, 10, 10}, {"100005", "100010", "none"}},
        {10, {5, 7, 10}, {"100005", "100007", "none"}},
        {6, {5, 7, 10}, {"100005", "100007", "100010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        line = build();
        Call("timeline_moment_clear", {ScriptVar(t), ScriptVar(c.time)});
        EXPECT_EQ(Times(line), c.times);
        EXPECT_EQ(Actions(line), c.actions);
        // The size stays 3 after a removal, and the emptied last entry still carries time 10, so
        // the largest moment stays 10 even when the moment removed was the one at 10.
        EXPECT_EQ(Real("timeline_size", {ScriptVar(t)}), 3);
        EXPECT_EQ(Real("timeline_max_moment", {ScriptVar(t)}), 10);
    }

    line = build();
    // Both searches return an index, not a time. With 5, 7, 10, the first at or after 6.5 is index
    // 1, and nothing after 10.5 gives the count, 3. Nothing before 4.9 gives -1, and an exact
    // match on 7 is included. Callers must check for these two end values before indexing.
    EXPECT_EQ(line->FindFirstAtOrAfter(6.5), 1);
    EXPECT_EQ(line->FindFirstAtOrAfter(10.5), 3);
    EXPECT_EQ(line->FindLastAtOrBefore(4.9), -1);
    EXPECT_EQ(line->FindLastAtOrBefore(7), 1);
    // Indices outside the list read as time 0 and an empty action.
    EXPECT_EQ(line->GetMomentTime(-1), 0);
    EXPECT_EQ(line->GetMomentTime(3), 0);
    EXPECT_EQ(line->GetMomentEvent(3), 0u);
    Call("timeline_clear", {ScriptVar(t)});
    EXPECT_EQ(line->FindFirstAtOrAfter(1), 0);
    EXPECT_EQ(line->FindLastAtOrBefore(1), -1);
    EXPECT_EQ(Real("timeline_max_moment", {ScriptVar(t)}), 0);

    // Clearing a loaded timeline deletes its compiled events (ASan watches)
    // and leaves the script words alone.
    Call("timeline_moment_add_script", {ScriptVar(0.0), ScriptVar(6.0), ScriptVar(100001.0)});
    EXPECT_EQ(Actions(TimeLine_Data(0)), (std::vector<std::string>{"event", "100001", "none", "event"}));
    Call("timeline_clear", {ScriptVar(0.0)});
    EXPECT_EQ(Real("timeline_size", {ScriptVar(0.0)}), 0);
    Call("timeline_moment_add", {ScriptVar(0.0), ScriptVar(1.0), ScriptVar("x")});
    EXPECT_NE(Log().find("timeline_moment_add :: deprecated function\n"), std::string::npos);
}

// Each field that leads outside the file, and code of another timeline,
// refuses the file at that field.
TEST_F(TimelineTest, DamagedTimelineChunksAreRefusedAtTheField)
{
    const std::vector<uint8_t> valid = TimelineGame().Build();
    // Offsets stored in the chunk are positions in the whole file, so each one read here indexes
    // the byte vector directly. The walk goes from the first slot to its record, then to the first
    // moment's event and on to that event's action.
    const uint32_t d = FindChunkData(valid, "TMLN");
    const uint32_t record = ReadU32(&valid[d + 4]);
    const uint32_t event = ReadU32(&valid[record + 12]);
    const uint32_t action = ReadU32(&valid[event + 4]);
    const uint32_t outside = uint32_t(valid.size()) + 16;
    struct Case {
        const char* what;
        uint32_t at, value, reported;
        const char* says;
    } const cases[] = {
        {"slot offset", d + 4, outside, d + 4, "timeline record"},
        {"name", record, outside, record, "timeline name"},
        {"negative count", record + 4, 0x80000000u, record + 4, "the timeline has -2147483648 moments"},
        {"huge count", record + 4, 0x7FFFFFFFu, record + 8, "moments"},
        {"event record", record + 12, outside, record + 12, "event record"},
        {"action record", event + 4, outside, event + 4, "action record"},
        {"foreign code", action + 32, 0, action + 32, "not a dvl_Timeline_tl_a_ entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = valid;
        WriteU32(bytes, c.at, c.value);
        // The log is emptied for each case, so a message from the previous round cannot satisfy
        // this one.
        Log().clear();
        // Reading the damaged bytes still succeeds, and the refusal comes from LoadGameData. The
        // load must therefore pass here for the case to test the chunk check.
        ASSERT_TRUE(LoadBytes(bytes)) << Log();
        EXPECT_FALSE(LoadGameData());
        const std::string line = "Game file refused: TMLN chunk, byte " + std::to_string(c.reported) + ": ";
        const size_t found = Log().find(line);
        ASSERT_NE(found, std::string::npos) << Log();
        // The search starts at the position line, so the reason has to belong to this refusal and
        // not to earlier log text.
        EXPECT_NE(Log().find(c.says, found), std::string::npos) << Log();
        Script_Free();
        GameFile_Free();
    }
}

}  // namespace
