// The break pseudo-instructions (VM_Dispatch) and the breakpoint table
// (VM_Break.h).
#include "debug/VM_Break.h"

#include <cstring>

#include "debug/Debug_LineMap.h"
#include "data/Game_File.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Exec.h"
#include "host/Profiler.h"
#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/Code_Table.h"
#include "script/RefArray.h"
#include "script/Script_Owner.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"

namespace {

BreakpointEntry g_table[kBreakpointEntries];
// Entries in use: with none, arming and disarming have nothing to walk.
int32_t g_used = 0;
constexpr int32_t kStaticInitialised = 99999;
// The array-reference owner saved by "savearef".
RefDynamicArrayOfRValue* g_savedArrayRef = nullptr;

void WriteWord(uintptr_t address, uint32_t word) { std::memcpy(reinterpret_cast<void*>(address), &word, 4); }

// The holder a value designates: the value, or what a ptr value points at.
RValue* Holder(RValue* value)
{
    return value->Kind() == VALUE_PTR && value->ptr ? static_cast<RValue*>(value->ptr) : value;
}

void FreeEntry(BreakpointEntry& e)
{
    Debug_FreeCondition(e.condition);
    e = BreakpointEntry{};
}

// An entry that goes while its break word stands in the code (the link is
// served with the patches in from the Debugger Thread and at a runtime
// error's stop) puts its saved word back first: a break word left without
// its entry would stop the code at an instruction nobody can restore.
void Unpatch(const BreakpointEntry& e)
{
    if (e.address == kBreakpointFree) return;
    const auto* at = reinterpret_cast<const uint8_t*>(e.address);
    if (Breakpoint_AddressValid(at) && VM_ReadU32(at) == kVMBreakWord) WriteWord(e.address, e.savedWord);
}

}  // namespace

BreakpointEntry* Breakpoint_Table() { return g_table; }

void VM_InitBreakpoints()
{
    for (BreakpointEntry& e : g_table) FreeEntry(e);
    g_used = 0;
}

void Breakpoint_RemoveAll()
{
    for (BreakpointEntry& e : g_table) {
        Unpatch(e);
        FreeEntry(e);
    }
    g_used = 0;
}

BreakpointEntry* Breakpoint_Find(const uint8_t* address)
{
    for (int32_t i = 0; i < kBreakpointEntries; ++i)
        if (g_table[i].address == reinterpret_cast<uintptr_t>(address)) return &g_table[i];
    return nullptr;
}

static bool Holds(const VMBuffer* b, const uint8_t* address)
{
    return b && b->code && address >= b->code && address < b->code + b->size;
}

// The code entry's buffer that holds the address, or null. A script gets
// its code entry at its first call: until then the bytecode record that the
// entry will run is looked at (one the verifier refused runs nothing).
static VMBuffer* BufferHolding(const uint8_t* address)
{
    for (CCode* code = Code_ListHead(); code; code = code->next)
        if (Holds(code->vmBuffer, address)) return code->vmBuffer;
    for (int32_t i = 0; i < Code_BytecodeIndexLimit(); ++i) {
        const CodeBytecode* record = Code_FindBytecode(i);
        if (record && !record->refused && Holds(record->buffer, address)) return record->buffer;
    }
    return nullptr;
}

static bool InstructionStart(const VMBuffer* b, const uint8_t* address)
{
    const ptrdiff_t offset = address - b->code;
    return b->offsetMap && offset % 4 == 0 && offset + 4 <= b->size && b->offsetMap[offset / 4] >= 0;
}

bool Breakpoint_Accepts(const uint8_t* address)
{
    VMBuffer* buffer = BufferHolding(address);
    if (!buffer) return false;
    buffer->ConvertCached();
    return InstructionStart(buffer, address);
}

bool Breakpoint_Add(uint8_t* address, int32_t conditionSize, const uint8_t* condition)
{
    if (!Breakpoint_Accepts(address)) return false;
    if (Breakpoint_Find(address)) return true;
    for (int32_t i = 0; i < kBreakpointEntries; ++i) {
        if (g_table[i].address != kBreakpointFree) continue;
        DebugCondition* kept = conditionSize > 0 && condition ? Debug_NewCondition(condition, conditionSize) : nullptr;
        g_table[i] = BreakpointEntry{VM_ReadU32(address), reinterpret_cast<uintptr_t>(address),
                                     kept ? conditionSize : 0, kept};
        ++g_used;
        return true;
    }
    return false;
}

void Breakpoint_Remove(const uint8_t* address)
{
    if (BreakpointEntry* e = Breakpoint_Find(address)) {
        Unpatch(*e);
        FreeEntry(*e);
        --g_used;
    }
}

bool Breakpoint_AddressValid(const uint8_t* address)
{
    const VMBuffer* buffer = BufferHolding(address);
    return buffer && InstructionStart(buffer, address);
}

// Writes over every entry in use whose address still passes; the walk ends
// at the last entry in use (a breakpoint that stops nothing is passed
// through both on every hit).
template <class Word>
static void WriteUsedEntries(Word word)
{
    int32_t left = g_used;
    for (const BreakpointEntry* e = g_table; left > 0 && e < g_table + kBreakpointEntries; ++e) {
        if (e->address == kBreakpointFree) continue;
        --left;
        if (Breakpoint_AddressValid(reinterpret_cast<const uint8_t*>(e->address))) WriteWord(e->address, word(*e));
    }
}

void Breakpoint_DisarmAll()
{
    WriteUsedEntries([](const BreakpointEntry& e) { return e.savedWord; });
}

void Breakpoint_ArmAll()
{
    if (Debug_BreakpointsOff()) return;
    WriteUsedEntries([](const BreakpointEntry&) { return kVMBreakWord; });
}

int32_t& VM_StepMode()
{
    static int32_t mode = -1;
    return mode;
}

int32_t& VM_StepOriginLine()
{
    static int32_t line = -1;
    return line;
}

const CCode*& VM_StepOriginCode()
{
    static const CCode* code = nullptr;
    return code;
}

int32_t& VM_StepOriginDepth()
{
    static int32_t depth = 0;
    return depth;
}

bool& VM_PauseRequest()
{
    static bool requested = false;
    return requested;
}

int32_t VM_TotalDepth()
{
    int32_t depth = 0;
    for (const VMActivation* a = VM_Running(); a; a = a->outer) depth += a->callDepth + 1;
    return depth;
}

bool VM_StepStops(const VMActivation* a)
{
    const int32_t mode = VM_StepMode();
    if (mode < 0 || !a->code) return false;
    const int32_t line = Debug_CodeLine(a->code, a->instructionOffset);
    // Code without a source (or a position before its first pair) is run
    // through.
    if (line < 0) return false;
    if (a->code == VM_StepOriginCode() && line == VM_StepOriginLine()) return false;
    if (mode == 0) return true;
    if (VM_TotalDepth() > VM_StepOriginDepth()) return false;
    return mode != 2 || a->code != VM_StepOriginCode();
}

bool& Debug_BreakpointsOff()
{
    static bool off = false;
    return off;
}

uint8_t* VM_Dispatch(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a, bool rewind)
{
    const int32_t kind = VM_Immediate(word);
    switch (kind) {
    case VM_BREAK_TESTNULL: {
        const RValue value = VMStack_Read<RValue>(top);
        const bool none = value.Kind() == VALUE_UNDEFINED || (value.Kind() == VALUE_PTR && !value.ptr);
        top -= 4;
        VMStack_Write(top, int32_t(none ? 1 : 0));
        return top;
    }
    case VM_BREAK_RESTOREAREF:
        // One saved owner: it comes back and the save is emptied.
        Variable_SetArrayRefOwner(g_savedArrayRef);
        g_savedArrayRef = nullptr;
        return top;
    case VM_BREAK_SAVEAREF:
        g_savedArrayRef = Variable_ArrayRefOwner();
        return top;
    case VM_BREAK_SETSTATIC:
        // An entry without a static struct (made without a code index)
        // keeps none.
        if (VXObjectBase* statics = a->code ? a->code->GetStatic() : nullptr) {
            RValue* mark = statics->GetSlotForWrite(kStaticInitialised);
            RValue_ReleaseRefs(mark);
            mark->val = 1.0;
            mark->kind = VALUE_REAL;
        }
        return top;
    case VM_BREAK_ISSTATICOK: {
        VXObjectBase* statics = a->code ? a->code->GetStatic() : nullptr;
        const bool ok = statics && statics->FindSlot(kStaticInitialised);
        top -= 4;
        VMStack_Write(top, int32_t(ok ? 1 : 0));
        return top;
    }
    case VM_BREAK_SETOWNER:
        // The code names the owner of the arrays it makes and writes by a
        // number; the owner is only ever compared, never followed.
        Script_SetCurrentOwner(
            reinterpret_cast<VXObjectBase*>(static_cast<intptr_t>(VMStack_Read<int32_t>(top))));
        return top + 4;
    case VM_BREAK_PUSHAF: {
        const int32_t index = VMStack_Read<int32_t>(top);
        top += 4;
        RValue value = VMStack_Read<RValue>(top);
        RValue holder;
        RValue_CopyInit(&holder, Holder(&value));
        RValue element = RValue_Undefined();
        const bool read = RValue_GetIndexed(&element, &holder, nullptr, index, false, false);
        RValue_ReleaseRefs(&holder);
        RValue_ReleaseRefs(&value);
        VMStack_Write(top, element);
        if (!read && Variable_IndexError().set)
            Error_Raise("Variable Index [%d] out of range [%d]", Variable_IndexError().index,
                        Variable_IndexError().length);
        return top;
    }
    case VM_BREAK_PUSHAC: {
        // The element becomes the place the next access works on: it is
        // made an array when it holds none. The holder is written in place
        // (the access that pushed it made it this writer's).
        const int32_t index = VMStack_Read<int32_t>(top);
        top += 4;
        RValue value = VMStack_Read<RValue>(top);
        RValue* holder = Holder(&value);
        if (holder->Kind() != VALUE_ARRAY) {
            Error_Raise("variable is not an array");
            return top;
        }
        RefDynamicArrayOfRValue* array = holder->arr;
        if (array) array->SetOwnerIfNone();
        if (index < 0 || !array || (index >= array->length && !RefArray_EnsureIndex(array, index))) {
            Error_Raise("Variable Index [%d] out of range [%d]", index, array ? array->length : 0);
            return top;
        }
        RValue* element = array->ElementAt(index);
        if (element->Kind() != VALUE_ARRAY) {
            RValue_ReleaseRefs(element);
            RefDynamicArrayOfRValue* inner = RefDynamicArrayOfRValue::Create();
            element->arr = inner;
            element->flags = 0;
            element->kind = VALUE_ARRAY;
            GC_WriteBarrierSlot(array, inner, element);
        }
        RValue_ReleaseRefs(&value);
        RValue place = RValue_Undefined();
        place.ptr = element;
        place.flags = 0;
        place.kind = VALUE_PTR;
        VMStack_Write(top, place);
        Variable_SetArrayRefOwner(array);
        return top;
    }
    case VM_BREAK_POPAF: {
        const int32_t index = VMStack_Read<int32_t>(top);
        RValue reference = VMStack_Read<RValue>(top + 4);
        RValue value = VMStack_Read<RValue>(top + 20);
        Variable_IndexError().set = false;
        if (reference.Kind() != VALUE_PTR || !reference.ptr) {
            Error_Raise("Array setup incorrect");
        } else {
            // The array the reference points into is kept for the write.
            RefDynamicArrayOfRValue* owner = Variable_ArrayRefOwner();
            if (owner) GCRootStack_Push(owner);
            RValue_SetIndexed(static_cast<RValue*>(reference.ptr), &value, nullptr, index);
            if (owner) GCRootStack_PopOne();
        }
        Variable_SetArrayRefOwner(nullptr);
        RValue_ReleaseRefs(&value);
        VMStack_Write(top + 20, RValue_Undefined());
        if (Variable_IndexError().set)
            Error_Raise("Variable Index [%d] out of range [%d]", Variable_IndexError().index,
                        Variable_IndexError().length);
        return top + 36;
    }
    case VM_BREAK_CHKINDEX: {
        const int32_t index = VMStack_Read<int32_t>(top);
        if (index < 0) VM_FatalError(a, "Array index must be positive");
        else if (index >= 32000) VM_FatalError(a, "Array index must be < %d", 32000);
        return top;
    }
    case VM_BREAK_POINT: {
        // A breakpoint with a condition (version-2 data) stops only when
        // the condition holds; a step's stop word always stops.
        bool stop = true;
        if (word == kVMBreakWord && Data_IsVersion2())
            if (const BreakpointEntry* e = Breakpoint_Find(a->codeBytes + a->instructionOffset))
                if (e->condition) stop = Debug_ConditionHolds(e->condition);
        if (rewind) a->pc -= 4;
        Breakpoint_DisarmAll();
        // With the patches out, the word here is the instruction to run; a
        // break word still standing is the code's own and no breakpoint.
        if (a->pc >= 0 && a->pc + 4 <= a->codeSize) {
            const uint32_t here = VM_ReadU32(a->codeBytes + a->pc);
            if (VM_Opcode(here) == VM_OP_BREAK && VM_Immediate(here) == VM_BREAK_POINT) {
                Breakpoint_ArmAll();
                a->pc += 4;
                VM_FatalError(a, "Unhandled break instruction %08x", uint32_t(uint16_t(kind)));
                return top;
            }
        }
        if (stop) Profiler::SetPaused(true);
        if (stop && Debugger_HasServer()) Debugger_ServeWhilePaused();
        // Run the instruction the break word stood over (or the one a step
        // stopped before).
        a->instructionOffset = a->pc;
        (void)operand;
        if (a->pc < a->codeSize) {
            const uint32_t saved = VM_ReadU32(a->codeBytes + a->pc);
            a->pc += VM_InstructionLength(saved);
            top = VM_RunOne(saved, top, a);
        }
        Breakpoint_ArmAll();
        return top;
    }
    default:
        VM_FatalError(a, "Unhandled break instruction %08x", uint32_t(uint16_t(kind)));
        return top;
    }
}
