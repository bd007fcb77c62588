// RValue: the one value type of the scripting language. Every variable,
// member, array element, builtin argument and builtin result is an RValue;
// compiled game code, the builtins and native extension libraries exchange
// values in exactly this 16-byte form, and argument lists are contiguous
// arrays of them.
//
// RValue itself is a plain struct (no constructor or destructor), so that
// argument blocks can be zero-filled and raw-copied and its layout stays the
// one extensions see. Releasing and copying follow the reference rules
// below; ScriptVar (Script_Var.h) is the RAII form that compiled code uses.
//
// Reference kinds are string, array and object (1, 2, 6):
// - string: the RefString record is reference-counted; the last release
//   frees it (and its text, when owned);
// - array: the array object carries a count (used for copy on write) and an
//   owner; the collector frees arrays;
// - object: belongs to the collector; values hold plain pointers and never
//   count. Storing an object or array pointer into a value passes the
//   collector's write barrier.
//
// Two rules hold for every operation here:
// - A released value is left undefined (kind 5, payload 0), so releasing it
//   again changes nothing and no count is decremented twice.
// - A copy never carries VALUE_FLAG_OWNS_PTR: exactly one value owns a
//   native object, and only its release deletes that object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class VXObjectBase;
class RefDynamicArrayOfRValue;
class IBuffer;
struct RefString;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t kValueKindMask = 0x00FFFFFF;

// Flags word: member attributes (set together as 7 on constructed members)
// and the owner bit of a ptr value.
enum RValueFlags : uint32_t {
    VALUE_FLAG_ENUMERABLE = 0x1,
    VALUE_FLAG_CONFIGURABLE = 0x2,
    VALUE_FLAG_WRITABLE = 0x4,
    VALUE_FLAG_MEMBER = 0x7,
    // A ptr value that owns the native object it points to: its release
    // deletes the object. Never carried by a copy: one owner only.
    VALUE_FLAG_OWNS_PTR = 0x8,
};

// Instance references: a quiet NaN with the instance id in the low 32 bits.
constexpr uint64_t kInstanceRefBits = 0x7FF8000000000000ull;

// Owned native object of a ptr value with VALUE_FLAG_OWNS_PTR.
class RValueOwnedObject {
public:
    virtual ~RValueOwnedObject() = default;
};

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* str;
        RefDynamicArrayOfRValue* arr;
        VXObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & kValueKindMask; }

    // Initialising forms: the value holds nothing yet, no release.
    void InitReal(double d) { val = d; kind = VALUE_REAL; }
    void InitInt(int32_t i) { val = double(i); kind = VALUE_REAL; }
    void InitBool(bool b) { val = b ? 1.0 : 0.0; kind = VALUE_BOOL; }
    void InitCopy(const RValue& from);

    // Assigning forms: release the old content first.
    void AssignReal(double d);
    void AssignFloat(float f) { AssignReal(double(f)); }
    void AssignInt(int32_t i) { AssignReal(double(i)); }
    void AssignBool(bool b);
    void AssignInt64(int64_t i);

    double AsReal() const;
    int32_t AsInt32() const;
    int64_t AsInt64() const;
    bool AsBool() const;

    // Element access of compiled code (defined with the arrays, RefArray.cpp).
    //
    // ArrayElementForWrite: RValue_ArrayGetForWrite, then the array is pushed
    // on the collector's root stack; the caller stores into the slot and
    // pops (GCRootStack_PopOne). Null for a negative or too large index
    // (reported), and then nothing is pushed.
    // Lifetime: the slot lies inside the array's element store, which moves
    // when the array grows or is copied on write. Evaluate the value to
    // store FIRST, then take the slot and store at once; nothing that can
    // run script code may come between. ScriptVar's element proxy and
    // ArraySetElement follow this order by construction.
    RValue* ArrayElementForWrite(int32_t index);
    // The element slot for reading, or null (reported) for an index outside
    // the array. A value that is not an array is returned itself (reported).
    // Lifetime as above: valid until the array is next written.
    RValue* ArrayElementForRead(int32_t index);
    // Stores value into element index of the array this value holds (this
    // value must hold an array). The value may be an element of the same
    // array: it is copied before the array can grow. Returns false when
    // nothing was stored (negative or too large index, no array).
    bool ArraySetElement(const RValue* value, VXObjectBase* self, int32_t index);

    // Method_Create (Script_Static.h) into a value that holds nothing: a
    // method value calling `function`, bound to self when it is not null.
    // The parameter is the compiled-function type of Code_Table.h.
    void InitMethod(RValue& (*function)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**),
                    VXObjectBase* self);
};
static_assert(sizeof(RValue) == 16, "extensions and argument blocks rely on the 16-byte layout");
static_assert(std::is_trivially_copyable_v<RValue> && std::is_standard_layout_v<RValue>);

// The reference-kind test: one shift and mask (unset never counts).
constexpr bool RValue_IsRefKind(uint32_t kind) { return ((1u << (kind & 31)) & 0x46u) != 0; }

// A zero-filled value is the real 0; argument blocks, results and cleared
// temporaries start undefined.
inline RValue RValue_Undefined()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

// Lifecycle and copying.
void RValue_SetUnset(RValue* v);
// Releases what the value holds; the value is left undefined (flags other
// than the owner bit kept), so a second release changes nothing.
void RValue_Release(RValue* v);
inline void RValue_ReleaseRefs(RValue* v)
{
    if (RValue_IsRefKind(v->kind)) RValue_Release(v);
    else if (v->Kind() == VALUE_PTR && (v->flags & VALUE_FLAG_OWNS_PTR)) RValue_Release(v);
}
inline void RValue::AssignReal(double d)
{
    RValue_ReleaseRefs(this);
    val = d;
    kind = VALUE_REAL;
}

// Copies the payload of a reference kind into a destination whose kind and
// flags the caller has set (counts up, write barrier with the root-stack
// top as referrer).
void RValue_CopyReference(RValue* dest, const RValue* src);
// Initialises a value that holds nothing as a counted copy.
void RValue_CopyInit(RValue* dest, const RValue* src);
// dest = src with reference accounting; safe when dest is src or lies
// inside what dest releases (an element of dest's array).
void RValue_AssignSlow(RValue* dest, const RValue* src);
inline void RValue_Assign(RValue* dest, const RValue* src)
{
    // Fast path: neither side holds anything to count or release.
    if (!RValue_IsRefKind(dest->kind) && !RValue_IsRefKind(src->kind) && dest->Kind() != VALUE_PTR &&
        src->Kind() != VALUE_PTR) {
        // Field by field: a value is often written field by field just
        // before it is copied, and a single 16-byte load of it would wait
        // for those stores to reach the cache instead of taking them over.
        dest->v64 = src->v64;
        dest->flags = src->flags;
        dest->kind = src->kind;
        return;
    }
    RValue_AssignSlow(dest, src);
}
// As RValue_Assign without the self-assignment test and without keeping an
// array source alive (the native extensions' form).
void RValue_CopyTo(RValue* dest, const RValue* src);

// The object of a kind 6 value, null for every other kind.
inline VXObjectBase* RValue_AsObject(const RValue* v) { return v->Kind() == VALUE_OBJECT ? v->obj : nullptr; }

// Conversions; errors go through Error_Raise and, when it returns, the
// conversion returns the value its table states (0, 0.0 or false).
double RValue_ToReal(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
bool RValue_ToBool(const RValue* v);
int64_t RValue_ToPointer(const RValue* v);
// True when a number was read; false stores 0.
bool RValue_ParseNumber(const char* text, double* out);
const char* RValue_KindName(const RValue* v);
uint32_t RValue_Hash(const RValue* v);

// Range-checked double to integer conversions (truncation toward zero).
// A NaN or a double outside the target range gives the stated fallback; no
// conversion here is undefined behaviour.
int32_t Real_ToInt32(double d, int32_t outOfRange);
int64_t Real_ToInt64(double d, int64_t outOfRange);

inline double RValue::AsReal() const { return Kind() == VALUE_REAL ? val : RValue_ToReal(this); }
inline int32_t RValue::AsInt32() const { return Kind() == VALUE_INT32 ? v32 : RValue_ToInt32(this); }
inline int64_t RValue::AsInt64() const { return Kind() == VALUE_INT64 ? v64 : RValue_ToInt64(this); }
inline bool RValue::AsBool() const { return RValue_ToBool(this); }

// A growable text: RValue_ToString appends to it. `data` is always
// NUL-terminated once anything was appended; it comes from the tracked
// allocator and belongs to the buffer (TextBuffer_Free).
struct TextBuffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    const char* Text() const { return data ? data : ""; }
};
void TextBuffer_Append(TextBuffer* buffer, const char* text, size_t length);
void TextBuffer_AppendText(TextBuffer* buffer, const char* text);
void TextBuffer_Free(TextBuffer* buffer);

// Appends the text of a value (Value_Text.cpp). Re-entrant: a struct's
// "toString" may print further values; an array or struct that is already
// being printed appends a warning text in place of its contents.
void RValue_ToString(const RValue* v, TextBuffer* out);
// True while the array or object at that address is being printed (struct
// printers write the recursion warning for it).
bool RValue_ToStringIsPrinting(const void* container);

// Binary form (Value_Binary.cpp), little-endian through the buffer's typed
// writes. Writing stops at an array that is already being written (a cycle)
// and writes it as an empty array; nesting deeper than kValueNestingLimit is
// cut the same way. Reading releases what `v` held first (so `v` must be an
// initialised value) and returns false, with `v` undefined, when the data
// ends early, a count exceeds the data left, a kind is unknown or the
// nesting is deeper than the limit.
constexpr int kValueNestingLimit = 512;
void RValue_WriteToBuffer(const RValue* v, IBuffer* buffer);
bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer);
