// The with-scope pair "pushenv"/"popenv" and the stack duplication "dup".
//
// "pushenv" leaves a fixed-size record (kVMWithRecordBytes, see
// VM_OperatorSlots.h) holding the self and other to restore and what is
// left to visit; "popenv" moves self to the next target and branches back
// to the block's start, or restores and removes the record. Targets are
// visited last collected first. A list's block comes from the memory
// manager and is chained to the activation until it is freed, so an entry
// that ends inside a block (exit, an error) still gives it back.
//
// A target destroyed (or being destroyed) by the time its turn comes is
// skipped, as the compiled with skips it.
#include <vector>

#include "debug/VM_With.h"
#include "debug/VM_Operand.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_Commands.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/GC_Barrier.h"
#include "script/RefString.h"
#include "script/Script_With.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"

namespace {

constexpr intptr_t kListShape = -1;

struct Record {
    intptr_t e0;
    intptr_t e1;
    intptr_t e2;
    VXObjectBase* savedOther;
    VXObjectBase* savedSelf;
};
static_assert(sizeof(Record) == kVMWithRecordBytes);

// A list block: the chain link to the activation's previous list, then
// [none, target 1, ..., target n - 1].
struct ListBlock {
    ListBlock* previous;
    VXObjectBase* entries[1];
};

void Branch(VMActivation* a, int64_t target)
{
    a->pc = int32_t(target);
    a->nextHandler = a->wordMap ? a->wordMap[a->pc / 4] : 0;
}

uint8_t* PushRecord(uint8_t* top, VMActivation* a, intptr_t e0 = 0, intptr_t e1 = 0, intptr_t e2 = 0)
{
    top -= kVMWithRecordBytes;
    VMStack_Write(top, Record{e0, e1, e2, a->other, a->self});
    return top;
}

uint8_t* SkipBlock(uint32_t word, uint8_t* top, VMActivation* a)
{
    top = PushRecord(top, a);
    Branch(a, VM_BranchTarget(word, a->instructionOffset));
    return top;
}

bool Gone(VXObjectBase* object)
{
    CInstance* instance = Instance_Cast(object);
    return instance && instance->Has(kInstanceGoneMask);
}

void FreeList(VMActivation* a, ListBlock* list)
{
    for (ListBlock** link = reinterpret_cast<ListBlock**>(&a->withLists); *link; link = &(*link)->previous)
        if (*link == list) {
            *link = list->previous;
            break;
        }
    MemoryManager::Free(list);
}

// Self becomes each collected target in turn, last first.
uint8_t* Visit(uint32_t word, uint8_t* top, VMActivation* a, const std::vector<VXObjectBase*>& found)
{
    const size_t n = found.size();
    if (n == 0) return SkipBlock(word, top, a);
    VXObjectBase* runner = a->self;
    if (n == 1) {
        top = PushRecord(top, a);
    } else if (n == 2) {
        top = PushRecord(top, a, reinterpret_cast<intptr_t>(found[1]));
    } else {
        auto* list = static_cast<ListBlock*>(MemAlloc(uint64_t(sizeof(ListBlock*)) * (n + 1), false));
        if (!list) throw std::bad_alloc();
        list->entries[0] = nullptr;
        for (size_t i = 1; i < n; ++i) list->entries[i] = found[i - 1];
        list->previous = static_cast<ListBlock*>(a->withLists);
        a->withLists = list;
        top = PushRecord(top, a, kListShape, intptr_t(n), reinterpret_cast<intptr_t>(list));
    }
    a->self = n <= 2 ? found[0] : found[n - 1];
    a->other = runner;
    return top;
}

uint8_t* Restore(uint8_t* top, VMActivation* a)
{
    const Record r = VMStack_Read<Record>(top);
    if (r.e0 == kListShape) FreeList(a, reinterpret_cast<ListBlock*>(r.e2));
    a->other = r.savedOther;
    a->self = r.savedSelf;
    return top + kVMWithRecordBytes;
}

constexpr int32_t kScopeSelf = -1, kScopeOther = -2, kScopeAll = -3, kScopeGlobal = -5, kScopeSelfAlias = -6,
                  kScopeLocal = -7, kScopeValue = -9;

uint8_t* ByScope(uint32_t word, uint8_t* top, VMActivation* a, int32_t scope)
{
    switch (scope) {
    case kScopeSelf:
    case kScopeSelfAlias:
        top = PushRecord(top, a);
        a->other = a->self;
        return top;
    case kScopeOther: {
        top = PushRecord(top, a);
        VXObjectBase* self = a->self;
        a->self = a->other;
        a->other = self;
        return top;
    }
    case kScopeGlobal:
        VM_FatalError(a, "Cannot use global in with statement");
        return top;
    case kScopeLocal:
        VM_FatalError(a, "Cannot use local in with statement");
        return top;
    default:
        break;
    }
    if (scope < 0 && scope != kScopeAll) return SkipBlock(word, top, a);
    std::vector<VXObjectBase*> found;
    Script_CollectWithTargets(scope, found);
    return Visit(word, top, a, found);
}

bool IdKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 ||
           kind == VALUE_BOOL || kind == VALUE_REF;
}

}  // namespace

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    if (VM_IsWithObjectForm(word)) {
        RValue v = VMStack_Read<RValue>(top);
        top += 16;
        if (v.Kind() != VALUE_OBJECT) {
            RValue_ReleaseRefs(&v);
            VM_FatalError(a, "FOo");
            return top;
        }
        top = PushRecord(top, a);
        a->other = a->self;
        a->self = v.obj;
        return top;
    }
    int32_t scope = VMStack_Read<int32_t>(top);
    top += 4;
    if (scope == kScopeValue && VM_WithTakesValue(a->codeBytes, a->instructionOffset)) {
        RValue v = VMStack_Read<RValue>(top);
        top += 16;
        const uint32_t kind = v.Kind();
        if (kind == VALUE_UNDEFINED) return SkipBlock(word, top, a);
        if (kind == VALUE_OBJECT) {
            top = PushRecord(top, a);
            a->other = a->self;
            a->self = v.obj;
            return top;
        }
        if (!IdKind(kind)) {
            RValue_ReleaseRefs(&v);
            // The scope stays balanced: a single record, the block skipped.
            Error_Raise("invalid with reference");
            return SkipBlock(word, top, a);
        }
        scope = RValue_ToInt32(&v);
        RValue_ReleaseRefs(&v);
        // A value naming -9 again names nothing.
        if (scope == kScopeValue) return SkipBlock(word, top, a);
    }
    return ByScope(word, top, a, scope);
}

uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    if (VM_IsWithBreakOut(word)) return Restore(top, a);
    Record r = VMStack_Read<Record>(top);
    const int64_t blockStart = VM_BranchTarget(word, a->instructionOffset);
    if (r.e0 == kListShape) {
        auto* list = reinterpret_cast<ListBlock*>(r.e2);
        while (r.e1 > 0) {
            VXObjectBase* next = list->entries[--r.e1];
            if (!next) break;
            if (Gone(next)) continue;
            VMStack_Write(top, r);
            a->self = next;
            Branch(a, blockStart);
            return top;
        }
        return Restore(top, a);
    }
    if (r.e0 != 0) {
        auto* next = reinterpret_cast<VXObjectBase*>(r.e0);
        r.e0 = 0;
        VMStack_Write(top, r);
        if (Gone(next)) return Restore(top, a);
        a->self = next;
        Branch(a, blockStart);
        return top;
    }
    return Restore(top, a);
}

VXObjectBase* VM_FirstDesignated(VMActivation* a, int32_t n)
{
    if (n == -1 || n == -2) {
        VXObjectBase* object = n == -1 ? a->self : a->other;
        return Gone(object) ? nullptr : object;
    }
    // The first instance a with-walk of n visits that is not being destroyed
    // (deactivated ones count here).
    return Instance_FindInWalk(n, 0, kInstanceGoneMask);
}

void VM_FreeWithLists(VMActivation* a)
{
    auto* list = static_cast<ListBlock*>(a->withLists);
    while (list) {
        ListBlock* previous = list->previous;
        MemoryManager::Free(list);
        list = previous;
    }
    a->withLists = nullptr;
}

uint8_t* VM_DoDup(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    const int32_t type = int32_t((word >> 16) & 0xFF);
    if (type > VM_TYPE_STRING) return top;
    const int32_t unit = VM_SlotBytes(type);
    if (word & 0x8000u) {
        if (type != VM_TYPE_INT && type != VM_TYPE_VARIABLE) {
            Error_Raise("Argument type %d currently unhandled by DoDup swap mode", type);
            return top;
        }
        const int32_t upper = int32_t(word & 0x7FF) * unit;
        const int32_t lower = int32_t((word >> 11) & 0xF) * unit;
        // The lower group moves to the top and the upper one follows it.
        std::vector<uint8_t> moved(top, top + upper);
        std::memmove(top, top + upper, size_t(lower));
        std::memcpy(top + lower, moved.data(), size_t(upper));
        return top;
    }
    const int32_t count = int32_t(word & 0x7FFF) + 1;
    const int32_t bytes = count * unit;
    uint8_t* copy = top - bytes;
    std::memcpy(copy, top, size_t(bytes));
    if (type == VM_TYPE_VARIABLE) {
        for (int32_t i = 0; i < count; ++i) {
            const RValue from = VMStack_Read<RValue>(top + 16 * i);
            RValue to;
            to.flags = from.flags & ~uint32_t(VALUE_FLAG_OWNS_PTR);
            to.kind = from.kind;
            to.v64 = from.v64;
            if (RValue_IsRefKind(from.kind)) RValue_CopyReference(&to, &from);
            VMStack_Write(copy + 16 * i, to);
        }
    } else if (type == VM_TYPE_STRING) {
        for (int32_t i = 0; i < count; ++i) {
            const RefString* from = VMStack_Read<RefString*>(top + 8 * i);
            RefString* to = from ? RefString_New(from->text, from->text ? from->Length() : 0) : nullptr;
            VMStack_Write(copy + 8 * i, to);
        }
    }
    (void)a;
    return copy;
}
