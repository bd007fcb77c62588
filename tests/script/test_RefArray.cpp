// Script arrays: growth, index errors, copy on write between owners, and
// element writes whose value lives in the same array.
#include "Value_TestSupport.h"

#include <cstring>
#include <functional>
#include <utility>

#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"

namespace {

using RefArrayTest = ValueFixture;

// Returns an empty array holding one reference, which passes to the caller. Each test that uses it
// ends with RValue_ReleaseRefs.
RValue NewArrayValue()
{
    RValue v = RValue_Undefined();
    RValue_InitArray(&v);
    return v;
}

TEST_F(RefArrayTest, WritingPastTheEndGrowsWithZeroElements)
{
    RValue a = NewArrayValue();
    // Index 9 makes the length 10. The slot points into the array's store, so it should be written
    // before another write can grow the array and move the store.
    RValue* slot = RValue_ArrayGetForWrite(&a, 9);
    ASSERT_NE(slot, nullptr);
    slot->AssignReal(7);
    ASSERT_EQ(a.arr->Length(), 10);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.arr->ElementAt(i)->Kind(), VALUE_REAL);
        EXPECT_EQ(a.arr->ElementAt(i)->val, 0.0);
    }
    EXPECT_EQ(a.arr->ElementAt(9)->val, 7.0);
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, BadIndicesAreErrorsAndWriteNothing)
{
    RValue a = NewArrayValue();
    EXPECT_EQ(RValue_ArrayGetForWrite(&a, -1), nullptr);
    EXPECT_EQ(LastError(), "index out of bounds request -1 maximum size is 0");
    EXPECT_EQ(a.arr->Length(), 0);

    // A grossly large index is refused before any allocation is tried.
    EXPECT_EQ(RValue_ArrayGetForWrite(&a, INT32_MAX), nullptr);
    EXPECT_NE(LastError().find("beyond the largest array size"), std::string::npos);
    EXPECT_EQ(a.arr->Length(), 0);

    RValue five = Real(5);
    // The index error is a shared record that may still be set from an earlier call. Clearing it
    // first ties the flag and the index -3 to the store below.
    Variable_IndexError() = VariableIndexError{};
    EXPECT_FALSE(a.ArraySetElement(&five, nullptr, -3));
    EXPECT_TRUE(Variable_IndexError().set);
    EXPECT_EQ(Variable_IndexError().index, -3);
    EXPECT_EQ(a.arr->Length(), 0);

    // On success this call leaves the array on the root stack for the caller to pop. A failed call
    // must push nothing, since a caller that gets no slot has nothing to pop.
    EXPECT_EQ(a.ArrayElementForWrite(-1), nullptr);
    EXPECT_EQ(GCRootStack_Depth(), 0);  // nothing pushed without a slot
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, ReadErrorsNameTheIndexAndLength)
{
    RValue a = NewArrayValue();
    // Called for its growth alone: asking for index 2 makes the length 3, so index 3 below is the
    // first one past the end.
    RValue_ArrayGetForWrite(&a, 2);
    EXPECT_EQ(a.ArrayElementForRead(3), nullptr);
    EXPECT_EQ(LastError(), "index out of bounds request 3 maximum size is 3");
    RValue n = Real(1);
    // Reading an index of a non-array reports the error but hands back the value itself, whereas
    // an unset value gives null.
    EXPECT_EQ(n.ArrayElementForRead(0), &n);
    EXPECT_EQ(LastError(), "trying to index variable that is not an array");
    RValue unset = Kind(VALUE_UNSET);
    EXPECT_EQ(RValue_ArrayElementAt(&unset, 0), nullptr);
    EXPECT_EQ(LastError(), "ARRAY argument is unset");
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, AppendingInALoopReallocatesRarely)
{
    RValue a = NewArrayValue();
    int moves = 0;
    const RValue* store = nullptr;
    for (int i = 0; i < 100000; ++i) {
        RValue_ArrayGetForWrite(&a, i)->AssignInt(i);
        // Counts changes of the store's address, including the first allocation. Doubling the
        // capacity would need about 17 steps to hold 100000 elements, while growing by 1000 at a
        // time could take 100, so the bound of 40 requires growth in proportion to the size.
        if (a.arr->items != store) {
            ++moves;
            store = a.arr->items;
        }
    }
    EXPECT_EQ(a.arr->Length(), 100000);
    EXPECT_LT(moves, 40);
    EXPECT_EQ(a.arr->ElementAt(99999)->val, 99999.0);
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, ShrinkingReleasesAndRegrowingReadsZero)
{
    RValue a = NewArrayValue();
    ScriptVar text("kept");
    for (int i = 0; i < 4; ++i) RValue_Assign(RValue_ArrayGetForWrite(&a, i), &text.Value());
    // One reference belongs to the variable and four to the elements. Cutting the length to 1 must
    // release three of them, leaving 2.
    EXPECT_EQ(text.Value().str->refcount, 5);
    ASSERT_TRUE(RefArray_SetLength(a.arr, 1));
    EXPECT_EQ(text.Value().str->refcount, 2);
    // Slots 1 and 2 held the string before the cut. After growing again they must read as real 0,
    // not as the released references.
    ASSERT_TRUE(RefArray_SetLength(a.arr, 3));
    EXPECT_EQ(a.arr->ElementAt(2)->Kind(), VALUE_REAL);
    EXPECT_EQ(a.arr->ElementAt(2)->val, 0.0);
    RValue_ReleaseRefs(&a);
}

// The store's spare slots may hold anything; whichever writer grows the
// length into them, the elements it skips read as 0 and the one it writes
// holds the value (here an element of the same array).
TEST_F(RefArrayTest, GrowingIntoSpareSlotsMakesThemZeroWhicheverWriterGrows)
{
    using Grow = std::function<void(RValue* a, int32_t index)>;
    // Every writer stores element 0 at index i through a pointer into the same array. That pointer
    // stays valid here because the spare slots let the array grow without moving its store.
    const std::pair<const char*, Grow> writers[] = {
        {"element slot", [](RValue* a, int32_t i) { RValue_Assign(RValue_ArrayGetForWrite(a, i), a->arr->ElementAt(0)); }},
        {"indexed write", [](RValue* a, int32_t i) { RValue_SetIndexed(a, a->arr->ElementAt(0), nullptr, i); }},
        {"element store", [](RValue* a, int32_t i) { a->ArraySetElement(a->arr->ElementAt(0), nullptr, i); }},
        {"length", [](RValue* a, int32_t i) {
             ASSERT_TRUE(RefArray_SetLength(a->arr, i + 1));
             RValue_Assign(a->arr->ElementAt(i), a->arr->ElementAt(0));
         }},
    };
    for (const auto& [name, grow] : writers) {
        SCOPED_TRACE(name);
        RValue a = NewArrayValue();
        RValue_ArrayGetForWrite(&a, 0)->AssignReal(42);
        RefDynamicArrayOfRValue* array = a.arr;
        // Appends until three spare slots follow the elements.
        while (array->capacity - array->length < 3) RValue_ArrayGetForWrite(&a, array->length)->AssignReal(1);
        const int32_t length = array->length;
        // Fills just the slots behind the current length with a non-zero pattern, so a writer that
        // skips clearing them is noticed. The live elements stay intact.
        std::memset(static_cast<void*>(array->items + length), 0xAB,
                    size_t(array->capacity - length) * sizeof(RValue));
        const RValue* store = array->items;
        // Writing at length + 2 skips two slots and uses the third, which is why three spare ones
        // were needed. With length 5 the write goes to index 7 and the length becomes 8.
        grow(&a, length + 2);
        ASSERT_EQ(a.arr, array);
        EXPECT_EQ(array->items, store);  // grown within the store
        ASSERT_EQ(array->Length(), length + 3);
        for (int32_t i = length; i < length + 2; ++i) {
            EXPECT_EQ(array->ElementAt(i)->Kind(), VALUE_REAL);
            // Compares all 64 bits, so a negative zero would not pass as a cleared slot.
            EXPECT_EQ(array->ElementAt(i)->v64, 0);
        }
        EXPECT_EQ(array->ElementAt(length + 2)->val, 42.0);
        RValue_ReleaseRefs(&a);
    }
}

// Two plain structs stand for two instances running code.
struct CopyOnWrite : ValueFixture {
    VXObjectBase* first = nullptr;
    VXObjectBase* second = nullptr;
    void SetUp() override
    {
        // The override replaces the base version, so the base has to be called explicitly, and
        // before the allocations.
        ValueFixture::SetUp();
        first = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        second = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    }
};

TEST_F(CopyOnWrite, OwnerWritesInPlaceAndOtherWriterGetsItsOwnCopy)
{
    RValue mine = RValue_Undefined();
    RValue theirs = RValue_Undefined();
    {
        ScriptOwnerScope running(first);
        RValue_ArrayGetForWrite(&mine, 0)->AssignReal(1);
        RValue_Assign(&theirs, &mine);  // handed to the second instance
        ASSERT_EQ(mine.arr, theirs.arr);
        // Two values share the record at this point, but the running instance owns it, so no copy
        // is made and theirs sees the 2 as well.
        RValue_ArrayGetForWrite(&mine, 0)->AssignReal(2);  // the owner: in place
        EXPECT_EQ(mine.arr, theirs.arr);
    }
    {
        ScriptOwnerScope running(second);
        // The second instance does not own the record and it has another holder, so the write goes
        // to a new copy owned by second. The old record loses one reference, leaving each with a
        // count of 1.
        RValue_ArrayGetForWrite(&theirs, 0)->AssignReal(3);
        ASSERT_NE(mine.arr, theirs.arr);
        EXPECT_EQ(theirs.arr->owner, second);
        EXPECT_EQ(theirs.arr->refcount, 1);
        EXPECT_EQ(mine.arr->refcount, 1);
    }
    EXPECT_EQ(mine.arr->ElementAt(0)->val, 2.0);
    EXPECT_EQ(theirs.arr->ElementAt(0)->val, 3.0);
    RValue_ReleaseRefs(&mine);
    RValue_ReleaseRefs(&theirs);
}

TEST_F(CopyOnWrite, SoleHolderAndSwitchedOffWriteInPlace)
{
    RValue a = RValue_Undefined();
    {
        ScriptOwnerScope running(first);
        RValue_ArrayGetForWrite(&a, 0)->AssignReal(1);
    }
    RefDynamicArrayOfRValue* original = a.arr;
    {
        ScriptOwnerScope running(second);
        RValue_ArrayGetForWrite(&a, 0)->AssignReal(2);  // refcount 1: no copy
        EXPECT_EQ(a.arr, original);

        RValue other = RValue_Undefined();
        RValue_Assign(&other, &a);
        // The array is shared again and second is not its owner, which would normally force a
        // copy. With the switch off the write stays in place and shows through other.
        RefArray_SetCopyOnWrite(false);
        RValue_ArrayGetForWrite(&a, 0)->AssignReal(3);
        EXPECT_EQ(a.arr, original);
        EXPECT_EQ(other.arr->ElementAt(0)->val, 3.0);
        RValue_ReleaseRefs(&other);
    }
    RValue_ReleaseRefs(&a);
}

TEST_F(CopyOnWrite, CopiedElementsAreCountedAndTheCopyIsNotImmutable)
{
    RValue a = RValue_Undefined();
    ScriptVar text("shared");
    {
        ScriptOwnerScope running(first);
        RValue_Assign(RValue_ArrayGetForWrite(&a, 0), &text.Value());
    }
    a.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    RValue b = RValue_Undefined();
    RValue_Assign(&b, &a);
    {
        ScriptOwnerScope running(second);
        // The copy has to be made before the immutable check, because the flag belongs to the
        // shared record and not to the writer's new one. The check in the other order would report
        // an error here.
        RValue_ArrayGetForWrite(&b, 1)->AssignReal(1);
    }
    EXPECT_TRUE(s_errors.empty());
    EXPECT_NE(a.arr, b.arr);
    // One reference each for the variable, element 0 of a and element 0 of the copy.
    EXPECT_EQ(text.Value().str->refcount, 3);
    EXPECT_EQ(b.arr->arrayFlags, 0u);
    {
        ScriptOwnerScope running(first);
        RValue_ArrayGetForWrite(&a, 0);
    }
    EXPECT_EQ(LastError(), "Unable to write to immutable array");
    RValue_ReleaseRefs(&a);
    RValue_ReleaseRefs(&b);
}

TEST_F(RefArrayTest, StoringAnElementIntoTheSameArrayWhileItGrows)
{
    RValue a = NewArrayValue();
    RValue_SetString(RValue_ArrayGetForWrite(&a, 0), "first");
    // Element 0 is passed by pointer into the store that index 1000 moves.
    ASSERT_TRUE(a.ArraySetElement(a.arr->ElementAt(0), nullptr, 1000));
    EXPECT_STREQ(RValue_StringText(a.arr->ElementAt(1000)), "first");
    // And onto itself.
    ASSERT_TRUE(a.ArraySetElement(a.arr->ElementAt(0), nullptr, 0));
    EXPECT_STREQ(RValue_StringText(a.arr->ElementAt(0)), "first");
    // The references come from elements 0 and 1000. Storing element 0 onto itself must neither
    // drop its string nor count it twice.
    EXPECT_EQ(a.arr->ElementAt(0)->str->refcount, 2);
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, ElementWriteOfCompiledCodeKeepsTheArrayOnTheRootStack)
{
    RValue a = NewArrayValue();
    RValue* slot = a.ArrayElementForWrite(4);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(GCRootStack_Top(), a.arr);
    slot->AssignReal(1);
    // The caller removes the array from the root stack once the element has been written.
    GCRootStack_PopOne();
    EXPECT_EQ(a.arr->Length(), 5);
    RValue_ReleaseRefs(&a);
}

TEST_F(RefArrayTest, CopyRangeCountsElementsAndMovesTheCallersReference)
{
    RValue a = NewArrayValue();
    ScriptVar text("x");
    for (int i = 0; i < 5; ++i) RValue_Assign(RValue_ArrayGetForWrite(&a, i), &text.Value());
    a.arr->IncRef();  // the reference the caller moves to the copy
    // The count is cut to what remains after the start: 5 elements from index 1 leave 4. The extra
    // reference taken above is used up by the call, so a.arr returns to 1.
    RefDynamicArrayOfRValue* copy = RefDynamicArrayOfRValue::CopyRange(a.arr, nullptr, 1, INT32_MAX);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Length(), 4);
    EXPECT_EQ(copy->refcount, 1);
    EXPECT_EQ(a.arr->refcount, 1);
    // One reference for the variable, five for the source's elements and four for the copied ones
    // make 10.
    EXPECT_EQ(text.Value().str->refcount, 10);
    EXPECT_EQ(RefDynamicArrayOfRValue::CopyRange(nullptr, nullptr, 0, 1), nullptr);
    RValue_ReleaseRefs(&a);
}

}  // namespace
