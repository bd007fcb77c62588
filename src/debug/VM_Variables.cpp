// The variable instructions: the push family ("push", "pushv", "push.l",
// "push.g", "push.b", "push.i"), the assignment "pop" (its value-first,
// value-last and rearranging forms), "popz", and the local-store fast path.
//
// Variable operand word: bits 0..26 the id, 28 the reference flag, 29 the
// scope is in the instruction's low 16 bits (else taken from the stack),
// 30 an instance id (100000 added to the scope), 31 no array index (else
// one is taken from the stack). Scopes: object index or instance id; -1
// self, -2 other, -3 all, -4 noone, -5 global, -6 builtin, -7 local, -8
// local or self, -9 a value on the stack, -10 array-style access, -13 an
// argument by number, -14 never set, -15 the arguments, -16 static.
//
// Values are moved on and off the stack by copying (VM_Exec.h); a value
// taken from the stack is owned by the handler, which releases it.
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/Debug_Watch.h"
#include "debug/VM_Exec.h"
#include "debug/VM_Operand.h"
#include "debug/VM_With.h"
#include "host/Error.h"
#include "data/Game_File.h"
#include "instance/CInstance.h"
#include "instance/Instance_Rollback.h"
#include "data/GameFile_Image.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Table.h"
#include "script/GC_Barrier.h"
#include "script/JS_Conversions.h"
#include "script/Object_Semantics.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/Script_Owner.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"
#include "script/Variable_Targets.h"

namespace {

constexpr uint32_t kNoIndex = 0x80000000u;
constexpr uint32_t kInstanceFlag = 0x40000000u;
constexpr uint32_t kScopeInWord = 0x20000000u;
constexpr uint32_t kReference = 0x10000000u;

// The id of argument_relative: argument and argument0.. follow it.
int32_t ArgumentRelative()
{
    static int32_t id = Variable_BuiltIn_Find("argument_relative");
    return id;
}

// An object's name for messages; "<undefined>" for an index naming none.
const char* ObjectName(int32_t objectIndex)
{
    const char* name = Instance_ObjectName(objectIndex);
    return name ? name : "<undefined>";
}

struct Access {
    int32_t scope;
    int32_t id = -1;
    int32_t index = kNoArrayIndex;
    bool reference = false;
    bool grow = false;
    bool scopeFromStack = false;
};

// Takes the index and the scope the operand says from the stack.
uint8_t* Decode(uint32_t word, uint8_t* top, const uint8_t* operand, bool hasOperand, bool pushForm, Access* x)
{
    x->scope = VM_Immediate(word);
    if (!hasOperand) return top;
    const uint32_t w = VM_ReadU32(operand);
    x->reference = (w & kReference) != 0;
    x->grow = (w & kNoIndex) && (w & kReference);
    if (!(w & kNoIndex) || (pushForm && x->grow)) {
        x->index = VMStack_Read<int32_t>(top);
        top += 4;
    }
    if (!(w & kScopeInWord)) {
        x->scope = VMStack_Read<int32_t>(top);
        top += 4;
        x->scopeFromStack = true;
    }
    if (w & kInstanceFlag) x->scope += 100000;
    x->id = int32_t(w & 0x07FFFFFFu);
    return top;
}

const char* NameOf(const Access& x) { return Variable_GetName(x.id); }

// The value at a place of the stack, taken (the stack's bytes no longer
// own it).
RValue TakeValue(uint8_t* at) { return VMStack_Read<RValue>(at); }

bool ReadArgument(VMActivation* a, int32_t number, int32_t index, RValue* out, bool reference, bool grow)
{
    if (number < 0 || number >= a->argumentCount) {
        *out = RValue_Undefined();
        return true;
    }
    uint8_t* at = reinterpret_cast<uint8_t*>(a->arguments) + 16 * number;
    RValue slot = VMStack_Read<RValue>(at);
    const bool read = RValue_GetIndexed(out, &slot, nullptr, index, reference, grow);
    VMStack_Write(at, slot);
    return read;
}

// The argument a (id bits 0..7) of the function d (bits 8..15) levels out:
// the locals object reached through d enclosing-locals links holds, at key
// 0, the arguments object of its call, whose key 1 holds the values. The
// slot of argument a, or null; *chainEnded when the links ran out first
// (reported), *holder the object holding the values (null: none there).
RValue* EnclosingArgument(VMActivation* a, int32_t number, int32_t depth, bool* chainEnded,
                          VXObjectBase** holder)
{
    VXObjectBase* at = a->locals;
    for (int32_t d = 0; d < depth && at; ++d) at = at->enclosingLocals;
    *chainEnded = !at;
    if (!at) {
        VM_FatalError(a, "Unable to find any instance for argument scope '%d / %d'", number, depth);
        return nullptr;
    }
    const RValue* record = at->FindSlot(0);
    VXObjectBase* arguments = record ? RValue_AsObject(record) : nullptr;
    const RValue* store = arguments ? arguments->FindSlot(1) : nullptr;
    VXObjectBase* values = store ? RValue_AsObject(store) : nullptr;
    *holder = values;
    return values ? values->FindSlot(number) : nullptr;
}

// The object an array-style access names when its container is no array:
// an object value's object, or the instance a number names. Null for any
// other container.
VXObjectBase* AccessObject(VMActivation* a, const RValue* container)
{
    switch (container->Kind()) {
    case VALUE_OBJECT:
        return container->obj;
    // A raw pointer is no object of the runtime: nothing to look into.
    case VALUE_PTR:
    case VALUE_ARRAY:
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return nullptr;
    default: {
        const int32_t n = RValue_ToInt32(container);
        CInstance* instance = Instance_FindFirstById(a->self, a->other, n);
        if (!instance) Error_Raise("Unable to get object for index %d\n", n);
        return instance;
    }
    }
}

// The key of an array-style access as a text (*text holds it); false after
// the error when it has none.
bool AccessKeyText(const RValue* key, RValue* text)
{
    if (JS_ToString(text, key) == 0 && text->Kind() == VALUE_STRING) return true;
    Error_Raise("could not convert array-style access key to a string");
    return false;
}

bool ReadByScope(VMActivation* a, Access& x, RValue* out, RValue* scopeValue, RValue* container, RValue* key)
{
    const int32_t scope = x.scope;
    if (scope >= 0 || scope == -3 || scope == -11 || scope == -12) {
        const bool read = Variable_GetByIdQuiet(scope, x.id, x.index, out, x.reference, x.grow);
        if (!read && !Variable_IndexError().set && Variable_InstanceMissing())
            VM_FatalError(a, "Unable to find any instance for object index '%d' name '%s'", scope, ObjectName(scope));
        return read;
    }
    switch (scope) {
    case -1:
    case -2: {
        VXObjectBase* target = scope == -1 ? a->self : a->other;
        return target && Variable_GetMember(target, x.id, x.index, out, x.reference, x.grow);
    }
    case -4:
        Variable_InstanceMissing() = true;
        return false;
    case -5:
        return Variable_Global_Get(x.id, x.index, out, x.reference, x.grow);
    case -6:
        if (Variable_GlobalFlags(x.id) == 1) return Variable_Global_Get(x.id, x.index, out, x.reference, x.grow);
        if (x.id < ArgumentRelative() || x.id >= 10000)
            return a->self && Variable_GetMember(a->self, x.id, x.index, out, x.reference, x.grow);
        return Variable_BuiltIn_Get(a->self, x.id, x.index, out);
    case -7: {
        VXObjectBase* locals = a->locals;
        if (!locals || locals->slotCount == 0) return false;
        // A reference read turns a slot without an array into one.
        RValue* slot = locals->GetSlotForWrite(x.id);
        // The locals own what the read makes; no owner is current after it.
        struct ClearOwner {
            ~ClearOwner() { Script_SetCurrentOwner(nullptr); }
        } clearOwner;
        Script_SetCurrentOwner(locals);
        return RValue_GetIndexed(out, slot, locals, x.index, x.reference, x.grow);
    }
    case -8:
        if (x.id >= 100000 && a->locals) {
            RValue* slot = a->locals->GetSlotForWrite(x.id);
            if (RValue_GetIndexed(out, slot, a->locals, x.index, false, false)) return true;
        }
        return a->self && Variable_GetMember(a->self, x.id, x.index, out, x.reference, x.grow);
    case -9:
        // Undefined and unset values were dealt with before the read.
        switch (scopeValue->Kind()) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: {
            const int32_t n = RValue_ToInt32(scopeValue);
            VXObjectBase* target = VM_FirstDesignated(a, n);
            if (!target) {
                Error_Raise("Unable to find instance for object index %d", n);
                return false;
            }
            return Variable_GetMember(target, x.id, x.index, out, x.reference, x.grow);
        }
        case VALUE_PTR:
            // A raw pointer is no object of the runtime: nothing is read,
            // as through a null object.
            return true;
        case VALUE_OBJECT:
            return !scopeValue->obj ||
                   Variable_GetMember(scopeValue->obj, x.id, x.index, out, x.reference, x.grow);
        default: {
            const int32_t n = RValue_ToInt32(scopeValue);
            CInstance* target = Instance_FindFirstById(a->self, a->other, n);
            if (!target) {
                Error_Raise("Unable to get object for index %d\n", n);
                return true;
            }
            return Variable_GetMember(target, x.id, x.index, out, x.reference, x.grow);
        }
        }
    case -10: {
        if (container->Kind() == VALUE_ARRAY) {
            RValue_GetIndexed(out, container, nullptr, VM_Trunc32(key->AsReal()), false, false);
            return true;
        }
        VXObjectBase* object = AccessObject(a, container);
        if (!object) return false;
        if (object->className && std::strcmp(object->className, "Array") == 0) {
            RValue objectValue = RValue_Undefined();
            objectValue.obj = object;
            objectValue.kind = VALUE_OBJECT;
            JS_GetElement(&objectValue, key, out);
        } else {
            // A key without a text form names no member: the read gives
            // undefined.
            RValue text = RValue_Undefined();
            JS_ToString(&text, key);
            *out = RValue_Undefined();
            if (text.Kind() == VALUE_STRING && RValue_StringText(&text))
                JS_GetValue(object, out, RValue_StringText(&text));
            RValue_ReleaseRefs(&text);
        }
        if (out->Kind() == VALUE_UNSET) *out = RValue_Undefined();
        return true;
    }
    case -13: {
        const int32_t number = x.id & 0xFF, depth = (x.id >> 8) & 0xFF;
        if (depth == 0) return ReadArgument(a, number, kNoArrayIndex, out, false, false);
        bool chainEnded = false;
        VXObjectBase* holder = nullptr;
        const RValue* slot = EnclosingArgument(a, number, depth, &chainEnded, &holder);
        if (chainEnded || !holder) return false;
        // An argument past those the call was given reads as undefined.
        if (!slot || slot->Kind() == VALUE_UNSET) *out = RValue_Undefined();
        else RValue_CopyInit(out, slot);
        return true;
    }
    case -14:
        return true;
    case -15: {
        const int32_t r = ArgumentRelative();
        if (x.id <= r) return false;
        int32_t number = x.id - r - 2;
        if (x.id == r + 1) {
            number = x.index;
            x.index = kNoArrayIndex;
        }
        return ReadArgument(a, number, x.index, out, x.reference, x.grow);
    }
    case -16:
        return a->code && Variable_GetMember(a->code->GetStatic(), x.id, x.index, out, x.reference, x.grow);
    default:
        Variable_InstanceMissing() = true;
        return false;
    }
}

// A message about the variable with its target, name, id and index.
std::string VariableText(VMActivation* a, const Access& x, const char* format)
{
    char text[2048];
    std::snprintf(text, sizeof text, format, Object_DescribeId(a->self, a->other, x.scope), NameOf(x), x.id, x.index);
    return text;
}

// The scope a failed read names in its report: self (-1) is given by its
// instance id when it is an instance.
int32_t ScopeForReport(const VMActivation* a, int32_t scope)
{
    if (scope == -1 && a->self && a->self->kind == OBJECT_KIND_INSTANCE) return Instance_Id(a->self);
    return scope;
}

uint8_t* ReadVariable(uint32_t word, uint8_t* top, const uint8_t* operand, bool hasOperand, VMActivation* a)
{
    Access x;
    top = Decode(word, top, operand, hasOperand, true, &x);
    RValue scopeValue = RValue_Undefined(), container = RValue_Undefined(), key = RValue_Undefined();
    if (x.scopeFromStack && (x.scope == -9 || x.scope == -10)) {
        // A target taken from the stack never names a stack value: the
        // verifier could not have known the operands such a read takes.
        VM_FatalError(a, "Variable %s(%d) has a scope of %d taken from the stack", NameOf(x), x.id, x.scope);
        top -= 16;
        VMStack_Write(top, RValue_Undefined());
        return top;
    }
    if (x.scope == -9) {
        scopeValue = TakeValue(top);
    } else if (x.scope == -10) {
        container = TakeValue(top);
        key = TakeValue(top + 16);
        top += 16;
        if (container.Kind() == VALUE_UNSET) {
            // A container never set is a reference error: the read leaves
            // undefined.
            RValue_ReleaseRefs(&key);
            VMStack_Write(top, RValue_Undefined());
            JS_ThrowReferenceError(VariableText(a, x, "Variable %s.%s(%d, %d) cannot be resolved.").c_str());
            return top;
        }
    } else {
        top -= 16;
    }
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    Variable_InstanceMissing() = false;
    // A stack value that names nothing: undefined with the ignore switch
    // on (scope -9); otherwise the read ends here with its slot unset, an
    // undefined value raising the error, an unset one throwing it.
    const uint32_t named = x.scope == -9 ? scopeValue.Kind() : x.scope == -10 ? container.Kind() : VALUE_REAL;
    if (named == VALUE_UNDEFINED || named == VALUE_UNSET) {
        if (x.scope == -9 && VM_IgnoreBadRefs()) {
            VMStack_Write(top, RValue_Undefined());
            return top;
        }
        const std::string text = VariableText(a, x, "Variable %s.%s(%d, %d) cannot be resolved.");
        RValue_ReleaseRefs(&key);
        VMStack_Write(top, result);
        if (named == VALUE_UNSET) JS_ThrowReferenceError(text.c_str());
        else Error_Raise("%s", text.c_str());
        return top;
    }
    GCRootStack_Push(nullptr);
    const bool read = ReadByScope(a, x, &result, &scopeValue, &container, &key);
    GCRootStack_PopOne();
    RValue_ReleaseRefs(&scopeValue);
    RValue_ReleaseRefs(&container);
    RValue_ReleaseRefs(&key);
    const VariableIndexError& indexError = Variable_IndexError();
    if (result.Kind() == VALUE_UNSET)
        VM_FatalError(a, "Variable %s.%s(%d, %d) not set before reading it.",
                      Object_DescribeId(a->self, a->other, x.scope), NameOf(x), x.id, x.index);
    if (!read && indexError.set)
        VM_FatalError(a, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                      indexError.index, indexError.length, x.scope, NameOf(x), x.id, x.index);
    else if (!read && Variable_InstanceMissing())
        VM_FatalError(a, "Unable to find any instance for object index '%d' name '%s'", x.scope,
                      ObjectName(x.scope));
    else if (!read)
        VM_FatalError(a, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", ScopeForReport(a, x.scope),
                      NameOf(x), x.id, x.index);
    VMStack_Write(top, result);
    return top;
}

// A number in a whole value: nothing to count or release, and copied as it
// is (kind word without upper bits).
bool HoldsPlainNumber(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_UNDEFINED;
}

// "push.v argscope.#n" of an argument that holds a number: the read that
// ReadVariable makes (scope in the word, no index, no reference), its slot
// copied as it is. Null for every other read.
uint8_t* PushArgumentNumber(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    if (VM_Immediate(word) != -13) return nullptr;
    const uint32_t w = VM_ReadU32(operand);
    if ((w & (kNoIndex | kScopeInWord | kReference | kInstanceFlag)) != (kNoIndex | kScopeInWord)) return nullptr;
    const int32_t id = int32_t(w & 0x07FFFFFFu);
    const int32_t number = id & 0xFF;
    if (((id >> 8) & 0xFF) != 0 || number >= a->argumentCount) return nullptr;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(a->arguments) + 16 * number;
    if (!HoldsPlainNumber(VMStack_Read<uint32_t>(at + 12))) return nullptr;
    Variable_InstanceMissing() = false;
    top -= 16;
    std::memcpy(top, at, 16);
    return top;
}

// The string chunk's entry as a new string reference (null for no text).
RefString* StringEntry(uint32_t index)
{
    if (index >= g_GameFile.stringCount) return nullptr;
    const uint32_t offset = Image_U32(g_GameFile.stringOffsets + 4 * index);
    const char* text = GameFile_String(offset == 0 ? 0 : offset + 4);
    if (!text) return nullptr;
    auto* record = static_cast<RefString*>(MemAlloc(sizeof(RefString)));
    RefString_CopyFrom(record, text);
    return record;
}

// --- Assignment.

bool WriteArgument(VMActivation* a, int32_t number, int32_t index, const RValue* value)
{
    if (number < 0 || number >= a->argumentCount) return false;
    uint8_t* at = reinterpret_cast<uint8_t*>(a->arguments) + 16 * number;
    RValue slot = VMStack_Read<RValue>(at);
    RValue_SetIndexed(&slot, value, nullptr, index);
    VMStack_Write(at, slot);
    return true;
}

bool WriteByScope(VMActivation* a, Access& x, const RValue* value, RValue* scopeValue, RValue* container,
                  RValue* key)
{
    const int32_t scope = x.scope;
    if (scope >= 0) return Variable_SetByIdOrReport(scope, x.id, x.index, value);
    switch (scope) {
    case -1:
    case -2: {
        VXObjectBase* target = scope == -1 ? a->self : a->other;
        return target && Variable_SetMember(target, x.id, x.index, value);
    }
    case -5:
        Variable_Global_SetIndexed(x.id, x.index, value);
        return true;
    case -6:
        if (Variable_GlobalFlags(x.id) == 1) {
            Variable_Global_SetIndexed(x.id, x.index, value);
            return true;
        }
        if (x.id < ArgumentRelative() || x.id >= 10000)
            return a->self && Variable_SetMember(a->self, x.id, x.index, value);
        if (const SBuiltinVariable* entry = Variable_BuiltIn_Entry(x.id); entry && entry->setter)
            return Variable_BuiltIn_Set(a->self, x.id, x.index, value);
        Error_Raise("unable to set built in variable %s\n", Variable_BuiltIn_GetName(x.id));
        return false;
    case -7: {
        VXObjectBase* locals = a->locals;
        if (!locals || locals->slotCount == 0) return true;
        GCRootStack_Push(locals);
        RValue_SetIndexed(locals->GetSlotForWrite(x.id), value, locals, x.index);
        GCRootStack_PopOne();
        return true;
    }
    case -8:
        if (Variable_GlobalFlags(x.id) == 1) {
            Variable_Global_SetIndexed(x.id, x.index, value);
            return true;
        }
        return a->self && Variable_SetMember(a->self, x.id, x.index, value);
    case -9:
        switch (scopeValue->Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            return Variable_SetByIdOrReport(RValue_ToInt32(scopeValue), x.id, x.index, value);
        case VALUE_PTR:
            // A raw pointer is no object of the runtime: nothing is
            // written, as through a null object.
            return true;
        case VALUE_OBJECT:
            return !scopeValue->obj || Variable_SetMember(scopeValue->obj, x.id, x.index, value);
        default:
            if (!VM_IgnoreBadRefs())
                Error_Raise("%s", VariableText(a, x, "Variable %s.%s(%d, %d) cannot be resolved.").c_str());
            return true;
        }
    case -10:
        if (container->Kind() == VALUE_ARRAY) {
            RValue_SetIndexed(container, value, nullptr, VM_Trunc32(key->AsReal()));
            return true;
        }
        if (VXObjectBase* object = RValue_AsObject(container)) {
            RValue text = RValue_Undefined();
            if (!AccessKeyText(key, &text)) return true;
            // The put runs an accessor's setter, or stores the member.
            GCRootStack_Push(object);
            JS_Put(object, value, RValue_StringText(&text), false);
            GCRootStack_PopOne();
            RValue_ReleaseRefs(&text);
            return true;
        }
        if (!VM_IgnoreBadRefs())
            Error_Raise("%s", VariableText(a, x, "Variable %s[%s](%d, %d) cannot be resolved.").c_str());
        return true;
    case -13: {
        const int32_t number = x.id & 0xFF, depth = (x.id >> 8) & 0xFF;
        if (depth == 0) return WriteArgument(a, number, kNoArrayIndex, value);
        bool chainEnded = false;
        VXObjectBase* holder = nullptr;
        RValue* slot = EnclosingArgument(a, number, depth, &chainEnded, &holder);
        if (chainEnded) return true;
        // No arguments object there: nothing is written. An argument past
        // those the call was given has no place to write.
        if (!holder) return true;
        if (!slot) return false;
        GCRootStack_Push(holder);
        RValue_SetIndexed(slot, value, holder, kNoArrayIndex);
        GCRootStack_PopOne();
        return true;
    }
    case -15: {
        const int32_t r = ArgumentRelative();
        if (x.id <= r) return false;
        int32_t number = x.id - r - 2;
        if (x.id == r + 1) {
            number = x.index;
            x.index = kNoArrayIndex;
        }
        return WriteArgument(a, number, x.index, value);
    }
    case -16: {
        VXObjectBase* statics = a->code ? a->code->GetStatic() : nullptr;
        // Nothing is written without a running code entry or its statics.
        if (!statics) return true;
        if (RValue* slot = statics->FindSlot(x.id)) {
            GCRootStack_Push(statics);
            RValue_SetIndexed(slot, value, statics, x.index);
            GCRootStack_PopOne();
            return true;
        }
        return Variable_SetMember(statics, x.id, x.index, value);
    }
    default:
        VM_FatalError(a, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope, NameOf(x));
        return true;
    }
}

// The delete form of an array-style access on an object: the object's
// delete hook (or the standard delete) removes the member the key names;
// *answer says whether it went.
void DeleteByKey(const RValue* container, const RValue* key, RValue* answer)
{
    VXObjectBase* object = RValue_AsObject(container);
    if (!object || container->Kind() != VALUE_OBJECT) return;
    RValue text = RValue_Undefined();
    if (!AccessKeyText(key, &text)) return;
    RValue out = RValue_Undefined();
    if (object->deleteProperty) object->deleteProperty(object, &out, RValue_StringText(&text), false);
    else JS_DeleteProperty(object, &out, RValue_StringText(&text), false);
    if (out.Kind() == VALUE_BOOL) answer->InitBool(out.val != 0);
    RValue_ReleaseRefs(&out);
    RValue_ReleaseRefs(&text);
}

// A value of a data type taken from the stack; *size its bytes. False for
// a type that has no value to assign.
bool TakeTyped(uint8_t* at, int32_t type, bool valueLast, RValue* value, int32_t* size)
{
    value->flags = 0;
    switch (type) {
    case VM_TYPE_DOUBLE:
        value->InitReal(VMStack_Read<double>(at));
        *size = 8;
        return true;
    case VM_TYPE_INT:
        value->InitReal(double(VMStack_Read<int32_t>(at)));
        *size = 4;
        return true;
    case VM_TYPE_LONG: {
        const int64_t v = VMStack_Read<int64_t>(at);
        if (valueLast) {
            value->v64 = v;
            value->kind = VALUE_INT64;
        } else {
            value->InitReal(double(v));
        }
        *size = 8;
        return true;
    }
    case VM_TYPE_BOOL:
        value->InitBool(VMStack_Read<int32_t>(at) != 0);
        *size = 4;
        return true;
    case VM_TYPE_VARIABLE:
        *value = VMStack_Read<RValue>(at);
        *size = 16;
        return true;
    case VM_TYPE_STRING:
        value->str = VMStack_Read<RefString*>(at);
        value->kind = VALUE_STRING;
        *size = 8;
        return true;
    default:
        *size = 0;
        return false;
    }
}

// Bytes at offsets k..2k-1 move n bytes up over the top slot, which goes
// to offsets k..k+n-1; the top moves by m.
uint8_t* Rearrange(uint32_t word, uint8_t* top)
{
    const int32_t second = VM_SecondType(word);
    const int32_t n = second == VM_TYPE_VARIABLE ? 16
                      : (second == VM_TYPE_DOUBLE || second == VM_TYPE_LONG || second == VM_TYPE_STRING) ? 8
                      : (second == VM_TYPE_FLOAT || second == VM_TYPE_INT || second == VM_TYPE_BOOL)    ? 4
                                                                                                        : 0;
    const int32_t k = 4 * int32_t(int8_t(word & 0xFF));
    const int32_t m = 4 * int32_t(int8_t((word >> 8) & 0xFF));
    uint8_t saved[16];
    std::memcpy(saved, top, size_t(n));
    if (k > 0) std::memmove(top + k - n, top + k, size_t(k));
    std::memcpy(top + k, saved, size_t(n));
    return top + m;
}

}  // namespace

uint8_t* VM_Push(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    const bool hasOperand = VM_HasOperand(word);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
        top -= 8;
        std::memcpy(top, operand, 8);
        return top;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        top -= 4;
        std::memcpy(top, operand, 4);
        return top;
    case VM_TYPE_VARIABLE:
        if (hasOperand)
            if (uint8_t* pushed = PushArgumentNumber(word, top, operand, a)) return pushed;
        return ReadVariable(word, top, operand, hasOperand, a);
    case VM_TYPE_STRING:
        top -= 8;
        VMStack_Write(top, StringEntry(VM_ReadU32(operand)));
        return top;
    case VM_TYPE_DEBUGSTRING:
        // Only "push" (which has the operand) pushes the debugger's string.
        if (!hasOperand) return top;
        top -= 8;
        VMStack_Write(top, Debug_StringEntry(VM_ReadU32(operand)));
        return top;
    case VM_TYPE_INT16:
        top -= 4;
        VMStack_Write(top, int32_t(VM_Immediate(word)));
        return top;
    default:
        return top;
    }
}

uint8_t* VM_PushLoc(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    (void)word;
    const int32_t id = int32_t(VM_ReadU32(operand) & 0x07FFFFFFu);
    if (const VXObjectBase* locals = a->locals) {
        // A local in the slot array holding a number: copied as the counted
        // copy below makes it, built in registers and written once.
        const int32_t i = locals->SlotIndex(id);
        if (i >= 0 && HoldsPlainNumber(locals->slots[i].kind)) {
            const RValue& slot = locals->slots[i];
            RValue copy;
            copy.v64 = slot.v64;
            copy.flags = slot.flags & ~uint32_t(VALUE_FLAG_OWNS_PTR);
            copy.kind = slot.kind;
            top -= 16;
            VMStack_Write(top, copy);
            return top;
        }
    }
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    if (a->locals)
        if (const RValue* slot = a->locals->SlotIndex(id) >= 0 ? &a->locals->slots[a->locals->SlotIndex(id)]
                                                               : a->locals->FindSlot(id))
            RValue_CopyInit(&result, slot);
    top -= 16;
    VMStack_Write(top, result);
    if (result.Kind() == VALUE_UNSET)
        VM_FatalError(a, "local variable %s(%d) not set before reading it.", Variable_GetName(id), id);
    return top;
}

uint8_t* VM_PushGlb(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    (void)word;
    const int32_t id = int32_t(VM_ReadU32(operand) & 0x07FFFFFFu);
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    if (VXObjectBase* global = Variable_GlobalObject()) {
        const int32_t i = global->SlotIndex(id);
        if (const RValue* slot = i >= 0 ? &global->slots[i] : global->FindSlot(id)) RValue_CopyInit(&result, slot);
    }
    top -= 16;
    VMStack_Write(top, result);
    if (result.Kind() == VALUE_UNSET)
        VM_FatalError(a, "global variable name '%s' index (%d) not set before reading it.", Variable_GetName(id), id);
    return top;
}

uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    (void)word;
    const int32_t id = int32_t(VM_ReadU32(operand) & 0x07FFFFFFu);
    RValue result;
    result.InitReal(0);
    result.flags = 0;
    if (id < Variable_BuiltIn_Count()) {
        Variable_BuiltIn_Get(nullptr, id, kNoArrayIndex, &result);
    } else {
        VM_FatalError(a, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                      Variable_BuiltIn_Count());
    }
    top -= 16;
    VMStack_Write(top, result);
    return top;
}

uint8_t* VM_DoPushI16(uint32_t word, uint8_t* top, const uint8_t*, VMActivation*)
{
    top -= 4;
    VMStack_Write(top, int32_t(VM_Immediate(word)));
    return top;
}

uint8_t* VM_Pop(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    const int32_t first = VM_FirstType(word);
    const int32_t second = VM_SecondType(word);
    if (first == VM_TYPE_INT16) return Rearrange(word, top);
    if (first != VM_TYPE_INT && first != VM_TYPE_VARIABLE) {
        VM_FatalError(a, "Pop :: Execution Error - Instruction malformed");
        return top;
    }
    const bool valueFirst = first == VM_TYPE_INT;
    RValue value = RValue_Undefined();
    int32_t size = 0;
    uint8_t* valueAt = nullptr;
    if (valueFirst) {
        valueAt = top;
        if (!TakeTyped(top, second, false, &value, &size)) {
            VM_FatalError(a, "Pop :: Execution Engine");
            return top;
        }
        top += size;
        if (VM_HasOperand(word) && (VM_ReadU32(operand) & kReference)) value.flags &= ~2u;
    }
    Access x;
    top = Decode(word, top, operand, VM_HasOperand(word), false, &x);
    RValue scopeValue = RValue_Undefined(), container = RValue_Undefined(), key = RValue_Undefined();
    if (x.scopeFromStack && (x.scope == -9 || x.scope == -10)) {
        VM_FatalError(a, "Variable %s(%d) has a scope of %d taken from the stack", NameOf(x), x.id, x.scope);
        RValue_ReleaseRefs(&value);
        return top;
    }
    if (x.scope == -9) {
        scopeValue = TakeValue(top);
        top += 16;
    } else if (x.scope == -10) {
        container = TakeValue(top);
        key = TakeValue(top + 16);
        top += 32;
    }
    bool written = true;
    if (!valueFirst) {
        if (second == VM_TYPE_DELETE) {
            if ((x.scope == -9 && scopeValue.Kind() == VALUE_UNSET) ||
                (x.scope == -10 && container.Kind() == VALUE_UNSET)) {
                RValue_ReleaseRefs(&key);
                JS_ThrowReferenceError("Cannot find variable to delete");
                return top;
            }
            // The delete form answers whether a local holds undefined, or
            // whether a member an array-style access names went.
            RValue answer;
            answer.InitBool(false);
            answer.flags = 0;
            if (x.scope == -7 && a->locals) answer.InitBool(a->locals->GetSlotForWrite(x.id)->Kind() == VALUE_UNDEFINED);
            if (x.scope == -10) DeleteByKey(&container, &key, &answer);
            RValue_ReleaseRefs(&scopeValue);
            RValue_ReleaseRefs(&container);
            RValue_ReleaseRefs(&key);
            top -= 16;
            VMStack_Write(top, answer);
            return top;
        }
        if (second == VM_TYPE_UNSET) {
            RValue_SetUnset(&value);
        } else {
            valueAt = top;
            if (!TakeTyped(top, second, true, &value, &size)) {
                VM_FatalError(a, "Pop :: Execution Engine");
                return top;
            }
            top += size;
        }
    }
    Variable_IndexError().set = false;
    written = WriteByScope(a, x, &value, &scopeValue, &container, &key);
    const VariableIndexError& indexError = Variable_IndexError();
    if (indexError.set)
        VM_FatalError(a, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                      indexError.index, indexError.length, x.scope, NameOf(x), x.id, x.index);
    else if (!written && ManagedInstanceLock_Depth() > 0)
        VM_FatalError(a, "Pop :: Execution Error - Variable set failed %s. %s", NameOf(x), ManagedInstanceLock_Reason());
    else if (!written)
        VM_FatalError(a, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(x));
    RValue_ReleaseRefs(&value);
    RValue_ReleaseRefs(&scopeValue);
    RValue_ReleaseRefs(&container);
    RValue_ReleaseRefs(&key);
    // The value's slot is left undefined.
    if (valueAt && size == 16) VMStack_Write(valueAt, RValue_Undefined());
    return top;
}

uint8_t* VM_DoPopNull(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    if (VM_Opcode(word) == VM_OP_BREAK) return VM_Dispatch(word, top, operand, a, true);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
        return top + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        return top + 4;
    case VM_TYPE_VARIABLE: {
        RValue value = TakeValue(top);
        if (value.Kind() == VALUE_UNSET) JS_ThrowReferenceError("DoPopNull : Could not find variable");
        RValue_ReleaseRefs(&value);
        VMStack_Write(top, RValue_Undefined());
        return top + 16;
    }
    case VM_TYPE_STRING:
        if (RefString* s = VMStack_Read<RefString*>(top)) s->Dec();
        return top + 8;
    default:
        return top;
    }
}

uint8_t* VM_DoPopLocalFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    (void)word;
    const uint32_t w = VM_ReadU32(operand);
    int32_t index = kNoArrayIndex;
    if (!(w & kNoIndex)) {
        index = VMStack_Read<int32_t>(top);
        top += 4;
    }
    if (!(w & kScopeInWord)) top += 4;
    const int32_t id = int32_t(w & 0x07FFFFFFu);
    VXObjectBase* fastLocals = a->locals;
    const uint32_t kind = VMStack_Read<uint32_t>(top + 12);
    if (fastLocals && index == kNoArrayIndex && !RValue_IsRefKind(kind)) {
        // The common store: a number into a slot of the slot array that
        // holds a number (nothing to count, release or call). The value
        // moves field by field, as the handler before wrote it: one wide
        // read of narrower writes just made waits for them to land.
        const int32_t i = fastLocals->SlotIndex(id);
        if (i >= 0) {
            RValue* slot = &fastLocals->slots[i];
            const uint32_t held = slot->Kind();
            if (held == VALUE_REAL || held == VALUE_BOOL || held == VALUE_UNDEFINED || held == VALUE_UNSET ||
                held == VALUE_INT32 || held == VALUE_INT64) {
                slot->v64 = VMStack_Read<uint64_t>(top);
                slot->flags = VMStack_Read<uint32_t>(top + 8);
                slot->kind = kind;
                VMStack_Write(top, RValue_Undefined());
                return top + 16;
            }
        }
    }
    RValue value = TakeValue(top);
    if (VXObjectBase* locals = a->locals) {
        GCRootStack_Push(locals);
        if (locals->slotCount != 0) {
            const int32_t i = locals->SlotIndex(id);
            RValue* slot = i >= 0 ? &locals->slots[i] : locals->GetSlotForWrite(id);
            RValue_SetIndexed(slot, &value, locals, index);
        }
        GCRootStack_PopOne();
    }
    RValue_ReleaseRefs(&value);
    VMStack_Write(top, RValue_Undefined());
    return top + 16;
}
