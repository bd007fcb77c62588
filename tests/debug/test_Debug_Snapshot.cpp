// The debugger's data snapshot: the globals it lists, the self marker and
// the sections around them, compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Debug_Bytes.h"
#include "../script/Value_TestSupport.h"
#include "debug/Debug_Commands.h"
#include "debug/Debug_LogQueue.h"
#include "debug/VM_Exec.h"
#include "ds/DS_Table.h"
#include "script/IBuffer.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

using debug_bytes::Bytes;

using debug_bytes::Out;
using debug_bytes::Written;

// The fixture's teardown frees every object and forgets the global object.
class DebugSnapshotTest : public ValueFixture {
protected:
    static VXObjectBase* NewObject(int32_t kind)
    {
        return VXObjectBase_Alloc(0, VALUE_UNSET, kind, false);
    }
    // SlotAt makes the slot when the object has none for this id, so Set both creates and
    // overwrites.
    static void Set(VXObjectBase* object, int32_t id, const RValue& value)
    {
        RValue_Assign(object->SlotAt(id), &value);
    }
};

// Seven slots go in and three come out: the real, the assigned undefined and the struct.
TEST_F(DebugSnapshotTest, GlobalsLeaveOutMethodsUnsetAndBuiltins)
{
    VXObjectBase* global = NewObject(OBJECT_KIND_STRUCT);
    VXObjectBase* method = NewObject(OBJECT_KIND_METHOD);
    VXObjectBase* plain = NewObject(OBJECT_KIND_STRUCT);
    Variable_SetGlobalObject(global);
    Set(global, 100001, Real(2.5));
    global->SlotAt(100002);  // made, never assigned
    Set(global, 100003, RValue_Undefined());
    RValue m = RValue_Undefined();
    m.kind = VALUE_OBJECT;
    m.obj = method;
    Set(global, 100004, m);
    RValue s = RValue_Undefined();
    s.kind = VALUE_OBJECT;
    s.obj = plain;
    Set(global, 100005, s);
    // An object value with a null pointer is left out as well, although a plain undefined is
    // listed.
    RValue none = RValue_Undefined();
    none.kind = VALUE_OBJECT;
    none.obj = nullptr;
    Set(global, 100006, none);
    Set(global, 5, Real(9));  // a builtin variable's id

    IBuffer buffer(64, BUFFER_GROW, 1);
    Debug_WriteGlobals(&buffer, true);
    // Ids are written less 100000, so 100001, 100003 and 100005 appear as 1, 3 and 5 after the
    // count.
    Out expected;
    expected.U32(3).U32(1).Real(2.5).U32(3).U32(VALUE_UNDEFINED).U32(5).U32(VALUE_OBJECT).U64(
        reinterpret_cast<uintptr_t>(plain));
    expected.U32(0);
    EXPECT_EQ(Written(buffer), expected.bytes);

    // With listing off, a single zero word is the whole output.
    IBuffer off(64, BUFFER_GROW, 1);
    Debug_WriteGlobals(&off, false);
    EXPECT_EQ(Written(off), Out().U32(0).bytes);
}

TEST_F(DebugSnapshotTest, AStructSelfHasNoInstanceVariables)
{
    VXObjectBase* self = NewObject(OBJECT_KIND_STRUCT);
    const uint8_t code[8] = {};
    VMActivation running;
    running.codeBytes = code;
    running.instructionOffset = 4;
    running.self = self;
    // VM_Running gives a reference to the current activation. It is put back before the checks,
    // because running lives on this test's stack.
    VMActivation* const before = VM_Running();
    VM_Running() = &running;
    IBuffer buffer(64, BUFFER_GROW, 1);
    Debug_WriteSnapshot(&buffer, 0x20 | 0x10);
    VM_Running() = before;
    Out expected;
    expected.U64(reinterpret_cast<uintptr_t>(code)).U32(4);
    expected.U32(0xFFFFFFFF).U32(VALUE_OBJECT).U64(reinterpret_cast<uintptr_t>(self)).U32(0);
    expected.U32(0xFFFFFFFF).U32(VALUE_UNSET);
    expected.U32(0).U32(0).U32(0xFFFFFFFF);
    // Only the first 52 bytes are compared; what the snapshot writes after them is not checked
    // here.
    const Bytes written = Written(buffer);
    ASSERT_GE(written.size(), expected.bytes.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + long(expected.bytes.size())), expected.bytes);
}

// The log text and the pending error reach the debugger once; the table
// sizes count the slots handed out, a destroyed structure's included.
TEST_F(DebugSnapshotTest, LogTextAndPendingErrorGoOnceTableSizesStay)
{
    // Text captured by earlier tests would otherwise turn up in the baseline snapshot.
    IBuffer sink(64, BUFFER_GROW, 1);
    Debug_DrainCaptureText(&sink);
    Variable_SetGlobalObject(nullptr);
    VMActivation* const before = VM_Running();
    VM_Running() = nullptr;
    // The list is made before the baseline, so its slot is already counted there.
    const int32_t list = DsList_CreateIndex();
    ASSERT_GE(list, 0);
    auto snapshot = [] {
        IBuffer buffer(64, BUFFER_GROW, 1);
        Debug_WriteSnapshot(&buffer, 0);
        return Written(buffer);
    };
    const Bytes empty = snapshot();
    // An empty text takes 5 bytes, a length of 1 and its NUL. The baseline is thus 17 bytes up to
    // the log text's end, 24 copied below, 16 of zero words and 5 for the empty error.
    ASSERT_EQ(empty.size(), 62u);

    Debug_CaptureConsoleText("line");
    Debug_SetPendingErrorText("boom");
    ASSERT_TRUE(DsList_DestroyIndex(list));
    const Bytes first = snapshot();
    const Bytes second = snapshot();
    VM_Running() = before;

    Out expected;
    expected.U64(~uint64_t(0)).U32(0).U32(5);
    for (char c : {'l', 'i', 'n', 'e', '\0'}) expected.bytes.push_back(uint8_t(c));
    // These 24 bytes hold the table sizes. Taken from before the list was destroyed, they match
    // only if its slot still counts.
    expected.bytes.insert(expected.bytes.end(), empty.begin() + 17, empty.begin() + 41);
    expected.U32(0).U32(0).U32(0).U32(0).U32(5);
    for (char c : {'b', 'o', 'o', 'm', '\0'}) expected.bytes.push_back(uint8_t(c));
    EXPECT_EQ(first, expected.bytes);
    // The first snapshot used up both texts, so the second equals the baseline again.
    EXPECT_EQ(second, empty);
}

}  // namespace
