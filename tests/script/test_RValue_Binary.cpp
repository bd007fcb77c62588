// The binary form of values: round trips, cycles on write, and reads of
// damaged data that must fail cleanly.
#include "Value_TestSupport.h"
#include "script/IBuffer.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

using BinaryTest = ValueFixture;

// [1, "two", [int32 3, [int64 2^40]], true]
ScriptVar NestedValue()
{
    ScriptVar inner = ScriptVar::NewArray();
    // Adopt wraps a raw value directly, which keeps the int32 kind; the plain number constructor
    // used below makes a real.
    inner[0] = ScriptVar::Adopt(ValueFixture::Int32(3));
    ScriptVar innermost = ScriptVar::NewArray();
    innermost[0] = ScriptVar::Adopt(ValueFixture::Int64(int64_t(1) << 40));
    inner[1] = innermost;
    ScriptVar outer = ScriptVar::NewArray();
    outer[0] = ScriptVar(1.0);
    outer[1] = ScriptVar("two");
    outer[2] = inner;
    outer[3] = ScriptVar(true);
    return outer;
}

TEST_F(BinaryTest, ValuesComeBackAsWritten)
{
    RValue ptr = Kind(VALUE_PTR);
    // Uses bits above the low 32, so a pointer cut to 32 bits on its way through the buffer would
    // show. The address is only carried as a number.
    ptr.v64 = 0x123456789ABCDEFll;
    RValue ref = Kind(VALUE_REF);
    ref.v64 = int64_t(kInstanceRefBits | 100005);
    RValue object = Kind(VALUE_OBJECT);
    object.obj = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    ScriptVar nested = NestedValue();
    ScriptVar text("h\xC3\xA9llo");
    // These are bitwise copies that count nothing, so text and nested have to stay alive for as
    // long as the array is used.
    const RValue values[] = {Real(-2.5),  ScriptVar(true).Value(), text.Value(), Int32(-9),
                             Int64(-1),   ptr,                     ref,          Kind(VALUE_UNDEFINED),
                             nested.Value(), object};
    IBuffer buffer;
    // All values go into one buffer back to back. Each read must therefore consume exactly what
    // its write produced, or the next value starts in the wrong place.
    for (const RValue& v : values) RValue_WriteToBuffer(&v, &buffer);
    buffer.Seek(0, 0);
    for (const RValue& v : values) {
        RValue back = RValue_Undefined();
        ASSERT_TRUE(RValue_ReadFromBuffer(&back, &buffer));
        ASSERT_EQ(back.Kind(), v.Kind());
        if (v.Kind() == VALUE_OBJECT) {
            EXPECT_EQ(back.obj, nullptr);  // objects are not saved
        } else {
            // Comparing the texts covers nested arrays without walking them by hand.
            EXPECT_EQ(TextOf(back), TextOf(v));
        }
        if (v.Kind() == VALUE_PTR || v.Kind() == VALUE_INT64 || v.Kind() == VALUE_REF) {
            EXPECT_EQ(back.v64, v.v64);
        }
        // A string or array read back is a new reference held by a plain RValue, so it is released
        // on each pass.
        RValue_ReleaseRefs(&back);
    }
    EXPECT_EQ(buffer.BytesLeft(), 0);
}

TEST_F(BinaryTest, AnArrayThatContainsItselfIsWrittenOnce)
{
    ScriptVar a = ScriptVar::NewArray();
    a[0] = ScriptVar(1.0);
    a[1] = a;
    IBuffer buffer;
    RValue_WriteToBuffer(&a.Value(), &buffer);
    buffer.Seek(0, 0);
    ScriptVar back;
    ASSERT_TRUE(RValue_ReadFromBuffer(&back.Value(), &buffer));
    // The outer array is written in full. When the writer meets it again as its own element it
    // puts an empty array there, which ends the recursion but loses the cycle on reading.
    EXPECT_EQ(TextOf(back.Value()), "[ 1,[  ] ]");
}

TEST_F(BinaryTest, EveryTruncationFailsCleanly)
{
    ScriptVar nested = NestedValue();
    IBuffer full;
    RValue_WriteToBuffer(&nested.Value(), &full);
    // Tries every length from 0 to one byte short of the full size, so the cuts fall between
    // fields as well as inside them and at each depth of the nesting.
    for (int64_t cut = 0; cut < full.UsedSize(); ++cut) {
        IBuffer truncated;
        // Written afresh on each pass because Truncate shortens the buffer itself.
        RValue_WriteToBuffer(&nested.Value(), &truncated);
        truncated.Truncate(cut);
        truncated.Seek(0, 0);
        // Starts with a text, so the undefined kind afterwards shows that a failed read neither
        // keeps the old value nor leaves a half-read one.
        ScriptVar back("previous");
        EXPECT_FALSE(RValue_ReadFromBuffer(&back.Value(), &truncated)) << "cut at " << cut;
        EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);
    }
}

TEST_F(BinaryTest, ACountBeyondTheDataLeftIsRefused)
{
    IBuffer buffer;
    // Builds the data by hand in the order the reader expects: kind word, element count, elements.
    // The count claims 2147483647 elements while only one 4-byte word follows.
    RValue word = Real(VALUE_ARRAY);
    buffer.Write(BUFFER_U32, &word);
    RValue count = Real(2147483647.0);
    buffer.Write(BUFFER_S32, &count);
    RValue element = Real(0);
    buffer.Write(BUFFER_U32, &element);
    buffer.Seek(0, 0);
    RValue back = RValue_Undefined();
    EXPECT_FALSE(RValue_ReadFromBuffer(&back, &buffer));
    EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);

    IBuffer unknown;
    // 77 is no kind of value, so the read fails at the first word.
    RValue badKind = Real(77);
    unknown.Write(BUFFER_U32, &badKind);
    unknown.Seek(0, 0);
    EXPECT_FALSE(RValue_ReadFromBuffer(&back, &unknown));
}

TEST_F(BinaryTest, ReadingReleasesWhatItOverwrites)
{
    ScriptVar keep("old");
    RValue target;
    // Raises the count to 2, so the drop to 1 after the read can only come from target letting the
    // text go.
    RValue_CopyInit(&target, &keep.Value());
    ASSERT_EQ(keep.Value().str->refcount, 2);
    IBuffer buffer;
    RValue n = Real(4);
    RValue_WriteToBuffer(&n, &buffer);
    buffer.Seek(0, 0);
    ASSERT_TRUE(RValue_ReadFromBuffer(&target, &buffer));
    EXPECT_EQ(keep.Value().str->refcount, 1);
    EXPECT_EQ(target.val, 4.0);
}

}  // namespace
