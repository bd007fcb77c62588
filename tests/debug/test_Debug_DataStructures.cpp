// The debugger's data-structure contents (command 13) and edits (command
// 17), answered through the command stream and compared byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../script/Value_TestSupport.h"
#include "Debug_Bytes.h"
#include "debug/Debug_DataStructures.h"
#include "debug/Debug_Link.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

using namespace debug_bytes;

constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr uint32_t kFirstLook = 0xFFFFFFFFu;

// The encodings of a real and of a string value.
Bytes RealValue(double d) { return Cat({Le32({0}), F64(d)}); }
Bytes StringValue(const char* text) { return Cat({Le32({1, uint32_t(std::strlen(text) + 1)}), Text(text)}); }
Bytes Reals(int from, int to)
{
    Bytes out;
    for (int i = from; i < to; ++i) out = Cat({out, RealValue(i)});
    return out;
}

class DebugDataStructureTest : public ValueFixture {
protected:
    IBuffer m_reply{1024, BUFFER_GROW, 1};

    void TearDown() override
    {
        DsAll_Destroy();
        ValueFixture::TearDown();
    }
    // The reply of one command, without the command number.
    Bytes Command(int32_t command, const Bytes& body, int64_t* left = nullptr)
    {
        Bytes bytes = body;
        IBuffer packet(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        m_reply.Seek(0, 0);
        Debug_ReadCommand(command, &m_reply, &packet);
        if (left) *left = packet.BytesLeft();
        return Written(m_reply);
    }
    static RValue Str(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }
    // Adds a string through a container's own store, the caller's copy
    // released.
    template <class Add>
    static void WithString(const char* text, Add&& add)
    {
        RValue v = Str(text);
        add(&v);
        RValue_ReleaseRefs(&v);
    }
    static std::string TextAt(const RValue* v) { return v && v->Kind() == VALUE_STRING ? v->str->text : "?"; }
};

TEST_F(DebugDataStructureTest, ContentsOfEachKindPageByPage)
{
    // Lists: 10 elements at 0, 60 at 1, a freed slot at 2.
    auto* ten = new CDS_List;
    auto* sixty = new CDS_List;
    for (int i = 0; i < 60; ++i) {
        const RValue r = Real(i);
        if (i < 10) ten->Add(&r);
        sixty->Add(&r);
    }
    ASSERT_EQ(DsList_Table().Add(ten), 0);
    ASSERT_EQ(DsList_Table().Add(sixty), 1);
    ASSERT_EQ(DsList_Table().Add(new CDS_List), 2);
    ASSERT_TRUE(DsList_DestroyIndex(2));

    // A stack and a queue that received a, b, c; the queue gave up a.
    auto* stack = new CDS_Stack;
    auto* queue = new CDS_Queue;
    for (const char* t : {"a", "b", "c"}) {
        WithString(t, [&](const RValue* v) { stack->Push(v); });
        WithString(t, [&](const RValue* v) { queue->Enqueue(v); });
    }
    RValue_ReleaseRefs(queue->Dequeue());
    ASSERT_EQ(DsStack_Table().Add(stack), 0);
    ASSERT_EQ(DsQueue_Table().Add(queue), 0);

    // A map of three entries; its bucket order is the order of find-first
    // and find-next.
    auto* map = new CDS_Map;
    for (int i = 1; i <= 3; ++i) {
        const RValue value = Real(i * 10);
        WithString(("k" + std::to_string(i)).c_str(), [&](const RValue* key) { map->Add(key, &value); });
    }
    Bytes pairs;
    for (const RValue* key = map->FindFirst(); key; key = map->FindNext(key))
        pairs = Cat({pairs, StringValue(key->str->text), RealValue(map->Find(key)->value.val)});
    ASSERT_EQ(DsMap_Table().Add(map), 0);

    // A priority queue with a string, a number text and a word as
    // priorities: only a text that reads as a number gives a number.
    auto* priority = new CDS_Priority;
    const RValue seven = Real(7);
    const RValue half = Real(2.5);
    WithString("p", [&](const RValue* v) { priority->Add(v, &half); });
    WithString("x", [&](const RValue* p) { priority->Add(&seven, p); });
    WithString("12", [&](const RValue* p) { priority->Add(&seven, p); });
    ASSERT_EQ(DsPriority_Table().Add(priority), 0);

    // Grids of 10 x 5 and 30 x 20, cell (x, y) holding x + 100 y.
    auto* small = new CDS_Grid(10, 5);
    auto* large = new CDS_Grid(30, 20);
    for (CDS_Grid* g : {small, large})
        for (int y = 0; y < g->Height(); ++y)
            for (int x = 0; x < g->Width(); ++x) g->Cell(x, y)->val = x + 100 * y;
    ASSERT_EQ(DsGrid_Table().Add(small), 0);
    ASSERT_EQ(DsGrid_Table().Add(large), 1);
    auto column = [](int x, int height) {
        Bytes out;
        for (int y = 0; y < height; ++y) out = Cat({out, RealValue(x + 100 * y)});
        return out;
    };
    Bytes smallColumns;
    for (int x = 0; x < 10; ++x) smallColumns = Cat({smallColumns, column(x, 5)});

    const struct {
        uint32_t kind, index, start;
        Bytes section;
    } cases[] = {
        {0, 0, kFirstLook, Cat({Le32({10, 10}), Reals(0, 10)})},
        {0, 1, kFirstLook, Le32({60, 0})},
        {0, 1, 40, Cat({Le32({60, 20}), Reals(40, 60)})},
        {0, 1, 0, Cat({Le32({60, 50}), Reals(0, 50)})},
        // A start at or past the end: no entries.
        {0, 1, 60, Le32({60, 0})},
        {0, 1, 1000, Le32({60, 0})},
        // Freed, never made, negative.
        {0, 2, 0, Le32({kMissing})},
        {0, 99, kFirstLook, Le32({kMissing})},
        {0, 0xFFFFFFFB, 0, Le32({kMissing})},
        {2, 0, 0, Cat({Le32({3, 3}), StringValue("c"), StringValue("b"), StringValue("a")})},
        {2, 0, 1, Cat({Le32({3, 2}), StringValue("b"), StringValue("a")})},
        {3, 0, kFirstLook, Cat({Le32({2, 2}), StringValue("b"), StringValue("c")})},
        {1, 0, kFirstLook, Cat({Le32({3, 3}), pairs})},
        {1, 1, kFirstLook, Le32({kMissing})},
        {4, 0, kFirstLook,
         Cat({Le32({3, 3}), StringValue("p"), F64(2.5), RealValue(7), F64(std::nan("")), RealValue(7), F64(12)})},
        {5, 0, kFirstLook, Cat({Le32({10, 5, 10}), smallColumns})},
        {5, 1, kFirstLook, Le32({30, 20, 0})},
        {5, 1, 3, Cat({Le32({30, 20, 1}), column(3, 20)})},
        // A column at or past the width: none.
        {5, 1, 30, Le32({30, 20, 0})},
        {5, 2, 0, Le32({kMissing})},
        // An unknown kind: the echo alone.
        {9, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const uint32_t echoedStart = int32_t(c.start) < 0 ? 0 : c.start;
        EXPECT_EQ(Command(13, Le32({1, c.kind, c.index, c.start})),
                  Cat({Le32({1, c.kind, c.index, echoedStart}), c.section}))
            << "kind " << c.kind << " index " << c.index << " start " << int32_t(c.start);
    }

    // Several requests in one command; nothing asked, only the count.
    EXPECT_EQ(Command(13, Le32({2, 2, 0, 1, 9, 0, 0})),
              Cat({Le32({2, 2, 0, 1, 3, 2}), StringValue("b"), StringValue("a"), Le32({9, 0, 0})}));
    EXPECT_EQ(Command(13, Le32({0})), Le32({0}));
    // A missing start is a first look; a count beyond the requests sent
    // stops where they end; no count at all reads as 0xFFFFFFFD.
    EXPECT_EQ(Command(13, Le32({1, 3, 0})), Cat({Le32({1, 3, 0, 0, 2, 2}), StringValue("b"), StringValue("c")}));
    EXPECT_EQ(Command(13, Le32({0x7FFFFFFF, 2, 0, 1})),
              Cat({Le32({0x7FFFFFFF, 2, 0, 1, 3, 2}), StringValue("b"), StringValue("a")}));
    EXPECT_EQ(Command(13, {}), Le32({0xFFFFFFFD}));
}

TEST_F(DebugDataStructureTest, EditsReplaceTheElementTheContentsShow)
{
    auto* list = new CDS_List;
    WithString("old", [&](const RValue* v) { list->Add(v); });
    ASSERT_EQ(DsList_Table().Add(list), 0);
    auto* stack = new CDS_Stack;
    auto* queue = new CDS_Queue;
    for (int i = 1; i <= 3; ++i) {
        const RValue r = Real(i);
        stack->Push(&r);
        queue->Enqueue(&r);
    }
    ASSERT_EQ(DsStack_Table().Add(stack), 0);
    ASSERT_EQ(DsQueue_Table().Add(queue), 0);
    auto* map = new CDS_Map;
    for (int i = 0; i < 3; ++i) {
        const RValue key = Real(i);
        map->Add(&key, &key);
    }
    ASSERT_EQ(DsMap_Table().Add(map), 0);
    auto* priority = new CDS_Priority;
    for (int i = 0; i < 2; ++i) {
        const RValue r = Real(i);
        priority->Add(&r, &r);
    }
    ASSERT_EQ(DsPriority_Table().Add(priority), 0);
    auto* grid = new CDS_Grid(4, 3);
    ASSERT_EQ(DsGrid_Table().Add(grid), 0);

    // The old string, held once more here, loses the list's reference.
    RValue old = RValue_Undefined();
    RValue_Assign(&old, list->Get(0));
    ASSERT_EQ(old.str->refcount, 2);
    // The second key in the contents' order.
    const RValue* key = map->FindNext(map->FindFirst());
    const double keyBefore = key->val;

    const struct {
        uint32_t kind, index, position, row;
        Bytes value;
        uint32_t replaced;
    } edits[] = {
        {0, 0, 0, 0, StringValue("new"), 1},
        {0, 0, 1, 0, RealValue(1), 0},  // one past the end
        {2, 0, 0, 0, RealValue(30), 1},
        {3, 0, 0, 0, StringValue("head"), 1},
        {3, 0, 3, 0, RealValue(1), 0},  // tail - head
        {1, 0, 1, 0, RealValue(-8), 1},
        {1, 0, 3, 0, RealValue(1), 0},
        // Every value kind but the text's is followed by a real.
        {4, 0, 1, 0, Cat({Le32({13}), F64(5)}), 1},
        {5, 0, 3, 2, Cat({Le32({7}), F64(-2)}), 1},
        {5, 0, 4, 2, RealValue(1), 0},  // x at the width
        {5, 0, 3, 3, RealValue(1), 0},  // y at the height
        {2, 0, 1, 0, Cat({Le32({2}), F64(20)}), 1},
        {2, 0, 2, 0, Cat({Le32({0x42}), F64(10)}), 1},
        // A freed or missing structure, a kind above the grid.
        {2, 1, 0, 0, RealValue(1), 0},
        {6, 0, 0, 0, RealValue(1), 0},
    };
    for (const auto& e : edits) {
        int64_t left = -1;
        EXPECT_EQ(Command(17, Cat({Le32({e.kind, e.index, e.position, e.row}), e.value}), &left), Le32({e.replaced}))
            << "kind " << e.kind << " at " << e.position << ", " << e.row;
        if (e.kind == 6) {
            EXPECT_EQ(left, 0) << "the value is read before the kind is looked at";
        }
    }

    EXPECT_EQ(TextAt(list->Get(0)), "new");
    EXPECT_EQ(list->Get(0)->str->refcount, 1);
    EXPECT_EQ(old.str->refcount, 1);
    RValue_ReleaseRefs(&old);
    EXPECT_EQ(list->Size(), 1);
    // The next pop and the next dequeue return the edited values.
    EXPECT_EQ(stack->Top()->val, 30);
    EXPECT_EQ(stack->Size(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(stack->FromTop(i)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(stack->FromTop(1)->val, 20);
    EXPECT_EQ(stack->FromTop(2)->val, 10);
    EXPECT_EQ(TextAt(queue->Head()), "head");
    EXPECT_EQ(queue->Size(), 3);
    // The map's key stays; its value changed.
    EXPECT_EQ(key->val, keyBefore);
    EXPECT_EQ(map->Find(key)->value.val, -8);
    EXPECT_EQ(map->Size(), 3);
    // The priority's value is the real sent; its priority stayed.
    EXPECT_EQ(priority->ValueAt(1)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(priority->ValueAt(1)->val, 5);
    EXPECT_EQ(priority->PriorityAt(1)->val, 1);
    // ds_grid_get (3, 2) reads the real.
    EXPECT_EQ(grid->Cell(3, 2)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(grid->Cell(3, 2)->val, -2);
    EXPECT_EQ(grid->Cell(2, 2)->Kind(), uint32_t(VALUE_REAL));

    // Truncated: a missing kind replaces nothing; a missing real stores -3.
    EXPECT_EQ(Command(17, {}), Le32({0}));
    EXPECT_EQ(Command(17, Le32({0, 0, 0, 0, 0})), Le32({1}));
    EXPECT_EQ(list->Get(0)->val, -3);
}

// A setter handed an array stores it as a script would: the grid gets its
// collector proxy and the array one more reference; the root stack is left
// as it was.
TEST_F(DebugDataStructureTest, ArraysStoredByASetterAreSeenByTheCollector)
{
    auto* grid = new CDS_Grid(2, 2);
    ASSERT_EQ(DsGrid_Table().Add(grid), 0);
    RValue array = RValue_Undefined();
    RValue_InitArray(&array);
    ASSERT_EQ(grid->Proxy(), nullptr);
    EXPECT_TRUE(Debug_SetDsGridValue(0, 1, 1, &array));
    EXPECT_NE(grid->Proxy(), nullptr);
    EXPECT_EQ(grid->Cell(1, 1)->arr, array.arr);
    EXPECT_EQ(array.arr->refcount, 2);
    EXPECT_EQ(GCRootStack_Depth(), 0);
    RValue_ReleaseRefs(&array);
}

}  // namespace
