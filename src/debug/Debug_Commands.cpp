// The debugger's command stream (Debug_ReadCommand) and the data snapshot
// it answers command 11 with.
#include <cstdint>

#include "debug/Debug_Call_Stack.h"
#include "debug/Debug_Commands.h"
#include "debug/Debug_DataStructures.h"
#include "debug/Debug_Instance_Variables.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_LogQueue.h"
#include "debug/Debug_Members.h"
#include "debug/Debug_Status.h"
#include "debug/Debug_Values.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Exec.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "ds/DS_Table.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Console.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "script/Variable_Global.h"
#include "script/VXObjectBase.h"
#include "sprite/GR_Texture.h"

namespace {

// Answers debugger commands: Debug_ReadCommand picks a writer by number, which reads its operands
// from the packet and appends to the reply. Command 11 takes a set of flags and writes the full
// snapshot while paused, or a short one otherwise. The sections follow one another in a fixed
// order, and one whose flag is clear still writes its empty form, so the sections after it keep
// their place. The pending error text is shared state, set from outside and cleared by the
// snapshot that sends it.
constexpr int32_t kFlagInstances = 0x01;
constexpr int32_t kFlagRenderState = 0x02;
constexpr int32_t kFlagTextures = 0x04;
constexpr int32_t kFlagGlobals = 0x08;
constexpr int32_t kFlagLocals = 0x10;
constexpr int32_t kFlagSelfVariables = 0x20;
constexpr int32_t kFlagCallStack = 0x40;
constexpr int32_t kRenderStateWords = 35;

// Returns a reference, so setting and clearing go through the same static pointer.
const char*& PendingErrorText()
{
    static const char* text = nullptr;
    return text;
}

// Leaves out ids below the first variable id, unset entries, null objects, methods and containers;
// values of other kinds are listed.
bool ListedGlobal(int32_t id, const RValue* value)
{
    if (id < kFirstVariableId || value->Kind() == VALUE_UNSET) return false;
    if (value->Kind() == VALUE_OBJECT)
        return value->obj && value->obj->kind != OBJECT_KIND_METHOD && value->obj->kind != OBJECT_KIND_CONTAINER;
    return true;
}

// Ids are sent relative to kFirstVariableId, so kFirstVariableId + 3 goes out as 3. The entry is
// counted only once written, keeping the section's count equal to its entries.
void WriteGlobal(IBuffer* buffer, DebugCountedSection& section, int32_t id, const RValue* value)
{
    if (!ListedGlobal(id, value)) return;
    Debug_WriteS32(buffer, id - kFirstVariableId);
    Debug_WriteValue(value, buffer);
    section.Add();
}

// `highest` is there because the counting functions take two outputs; only the size is sent.
void WriteTableSize(IBuffer* buffer, int32_t (*count)(int32_t*, int32_t*))
{
    int32_t highest = 0;
    int32_t size = 0;
    count(&highest, &size);
    Debug_WriteU32(buffer, uint32_t(size));
}

// Array elements (command 12): a handle that is no live array is answered
// as an empty one.
void WriteArrays(IBuffer* reply, IBuffer* packet)
{
    // The count is echoed as sent. With 30 bytes left and a count of 5, two entries of 12 bytes
    // are answered and the last 6 bytes end the loop; a count with the top bit set turns negative
    // and answers none.
    const int32_t count = int32_t(Debug_ReadU32(packet));
    Debug_WriteU32(reply, uint32_t(count));
    // An entry is a u64 and an s32: a count beyond the entries sent stops
    // where they end.
    for (int32_t i = 0; i < count && packet->BytesLeft() >= 12; ++i) {
        const uint64_t handle = Debug_ReadU64(packet);
        // Read only to move the packet on to the next handle.
        Debug_ReadS32(packet);
        Debug_WriteU64(reply, handle);
        RefDynamicArrayOfRValue* array = Debug_FindLiveArray(handle);
        const int32_t length = array && array->items ? array->length : 0;
        // The length goes out twice with a zero between: an array of 3 gives 3, 0, 3 and then its
        // three values.
        Debug_WriteU32(reply, uint32_t(length));
        Debug_WriteU32(reply, 0);
        Debug_WriteU32(reply, uint32_t(length));
        for (int32_t e = 0; e < length; ++e) Debug_WriteValue(array->ElementAt(e), reply);
    }
}

}  // namespace

// Keeps the pointer, not a copy, so the text must stay alive until a full snapshot has sent it.
void Debug_SetPendingErrorText(const char* text) { PendingErrorText() = text; }

void Debug_WriteGlobals(IBuffer* buffer, bool enabled)
{
    DebugCountedSection section(buffer);
    VXObjectBase* global = Variable_GlobalObject();
    if (enabled)
        Debug_VisitOwnMembers(global, [&](int32_t id, const RValue* value) { WriteGlobal(buffer, section, id, value); });
    section.Finish();
}

void Debug_WriteLogText(IBuffer* buffer) { Debug_DrainCaptureText(buffer); }

// Six sizes without labels, so their order is all that tells them apart. No flag switches them
// off.
void Debug_WriteDsTableSizes(IBuffer* buffer)
{
    WriteTableSize(buffer, DsList_CountLive);
    WriteTableSize(buffer, DsStack_CountLive);
    WriteTableSize(buffer, DsMap_CountLive);
    WriteTableSize(buffer, DsQueue_CountLive);
    WriteTableSize(buffer, DsPriority_CountLive);
    WriteTableSize(buffer, DsGrid_CountLive);
}

// With no current room the list is written as empty, just as when disabled.
void Debug_WriteInstanceList(IBuffer* buffer, bool enabled)
{
    DebugCountedSection section(buffer);
    if (enabled && Room_Current())
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
            Debug_WriteU32(buffer, uint32_t(i->id));
            Debug_WriteU32(buffer, uint32_t(i->objectIndex));
            section.Add();
        }
    section.Finish();
}

void Debug_WriteRenderState(IBuffer* buffer, bool enabled)
{
    if (!enabled) {
        Debug_WriteU32(buffer, 0);
        return;
    }
    // The 35 state words plus colour, alpha and the closing zero make 38. This is a literal, so it
    // must be changed along with kRenderStateWords.
    Debug_WriteU32(buffer, 38);
    // WriteRenderStates is given no size, so the array must be large enough for all it writes.
    // Words it does not fill go out as zero.
    uint8_t words[kRenderStateWords * 4] = {};
    RenderStateManager::WriteRenderStates(words);
    buffer->WriteRaw(words, 1, sizeof words);
    Debug_WriteU32(buffer, GR_Draw_GetColour());
    Debug_WriteU32(buffer, GR_Draw_GetAlpha());
    Debug_WriteU32(buffer, 0);
}

// Both sections are opened before any entry is written; then come the texture ids, and after them
// an id and texture pair per surface. Ids for which no texture is found are skipped, so the ids
// sent may have gaps.
void Debug_WriteTextureList(IBuffer* buffer, bool enabled)
{
    DebugCountedSection textures(buffer);
    DebugCountedSection surfaces(buffer);
    if (enabled) {
        for (int32_t id = 0; id < GR_Texture_Count(); ++id)
            if (GR_Texture_Find(id)) {
                Debug_WriteS32(buffer, id);
                textures.Add();
            }
        for (const SurfaceRecord& surface : GR_Surface_List()) {
            Debug_WriteS32(buffer, surface.id);
            Debug_WriteS32(buffer, surface.texture);
            surfaces.Add();
        }
    }
    textures.Finish();
    surfaces.Finish();
}

// Clearing the pointer makes each text appear in one snapshot only; with none pending an empty
// string holds its place.
void Debug_WritePendingError(IBuffer* buffer)
{
    Debug_WriteString(buffer, PendingErrorText() ? PendingErrorText() : "");
    PendingErrorText() = nullptr;
}

// Flags combine by bit: 0x41 fills the instance list and the call stack and leaves the other
// optional sections in their empty form. The table sizes, log text and pending error are written
// whatever the flags say.
void Debug_WriteSnapshot(IBuffer* buffer, int32_t flags)
{
    if (VMActivation* a = VM_Running()) {
        // Where the code stands: the instruction being executed (at a
        // breakpoint or a step, the one that runs next; at a runtime error,
        // the one that failed).
        Debug_WriteU64(buffer, reinterpret_cast<uintptr_t>(a->codeBytes));
        Debug_WriteU32(buffer, uint32_t(a->instructionOffset));
        Debug_WriteObjectRef(buffer, a->self);
        Debug_WriteObjectRef(buffer, a->other);
        Debug_WriteLocals(buffer, a->locals, (flags & kFlagLocals) != 0);
        // Self may be something other than an instance. The cast is then null, and a 0 is written
        // with no variables after it, as when the flag is clear.
        CInstance* self = Instance_Cast(a->self);
        Debug_WriteU32(buffer, (flags & kFlagSelfVariables) && self ? 1 : 0);
        if ((flags & kFlagSelfVariables) && self) Debug_WriteInstanceVariables(buffer, self);
        Debug_WriteCallStack(buffer, a, (flags & kFlagCallStack) != 0);
    } else {
        // With no code running, this value of all ones takes the place of the code address, and
        // self, other, locals and call stack are left out altogether.
        Debug_WriteU64(buffer, ~uint64_t(0));
    }
    Debug_WriteGlobals(buffer, (flags & kFlagGlobals) != 0);
    Debug_WriteLogText(buffer);
    Debug_WriteDsTableSizes(buffer);
    Debug_WriteInstanceList(buffer, (flags & kFlagInstances) != 0);
    Debug_WriteRenderState(buffer, (flags & kFlagRenderState) != 0);
    Debug_WriteTextureList(buffer, (flags & kFlagTextures) != 0);
    Debug_WritePendingError(buffer);
}

// Does not touch the pending error, which therefore waits for the next full snapshot.
void Debug_WriteShortSnapshot(IBuffer* buffer, int32_t flags)
{
    Debug_WriteGlobals(buffer, (flags & kFlagGlobals) != 0);
    Debug_WriteDsTableSizes(buffer);
    Debug_WriteInstanceList(buffer, (flags & kFlagInstances) != 0);
}

// The writers differ in parameter order, some taking the packet first and others the reply. Both
// are IBuffer pointers, so the compiler will not notice a swap; check the declaration when adding
// a case.
void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* packet)
{
    switch (command) {
    case 1: Debug_WriteStatusReport(reply, packet); break;
    case 7: Debug_AnswerInstances(reply, packet); break;
    case 8: Debug_AnswerMembers(reply, packet); break;
    case 10: Debug_EvaluateWatches(packet, reply); break;
    case 11: {
        const int32_t flags = Debug_ReadS32(packet);
        // The leading 1 or 0 tells the reader which of the two layouts follows.
        if (Debugger_IsPaused()) {
            Debug_WriteU32(reply, 1);
            Debug_WriteMemoryPair(reply);
            Debug_WriteSnapshot(reply, flags);
        } else {
            Debug_WriteU32(reply, 0);
            Debug_WriteShortSnapshot(reply, flags);
        }
        break;
    }
    case 12: WriteArrays(reply, packet); break;
    case 13: Debug_WriteDataStructures(packet, reply); break;
    case 15: Debug_WriteU32(reply, uint32_t(Debugger_InstanceUnderMouse())); break;
    case 16: Debug_WriteBufferPages(reply, packet); break;
    case 17: Debug_EditDataStructure(packet, reply); break;
    case 18: Debug_WriteTexturePixels(reply, packet); break;
    // An unknown command adds nothing to the reply, and its operands stay unread in the packet.
    default: DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", command); break;
    }
}
