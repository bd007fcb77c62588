// The operators' operand-fetch core (see VM_Operand.h).
#include "debug/VM_Operand.h"

#include <cmath>
#include <cstring>

#include "host/Error.h"
#include "script/RValue_Parse.h"
#include "script/RefString.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

// The pointer lies inside the string record, so it is good only until Release drops the reference.
const char* VMOperand::Text() const { return s ? s->text : nullptr; }

// Gives back what the fetch took over. For a string found in a whole value, s only points at the
// string m_whole holds, so the reference goes back through m_whole and s->Dec() is kept for plain
// string slots; doing both would drop one reference twice. Clearing the flags makes a second call
// harmless, which matters because the destructor calls this again after VMOperand_StringToDouble
// has.
void VMOperand::Release()
{
    if (m_ownsWhole) RValue_ReleaseRefs(&m_whole);
    else if (m_ownsString && s) s->Dec();
    m_ownsWhole = m_ownsString = false;
    s = nullptr;
}

// The count is left alone: the result now owns that reference, and without this the destructor
// would drop it under the result.
void VMOperand::ForgetString()
{
    m_ownsWhole = m_ownsString = false;
    s = nullptr;
}

uint8_t* VMOperand_Fetch(uint8_t* at, int32_t declared, VMOperand* op, VMResolve mode, const VMSideTexts& texts,
                         VMActivation* a)
{
    op->declared = declared;
    op->type = declared;
    switch (declared) {
    case VM_TYPE_DOUBLE:
        op->d = VMStack_Read<double>(at);
        return at + 8;
    case VM_TYPE_FLOAT:
        op->f = VMStack_Read<float>(at);
        return at + 4;
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        op->i = VMStack_Read<int32_t>(at);
        return at + 4;
    case VM_TYPE_LONG:
        op->l = VMStack_Read<int64_t>(at);
        return at + 8;
    case VM_TYPE_STRING:
        op->s = VMStack_Read<RefString*>(at);
        op->m_ownsString = true;
        return at + 8;
    case VM_TYPE_VARIABLE:
        break;
    default:
        // Codes 7 and above take no bytes; 15 reads as undefined.
        op->type = declared == kVMResolvedUndefined ? kVMResolvedUndefined : kVMResolvedNone;
        return at;
    }
    // This is a plain copy that adds no reference. From here op owns what the slot held, and the
    // bytes left on the stack must not be released as well.
    op->m_whole = VMStack_Read<RValue>(at);
    op->m_ownsWhole = true;
    const RValue& v = op->m_whole;
    // The declared type was copied into op->type above, so it is reset here; a case below that
    // sets only a fatal text thereby leaves the operand unresolved.
    op->type = kVMResolvedNone;
    const char* fatal = nullptr;
    // The whole kind word: a word with any upper bit set is malformed.
    switch (v.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        op->type = VM_TYPE_DOUBLE;
        op->d = v.val;
        break;
    case VALUE_STRING:
        op->type = VM_TYPE_STRING;
        op->s = v.str;
        break;
    case VALUE_INT32:
        op->type = VM_TYPE_INT;
        op->i = v.v32;
        break;
    case VALUE_REF:
        if (mode == VMResolve::Compare) {
            op->type = VM_TYPE_INT;
            op->i = v.v32;
        } else {
            fatal = texts.malformed;
        }
        break;
    case VALUE_INT64:
        op->type = VM_TYPE_LONG;
        op->l = v.v64;
        break;
    case VALUE_ARRAY:
        if (mode == VMResolve::Compare) {
            op->type = kVMResolvedRef;
            op->l = v.v64;
            // The type alone no longer tells an array from a pointer or object once all three are
            // references, so the flag keeps that apart.
            op->isArray = true;
        } else {
            fatal = texts.array;
        }
        break;
    case VALUE_PTR:
    case VALUE_OBJECT:
        if (mode == VMResolve::Compare) {
            op->type = kVMResolvedRef;
            op->l = v.v64;
        } else {
            fatal = v.kind == VALUE_PTR ? texts.pointer : texts.malformed;
        }
        break;
    case VALUE_UNDEFINED:
        if (mode == VMResolve::Compare) {
            op->type = kVMResolvedUndefined;
            op->i = v.v32;
        } else {
            fatal = texts.undefined;
        }
        break;
    default:
        fatal = texts.malformed;
        break;
    }
    // A null text reports nothing here and leaves the operand unresolved. In VM_TypedBinary either
    // case then also ends in the handler's execution text, after the cause if one was reported.
    if (op->type == kVMResolvedNone && fatal) VM_FatalError(a, "%s", fatal);
    return at + 16;
}

void VMOperand_StringToDouble(VMOperand* op, const char* stringError, VMActivation* a)
{
    if (op->type != VM_TYPE_STRING) return;
    const char* text = op->Text();
    double d = 0;
    const bool read = text && RValue_ParseNumber(text, &d);
    if (!read) {
        // The message quotes text, which belongs to the operand's string, so it must be raised
        // before Release.
        Error_Raise("unable to convert string \"%s\" to float", text ? text : "");
        op->Release();
        op->type = kVMResolvedNone;
        VM_FatalError(a, "%s", stringError);
        return;
    }
    op->Release();
    op->type = VM_TYPE_DOUBLE;
    op->d = d;
}

void VMResult_Store(uint8_t* at, int32_t slotType, const VMResult& result)
{
    if (slotType == VM_TYPE_VARIABLE) {
        RValue v;
        // Clearing the whole payload first leaves no stray bytes when the kind uses only part of
        // it or, as with undefined, none.
        v.v64 = 0;
        v.flags = 0;
        switch (result.type) {
        case VM_TYPE_DOUBLE:
            v.val = result.d;
            v.kind = VALUE_REAL;
            break;
        case VM_TYPE_INT:
            // The int is widened without its sign, so -1 is stored as 0x00000000FFFFFFFF and the
            // upper half stays zero.
            v.v64 = uint32_t(result.i);
            v.kind = VALUE_INT32;
            break;
        case VM_TYPE_LONG:
            v.v64 = result.l;
            v.kind = VALUE_INT64;
            break;
        case VM_TYPE_BOOL:
            v.val = result.i ? 1.0 : 0.0;
            v.kind = VALUE_BOOL;
            break;
        case VM_TYPE_STRING:
            v.str = result.s;
            v.kind = VALUE_STRING;
            break;
        default:
            v.kind = VALUE_UNDEFINED;
            break;
        }
        VMStack_Write(at, v);
        return;
    }
    // A plain slot takes the field of its own type, whatever result.type says, so an operation
    // must fill the field that the slot table's type reads.
    switch (slotType) {
    case VM_TYPE_DOUBLE:
        VMStack_Write(at, result.d);
        break;
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        VMStack_Write(at, result.i);
        break;
    case VM_TYPE_LONG:
        VMStack_Write(at, result.l);
        break;
    case VM_TYPE_STRING:
        VMStack_Write(at, result.s);
        break;
    default:
        break;
    }
}

uint8_t* VMStack_ReadTyped(uint8_t* at, int32_t declared, RValue* out)
{
    *out = RValue_Undefined();
    switch (declared) {
    case VM_TYPE_DOUBLE:
        out->val = VMStack_Read<double>(at);
        out->kind = VALUE_REAL;
        return at + 8;
    case VM_TYPE_FLOAT:
        out->val = double(VMStack_Read<float>(at));
        out->kind = VALUE_REAL;
        return at + 4;
    case VM_TYPE_INT:
        out->val = double(VMStack_Read<int32_t>(at));
        out->kind = VALUE_REAL;
        return at + 4;
    case VM_TYPE_LONG:
        // Longs beyond 2^53 in size may round here, since a double cannot hold each of them.
        out->val = double(VMStack_Read<int64_t>(at));
        out->kind = VALUE_REAL;
        return at + 8;
    case VM_TYPE_BOOL:
        // The slot's own 32-bit value: a negated true reads as -1.
        out->val = double(VMStack_Read<int32_t>(at));
        out->kind = VALUE_BOOL;
        return at + 4;
    case VM_TYPE_STRING:
        out->str = VMStack_Read<RefString*>(at);
        out->kind = VALUE_STRING;
        return at + 8;
    case VM_TYPE_VARIABLE:
        *out = VMStack_Read<RValue>(at);
        return at + 16;
    case VM_TYPE_UNSET:
        return at;
    default:
        out->v64 = 0;
        out->kind = VALUE_UNSET;
        return at;
    }
}

int32_t VM_Trunc32(double d)
{
    // The cast is undefined outside the int range, so it is guarded. The lower bound is one below
    // INT32_MIN because -2147483648.9 still truncates to -2147483648. NaN fails both comparisons,
    // and the negated test catches it.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
}

int64_t VM_Trunc64(double d)
{
    // Here the lower bound is inclusive: doubles near -2^63 lie more than 1 apart, so no fraction
    // between it and the next whole number needs admitting.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(d);
}

// No reference is added: the pushed slot takes over whatever v holds, so the caller must not
// release it too.
uint8_t* VMStack_PushWhole(uint8_t* end, const RValue& v)
{
    end -= 16;
    RValue out = v;
    out.flags = 0;
    VMStack_Write(end, out);
    return end;
}

uint8_t* VM_TypedBinary(const VMBinaryOp& op, uint32_t word, uint8_t* top, VMActivation* a)
{
    const VMBinaryTexts& t = *op.texts;
    VMOperand right, left;
    // The right operand was pushed last and lies at the lower address, so it is fetched first,
    // under the word's first type.
    uint8_t* below = VMOperand_Fetch(top, VM_FirstType(word), &right, VMResolve::Arithmetic, t.right, a);
    uint8_t* end = VMOperand_Fetch(below, VM_SecondType(word), &left, VMResolve::Arithmetic, t.left, a);
    if (op.stringsAsDouble) {
        VMOperand_StringToDouble(&right, right.declared == VM_TYPE_VARIABLE ? t.stringRight : t.stringLeft, a);
        VMOperand_StringToDouble(&left, t.stringLeft, a);
    }
    const int32_t slot = VM_BinaryResultSlot(op.opcode, VM_SecondType(word), VM_FirstType(word));
    // The result ends where the left operand ended. With an int at 1000 and a double at 1004 the
    // operands end at 1012, so an 8-byte result goes to 1004. It may overlap the operand slots,
    // which is fine as both were already copied out.
    uint8_t* result = end - VM_SlotBytes(slot);
    auto resolved = [](const VMOperand& o) { return o.type >= VM_TYPE_DOUBLE && o.type <= VM_TYPE_STRING; };
    VMResult value;
    VMOutcome outcome = VMOutcome::NoOperation;
    // The operation runs only when both sides have a plain type and the declared pair has a result
    // slot; otherwise the outcome stays NoOperation and the execution text is raised.
    if (resolved(left) && resolved(right) && slot >= 0) outcome = op.operation(left, right, &value, t, a);
    if (outcome == VMOutcome::NoOperation) VM_FatalError(a, "%s", t.execution);
    // After an error the reserved slot holds a defined nothing.
    if (outcome != VMOutcome::Done) std::memset(result, 0, size_t(VM_SlotBytes(slot)));
    if (outcome == VMOutcome::Done) {
        // The slot table and the operations agree on which pairs make a
        // string; a string without a slot for it is given back.
        if (value.type == VM_TYPE_STRING && slot != VM_TYPE_STRING && slot != VM_TYPE_VARIABLE) {
            if (value.s) value.s->Dec();
        } else {
            VMResult_Store(result, slot, value);
        }
    }
    return result;
}
