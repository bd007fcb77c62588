// ScriptVar: the RAII form of RValue that hand-written game code uses, so
// that it reads like the script it stands for.
//
//   copy        = a counted copy (RValue_CopyInit)
//   assignment  = RValue_Assign
//   destruction = release
//   arithmetic and comparison operators: the value operator routines
//
// Element writes go through a proxy: `a[i] = f()` evaluates f() first and
// only then finds the element slot (growing or copying the array as
// needed), so no slot pointer is held while script code runs.
#pragma once
#include <cstdint>

#include "script/RValue.h"
#include "script/RefArray.h"

class VXObjectBase;

class ScriptVar {
public:
    ScriptVar() : m_v(RValue_Undefined()) {}
    ScriptVar(double d) { m_v = RValue_Undefined(); m_v.InitReal(d); }
    ScriptVar(int32_t i) { m_v = RValue_Undefined(); m_v.InitInt(i); }
    ScriptVar(bool b) { m_v = RValue_Undefined(); m_v.InitBool(b); }
    ScriptVar(const char* text);
    // Takes a counted copy of the value.
    explicit ScriptVar(const RValue& v) { RValue_CopyInit(&m_v, &v); }
    ScriptVar(const ScriptVar& other) { RValue_CopyInit(&m_v, &other.m_v); }
    ScriptVar(ScriptVar&& other) noexcept : m_v(other.m_v) { other.m_v = RValue_Undefined(); }
    ~ScriptVar() { RValue_ReleaseRefs(&m_v); }

    ScriptVar& operator=(const ScriptVar& other)
    {
        RValue_Assign(&m_v, &other.m_v);
        return *this;
    }
    ScriptVar& operator=(ScriptVar&& other) noexcept;
    ScriptVar& operator=(const RValue& v)
    {
        RValue_Assign(&m_v, &v);
        return *this;
    }

    // Adopts a value without counting (a result a routine just produced,
    // whose reference the ScriptVar now holds).
    static ScriptVar Adopt(const RValue& v);
    // A new empty array value.
    static ScriptVar NewArray();

    RValue& Value() { return m_v; }
    const RValue& Value() const { return m_v; }
    uint32_t Kind() const { return m_v.Kind(); }

    double Real() const { return m_v.AsReal(); }
    int32_t Int() const { return m_v.AsInt32(); }
    bool Bool() const { return m_v.AsBool(); }
    // The text of a string value ("" for none); other kinds are not
    // converted.
    const char* Text() const;

    // Array access. Reading an index outside the array reports and gives
    // undefined; a write grows the array (and copies it on write).
    class ElementRef {
    public:
        ElementRef& operator=(const ScriptVar& value);  // inline, below
        ElementRef& operator=(const ElementRef& other) { return *this = ScriptVar(other); }
        operator ScriptVar() const;

    private:
        friend class ScriptVar;
        ElementRef(RValue* array, int32_t index) : m_array(array), m_index(index) {}
        // The store of an array or object value, with the array as the
        // write barrier's referrer.
        void StoreReference(const ScriptVar& value);
        RValue* m_array;
        int32_t m_index;
    };
    ElementRef operator[](int32_t index) { return ElementRef(&m_v, index); }
    ScriptVar operator[](int32_t index) const;
    int32_t Length() const;

    ScriptVar& operator+=(const ScriptVar& b);
    ScriptVar& operator-=(const ScriptVar& b);
    ScriptVar& operator*=(const ScriptVar& b);
    ScriptVar& operator/=(const ScriptVar& b);
    ScriptVar& operator%=(const ScriptVar& b);
    ScriptVar& operator++();
    ScriptVar& operator--();

private:
    RValue m_v;
};

ScriptVar operator+(const ScriptVar& a, const ScriptVar& b);
ScriptVar operator-(const ScriptVar& a, const ScriptVar& b);
ScriptVar operator*(const ScriptVar& a, const ScriptVar& b);
ScriptVar operator/(const ScriptVar& a, const ScriptVar& b);
ScriptVar operator%(const ScriptVar& a, const ScriptVar& b);
bool operator==(const ScriptVar& a, const ScriptVar& b);
bool operator!=(const ScriptVar& a, const ScriptVar& b);
bool operator<(const ScriptVar& a, const ScriptVar& b);
bool operator<=(const ScriptVar& a, const ScriptVar& b);
bool operator>(const ScriptVar& a, const ScriptVar& b);
bool operator>=(const ScriptVar& a, const ScriptVar& b);

// The right-hand side is a finished value by now. Only here is the slot
// found (making the array, copying it on write, growing it), and the store
// follows at once, with nothing in between that could move it. A value that
// is no array or object passes no write barrier, so its store needs no
// write parent.
inline ScriptVar::ElementRef& ScriptVar::ElementRef::operator=(const ScriptVar& value)
{
    const uint32_t kind = value.Kind();
    if (kind == VALUE_ARRAY || kind == VALUE_OBJECT) {
        StoreReference(value);
    } else if (RValue* slot = RValue_ArrayGetForWrite(m_array, m_index)) {
        RValue_Assign(slot, &value.Value());
    }
    return *this;
}
