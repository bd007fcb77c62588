// ScriptVar: the RAII value of hand-written game code (see Script_Var.h).
// The operators are the value operator routines; this file only adapts them.
#include "script/Script_Var.h"

#include "script/GC_Barrier.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"

// Gives script values C++ ownership and operators. Each variable holds one reference in m_v:
// constructors and copies take it, moves and Adopt pass it on without counting, and the destructor
// drops it. Compound operators update m_v in place, while the binary ones build a fresh result
// through one helper. Element reads return counted copies, and element writes look up their slot
// at the moment of the store.
ScriptVar::ScriptVar(const char* text)
{
    m_v = RValue_Undefined();
    RValue_InitString(&m_v, text);
}

ScriptVar& ScriptVar::operator=(ScriptVar&& other) noexcept
{
    if (this != &other) {
        // Take the other's value first: it may be held by what this value
        // releases (an element of this array).
        RValue taken = other.m_v;
        // This must come before the release: if releasing m_v destroys `other`, its destructor
        // then finds nothing to drop, and `taken` keeps the reference.
        other.m_v = RValue_Undefined();
        RValue_ReleaseRefs(&m_v);
        m_v = taken;
    }
    return *this;
}

ScriptVar ScriptVar::Adopt(const RValue& v)
{
    ScriptVar var;
    // Plain assignment adds no count, so the holder of v must not release it as well. Nothing
    // leaks here because var was still undefined.
    var.m_v = v;
    return var;
}

ScriptVar ScriptVar::NewArray()
{
    ScriptVar var;
    RValue_InitArray(&var.m_v);
    return var;
}

const char* ScriptVar::Text() const
{
    const char* text = RValue_StringText(&m_v);
    return text ? text : "";
}

void ScriptVar::ElementRef::StoreReference(const ScriptVar& value)
{
    RValue* slot = RValue_ArrayGetForWrite(m_array, m_index);
    if (!slot) return;
    // The array is read after the slot lookup, which may create or copy it; taken earlier, this
    // pointer could name the array from before the copy.
    GCRootScope parent(m_array->arr);
    RValue_Assign(slot, &value.Value());
}

ScriptVar::ElementRef::operator ScriptVar() const
{
    RValue* element = m_array->ArrayElementForRead(m_index);
    // A result equal to m_array would be the whole value and not an element, so it gives
    // undefined, as null does.
    if (!element || element == m_array) return ScriptVar();
    return ScriptVar(*element);
}

ScriptVar ScriptVar::operator[](int32_t index) const
{
    // The cast is there for ArrayElementForRead; the caller receives a copy and never a pointer
    // into the array.
    RValue* element = const_cast<RValue&>(m_v).ArrayElementForRead(index);
    if (!element || element == &m_v) return ScriptVar();
    return ScriptVar(*element);
}

int32_t ScriptVar::Length() const
{
    return (m_v.Kind() == VALUE_ARRAY && m_v.arr) ? m_v.arr->Length() : 0;
}

ScriptVar& ScriptVar::operator+=(const ScriptVar& b)
{
    RValue_AddAssign(&m_v, &b.m_v);
    return *this;
}
ScriptVar& ScriptVar::operator-=(const ScriptVar& b)
{
    RValue_SubAssign(&m_v, &b.m_v);
    return *this;
}
ScriptVar& ScriptVar::operator*=(const ScriptVar& b)
{
    RValue_MulAssign(&m_v, &b.m_v);
    return *this;
}
ScriptVar& ScriptVar::operator/=(const ScriptVar& b)
{
    RValue_DivAssign(&m_v, &b.m_v);
    return *this;
}
ScriptVar& ScriptVar::operator%=(const ScriptVar& b)
{
    RValue_ModAssign(&m_v, &b.m_v);
    return *this;
}
ScriptVar& ScriptVar::operator++()
{
    RValue_Increment(&m_v);
    return *this;
}
ScriptVar& ScriptVar::operator--()
{
    RValue_Decrement(&m_v);
    return *this;
}

namespace {

using BinaryRoutine = void (*)(RValue*, const RValue*, const RValue*);

// The result is a new undefined value, so the routine never writes over an operand, even for `a +
// a`.
ScriptVar Binary(BinaryRoutine routine, const ScriptVar& a, const ScriptVar& b)
{
    ScriptVar r;
    routine(&r.Value(), &a.Value(), &b.Value());
    return r;
}

// Fits the operator-code call to the three-pointer shape that Binary expects.
void ModRoutine(RValue* r, const RValue* a, const RValue* b)
{
    RValue_ApplyBinary(RVALUE_OP_MOD, r, a, b);
}

}  // namespace

ScriptVar operator+(const ScriptVar& a, const ScriptVar& b) { return Binary(RValue_Add, a, b); }
ScriptVar operator-(const ScriptVar& a, const ScriptVar& b) { return Binary(RValue_Sub, a, b); }
ScriptVar operator*(const ScriptVar& a, const ScriptVar& b) { return Binary(RValue_Mul, a, b); }
ScriptVar operator/(const ScriptVar& a, const ScriptVar& b) { return Binary(RValue_Div, a, b); }
ScriptVar operator%(const ScriptVar& a, const ScriptVar& b) { return Binary(ModRoutine, a, b); }
// Each comparison calls its own routine and none negates another, so `!=` and `>=` follow the
// value rules for operands that do not compare, such as NaN.
bool operator==(const ScriptVar& a, const ScriptVar& b) { return RValue_Equal(&a.Value(), &b.Value()); }
bool operator!=(const ScriptVar& a, const ScriptVar& b) { return RValue_NotEqual(&a.Value(), &b.Value()); }
bool operator<(const ScriptVar& a, const ScriptVar& b) { return RValue_Less(&a.Value(), &b.Value()); }
bool operator<=(const ScriptVar& a, const ScriptVar& b) { return RValue_LessEqual(&a.Value(), &b.Value()); }
bool operator>(const ScriptVar& a, const ScriptVar& b) { return RValue_Greater(&a.Value(), &b.Value()); }
bool operator>=(const ScriptVar& a, const ScriptVar& b) { return RValue_GreaterEqual(&a.Value(), &b.Value()); }
