// Member and indexed variable access: reading and writing a member of one
// object by variable id (with the prototype chain, builtin variables of
// instances, native properties and the managed-object rule), the indexed
// slot read and write beneath them (arrays, copy on write), and the error
// state that failed accesses leave for their reports.
//
// Compiled code's own plain member access is a slot lookup
// (VXObjectBase::GetSlotForRead / GetSlotForWrite) or Variable_StoreMember;
// the id-based routines here serve access through other objects and the
// interpreter.
//
// The member owner: while a member access runs, the object whose slot is
// being accessed; copy on write and the write barrier use it as referrer.
// It is set by MemberOwnerScope and restored on every exit, an exception
// included.
//
// Slot pointers: a slot is a member cell (stable until the member is
// removed or the object freed) or a slot-array entry (stable for the
// object's life). An element pointer handed out by a write preparation
// points into an array store and is valid only until that array next grows
// or is copied; store through it at once.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"
#include "script/RefArray.h"

class VXObjectBase;

// No array index given.
constexpr int32_t kNoArrayIndex = INT32_MIN;

// --- Member access.

// Reads member id of object into out (released first, then unset):
// - an instance's builtin variable (id below the instance boundary) through
//   its getter;
// - the object's own slot, else the first prototype that has it (an object
//   without a prototype starts at the static struct of the code the
//   interpreter runs, when there is one);
// - found nowhere: false; with `write`, the member is created on the object
//   as a new empty array and prepared as below.
// The slot is read through RValue_GetIndexed (index, write, grow).
bool Variable_GetMember(VXObjectBase* object, int32_t id, int32_t index, RValue* out, bool write, bool grow);
// Writes member id of object:
// - a managed instance while the rollback layer holds it read-only, or a
//   reference to an unmanaged instance stored into one: an error, nothing
//   written, true;
// - an instance's builtin variable: its setter's result (an error and
//   false when it has none);
// - else the own slot (created when missing), or, when only the direct
//   prototype has the member and holds a native property there, that
//   property's setter; through RValue_SetIndexed. True.
bool Variable_SetMember(VXObjectBase* object, int32_t id, int32_t index, const RValue* value);

// Compiled code's member store: the object's own slot for id (created when
// missing) gets the value, the object being the write parent; a native
// property held there runs its setter. No builtin-variable, prototype or
// managed-object rules (those are Variable_SetMember's).
void Variable_StoreMember(VXObjectBase* object, int32_t id, const RValue* value);

// --- Indexed slot access.

// Reads slot (index kNoArrayIndex: the whole value) into out, or, with
// `write`, prepares element `index` of the slot's array for a store and
// makes out a ptr value holding the element's address (see the lifetime
// note above). A write preparation turns a slot or element that is not an
// array into a new empty array, copies an array the current owner does not
// own (copy on write), and with `grow` lengthens the array to reach index.
// A native property in the slot is read through its getter. A negative
// index, or one past the end that is not grown to, records the index error
// and makes out the number 0: false.
bool RValue_GetIndexed(RValue* out, RValue* slot, VXObjectBase* self, int32_t index, bool write, bool grow);
// Stores value into slot (kNoArrayIndex) or into element index of the
// slot's array, which is made when the slot holds none, copied on write and
// grown as needed. A negative index records the index error and writes
// nothing; an immutable array is an error and is not written. Returns true
// when the value was stored.
//
// Inline here is only the common element store, appends included: a
// mutable array that this writer may write in place (copy on write would
// not copy), an element already in its store that holds no object (so no
// property), and a value that passes no write barrier (neither array nor
// object). Everything else is RValue_SetIndexedGeneral.
bool RValue_SetIndexedGeneral(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index);
inline bool RValue_SetIndexed(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index)
{
    const uint32_t valueKind = value->Kind();
    if (slot->Kind() == VALUE_ARRAY && slot->arr && valueKind != VALUE_ARRAY && valueKind != VALUE_OBJECT) {
        RefDynamicArrayOfRValue* array = slot->arr;
        VXObjectBase* current = Script_CurrentOwner();
        // kNoArrayIndex and negative indices fail the unsigned test.
        if (uint32_t(index) < uint32_t(array->capacity) && !(array->arrayFlags & ARRAY_FLAG_IMMUTABLE) &&
            (array->owner == current || array->refcount == 1 || !RefArray_CopyOnWrite())) {
            if (index >= array->length) RefArray_GrowWithinStore(array, index + 1);
            RValue* element = array->ElementAt(index);
            if (element->Kind() != VALUE_OBJECT) {
                if (!array->owner) array->owner = current;
                RValue_Assign(element, value);
                return true;
            }
        }
    }
    return RValue_SetIndexedGeneral(slot, value, self, index);
}
// Stores into one slot: a native property's setter, or a counted copy of
// the value (kind, flags and payload).
void RValue_SetValue(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index);

// --- The member owner.

VXObjectBase* Variable_MemberOwner();
class MemberOwnerScope {
public:
    explicit MemberOwnerScope(VXObjectBase* owner);
    ~MemberOwnerScope();
    MemberOwnerScope(const MemberOwnerScope&) = delete;
    MemberOwnerScope& operator=(const MemberOwnerScope&) = delete;

private:
    VXObjectBase* m_saved;
};

// The array whose element the last write preparation handed out (the
// interpreter stores through it); a read clears it.
RefDynamicArrayOfRValue* Variable_ArrayRefOwner();
// Puts an owner back (the interpreter's "restorearef").
void Variable_SetArrayRefOwner(RefDynamicArrayOfRValue* owner);

// --- The interpreter's part: the static struct of the running code and
// its current self. Installed by the interpreter; null until then.
struct VariableInterpreterHooks {
    VXObjectBase* (*runningStaticStruct)();
    VXObjectBase* (*currentSelf)();
};
void Variable_SetInterpreterHooks(const VariableInterpreterHooks* hooks);
VXObjectBase* Variable_InterpreterSelf();

// --- The access error state.

// Recorded by the indexed read and write on a bad index; the reports read
// it to choose their message. Cleared when a reported access begins.
struct VariableIndexError {
    bool set = false;
    int32_t index = 0;
    int32_t second = 0;
    int32_t length = 0;
    int32_t id = -1;
};
VariableIndexError& Variable_IndexError();
void Variable_RecordIndexError(int32_t index, int32_t length);
// Set by the lookups by id when no instance answered.
bool& Variable_InstanceMissing();
// Clears both (a reported access begins).
void Variable_ClearAccessErrors();
