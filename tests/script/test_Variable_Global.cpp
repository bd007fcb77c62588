// Globals: first writes mark the member flags, unset globals named like a
// builtin read as a method value, the flag table, and the snapshot (ids
// from 100000, a refused count changes nothing, restoring releases what it
// overwrites).
#include "Value_TestSupport.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

namespace {

// Never called here; the test only compares its address with the one stored in the method value.
void ShowNothing(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

class VariableGlobalTest : public ValueFixture {
protected:
    VXObjectBase* m_global = nullptr;

    void SetUp() override
    {
        ValueFixture::SetUp();
        // Three globals are declared to match the three slots of the global object, so the ids
        // kFirstVariableId to kFirstVariableId + 2 are slots 0 to 2.
        Variable_InitTables(3, 3);
        m_global = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
        Variable_SetGlobalObject(m_global);
        Variable_Global_Init();
    }
    void TearDown() override
    {
        Variable_Global_FreeFlags();
        Variable_InitTables(0, 0);
        ValueFixture::TearDown();  // forgets the global object
    }

    // The global keeps its own reference to the string, so the local one is released after the
    // write.
    void SetGlobal(int32_t id, const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text);
        Variable_Global_SetIndexed(id, kNoArrayIndex, &v);
        RValue_ReleaseRefs(&v);
    }
    std::string GlobalText(int32_t id)
    {
        RValue out = RValue_Undefined();
        Variable_Global_Get(id, kNoArrayIndex, &out, false, false);
        std::string text = TextOf(out);
        RValue_ReleaseRefs(&out);
        return text;
    }
};

TEST_F(VariableGlobalTest, FirstWriteSetsMemberFlagsLaterWritesKeepThem)
{
    RValue v = Real(1);
    Variable_Global_SetIndexed(kFirstVariableId, kNoArrayIndex, &v);
    EXPECT_EQ(m_global->slots[0].flags, uint32_t(VALUE_FLAG_MEMBER));
    // The slot's flags are changed by hand and the new value carries different ones. The second
    // write must keep those of the slot, not take over those of the value.
    m_global->slots[0].flags = VALUE_FLAG_ENUMERABLE;
    v.flags = VALUE_FLAG_MEMBER;
    Variable_Global_SetIndexed(kFirstVariableId, kNoArrayIndex, &v);
    EXPECT_EQ(m_global->slots[0].flags, uint32_t(VALUE_FLAG_ENUMERABLE));

    // Indexed, and beyond the slot array (the member map).
    Variable_Global_SetIndexed(kFirstVariableId + 50, 2, &v);
    RValue out = RValue_Undefined();
    EXPECT_TRUE(Variable_Global_Get(kFirstVariableId + 50, 2, &out, false, false));
    EXPECT_EQ(out.val, 1);
    EXPECT_EQ(m_global->FindSlot(kFirstVariableId + 50)->flags, uint32_t(VALUE_FLAG_MEMBER));
}

TEST_F(VariableGlobalTest, UnsetGlobalNamedLikeABuiltinReadsAsItsMethod)
{
    Function_Add("show_nothing_now", ShowNothing, 1, 0);
    const int32_t id = Variable_Instance_FindOrAdd("show_nothing_now");
    RValue out = RValue_Undefined();
    ASSERT_TRUE(Variable_Global_Get(id, kNoArrayIndex, &out, false, false));
    ASSERT_EQ(out.Kind(), VALUE_OBJECT);
    // The method check must pass before the cast to CScriptRef below, which is not checked itself.
    ASSERT_TRUE(out.obj->IsMethod());
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtin, ShowNothing);

    // Any other unset global reads as unset.
    EXPECT_TRUE(Variable_Global_Get(Variable_Instance_FindOrAdd("plain_unset"), kNoArrayIndex, &out, false, false));
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    // The function table is shared, so the builtin is removed again; otherwise its name would
    // still resolve in later tests.
    Function_Clear();
}

TEST_F(VariableGlobalTest, FlagTableCoversTenThousandIds)
{
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId), 0);
    // This id is one past the last flag. The two below lie under the first id, and for INT32_MIN a
    // plain signed subtraction of that first id would overflow.
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId + kGlobalFlagCount), 0);
    EXPECT_EQ(Variable_GlobalFlags(5), 0);
    EXPECT_EQ(Variable_GlobalFlags(INT32_MIN), 0);
}

TEST_F(VariableGlobalTest, SnapshotRoundTripsTheGlobalsById)
{
    SetGlobal(kFirstVariableId, "alpha");
    RValue n = Real(42);
    // The global between the two is left unset, so the snapshot also has to carry an unset value.
    // It is written later and must come back as unset.
    Variable_Global_SetIndexed(kFirstVariableId + 2, kNoArrayIndex, &n);
    IBuffer buffer;
    Variable_Global_Serialise(&buffer);

    SetGlobal(kFirstVariableId, "changed");
    SetGlobal(kFirstVariableId + 1, "added");
    // Writing left the position at the end of the buffer, so reading has to start again from the
    // beginning.
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Deserialise(&buffer));
    EXPECT_EQ(GlobalText(kFirstVariableId), "alpha");
    EXPECT_EQ(m_global->slots[1].Kind(), VALUE_UNSET);
    EXPECT_EQ(m_global->slots[2].val, 42);
    // The strings the snapshot replaced were released (LeakSanitizer checks
    // the rest).
}

TEST_F(VariableGlobalTest, SnapshotOfAnotherCountOrCutShortChangesNothing)
{
    SetGlobal(kFirstVariableId, "saved");
    IBuffer buffer;
    Variable_Global_Serialise(&buffer);
    const int64_t full = buffer.UsedSize();
    SetGlobal(kFirstVariableId, "current");

    // The snapshot holds three globals while four are now declared, so it is refused as a whole.
    // The tables go back to three before the value is checked.
    Variable_InitTables(4, 4);  // another game version: four globals
    buffer.Seek(0, 0);
    EXPECT_FALSE(Variable_Global_Deserialise(&buffer));
    Variable_InitTables(3, 3);
    EXPECT_EQ(GlobalText(kFirstVariableId), "current");

    // Cut inside the first value, and inside the flags.
    for (int64_t cut : {int64_t(6), full - 8}) {
        IBuffer again;
        SetGlobal(kFirstVariableId, "saved");
        Variable_Global_Serialise(&again);
        SetGlobal(kFirstVariableId, "current");
        again.Truncate(cut);
        again.Seek(0, 0);
        EXPECT_FALSE(Variable_Global_Deserialise(&again)) << cut;
        // Values read before the cut must not reach the globals one by one; the later cut leaves
        // all three values readable, and still nothing changes.
        EXPECT_EQ(GlobalText(kFirstVariableId), "current") << cut;
    }
}

TEST_F(VariableGlobalTest, SnapshotFlagsComeBackAsZeroOrOne)
{
    // A hand-made snapshot: no globals, three flags.
    Variable_InitTables(0, 0);
    IBuffer buffer;
    // Read in order, these are 0 globals, 3 flags and then the flags 5, 0 and 1. The 5 must come
    // back as 1.
    for (double d : {0.0, 3.0, 5.0, 0.0, 1.0}) {
        RValue v = Real(d);
        buffer.Write(BUFFER_S32, &v);
    }
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Deserialise(&buffer));
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId), 1);
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId + 1), 0);
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId + 2), 1);
    EXPECT_EQ(Variable_GlobalFlags(kFirstVariableId + 3), 0);  // past the restored table
}

}  // namespace
