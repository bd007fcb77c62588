// The debug aids over rollback states: the summary, and the differ with its
// instance fields and its walk over the variables' object graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Rollback_Fixture.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "rollback/Rollback_Diff.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Run_Frame.h"
#include "script/Object_Family.h"
#include "script/IBuffer.h"
#include "script/Script_Static.h"
#include "sequence/Sequence_Curves.h"

namespace {

// Each test builds game state on top of the fixture's two movers, saves it to bytes with Save,
// changes the live objects and saves again. Summary and Diff then run one debug aid over those
// bytes with a capturing console, and the tests compare the printed text. Body strips a diff
// report down to the lines that name differences. The saved bytes are copies, so later changes to
// instances, structs or curves leave an earlier state as it was.
class DebugTest : public RollbackTest {
protected:
    void TearDown() override
    {
        // The previous input block and the frame number live outside the fixture, so they are
        // reset here; otherwise a test's input size or frame would carry over into the next test's
        // states.
        RollbackInput_GetPreviousBlock().bytes.clear();
        Rollback_SetCurrentFrame(0);
        RollbackTest::TearDown();
    }
    static std::vector<uint8_t> Save()
    {
        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The ids that
        // come with the state are not needed here and are dropped.
        EXPECT_TRUE(RollbackState_Save(&state, &ids));
        return state;
    }
    static std::string Summary(const std::vector<uint8_t>& state)
    {
        CaptureConsole console;
        RollbackState_PrintSummary(state.data(), int32_t(state.size()), &console);
        return console.text;
    }
    // The order matters: a is the side the report calls "base" or "orig", b the one it calls
    // "rollback".
    static std::string Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        CaptureConsole console;
        RollbackDiffContext context;
        context.console = &console;
        RollbackState_Diff(&context, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
        return console.text;
    }
    // The report's lines between the byte-position line and the footer.
    static std::vector<std::string> Body(const std::string& report)
    {
        std::vector<std::string> lines;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "============= Diff =============");
        EXPECT_EQ(lines.back(), "=========== End Diff ===========");
        // Drops the title, the byte-position line and the footer. A report of exactly those three
        // lines gives an empty list, which is how the tests express "no difference reported".
        return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
    }
    using Lines = std::vector<std::string>;
};

TEST_F(DebugTest, SummaryListsInstancesInputAndRandomStateAndChangesNothing)
{
    // Set before the save so that the two bytes are in the state. The block's size also matters
    // later, when the summary is printed, since it decides where the sections after the input are
    // read.
    RollbackInput_GetPreviousBlock().bytes = {0xAB, 0x01};
    Rollback_SetCurrentFrame(12);
    Random_SetSeed(3);
    const std::vector<uint8_t> state = Save();
    RandomState random;
    Random_SaveState(&random);
    // Taken after the save and before the summary, like the random state above, so that the checks
    // further down catch a summary that adds instances or draws random numbers.
    const int32_t instances = Room_Current()->activeCount;

    std::string expected = "** state summary **\ncurrent frame: 12, current room: 0\nsize: " +
                           std::to_string(state.size()) +
                           " bytes\n\nnumber of instances: 2\n- obj_mover, x: 10.000000, y: 5.000000\n"
                           "- obj_mover, x: 30.000000, y: 5.000000\n\n\ninput data:\nab 01 \nrandom state:\n"
                           "seed: 3\nindex: " +
                           std::to_string(random.index) + "\nstate: ";
    // Large enough for the widest word: %04x pads to four digits but does not cut, so a 32-bit
    // word takes up to eight digits, then the space and the terminator, 10 bytes in all.
    char word[16];
    for (uint32_t w : random.words) {
        std::snprintf(word, sizeof word, "%04x ", w);
        expected += word;
    }
    expected += "\n";
    EXPECT_EQ(Summary(state), expected);

    EXPECT_EQ(Rollback_GetCurrentFrame(), 12);
    EXPECT_EQ(Room_Current()->activeCount, instances);
    RandomState after;
    Random_SaveState(&after);
    EXPECT_EQ(std::memcmp(&after, &random, sizeof random), 0);

    // Another input size: the sections are read where that size puts them,
    // one byte early; the seed word then starts with the index's top byte.
    RollbackInput_GetPreviousBlock().bytes = {0};
    // Only the live block shrank; the state still holds ab 01. The index is stored just before the
    // seed in little-endian order, so reading one byte early gives the index's top byte followed
    // by 3, 0, 0. With an index below 2^24 that byte is 0 and the seed prints as 3 * 256 = 768.
    const std::string shifted = Summary(state);
    EXPECT_NE(shifted.find("number of instances: 2\n"), std::string::npos);
    EXPECT_NE(shifted.find("\ninput data:\nab \nrandom state:\nseed: " +
                           std::to_string((3u << 8) | (random.index >> 24)) + "\n"),
              std::string::npos)
        << shifted;
    // Shorter than the format: the missing bytes read as zero.
    RollbackInput_GetPreviousBlock().bytes.assign(200, 0);
    const std::string beyond = Summary(state);
    EXPECT_NE(beyond.find("random state:\nseed: 0\nindex: 0\n"), std::string::npos) << beyond;
}

TEST_F(DebugTest, DifferHeaderLines)
{
    const std::vector<uint8_t> a = Save();
    // With equal states the byte position is the full length, one past the last byte compared.
    EXPECT_EQ(Diff(a, a), "============= Diff =============\nDiff at byte position " + std::to_string(a.size()) +
                              "\n=========== End Diff ===========\n");

    std::vector<uint8_t> longer = a;
    // The added zero bytes lie behind everything the format describes, so only the length line
    // appears, and the byte position is the length of the shorter state.
    longer.resize(a.size() + 20, 0);
    EXPECT_EQ(Body(Diff(a, longer)), (Lines{"Diff in state len: base: " + std::to_string(a.size()) +
                                            " rollback: " + std::to_string(a.size() + 20)}));
    EXPECT_NE(Diff(a, longer).find("Diff at byte position " + std::to_string(a.size()) + "\n"), std::string::npos);

    // The frame number opens the state, so 0 against 1 already differs at byte 0. The length and
    // everything else stay equal, which leaves a single line.
    Rollback_SetCurrentFrame(1);
    const std::vector<uint8_t> later = Save();
    const std::string report = Diff(a, later);
    EXPECT_NE(report.find("Diff at byte position 0\n"), std::string::npos);
    EXPECT_EQ(Body(report), (Lines{"Diff in current frame: base: 0 rollback: 1"}));

    // Back to frame 0, so that the third mover is the only change from a. It has no counterpart in
    // a and gets no field lines of its own, just the count line.
    Rollback_SetCurrentFrame(0);
    Make(50, 5, mover);
    const std::vector<uint8_t> more = Save();
    EXPECT_EQ(Body(Diff(a, more)), (Lines{"Diff in state len: base: " + std::to_string(a.size()) +
                                              " rollback: " + std::to_string(more.size()),
                                          "Diff in number of instances: 2 != 3"}));
}

TEST_F(DebugTest, DifferInstanceFields)
{
    CInstance* i = Movers()[0];
    i->x = 10.5f;
    // Set in the first state and cleared in the second, so the change shows twice: in the flags
    // word and in the separate "persistent" line.
    i->instanceFlags |= INSTANCE_PERSISTENT;
    const std::vector<uint8_t> a = Save();
    i->x = 11;
    i->instanceFlags &= ~uint32_t(INSTANCE_PERSISTENT);
    i->SetAlarm(5, 3);
    i->SetAlarm(7, 4);
    // Setting a path speed gives the instance a path block, which the first state lacks; this is
    // what makes the second state longer.
    i->SetPathSpeed(1);
    const std::vector<uint8_t> b = Save();
    const Lines body = Body(Diff(a, b));
    const std::string p = "Instance 0 (obj_mover) diff in ";
    // In field order: the length (the path block), the flags word, then x.
    ASSERT_GE(body.size(), 3u);
    // rfind with position 0 tests for a prefix; the lengths themselves are not fixed by this test.
    EXPECT_EQ(body[0].rfind("Diff in state len: ", 0), 0u);
    unsigned flagsA = 0, flagsB = 0;
    ASSERT_EQ(std::sscanf(body[1].c_str(), "Instance 0 (obj_mover) diff in m_Instflags: %u %u", &flagsA, &flagsB), 2)
        << body[1];
    // The words may carry other bits, so their values are not spelled out. The exclusive or leaves
    // just the bits that changed, which must be the persistent one alone.
    EXPECT_EQ(flagsA ^ flagsB, uint32_t(INSTANCE_PERSISTENT));
    EXPECT_EQ(body[2], p + "i_x: 10.500000 11.000000");
    auto has = [&body](const std::string& line) { return std::find(body.begin(), body.end(), line) != body.end(); };
    EXPECT_TRUE(has(p + "persistent: 1 0"));
    // An alarm that is not set reads -1. The line carries no alarm number, so the different values
    // 3 and 4 are what tell alarms 5 and 7 apart.
    EXPECT_TRUE(has(p + "timer[]: -1 3"));
    EXPECT_TRUE(has(p + "timer[]: -1 4"));
    EXPECT_TRUE(has("Diff in paths 0: orig path exists: 0 rollback path exists: 1"));
    // With a path block on one side only, there is nothing to compare its fields with: the
    // "exists" line stands alone.
    EXPECT_EQ(std::count_if(body.begin(), body.end(),
                            [](const std::string& l) { return l.find("pPath->") != std::string::npos; }),
              0);
}

TEST_F(DebugTest, DifferWalksVariablesAndTheirGraphs)
{
    CInstance* i = Movers()[0];
    VXObjectBase* shared = NewStruct();
    Set(shared, "hp", Real(1));
    Set(i, "v_real", Real(0.1));
    Set(i, "v_big", Real(1));
    Set(i, "v_clock", Real(22000000000.0));
    // Left untouched between the two saves. NaN never equals itself, so the differ reports it even
    // though nothing changed.
    Set(i, "v_nan", Real(NAN));
    RValue yes = RValue_Undefined();
    yes.InitBool(true);
    Set(i, "v_bool", yes);
    Set(i, "v_kind", Str("s"));
    Set(i, "v_mixed", Real(2));
    Set(i, "v_list", Array({Real(1), Real(2), Real(3)}));
    Set(i, "v_one", Obj(shared));
    // The same struct as v_one, so in the first state this is a reference to an object already
    // seen. The second state puts an equal copy here: no value differs, only the sharing, and that
    // is what the "graph structure" line reports.
    Set(i, "v_two", Obj(shared));
    VXObjectBase* owner = NewStruct();
    Set(owner, "n", Real(1));
    RValue m = RValue_Undefined();
    ASSERT_TRUE(Method_FromFunctionId(&m, 0));
    static_cast<CScriptRef*>(m.obj)->boundSelf = Obj(owner);
    Set(i, "v_method", m);
    // Bound to an instance (its id, a real) here and to a struct later: the
    // kind line, then the second self read as a real, bit for bit.
    CInstance* other = Movers()[1];
    RValue bound = RValue_Undefined();
    ASSERT_TRUE(Method_FromFunctionId(&bound, 0));
    static_cast<CScriptRef*>(bound.obj)->boundSelf = Obj(other);
    Set(i, "v_self", bound);
    const std::vector<uint8_t> a = Save();

    Set(i, "v_real", Real(std::nextafter(0.1, 1.0)));
    Set(i, "v_big", Real(2));
    // Floats of this size are 2048 apart, so 22000000000 and 22000000005 both round to 22000001024
    // and compare equal. In the same way, the step from 0.1 to the next double is far below what a
    // float can hold.
    Set(i, "v_clock", Real(22000000005.0));
    RValue no = RValue_Undefined();
    no.InitBool(false);
    Set(i, "v_bool", no);
    Set(i, "v_kind", Real(1));
    Set(i, "v_mixed", no);
    Set(i, "v_list", Array({Real(1), Real(2), Real(3), Real(4)}));
    VXObjectBase* copy = NewStruct();
    Set(copy, "hp", Real(1));
    Set(i, "v_two", Obj(copy));
    // The method in v_method stays the same object; only the struct it is bound to changes. The
    // expected line therefore runs through the method to n.
    Set(owner, "n", Real(5));
    static_cast<CScriptRef*>(Member(i, "v_self")->obj)->boundSelf = Obj(NewStruct());
    const std::vector<uint8_t> b = Save();

    const std::string p = "Instance 0 (obj_mover) diff in ";
    // Members are walked in map order: compare the lines as a set.
    Lines body = Body(Diff(a, b));
    // Both lists are sorted and compared whole, so a missing, extra or repeated line still fails
    // the test.
    std::sort(body.begin(), body.end());
    Lines expected{
                  "Diff in state len: base: " + std::to_string(a.size()) + " rollback: " + std::to_string(b.size()),
                  // Reals in single precision: one step of the last bit,
                  // and microseconds of a clock hours into a run, are not
                  // reported.
                  p + "varMap.v_big: 1.000000 2.000000",
                  p + "varMap.v_nan: nan nan",
                  p + "varMap.v_bool: 1 0",
                  // Another kind: a text is left after the kind line, a
                  // number is still compared as the first kind.
                  p + "kind of rvalues of varMap.v_kind: 1 0",
                  p + "kind of rvalues of varMap.v_mixed: 0 13",
                  p + "varMap.v_mixed: 2.000000 0.000000",
                  p + "varMap.v_list array lengths: 3 4",
                  "Instance 0 (obj_mover) diff in graph structure: orig instance seen: 1 rollback instance seens: 0",
                  p + "varMap.v_method.varMap.n: 1.000000 5.000000",
                  p + "kind of rvalues of varMap.v_self: 0 6",
                  p + "varMap.v_self: " + std::to_string(other->id) + ".000000 0.000000",
              };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(body, expected);
}

TEST_F(DebugTest, DifferMemberMapsOfDifferentSize)
{
    CInstance* i = Movers()[0];
    VXObjectBase* s = NewStruct();
    Set(s, "a", Real(1));
    Set(i, "st", Obj(s));
    const std::vector<uint8_t> a = Save();
    // The struct is changed in place, so variable st still holds the same object and only its
    // member count grows from one to two. The new member gets no value line.
    Set(s, "b", Real(2));
    const std::vector<uint8_t> b = Save();
    // After the length line, one line for the map: 0 on the side with fewer.
    const Lines more = Body(Diff(a, b));
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].rfind("Diff in number of hashmap elements [0]: orig iter state: 0 rollback iter state: ", 0), 0u)
        << more[1];
    // The number on the fuller side is not fixed, only that it is not a lone 0. The space in the
    // pattern lets a value such as 10 pass.
    EXPECT_NE(more[1].substr(more[1].size() - 2), " 0");
    const Lines fewer = Body(Diff(b, a));
    ASSERT_EQ(fewer.size(), 2u);
    EXPECT_EQ(fewer[1].rfind("Diff in number of hashmap elements [0]: orig iter state: ", 0), 0u) << fewer[1];
    // The last 23 characters are the whole closing phrase with its number, so this accepts exactly
    // 0 and not a number that merely ends in 0.
    EXPECT_EQ(fewer[1].substr(fewer[1].size() - 23), " rollback iter state: 0") << fewer[1];
}

TEST_F(DebugTest, DifferEndsCyclesAndReportsOnlyWhatDiffers)
{
    // A struct that holds itself, reached through two variables: equal
    // states print nothing, and the walk ends.
    CInstance* i = Movers()[0];
    VXObjectBase* s = NewStruct();
    // The cycle: without a record of the objects already visited, a walk into "me" would never
    // return.
    Set(s, "me", Obj(s));
    Set(s, "hp", Real(3));
    Set(i, "one", Obj(s));
    Set(i, "two", Obj(s));
    // A live instance both states refer to is the same object on both
    // sides: nothing to compare.
    CInstance* other = Movers()[1];
    Set(other, "q", Real(4));
    Set(i, "target", Obj(other));
    const std::vector<uint8_t> a = Save();
    EXPECT_EQ(Body(Diff(a, a)), Lines{});

    // Another room number alone: only the byte position shows it.
    std::vector<uint8_t> moved = a;
    // The room number starts at byte 8, so flipping its lowest bit turns room 0 into room 1
    // without changing the length.
    moved[8] ^= 1;
    EXPECT_NE(Diff(a, moved).find("Diff at byte position 8\n"), std::string::npos);
    EXPECT_EQ(Body(Diff(a, moved)), Lines{});

    // Curves of two and three channels: the count, no channel lines.
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    curve->name = "c";
    for (int k = 0; k < 2; ++k) curve->channels.push_back(new CAnimCurveChannel);
    Set(Movers()[1], "curve", Obj(curve));
    const std::vector<uint8_t> two = Save();
    curve->channels.push_back(new CAnimCurveChannel);
    // A real difference inside a channel both curves have. It must stay unreported, because
    // channels are not compared once their counts differ.
    curve->channels[0]->iterations = 1;
    const std::vector<uint8_t> three = Save();
    const Lines body = Body(Diff(two, three));
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[1], "Instance 1 (obj_mover) diff in varMap.curve: 2 3");
    EXPECT_TRUE(errors.empty()) << LastError();
}

TEST_F(DebugTest, CurvesTravelWithTheirChannelsAndPoints)
{
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    curve->name = "bounce";
    auto* channel = new CAnimCurveChannel;
    channel->name = "y";
    channel->curveType = 2;
    curve->channels.push_back(channel);
    for (float v : {1.0f, 2.0f}) {
        auto* point = new CCurvePoint;
        point->posx = v;
        point->value = v * 2;
        point->bezier[3] = 0.5f;
        channel->points.push_back(point);
    }
    Set(Movers()[0], "curve", Obj(curve));
    const std::vector<uint8_t> a = Save();
    EXPECT_EQ(Body(Diff(a, a)), Lines{});

    // Neither this nor the next change alters the size of the state, so the report has no length
    // line. The point goes from 4 to 5, and the channel's iterations from their initial 16 to 3.
    channel->points[1]->value = 5;
    channel->iterations = 3;
    const std::vector<uint8_t> b = Save();
    const std::string p = "Instance 0 (obj_mover) diff in varMap.curve.channels[0]";
    EXPECT_EQ(Body(Diff(a, b)), (Lines{p + ": 16 3", p + ".points[1]: 4.000000 5.000000"}));

    // Read back: a new curve in the table with the same channel and points.
    std::vector<CInstance*> rebuilt;
    IBuffer buffer(const_cast<uint8_t*>(b.data()), int32_t(b.size()), BUFFER_FIXED, 1, false);
    // Skips the 12 bytes at the front, which include the frame at 0 and the room number at 8, to
    // reach the part that RebuildInstances reads.
    buffer.Seek(0, 12);
    RollbackState_RebuildInstances(&buffer, &rebuilt);
    ASSERT_EQ(rebuilt.size(), 2u);
    const RValue* held = Member(rebuilt[0], "curve");
    ASSERT_NE(held, nullptr);
    // Must hold before the static_cast below, which does not check the object's kind itself.
    ASSERT_EQ(held->obj->kind, kObjectKindAnimCurve);
    auto* back = static_cast<CAnimCurve*>(held->obj);
    // The original curve is still alive, so a different pointer shows that the curve was built
    // from the bytes and not looked up. The value 5 checked below is the one from the second
    // state.
    EXPECT_NE(back, curve);
    EXPECT_EQ(back->name, "bounce");
    ASSERT_EQ(back->channels.size(), 1u);
    EXPECT_EQ(back->channels[0]->curveType, 2);
    ASSERT_EQ(back->channels[0]->points.size(), 2u);
    EXPECT_EQ(back->channels[0]->points[1]->value, 5);
    EXPECT_EQ(back->channels[0]->points[0]->bezier[3], 0.5f);
    EXPECT_GE(back->index, 0);  // entered in the curve table
    // Comes after the last use of held and back, since both were reached through the rebuilt
    // instances.
    RollbackState_FreeInstances(&rebuilt);
    EXPECT_TRUE(errors.empty()) << LastError();
}

}  // namespace
