// Instance members in both forms: an object kind with a slot layout keeps
// the members its layout names in a compact slot array and the rest in the
// member map; a kind beyond the layout limits keeps them all in the map.
// Reads, writes, removal, the save-state walk and copies behave alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/CInstance.h"
#include "instance/Instance_Serialise.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

constexpr int32_t kLaidOutKind = 3;
constexpr int32_t kTooManyIdsKind = 4;
constexpr int32_t kWideSpanKind = 5;
constexpr int32_t kKindBeyondTable = VXSlotLayout::kMaxKinds + 1;

class InstanceMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        Variable_InitTables(0, 0);
        m_a = Variable_Instance_FindOrAdd("a");
        m_b = Variable_Instance_FindOrAdd("b");
        m_c = Variable_Instance_FindOrAdd("c");
        m_late = Variable_Instance_FindOrAdd("late");
        const int32_t laid[] = {m_c, m_a, m_b, m_a, 7};  // duplicates and builtin ids are passed over
        ASSERT_NE(VXObjectBase_SetSlotLayout(kLaidOutKind, laid, 5), nullptr);
        std::vector<int32_t> many;
        for (int32_t i = 0; i <= int32_t(VXSlotLayout::kMaxEntries); ++i) many.push_back(kFirstVariableId + i);
        EXPECT_EQ(VXObjectBase_SetSlotLayout(kTooManyIdsKind, many.data(), int32_t(many.size())), nullptr);
        const int32_t wide[] = {m_a, kFirstVariableId + VXSlotLayout::kIdSpan};
        EXPECT_EQ(VXObjectBase_SetSlotLayout(kWideSpanKind, wide, 2), nullptr);
        EXPECT_EQ(VXObjectBase_SetSlotLayout(kKindBeyondTable, &m_a, 1), nullptr);
    }
    void TearDown() override
    {
        for (CInstance* i : m_made) i->FreeObject(false);
        VXObjectBase_ResetSlotLayouts();
        Variable_InitTables(0, 0);
    }
    CInstance* Make(int32_t kind) { return m_made.emplace_back(new CInstance(0, 0, 100001, kind, false)); }

    static void Set(VXObjectBase* o, int32_t id, const ScriptVar& v) { Variable_SetMember(o, id, kNoArrayIndex, &v.Value()); }
    // The member's value as text ("unset" when the object holds none).
    static std::string Get(VXObjectBase* o, int32_t id)
    {
        const RValue* slot = o->FindSlot(id);
        if (!slot || slot->Kind() == VALUE_UNSET) return "unset";
        if (slot->Kind() == VALUE_STRING) return RValue_StringText(slot);
        return std::to_string(int(slot->AsReal()));
    }
    static bool InSlotArray(const VXObjectBase* o, const RValue* slot)
    {
        return o->slots && slot >= o->slots && slot < o->slots + o->slotCount;
    }

    int32_t m_a = -1, m_b = -1, m_c = -1, m_late = -1;
    std::vector<CInstance*> m_made;
};

struct KindCase {
    const char* name;
    int32_t kind;
    bool laidOut;
};
const KindCase kKinds[] = {
    {"laid out", kLaidOutKind, true},
    {"more ids than a layout holds", kTooManyIdsKind, false},
    {"ids spanning too far", kWideSpanKind, false},
    {"a kind beyond the table", kKindBeyondTable, false},
    {"a kind never laid out", 9, false},
};

TEST_F(InstanceMembers, MembersReadWriteRemoveSaveAndCopyAlikeInEitherForm)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        CInstance* i = Make(k.kind);
        ASSERT_EQ(i->SlotLayout() != nullptr, k.laidOut);
        if (k.laidOut) {
            EXPECT_EQ(i->slotCount, 3u);
            EXPECT_EQ(i->members, nullptr);  // nothing yet needs the map
        }
        Set(i, m_a, ScriptVar(1.0));
        Set(i, m_b, ScriptVar("text"));
        Set(i, m_late, ScriptVar(4.0));  // a member the layout does not name
        EXPECT_EQ(Get(i, m_a), "1");
        EXPECT_EQ(Get(i, m_b), "text");
        EXPECT_EQ(Get(i, m_late), "4");
        EXPECT_EQ(Get(i, m_c), "unset");
        EXPECT_EQ(InSlotArray(i, i->FindSlot(m_a)), k.laidOut);
        EXPECT_FALSE(InSlotArray(i, i->FindSlot(m_late)));
        ScriptVar read;
        ASSERT_TRUE(Variable_GetMember(i, m_b, kNoArrayIndex, &read.Value(), false, false));
        EXPECT_STREQ(RValue_StringText(&read.Value()), "text");

        // Removed from either form; a removed laid-out member comes back to
        // its own slot.
        EXPECT_TRUE(i->RemoveMember(m_a));
        EXPECT_TRUE(i->RemoveMember(m_late));
        EXPECT_FALSE(i->RemoveMember(m_late));
        EXPECT_FALSE(i->RemoveMember(m_c));
        EXPECT_EQ(Get(i, m_a), "unset");
        EXPECT_EQ(Get(i, m_late), "unset");
        Set(i, m_a, ScriptVar(5.0));
        EXPECT_EQ(InSlotArray(i, i->FindSlot(m_a)), k.laidOut);
        Set(i, m_late, ScriptVar(6.0));

        // The save-state record names each member once, by its id.
        IBuffer buffer;
        Instance_Serialise(i, &buffer);
        buffer.Seek(0, 0);
        CInstance* loaded = Make(9);
        ASSERT_TRUE(Instance_Deserialise(loaded, &buffer, false));
        EXPECT_EQ(Get(loaded, m_a), "5");
        EXPECT_EQ(Get(loaded, m_b), "text");
        EXPECT_EQ(Get(loaded, m_late), "6");
        EXPECT_EQ(Get(loaded, m_c), "unset");

        // Copies both ways between the forms (instance_copy's record copy):
        // the copy takes the layout of its source's kind.
        for (const int32_t into : {kLaidOutKind, 9}) {
            CInstance* copy = Make(into);
            Set(copy, m_c, ScriptVar(9.0));  // dropped by the copy
            copy->CopyFrom(*i, false);
            EXPECT_EQ(copy->SlotLayout() != nullptr, k.laidOut);
            EXPECT_EQ(Get(copy, m_a), "5");
            EXPECT_EQ(Get(copy, m_b), "text");
            EXPECT_EQ(Get(copy, m_late), "6");
            EXPECT_EQ(Get(copy, m_c), "unset");
            Set(copy, m_a, ScriptVar(8.0));  // the copy's own value
            EXPECT_EQ(Get(i, m_a), "5");
        }
    }
}

TEST_F(InstanceMembers, AKindLearnsItsLayoutFromItsFirstCreatedInstance)
{
    constexpr int32_t kind = 11;
    CInstance* first = Make(kind);
    EXPECT_EQ(first->SlotLayout(), nullptr);
    // A Create event that gave nothing teaches nothing.
    Instance_LearnSlotLayout(first, kind);
    EXPECT_FALSE(VXObjectBase_SlotLayoutSettled(kind));
    Set(first, m_b, ScriptVar(1.0));
    Set(first, m_a, ScriptVar(2.0));
    // An ancestor's event alone (another object index) teaches nothing.
    Instance_LearnSlotLayout(first, kind + 1);
    EXPECT_FALSE(VXObjectBase_SlotLayoutSettled(kind));
    Instance_LearnSlotLayout(first, kind);
    const VXSlotLayout* layout = VXObjectBase_SlotLayoutFor(kind);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count, 2u);
    EXPECT_EQ(layout->ids[0], m_a);  // ascending ids
    EXPECT_EQ(layout->ids[1], m_b);
    EXPECT_EQ(first->SlotLayout(), nullptr);  // the first keeps its map

    CInstance* next = Make(kind);
    EXPECT_EQ(next->SlotLayout(), layout);
    Set(next, m_a, ScriptVar(3.0));
    EXPECT_TRUE(InSlotArray(next, next->FindSlot(m_a)));
    // Settled once: a later instance with other members changes nothing.
    Set(next, m_c, ScriptVar(4.0));
    Instance_LearnSlotLayout(next, kind);
    EXPECT_EQ(VXObjectBase_SlotLayoutFor(kind), layout);

    // New variable tables (another game) start every kind afresh.
    Variable_InitTables(0, 0);
    EXPECT_EQ(VXObjectBase_SlotLayoutFor(kind), nullptr);
    EXPECT_EQ(VXObjectBase_SlotLayoutFor(kLaidOutKind), nullptr);
}

}  // namespace
