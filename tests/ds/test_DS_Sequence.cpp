// ds_stack, ds_queue and ds_priority: order, compaction, ties, moves.
#include "DS_TestSupport.h"
#include "ds/DS_Sequence.h"

namespace {

using DsSequenceTest = DsFixture;

TEST_F(DsSequenceTest, StackPopsInReverseAndPushNeedsAValue)
{
    // Popping an empty stack gives undefined rather than an error. The errors are cleared before
    // each failing call below, so the message checked can only come from that call.
    const double s = Real("ds_stack_create", {});
    Call("ds_stack_push", {s, 1.0, 2.0, 3.0});
    EXPECT_EQ(Real("ds_stack_top", {s}), 3);
    EXPECT_EQ(Real("ds_stack_pop", {s}), 3);
    EXPECT_EQ(Real("ds_stack_pop", {s}), 2);
    EXPECT_EQ(Real("ds_stack_pop", {s}), 1);
    EXPECT_EQ(Call("ds_stack_pop", {s}).Kind(), VALUE_UNDEFINED);
    s_errors.clear();
    // The stack is still alive here: a push that brings only the index fails with the same message
    // as a dead index.
    Call("ds_stack_push", {s});
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
    Call("ds_stack_destroy", {s});
    s_errors.clear();
    Call("ds_stack_destroy", {s});
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
}

TEST_F(DsSequenceTest, QueueCompactsPastSixteenAndHalf)
{
    // The class is used directly because the head and end indices are not among the results of the
    // builtins.
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) {
        const ScriptVar v(static_cast<double>(i));
        q.Enqueue(&v.Value());
    }
    for (int i = 0; i < 17; ++i) {
        RValue out = RValue_Undefined();
        DsValue_MoveOut(&out, q.Dequeue());
        EXPECT_EQ(out.val, i);
    }
    EXPECT_EQ(q.HeadIndex(), 17);  // 17 is not above 40 / 2
    // The head passes 18, 19 and 20 without effect. The fourth dequeue makes it 21, above both 16
    // and 40 / 2, so the 40 - 21 = 19 remaining elements move down to slot 0.
    for (int i = 17; i < 21; ++i) {
        RValue out = RValue_Undefined();
        DsValue_MoveOut(&out, q.Dequeue());
        EXPECT_EQ(out.val, i);
    }
    EXPECT_EQ(q.HeadIndex(), 0);
    EXPECT_EQ(q.EndIndex(), 19);
    EXPECT_EQ(q.Head()->val, 21);

    // Five dequeued to empty: no compaction. Thirty: compacted at the 17th
    // (17 > 30 / 2), leaving 13, which then run out without another.
    CDS_Queue five;
    CDS_Queue thirty;
    const ScriptVar v(1.0);
    for (int i = 0; i < 5; ++i) five.Enqueue(&v.Value());
    for (int i = 0; i < 30; ++i) thirty.Enqueue(&v.Value());
    // Dequeue returns null once the queue is empty, which ends both loops.
    while (five.Dequeue()) {}
    while (thirty.Dequeue()) {}
    // 5 is above 5 / 2 but not above 16, so the head stays where it ran out. The 13 left in the
    // other queue end the same way.
    EXPECT_EQ(five.HeadIndex(), 5);
    EXPECT_EQ(thirty.HeadIndex(), 13);
    EXPECT_EQ(thirty.EndIndex(), 13);
}

// Long queues (across storage chunks): order, compaction, copies and the
// text form, including the slots a clear leaves undefined.
TEST_F(DsSequenceTest, LongQueuesKeepOrderAndTheirTextForm)
{
    const double q = Real("ds_queue_create", {});
    for (int i = 0; i < 3000; ++i) Call("ds_queue_enqueue", {q, double(i)});
    // Compaction comes at the 1501st dequeue (1501 > 3000 / 2) and leaves 1499 elements. The other
    // 99 dequeues only move the head, so the size is 1499 - 99 = 1400 and the text written below
    // has a head that is not 0.
    for (int i = 0; i < 1600; ++i) ASSERT_EQ(Real("ds_queue_dequeue", {q}), i);
    EXPECT_EQ(Real("ds_queue_size", {q}), 1400);
    const double copy = Real("ds_queue_create", {});
    Call("ds_queue_copy", {copy, q});
    const double read = Real("ds_queue_create", {});
    Call("ds_queue_read", {read, Text("ds_queue_write", {q}).c_str()});
    // The text holds the indices and every slot, so equal texts mean that the copy and the queue
    // read back match in layout as well as in elements.
    EXPECT_EQ(Text("ds_queue_write", {copy}), Text("ds_queue_write", {q}));
    EXPECT_EQ(Text("ds_queue_write", {read}), Text("ds_queue_write", {q}));
    for (int i = 1600; i < 3000; ++i) ASSERT_EQ(Real("ds_queue_dequeue", {read}), i);

    // Clearing drops the capacity to 0 along with both indices, so the text is the tag and three
    // zero fields. The next enqueue brings the capacity back to 16.
    Call("ds_queue_clear", {q});
    EXPECT_EQ(Text("ds_queue_write", {q}), "CB000000000000000000000000000000");
    Call("ds_queue_enqueue", {q, 1.0});
    // Capacity 16: the element, then 15 slots the clear left undefined.
    const std::string text = Text("ds_queue_write", {q});
    // Four little-endian fields: the tag 203, end 1, head 0 and capacity 16. After them the
    // element takes 24 digits, a kind and the eight bytes of 1.0, while an undefined slot takes 8
    // digits, its kind alone. That gives 32 + 24 + 15 * 8 = 176.
    EXPECT_EQ(text.substr(0, 32), "CB000000010000000000000010000000");
    EXPECT_EQ(text.substr(32, 24), "00000000000000000000F03F");
    EXPECT_EQ(text.substr(56, 8), "05000000");
    EXPECT_EQ(text.size(), 56u + 15 * 8);
}

TEST_F(DsSequenceTest, QueueMovesStringsOutAndEnqueueWithoutValuesIsSilent)
{
    const double q = Real("ds_queue_create", {});
    Call("ds_queue_enqueue", {q, "a", "b"});
    EXPECT_EQ(Text("ds_queue_tail", {q}), "b");
    EXPECT_EQ(Text("ds_queue_dequeue", {q}), "a");
    EXPECT_EQ(Text("ds_queue_dequeue", {q}), "b");
    EXPECT_EQ(Call("ds_queue_head", {q}).Kind(), VALUE_UNDEFINED);
    s_errors.clear();
    // Unlike ds_stack_push, an enqueue that brings only the index reports nothing.
    Call("ds_queue_enqueue", {q});
    EXPECT_TRUE(s_errors.empty());
    Call("ds_queue_destroy", {q});
    // The size of a destroyed queue is undefined, not 0, so it can be told from an empty queue.
    EXPECT_EQ(Call("ds_queue_size", {q}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsSequenceTest, PriorityTiesGoToTheLowestPosition)
{
    const double p = Real("ds_priority_create", {});
    Call("ds_priority_add", {p, "a", 5.0});
    Call("ds_priority_add", {p, "b", 5.0});
    Call("ds_priority_add", {p, "c", 1.0});
    // a and b share priority 5, and a wins because it sits at position 0.
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "a");
    EXPECT_EQ(Text("ds_priority_delete_max", {p}), "a");
    // c moved into position 0, so b is the first maximum now.
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "b");
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "c");
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "zz"}).Kind(), VALUE_UNDEFINED);
    Call("ds_priority_add", {p, "b", 9.0});
    // The entries are now c 1, b 0 and b 9, so b is both the minimum and the maximum. Had both b
    // entries changed, c would be the maximum.
    Call("ds_priority_change_priority", {p, "b", 0.0});  // the first b only
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "b");
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "b");
    Call("ds_priority_clear", {p});
    // Deleting from an empty priority queue gives the real 0, whereas finding in one gives
    // undefined.
    const ScriptVar none = Call("ds_priority_delete_min", {p});
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.Real(), 0);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsSequenceTest, CopiesAreIndependent)
{
    // In each of the three parts the source is changed after the copy and the copy is then
    // inspected. With shared storage, the dequeue from a would leave b with size 1 and y at its
    // head.
    const double a = Real("ds_queue_create", {});
    const double b = Real("ds_queue_create", {});
    Call("ds_queue_enqueue", {a, "x", "y"});
    Call("ds_queue_copy", {b, a});
    Call("ds_queue_dequeue", {a});
    EXPECT_EQ(Real("ds_queue_size", {b}), 2);
    EXPECT_EQ(Text("ds_queue_head", {b}), "x");
    const double s = Real("ds_stack_create", {});
    const double t = Real("ds_stack_create", {});
    Call("ds_stack_push", {s, "p"});
    Call("ds_stack_copy", {t, s});
    Call("ds_stack_clear", {s});
    EXPECT_EQ(Text("ds_stack_pop", {t}), "p");
    const double p = Real("ds_priority_create", {});
    const double q = Real("ds_priority_create", {});
    Call("ds_priority_add", {p, "v", 2.0});
    Call("ds_priority_copy", {q, p});
    Call("ds_priority_delete_value", {p, "v"});
    EXPECT_EQ(Real("ds_priority_size", {q}), 1);
    EXPECT_EQ(Real("ds_priority_find_priority", {q, "v"}), 2);
}

}  // namespace
