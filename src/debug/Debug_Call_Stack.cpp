// The call stack, locals and member sections and command 8
// (Debug_Call_Stack.h).
#include "debug/Debug_Call_Stack.h"

#include <cstring>
#include <vector>

#include "debug/Debug_Members.h"
#include "debug/Debug_Values.h"
#include "debug/VM_Exec.h"
#include "host/Error.h"
#include "script/Code_Buffer_Cache.h"
#include "script/IBuffer.h"
#include "script/Object_Semantics.h"
#include "script/Script_Exception.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// A prototype chain longer than this is taken as a cycle.
constexpr int32_t kMaxPrototypeSteps = 4096;

void WriteArguments(IBuffer* buffer, const uint8_t* at, int32_t count)
{
    if (count < 0 || !at) count = 0;
    Debug_WriteU32(buffer, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue value;
        std::memcpy(&value, at + 16 * size_t(i), sizeof value);
        Debug_WriteValue(&value, buffer);
    }
}

void WriteRecord(IBuffer* buffer, const uint8_t* code, int32_t pc, VXObjectBase* self, VXObjectBase* other,
                 const uint8_t* arguments, int32_t argumentCount, VXObjectBase* locals)
{
    Debug_WriteU64(buffer, reinterpret_cast<uintptr_t>(code));
    Debug_WriteU32(buffer, uint32_t(pc));
    Debug_WriteObjectRef(buffer, self);
    Debug_WriteObjectRef(buffer, other);
    WriteArguments(buffer, arguments, argumentCount);
    Debug_WriteLocals(buffer, locals, true);
}

// The callers of one run, innermost first, at most kDebugFramesPerRun.
void WriteCallers(IBuffer* buffer, DebugCountedSection& frames, const VMActivation* a)
{
    const uint8_t* end = VM_StackEnd(a);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(a->frame);
    const int32_t limit = a->callDepth < kDebugFramesPerRun ? a->callDepth : kDebugFramesPerRun;
    for (int32_t n = 0; n < limit && at; ++n) {
        const VMFrame frame = VM_LoadFrame(at);
        if (!frame.savedBuffer) break;
        WriteRecord(buffer, frame.savedBuffer->code, frame.savedPc, frame.savedSelf, frame.savedOther,
                    end - frame.savedArgumentsOffset, frame.savedArgumentCount, frame.savedLocals);
        frames.Add();
        at = frame.savedFrameOffset < 0 ? nullptr : end - frame.savedFrameOffset;
    }
}

// A member's value as reading it gives: an accessor's getter runs with the
// opened object as self. The getter runs with errors suppressed; one that
// fails or throws shows as undefined, and the error state is as it was.
void ReadMember(VXObjectBase* object, const RValue* slot, RValue* out)
{
    ErrorState& errors = Error_State();
    const bool suppressed = errors.suppressed;
    const bool occurred = errors.errorOccurred;
    errors.suppressed = true;
    errors.errorOccurred = false;
    try {
        if (JS_IsAccessor(slot)) JS_CallGetter(object, out, slot);
        else RValue_GetIndexed(out, const_cast<RValue*>(slot), object, kNoArrayIndex, false, false);
    } catch (const VXDVLException&) {
        RValue_ReleaseRefs(out);
        *out = RValue_Undefined();
    }
    if (errors.errorOccurred) {
        RValue_ReleaseRefs(out);
        *out = RValue_Undefined();
    }
    errors.suppressed = suppressed;
    errors.errorOccurred = occurred;
}

bool AddsNothing(const VXObjectBase* object)
{
    if (!Debug_HasMembers(object)) return true;
    const char* name = object->className;
    return name && (std::strcmp(name, "[[Instance]]") == 0 || std::strcmp(name, "[[Method]]") == 0);
}

}  // namespace

void Debug_WriteLocals(IBuffer* buffer, VXObjectBase* object, bool enabled)
{
    DebugCountedSection section(buffer);
    if (enabled)
        Debug_VisitOwnMembers(object, [&](int32_t id, const RValue* value) {
            Debug_WriteS32(buffer, id);
            Debug_WriteValue(value, buffer);
            section.Add();
        });
    section.Finish();
}

void Debug_WriteCallStack(IBuffer* buffer, VMActivation* newest, bool enabled)
{
    if (!enabled) {
        Debug_WriteU32(buffer, 0xFFFFFFFFu);
        return;
    }
    if (newest) WriteArguments(buffer, reinterpret_cast<const uint8_t*>(newest->arguments), newest->argumentCount);
    else Debug_WriteU32(buffer, 0);
    DebugCountedSection frames(buffer);
    for (const VMActivation* a = newest; a; a = a->outer) {
        if (a != newest) {
            // An older run stands in the instruction that started the
            // newer one.
            WriteRecord(buffer, a->codeBytes, a->instructionOffset, a->self, a->other,
                        reinterpret_cast<const uint8_t*>(a->arguments), a->argumentCount, a->locals);
            frames.Add();
        }
        WriteCallers(buffer, frames, a);
    }
    frames.Finish();
}

void Debug_WriteMembers(IBuffer* buffer, VXObjectBase* object, bool enabled)
{
    DebugCountedSection section(buffer);
    VXObjectBase* opened = object;
    std::vector<int32_t> ids;
    for (int32_t step = 0; enabled && object && step < kMaxPrototypeSteps; ++step, object = object->prototype) {
        if (AddsNothing(object)) continue;
        // A getter may add members (and so move the map's entries): the ids
        // are taken first and each slot is looked up again before it is read.
        ids.clear();
        Debug_VisitOwnMembers(object, [&](int32_t id, const RValue*) { ids.push_back(id); });
        for (int32_t id : ids) {
            const RValue* slot = object->FindSlot(id);
            if (!slot || slot->Kind() == VALUE_UNSET) continue;
            Debug_WriteString(buffer, Variable_GetName(id));
            if (slot->Kind() == VALUE_UNDEFINED) {
                Debug_WriteValue(slot, buffer);
            } else {
                RValue value = RValue_Undefined();
                ReadMember(opened, slot, &value);
                Debug_WriteValue(&value, buffer);
                RValue_ReleaseRefs(&value);
            }
            section.Add();
        }
    }
    section.Finish();
}

void Debug_AnswerMembers(IBuffer* reply, IBuffer* packet)
{
    const uint32_t count = Debug_ReadU32(packet);
    Debug_WriteU32(reply, count);
    // A count beyond the handles sent stops where they end.
    for (int32_t i = 0; i < int32_t(count) && packet->BytesLeft() >= 8; ++i) {
        const uint64_t handle = Debug_ReadU64(packet);
        Debug_WriteU64(reply, handle);
        VXObjectBase* object = Debug_FindLiveObject(handle);
        Debug_WriteU32(reply, object ? 1 : 0);
        if (object) Debug_WriteMembers(reply, object, true);
    }
}
