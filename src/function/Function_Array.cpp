// The array builtins: creating, reading, writing, searching, transforming
// and sorting script arrays.
//
// Builtins that change an array argument change that array object itself
// (every variable holding it sees the change) and never copy it on write.
// Script functions called from here may change the array being walked:
// every element is therefore read by index against the array's current
// length, never through a pointer kept across a call.
#include "function/Function_Array.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "function/Function_Support.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "script/Code_Frame.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Owner.h"
#include "script/Script_Var.h"

namespace {

// A value of kind ptr names a value slot; builtins that take references
// follow it.
RValue* Follow(RValue* v)
{
    // Takes one step only: a reference that names another reference is returned as that slot, and
    // the callers' array checks then turn it away. A null pointer leaves the value as it is.
    if (v->Kind() == VALUE_PTR && v->ptr) return static_cast<RValue*>(v->ptr);
    return v;
}

void SetReal(RValue& result, double d) { result.AssignReal(d); }
void SetBool(RValue& result, bool b)
{
    RValue_ReleaseRefs(&result);
    result.InitBool(b);
}

// Equal means that the comparison gives 0 under Math_Epsilon, so two reals need not match bit for
// bit to count as the same element in the searches and sets below.
bool Equal(const RValue* a, const RValue* b) { return RValue_Compare(a, b, Math_Epsilon, false) == 0; }

// Calls func with the element (a counted copy: the call may change the
// array) and its index; the result in `out`. False when a script exception
// is unwinding.
bool CallWithElement(VXObjectBase* self, VXObjectBase* other, const RValue* func, RefDynamicArrayOfRValue* array,
                     int32_t index, ScriptVar& out)
{
    // Only call[0] holds a counted reference; the index in call[1] is a plain real and needs no
    // release. The release comes before the result code is tested, so an unwinding exception does
    // not leak the copy.
    RValue call[2];
    RValue_CopyInit(&call[0], array->ElementAt(index));
    call[1] = RValue_Undefined();
    call[1].InitReal(double(index));
    const int rc = Method_CallIfMethod(self, other, &out.Value(), func, 2, call);
    RValue_ReleaseRefs(&call[0]);
    return rc != 2;
}

// The elements a walk visits, counted at the walk's start; each step
// re-checks the index against the array as it is now.
bool StillInside(RefDynamicArrayOfRValue* array, int32_t index) { return index >= 0 && index < array->length; }

// Hash set of values: RValue_Hash with RValue_Compare == 0 as equality.
struct ValueHash {
    // The containers built on this hash hold pointers to values, not copies. The values must not
    // be moved, overwritten or freed while such a container is in use, which is why
    // F_ArrayUniqueExt copies its values out before it writes.
    size_t operator()(const RValue* v) const { return RValue_Hash(v); }
};
struct ValueEqual {
    bool operator()(const RValue* a, const RValue* b) const { return Equal(a, b); }
};
using ValueSet = std::unordered_set<const RValue*, ValueHash, ValueEqual>;

// Counted copies of values, released on every way out (a script exception
// included).
class ValueList {
public:
    ValueList() = default;
    // Copying is ruled out because two lists with the same raw values would release each reference
    // twice.
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;
    ~ValueList()
    {
        for (RValue& v : values) RValue_ReleaseRefs(&v);
    }
    void Reserve(size_t n) { values.reserve(n); }
    void Add(const RValue* v)
    {
        // The reference taken by RValue_CopyInit passes into the vector with the raw copy, so
        // `copy` itself is not released here; the destructor gives the reference back.
        RValue copy;
        RValue_CopyInit(&copy, v);
        values.push_back(copy);
    }
    std::vector<RValue> values;
};

// --- Length and element access.

FUNCTION_BUILTIN(F_ArrayLength)
{
    // For anything but an array the result is left as the caller set it.
    if (argc >= 1 && args[0].Kind() == VALUE_ARRAY && args[0].arr) SetReal(result, args[0].arr->length);
}

FUNCTION_BUILTIN(F_ArrayLength2D)
{
    SetReal(result, 0);
    if (argc < 2 || args[0].Kind() != VALUE_ARRAY || !args[0].arr) return;
    // Gives the length of one row. A row outside the array, or an element that is no array, gives
    // 0 without an error.
    const int32_t row = VXGI32(args, 1);
    RefDynamicArrayOfRValue* array = args[0].arr;
    if (row < 0 || row >= array->length) return;
    RValue* element = array->ElementAt(row);
    if (element->Kind() == VALUE_ARRAY && element->arr) SetReal(result, element->arr->length);
}

FUNCTION_BUILTIN(F_ArrayHeight2D)
{
    SetReal(result, 0);
    if (argc == 1 && args[0].Kind() == VALUE_ARRAY && args[0].arr) SetReal(result, args[0].arr->length);
}

// The element (or, as a reference, its slot) of `holder`'s array.
void GetElement(RValue& result, RValue* holder, int32_t index, bool asReference)
{
    RefDynamicArrayOfRValue* array = holder->arr;
    if (index < 0 || index >= array->length) {
        SetReal(result, 0);
        Error_Raise("array_get :: Index [%d] out of range [%d]", index, array->length);
        return;
    }
    RValue* element = array->ElementAt(index);
    if (!asReference) {
        RValue_Assign(&result, element);
        return;
    }
    // Asking for a reference can change the array: a slot that holds anything else loses its value
    // and becomes a new array, so the caller finds an array behind the pointer it gets.
    if (element->Kind() != VALUE_ARRAY || !element->arr) {
        // Keeps the outer array rooted while RValue_InitArray makes the inner one; the write
        // barrier then tells the collector that the outer array refers to it.
        GCRootScope parent(array);
        RValue_ReleaseRefs(element);
        RValue_InitArray(element);
        GC_WriteBarrierSlot(array, element->arr, element);
    }
    RValue_ReleaseRefs(&result);
    // The result points into the array's own storage and takes no count, so it is good only while
    // that storage stays where it is.
    result.ptr = element;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

FUNCTION_BUILTIN(F_ArrayGet)
{
    // With no arguments the shared undefined value stands in. It fails the kind test below and is
    // not written to, despite the const_cast. The kind is tested before the count, so a call
    // without arguments is reported as not being given an array.
    RValue* holder = Follow(argc >= 1 ? &args[0] : const_cast<RValue*>(Code_SharedUndefined()));
    if (holder->Kind() != VALUE_ARRAY) {
        Error_Raise("array_get :: argument 0 is not an array %d(%08x)", int(holder->Kind()), holder->Kind());
        return;
    }
    if (!holder->arr || argc < 2) {
        Error_Raise("array_get :: takes 2 arguments");
        return;
    }
    GetElement(result, holder, VXGI32(args, 1), argc >= 3 && VXGB(args, 2));
}

// Shared by array_set and array_set_pre: the array to write, or null (with
// the message) when the call cannot write.
RValue* SetTarget(const char* name, int argc, RValue* args)
{
    RValue* holder = Follow(argc >= 1 ? &args[0] : const_cast<RValue*>(Code_SharedUndefined()));
    // The count matters only when the first argument is an array; otherwise the kind message below
    // is the one raised, whatever the count.
    if (holder->Kind() == VALUE_ARRAY && (argc != 3 || !holder->arr)) {
        Error_Raise("%s :: takes 3 arguments", name);
        return nullptr;
    }
    if (holder->Kind() != VALUE_ARRAY) {
        Error_Raise("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    return holder;
}

FUNCTION_BUILTIN(F_ArraySet)
{
    RValue* holder = SetTarget("array_set", argc, args);
    if (!holder) return;
    const int32_t index = VXGI32(args, 1);
    // Only negative indexes are refused here. An index at or past the length goes on to
    // ArraySetElement.
    if (index < 0) {
        Error_Raise("array_set :: variable Index [%d] out of range [%d]", index, holder->arr->length);
        return;
    }
    holder->ArraySetElement(&args[2], self, index);
}

FUNCTION_BUILTIN(F_ArraySetPre)
{
    RValue* holder = SetTarget("array_set_pre", argc, args);
    if (!holder) return;
    const int32_t index = VXGI32(args, 1);
    if (index < 0) {
        Error_Raise("array_set_pre :: variable Index [%d] out of range [%d]", index, holder->arr->length);
        return;
    }
    // The result is the value just written, and it is set only when the write succeeded.
    if (holder->ArraySetElement(&args[2], self, index)) RValue_Assign(&result, &args[2]);
}

FUNCTION_BUILTIN(F_ArraySetPost)
{
    RValue* holder = Follow(argc >= 1 ? &args[0] : const_cast<RValue*>(Code_SharedUndefined()));
    if (holder->Kind() != VALUE_ARRAY || !holder->arr || argc < 3) {
        Error_Raise("trying to index a variable which is not an array");
        return;
    }
    const int32_t index = VXGI32(args, 1);
    RefDynamicArrayOfRValue* array = holder->arr;
    if (index < 0 || index >= array->length) {
        // The read outside the array gives 0, and that read is the result.
        SetReal(result, 0);
        Error_Raise("array_set_post :: variable Index [%d] out of range [%d]", index, array->length);
        return;
    }
    // The old value must be taken before the write replaces it. With [10, 20], index 1 and value
    // 5, the result is 20 and the array becomes [10, 5].
    RValue_Assign(&result, array->ElementAt(index));
    holder->ArraySetElement(&args[2], self, index);
}

FUNCTION_BUILTIN(F_ArrayGet2D)
{
    RValue* holder = Follow(argc >= 1 ? &args[0] : const_cast<RValue*>(Code_SharedUndefined()));
    if (holder->Kind() == VALUE_ARRAY && (argc != 3 || !holder->arr)) {
        Error_Raise("array_get_2D :: takes 3 arguments");
        return;
    }
    if (holder->Kind() != VALUE_ARRAY) {
        Error_Raise("array_get_2D :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* outer = holder->arr;
    const int32_t row = VXGI32(args, 1);
    const int32_t column = VXGI32(args, 2);
    // The row must already exist and hold an array; reading does not create a missing row, whereas
    // ArraySet2D does.
    if (row < 0 || row >= outer->length) {
        Error_Raise("array_get_2D :: first referenced entry is not an array");
        Error_Raise("array_get_2d :: variable Index [%d] out of range [%d]", row, outer->length);
        return;
    }
    RValue* line = outer->ElementAt(row);
    if (line->Kind() != VALUE_ARRAY || !line->arr) {
        Error_Raise("array_get_2D :: first referenced entry is not an array");
        return;
    }
    if (column < 0 || column >= line->arr->length) {
        SetReal(result, 0);
        Error_Raise("array_get_2d :: variable Index [%d] out of range [%d]", column, line->arr->length);
        return;
    }
    RValue_Assign(&result, line->arr->ElementAt(column));
}

enum class Set2D { Plain, Pre, Post };

// One body for the three 2D writes. The plain form sets no result, the pre form returns the value
// written, and the post form returns what was read before the write. A missing row is made first,
// then the write goes through ArraySetElement on that row.
void ArraySet2D(RValue& result, VXObjectBase* self, int argc, RValue* args, Set2D form)
{
    const char* lower = form == Set2D::Plain ? "array_set_2d" : form == Set2D::Pre ? "array_set_2d_pre" : "array_set_2d_post";
    const char* upper = form == Set2D::Plain ? "array_set_2D" : form == Set2D::Pre ? "array_set_2D_pre" : "array_set_2D_post";
    RValue* holder = Follow(argc >= 1 ? &args[0] : const_cast<RValue*>(Code_SharedUndefined()));
    // The pre and post forms complain about the count only for an array, so a wrong first argument
    // gets the next message instead; the plain form looks at the count first.
    if (argc != 4 && (form == Set2D::Plain || holder->Kind() == VALUE_ARRAY)) {
        Error_Raise("%s :: takes 4 arguments", lower);
        return;
    }
    if (holder->Kind() != VALUE_ARRAY) {
        Error_Raise("%s :: argument 0 is not an array", lower);
        return;
    }
    if (!holder->arr) {
        if (form != Set2D::Plain) Error_Raise("%s :: takes 4 arguments", lower);
        return;
    }
    RefDynamicArrayOfRValue* outer = holder->arr;
    const int32_t row = VXGI32(args, 1);
    const int32_t column = VXGI32(args, 2);
    if (row < 0) {
        Error_Raise("%s :: first referenced entry is not an array", upper);
        Error_Raise("%s :: variable Index [%d] out of range [%d]", lower, row, outer->length);
        return;
    }
    ScriptOwnerScope owner(outer->owner);
    // This may move the outer store, so the pointer to the row's slot is taken only afterwards.
    if (!RefArray_EnsureIndex(outer, row)) return;
    RValue* line = outer->ElementAt(row);
    if (line->Kind() != VALUE_ARRAY || !line->arr) {
        GCRootScope parent(outer);
        RValue_ReleaseRefs(line);
        RValue_InitArray(line);
        GC_WriteBarrierSlot(outer, line->arr, line);
    }
    // The row's holder is copied: growing the row never moves the outer
    // store, but the row value must stay valid while the element writer
    // runs.
    RValue rowHolder = *line;
    RefDynamicArrayOfRValue* inner = rowHolder.arr;
    const bool outside = column < 0 || column >= inner->length;
    // The post form's result is the read made before the write; a read
    // outside the row gives 0.
    if (form == Set2D::Post) {
        if (outside) SetReal(result, 0);
        else RValue_Assign(&result, inner->ElementAt(column));
    }
    if (column < 0) {
        Error_Raise("%s :: variable Index [%d] out of range [%d]", lower, column, inner->length);
        return;
    }
    // Taken before the write, which may lengthen the row, because the message must name the length
    // the read was made against. For a row of 3 and column 5, the post form sets the result to 0,
    // still writes, and then reports index 5 out of range 3.
    const int32_t oldLength = inner->length;
    rowHolder.ArraySetElement(&args[3], self, column);
    if (form == Set2D::Pre) RValue_Assign(&result, &args[3]);
    if (form == Set2D::Post && outside)
        Error_Raise("%s :: variable Index [%d] out of range [%d]", lower, column, oldLength);
}

FUNCTION_BUILTIN(F_ArraySet2D) { ArraySet2D(result, self, argc, args, Set2D::Plain); }
FUNCTION_BUILTIN(F_ArraySet2DPre) { ArraySet2D(result, self, argc, args, Set2D::Pre); }
FUNCTION_BUILTIN(F_ArraySet2DPost) { ArraySet2D(result, self, argc, args, Set2D::Post); }

FUNCTION_BUILTIN(F_ArraySetOwner)
{
    if (argc >= 1) Script_SetCurrentOwner(reinterpret_cast<VXObjectBase*>(static_cast<intptr_t>(VXGI64(args, 0))));
}

// --- Equality.

// Pairs already under comparison count as equal, so arrays that hold
// themselves (directly or through others) compare in finite time.
using PairSet = std::vector<std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>>;

// Walks both arrays side by side, going into nested arrays as it meets them and stopping at the
// first difference. For a = [a] and b = [b], the nested call finds the pair (a, b) already in
// `open` and answers true, so the recursion ends.
bool ArraysEqual(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, PairSet& open)
{
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->length != b->length) return false;
    for (const auto& pair : open)
        if (pair.first == a && pair.second == b) return true;
    open.emplace_back(a, b);
    bool equal = true;
    for (int32_t i = 0; i < a->length && equal; ++i) {
        const RValue* x = a->ElementAt(i);
        const RValue* y = b->ElementAt(i);
        if (x->Kind() == VALUE_ARRAY && y->Kind() == VALUE_ARRAY) equal = ArraysEqual(x->arr, y->arr, open);
        else equal = RValue_Compare(x, y, Math_Epsilon, false) == 0;
    }
    // A pair is open only while its own elements are compared. There is no return between the push
    // and this pop, so the two stay matched.
    open.pop_back();
    return equal;
}

FUNCTION_BUILTIN(F_ArrayEquals)
{
    if (argc != 2) Error_Raise("array_equals :: takes 2 arguments");
    if (argc < 2) return;
    RefDynamicArrayOfRValue* a = VXGArray(args, 0);
    RefDynamicArrayOfRValue* b = VXGArray(args, 1);
    // When an argument is missing or is no array, the result is left as it was.
    if (!a || !b) return;
    PairSet open;
    SetBool(result, ArraysEqual(a, b, open));
}

// --- Creation.

FUNCTION_BUILTIN(F_ArrayCreate)
{
    const double size = argc >= 1 ? VXGR(args, 0) : 0.0;
    // Turns any real into a count that can be cast: NaN and negatives give 0, fractions are cut
    // (3.7 gives 3), and values near the top of int64_t are pinned, since casting a double outside
    // the integer's range is undefined behaviour.
    const int64_t n = (std::isnan(size) || size <= 0) ? 0 : (size >= 9.2e18 ? INT64_MAX : int64_t(size));
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, n);
    if (!array || argc < 2) return;
    // A close request ends a long fill; the rest stays unset.
    for (int32_t i = 0; i < array->length && !Timing_StopRequested(); ++i) Function_FillElement(array, i, &args[1]);
}

FUNCTION_BUILTIN(F_ArrayCreateExt)
{
    // An empty array goes into the result first, so the argument checks below can return early and
    // still hand back an array.
    Function_NewArrayResult(result, 0);
    if (argc < 2) return;
    const double size = VXGR(args, 0);
    RValue* func = VXGCallable(self, other, args, 1);
    if (!func || std::isnan(size) || size <= 0) return;
    const int64_t n = size >= 9.2e18 ? INT64_MAX : int64_t(size);
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, n);
    if (!array) return;
    RValue holder = result;  // the array stays the result's while calls run
    // Runs from the last index down: for a size of 3 the function is called with 2, 1 and 0. An
    // exception or a close request ends the fill and leaves the lower elements unset.
    for (int32_t i = array->length - 1; i >= 0; --i) {
        if (Timing_StopRequested()) return;
        RValue index = RValue_Undefined();
        index.InitReal(double(i));
        ScriptVar out;
        if (Method_CallIfMethod(self, other, &out.Value(), func, 1, &index) == 2) return;
        // The function may have shortened the array through another variable, in which case this
        // index no longer exists and its value is dropped.
        if (i < holder.arr->length) holder.ArraySetElement(&out.Value(), self, i);
    }
}

FUNCTION_BUILTIN(F_ArrayResize)
{
    if (argc < 2) return;
    // The builtins here that change their array pass true as the third argument; those that only
    // read it leave the argument out.
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    const double length = VXGR(args, 1);
    if (std::isnan(length) || length <= 0) {
        RefArray_SetLength(array, 0);
        return;
    }
    // Compared while still a double, so a huge length is reported instead of overflowing int32_t
    // in the cast below. Fractions are cut there: 2.9 keeps two elements.
    if (length > kArrayMaxLength) {
        Error_Raise("array_resize :: size %.0f is larger than an array can hold", length);
        return;
    }
    RefArray_SetLength(array, int32_t(length));
}

// --- Adding and removing.

FUNCTION_BUILTIN(F_ArrayPush)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array || argc < 2) return;
    // Added up in 64 bits, so the sum cannot overflow before it is checked.
    const int64_t length = int64_t(array->length) + (argc - 1);
    if (length > kArrayMaxLength) {
        Error_Raise("array_push :: array size %lld is larger than an array can hold", static_cast<long long>(length));
        return;
    }
    // The array is lengthened once and the new slots are filled afterwards: pushing two values
    // onto a length of 3 fills slots 3 and 4.
    const int32_t first = array->length;
    if (!RefArray_SetLength(array, int32_t(length))) return;
    for (int i = 1; i < argc; ++i) Function_FillElement(array, first + i - 1, &args[i]);
}

FUNCTION_BUILTIN(F_ArrayPop)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array || array->length == 0) return;
    RValue* last = array->ElementAt(array->length - 1);
    // The element's reference moves to the result.
    RValue_ReleaseRefs(&result);
    result = *last;
    // The value now belongs to the result although no count has changed. Wiping the slot removes
    // the second owner before the length drops.
    std::memset(static_cast<void*>(last), 0, sizeof(RValue));
    --array->length;
}

FUNCTION_BUILTIN(F_ArrayShift)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array || array->length == 0) return;
    RValue_ReleaseRefs(&result);
    result = *array->ElementAt(0);
    // Slides the rest down one slot as raw bytes, so no count changes. The last value is then
    // present twice, and the memset below clears the stale copy: [A, B, C] becomes [B, C] with
    // slot 2 wiped.
    std::memmove(static_cast<void*>(array->items), array->items + 1, size_t(array->length - 1) * sizeof(RValue));
    --array->length;
    std::memset(static_cast<void*>(array->items + array->length), 0, sizeof(RValue));
    // The values changed slots without going through ArraySetElement, so the collector has to be
    // told which range moved and by how far. The length is already the new one at this point.
    GC_WriteBarrierShifted(array, 0, array->length, 1);
}

FUNCTION_BUILTIN(F_ArrayInsert)
{
    if (argc < 3) {
        Error_Raise("array_insert :: takes at least 3 arguments");
        return;
    }
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    int32_t index = VXGI32(args, 1);
    const int32_t length = array->length;
    // Negative indexes count from the end and are clamped: with a length of 4, -1 becomes 3 and -9
    // becomes 0.
    if (index < -length) index = -length;
    if (index < 0) index += length;
    const int32_t k = argc - 2;
    // An index past the end is allowed and leaves a gap. Inserting one value at 5 into a length of
    // 2 gives max(2, 5) + 1 = 6 elements, with 2 to 4 left unset.
    const int64_t newLength = std::max<int64_t>(int64_t(length), int64_t(index)) + k;
    if (newLength > kArrayMaxLength) {
        Error_Raise("array_insert :: array size %lld is larger than an array can hold",
                    static_cast<long long>(newLength));
        return;
    }
    if (!RefArray_SetLength(array, int32_t(newLength))) return;
    if (index < length) {
        // The store is looked up only after the resize, which may have moved it. The memmove
        // leaves old bits in the gap; clearing them keeps each reference owned by one slot before
        // the new values are filled in.
        RValue* at = array->items + index;
        std::memmove(static_cast<void*>(at + k), at, size_t(length - index) * sizeof(RValue));
        std::memset(static_cast<void*>(at), 0, size_t(k) * sizeof(RValue));
        // The elements from index + k on came from k slots lower, hence the negative shift.
        // Removals pass a positive one.
        GC_WriteBarrierShifted(array, index + k, int32_t(newLength), -k);
    }
    for (int i = 0; i < k; ++i) Function_FillElement(array, index + i, &args[2 + i]);
}

FUNCTION_BUILTIN(F_ArrayDelete)
{
    if (argc < 3) {
        Error_Raise("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    const double index = VXGR(args, 1);
    const double number = VXGR(args, 2);
    const int32_t length = array->length;
    if (length == 0) return;
    // Clamped as a double, so infinite and huge values are brought into range before the cast.
    // With a length of 5, index -2 gives 3, -9 gives 0 and 8 gives 5; NaN counts as 0.
    double s = std::isnan(index) ? 0 : (index >= 0 ? std::min(index, double(length)) : std::max(index + length, 0.0));
    int32_t start = int32_t(std::trunc(s));
    int32_t run;
    if (std::isnan(number) || number >= 0) {
        run = int32_t(std::trunc(std::min(std::isnan(number) ? 0.0 : number, double(length - start))));
    } else {
        // A negative number deletes backwards and includes the element at the index. With a length
        // of 5, index 3 and number -2, run is 2 and start moves to 2, so elements 2 and 3 go.
        run = int32_t(std::trunc(std::min(-number, double(start) + 1)));
        start = start - run + 1;
    }
    // Needed when a backward delete begins at the length itself: with a length of 5, index 5 and
    // number -2, start becomes 4 and run is cut from 2 to 1.
    if (start + run > length) run = length - start;
    if (run <= 0) return;
    // Only the deleted values are released. The tail is then moved down as raw bytes and the slots
    // it leaves at the end are wiped, so no reference has two owners.
    for (int32_t i = start; i < start + run; ++i) RValue_ReleaseRefs(array->ElementAt(i));
    RValue* at = array->items + start;
    std::memmove(static_cast<void*>(at), at + run, size_t(length - start - run) * sizeof(RValue));
    std::memset(static_cast<void*>(array->items + length - run), 0, size_t(run) * sizeof(RValue));
    array->length = length - run;
    GC_WriteBarrierShifted(array, start, array->length, run);
}

FUNCTION_BUILTIN(F_ArrayFirst)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    // An empty array raises nothing and leaves the result as it was; array_last does the same.
    if (array && array->length > 0) RValue_Assign(&result, array->ElementAt(0));
}

FUNCTION_BUILTIN(F_ArrayLast)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (array && array->length > 0) RValue_Assign(&result, array->ElementAt(array->length - 1));
}

// --- Copying.

FUNCTION_BUILTIN(F_ArrayCopy)
{
    if (argc != 5) {
        Error_Raise("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = VXGArray(args, 0, true);
    int32_t target = VXGI32(args, 1);
    RefDynamicArrayOfRValue* source = VXGArray(args, 2);
    if (!dest || !source) return;
    const ArrayWalk walk = Array_WalkArgs(source->length, argc, args, 3);
    // A negative target counts back from the destination's end and is clamped to its first
    // element. A target past the end is kept, and the limit check below covers it.
    if (target < -dest->length) target = -dest->length;
    if (target < 0) target += dest->length;
    if (walk.count == 0) return;
    if (int64_t(target) + walk.count > kArrayMaxLength) {
        Error_Raise("array_copy :: array size %lld is larger than an array can hold",
                    static_cast<long long>(int64_t(target) + walk.count));
        return;
    }
    // A snapshot of the source range, so that copying within one array in
    // either direction gives what copying from a separate array would.
    ValueList snapshot;
    snapshot.Reserve(size_t(walk.count));
    for (int32_t k = 0; k < walk.count; ++k) snapshot.Add(source->ElementAt(walk.At(k)));
    RValue holder = args[0];
    // Written from the highest index down, so when the destination has to grow, the first write
    // already asks for the full length.
    for (int32_t k = walk.count - 1; k >= 0; --k) holder.ArraySetElement(&snapshot.values[size_t(k)], self, target + k);
}

FUNCTION_BUILTIN(F_ArrayConcat)
{
    Function_NewArrayResult(result, 0);
    if (argc < 2) {
        Error_Raise("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    // The first pass makes sure that each argument is an array and adds up the lengths in 64 bits
    // before anything is copied. One wrong argument leaves the empty array as the result.
    int64_t total = 0;
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* a = VXGArray(args, i);
        if (!a) return;
        total += a->length;
    }
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, total);
    if (!out) return;
    int32_t at = 0;
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* a = args[i].arr;
        for (int32_t j = 0; j < a->length && at < out->length; ++j) Function_FillElement(out, at++, a->ElementAt(j));
    }
}

// --- Searching.

FUNCTION_BUILTIN(F_ArrayGetIndex)
{
    SetReal(result, -1);
    if (argc < 2) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 2);
    for (int32_t k = 0; k < walk.count; ++k) {
        if (Equal(array->ElementAt(walk.At(k)), &args[1])) {
            // The result is the position in the array, not the number of steps walked, whichever
            // way the walk runs. The -1 set at the top means not found.
            SetReal(result, walk.At(k));
            return;
        }
    }
}

FUNCTION_BUILTIN(F_ArrayContains)
{
    SetBool(result, false);
    if (argc < 2) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 2);
    for (int32_t k = 0; k < walk.count; ++k) {
        if (Equal(array->ElementAt(walk.At(k)), &args[1])) {
            SetBool(result, true);
            return;
        }
    }
}

FUNCTION_BUILTIN(F_ArrayContainsExt)
{
    SetBool(result, false);
    if (argc < 2) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    RefDynamicArrayOfRValue* values = VXGArray(args, 1);
    if (!array || !values) return;
    const bool all = Function_OptBool(argc, args, 2, false);
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 3);
    // An empty list of values counts as contained, whatever the array holds and whichever mode was
    // asked for.
    if (values->length == 0) {
        SetBool(result, true);
        return;
    }
    int32_t matched = 0;
    for (int32_t k = 0; k < walk.count; ++k) {
        const RValue* element = array->ElementAt(walk.At(k));
        bool found = false;
        for (int32_t j = 0; j < values->length && !found; ++j) found = Equal(element, values->ElementAt(j));
        if (!found) continue;
        // Without `all`, the first element found among the values settles the answer.
        if (!all) {
            SetBool(result, true);
            return;
        }
        ++matched;
    }
    if (all) SetBool(result, matched == values->length);
}

// The shared frame of the walking builtins that call a function: the array
// (argument 0), the function (argument 1) and the walk (offset at
// offsetAt). False when an argument is wrong (the default result stays).
struct FunctionWalk {
    RefDynamicArrayOfRValue* array = nullptr;
    RValue* func = nullptr;
    ArrayWalk walk;
};

// Fetches the arguments in order and stops at the first that fails. The walk is worked out once,
// from the length at this moment, so the loops that use it must test StillInside before they touch
// an element.
bool StartFunctionWalk(FunctionWalk& w, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args,
                       int offsetAt, bool mutableArray)
{
    if (argc < 2) return false;
    w.array = VXGArray(args, 0, mutableArray);
    if (!w.array) return false;
    w.func = VXGCallable(self, other, args, 1);
    if (!w.func) return false;
    w.walk = Array_WalkArgs(w.array->length, argc, args, offsetAt);
    return true;
}

FUNCTION_BUILTIN(F_ArrayFindIndex)
{
    SetReal(result, -1);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, false)) return;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        // When the function has shortened the array past this position, the search ends with -1
        // still in the result.
        if (!StillInside(w.array, i)) return;
        ScriptVar out;
        if (!CallWithElement(self, other, w.func, w.array, i, out)) return;
        if (RValue_ToBool(&out.Value())) {
            SetReal(result, i);
            return;
        }
    }
}

// One loop serves both questions: it looks for the first answer equal to `any`, which decides the
// result; otherwise the opposite stands. For [2, 4, 5] and a test for even numbers, array_all
// stops at 5 with false. An empty walk gives false for array_any and true for array_all, and a
// walk cut short keeps that default too.
void AnyAll(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args, bool any)
{
    SetBool(result, !any);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, false)) return;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) return;
        ScriptVar out;
        if (!CallWithElement(self, other, w.func, w.array, i, out)) return;
        if (RValue_ToBool(&out.Value()) == any) {
            SetBool(result, any);
            return;
        }
    }
}

FUNCTION_BUILTIN(F_ArrayAny) { AnyAll(result, self, other, argc, args, true); }
FUNCTION_BUILTIN(F_ArrayAll) { AnyAll(result, self, other, argc, args, false); }

FUNCTION_BUILTIN(F_ArrayForeach)
{
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, false)) return;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) return;
        // The function's answer is dropped, so it cannot stop the walk by returning false; an
        // exception or a shortened array does.
        ScriptVar out;
        if (!CallWithElement(self, other, w.func, w.array, i, out)) return;
    }
}

FUNCTION_BUILTIN(F_ArrayReduce)
{
    if (argc < 2) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    RValue* func = VXGCallable(self, other, args, 1);
    if (!func) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 3);
    ScriptVar accumulator;
    int32_t k = 0;
    // With a starting value the loop covers the full walk. Without one, the first walked element
    // takes its place and the loop starts at the second: summing [1, 2, 3] calls the function with
    // 1 and 2, then with 3 and 3, and gives 6.
    if (argc >= 3) {
        accumulator = args[2];
    } else {
        if (walk.count == 0) {
            Error_Raise("array_reduce :: called with both empty array and no initial value");
            return;
        }
        accumulator = *array->ElementAt(walk.start);
        k = 1;
    }
    for (; k < walk.count; ++k) {
        const int32_t i = walk.At(k);
        if (!StillInside(array, i)) break;
        RValue call[3];
        // Counted copies, because the function may overwrite the element or shorten the array
        // while it still uses its arguments. Both are released before the exception test, so
        // neither leaks.
        RValue_CopyInit(&call[0], &accumulator.Value());
        RValue_CopyInit(&call[1], array->ElementAt(i));
        call[2] = RValue_Undefined();
        call[2].InitReal(double(i));
        ScriptVar out;
        const int rc = Method_CallIfMethod(self, other, &out.Value(), func, 3, call);
        RValue_ReleaseRefs(&call[0]);
        RValue_ReleaseRefs(&call[1]);
        // An exception leaves the result untouched, whereas a shortened array breaks out of the
        // loop and returns what has been accumulated so far.
        if (rc == 2) return;
        accumulator = out;
    }
    RValue_Assign(&result, &accumulator.Value());
}

// array_filter and array_copy_while: a new array of the walked elements
// kept, cut once at the end.
void FilterInto(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args, bool stopAtFalse)
{
    Function_NewArrayResult(result, 0);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, false)) return;
    // Sized as if everything were kept, so the loop need not grow it; the final RefArray_SetLength
    // cuts it to what was kept. The loop therefore leaves by break, not return, so that the cut
    // still happens after an exception.
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, w.walk.count);
    if (!out) return;
    int32_t kept = 0;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) break;
        ScriptVar keep;
        if (!CallWithElement(self, other, w.func, w.array, i, keep)) break;
        if (!RValue_ToBool(&keep.Value())) {
            if (stopAtFalse) break;
            continue;
        }
        // Tested again, because the function just called may have shortened the array and the
        // element may be gone.
        if (StillInside(w.array, i)) Function_FillElement(out, kept++, w.array->ElementAt(i));
    }
    RefArray_SetLength(out, kept);
}

FUNCTION_BUILTIN(F_ArrayFilter) { FilterInto(result, self, other, argc, args, false); }
FUNCTION_BUILTIN(F_ArrayCopyWhile) { FilterInto(result, self, other, argc, args, true); }

FUNCTION_BUILTIN(F_ArrayFilterExt)
{
    SetReal(result, 0);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, true)) return;
    RValue holder = args[0];
    int32_t kept = 0;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) break;
        ScriptVar keep;
        if (!CallWithElement(self, other, w.func, w.array, i, keep)) break;
        if (!RValue_ToBool(&keep.Value()) || !StillInside(w.array, i)) continue;
        // Kept elements are packed onto the first positions of the walk. `kept` does not run ahead
        // of k, so a write lands only on a position already visited. Keeping the even values of
        // [1, 2, 3, 4] gives [2, 4, 3, 4] and the result 2; the length does not change.
        const int32_t at = w.walk.At(kept++);
        if (at != i) {
            // The value is held by its own counted copy while ArraySetElement writes into the same
            // array.
            ScriptVar element(*w.array->ElementAt(i));
            holder.ArraySetElement(&element.Value(), self, at);
        }
    }
    SetReal(result, kept);
}

FUNCTION_BUILTIN(F_ArrayMap)
{
    Function_NewArrayResult(result, 0);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, false)) return;
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, w.walk.count);
    if (!out) return;
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) return;
        ScriptVar mapped;
        if (!CallWithElement(self, other, w.func, w.array, i, mapped)) return;
        // Results are stored by step, k, and not by position, i, so a backward walk gives them in
        // the order visited. Slots that a shortened walk does not reach stay unset.
        if (k < out->length) Function_FillElement(out, k, &mapped.Value());
    }
}

FUNCTION_BUILTIN(F_ArrayMapExt)
{
    SetReal(result, 0);
    FunctionWalk w;
    if (!StartFunctionWalk(w, self, other, argc, args, 2, true)) return;
    RValue holder = args[0];
    for (int32_t k = 0; k < w.walk.count; ++k) {
        const int32_t i = w.walk.At(k);
        if (!StillInside(w.array, i)) return;
        ScriptVar mapped;
        if (!CallWithElement(self, other, w.func, w.array, i, mapped)) return;
        holder.ArraySetElement(&mapped.Value(), self, i);
    }
    // Reached only when the full walk ran. One that ends early leaves 0, although the elements
    // mapped up to then have already been written.
    SetReal(result, w.walk.count);
}

// --- Sets.

FUNCTION_BUILTIN(F_ArrayUnique)
{
    Function_NewArrayResult(result, 0);
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    ValueSet seen;
    seen.reserve(size_t(walk.count));
    std::vector<const RValue*> kept;
    for (int32_t k = 0; k < walk.count; ++k) {
        const RValue* v = array->ElementAt(walk.At(k));
        // insert reports true only for a value not met before, so the first of several equal
        // values is kept, in walk order: [3, 1, 3, 2] gives [3, 1, 2].
        if (seen.insert(v).second) kept.push_back(v);
    }
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, int64_t(kept.size()));
    if (!out) return;
    for (size_t i = 0; i < kept.size(); ++i) Function_FillElement(out, int32_t(i), kept[i]);
}

FUNCTION_BUILTIN(F_ArrayUniqueExt)
{
    SetReal(result, 0);
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    // The writes below overwrite the very slots that `seen` and `kept` point into, so the values
    // are copied here and both containers are gone before the first write.
    ValueList unique;
    {
        ValueSet seen;
        seen.reserve(size_t(walk.count));
        std::vector<const RValue*> kept;
        for (int32_t k = 0; k < walk.count; ++k) {
            const RValue* v = array->ElementAt(walk.At(k));
            if (seen.insert(v).second) kept.push_back(v);
        }
        unique.Reserve(kept.size());
        for (const RValue* v : kept) unique.Add(v);
    }
    RValue holder = args[0];
    // The unique values go onto the first positions of the walk and the rest stays: [3, 3, 5, 3]
    // becomes [3, 5, 5, 3] with the result 2. The array is not shortened.
    for (size_t k = 0; k < unique.values.size(); ++k) holder.ArraySetElement(&unique.values[k], self, walk.At(int32_t(k)));
    SetReal(result, double(unique.values.size()));
}

FUNCTION_BUILTIN(F_ArrayUnion)
{
    if (argc < 2) {
        Error_Raise("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    Function_NewArrayResult(result, 0);
    ValueSet seen;
    std::vector<const RValue*> kept;
    // Values come out in the order of their first appearance, from the first argument to the last:
    // [1, 2] and [2, 3] give [1, 2, 3]. An argument that is no array ends the call with the empty
    // array.
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* a = VXGArray(args, i);
        if (!a) return;
        for (int32_t j = 0; j < a->length; ++j)
            if (seen.insert(a->ElementAt(j)).second) kept.push_back(a->ElementAt(j));
    }
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, int64_t(kept.size()));
    if (!out) return;
    for (size_t i = 0; i < kept.size(); ++i) Function_FillElement(out, int32_t(i), kept[i]);
}

FUNCTION_BUILTIN(F_ArrayIntersection)
{
    if (argc < 2) {
        Error_Raise("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    Function_NewArrayResult(result, 0);
    RefDynamicArrayOfRValue* first = VXGArray(args, 0);
    if (!first) return;
    // How many of the other arguments, in sequence, hold each value: an
    // argument adds one only to values every argument before it held.
    std::unordered_map<const RValue*, int, ValueHash, ValueEqual> counts;
    // Take [1, 2, 2, 3], [2, 3] and [3, 2, 2]. The second argument gives 2 and 3 a count of 1, and
    // the third raises both to 2, which is argc - 1, so the result is [2, 3]. The repeated 2 in
    // the last argument finds its count already at i and adds nothing.
    for (int i = 1; i < argc; ++i) {
        RefDynamicArrayOfRValue* a = VXGArray(args, i);
        if (!a) return;
        for (int32_t j = 0; j < a->length; ++j) {
            const RValue* v = a->ElementAt(j);
            auto found = counts.find(v);
            if (i == 1) {
                if (found == counts.end()) counts.emplace(v, 1);
            } else if (found != counts.end() && found->second == i - 1) {
                found->second = i;
            }
        }
    }
    std::vector<const RValue*> kept;
    ValueSet emitted;
    for (int32_t j = 0; j < first->length; ++j) {
        const RValue* v = first->ElementAt(j);
        auto found = counts.find(v);
        // The first argument sets the order of the result, and `emitted` drops the values it
        // repeats.
        if (found != counts.end() && found->second == argc - 1 && emitted.insert(v).second) kept.push_back(v);
    }
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, int64_t(kept.size()));
    if (!out) return;
    for (size_t i = 0; i < kept.size(); ++i) Function_FillElement(out, int32_t(i), kept[i]);
}

// --- Order.

FUNCTION_BUILTIN(F_ArrayReverse)
{
    Function_NewArrayResult(result, 0);
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, walk.count);
    if (!out) return;
    // Step k of the walk lands at count - 1 - k, so a forward walk over [1, 2, 3] gives [3, 2, 1],
    // while a backward walk comes out in the array's own order.
    for (int32_t k = 0; k < walk.count; ++k) Function_FillElement(out, walk.count - 1 - k, array->ElementAt(walk.At(k)));
}

FUNCTION_BUILTIN(F_ArrayReverseExt)
{
    SetReal(result, 0);
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    // For a backward walk the lowest position is its last step: start 4 and count 3 cover 4, 3 and
    // 2, so low is 2.
    const int32_t low = walk.step > 0 ? walk.start : walk.start - walk.count + 1;
    if (walk.count > 0) {
        // Values only trade places inside the array, so no count changes, but the collector still
        // has to hear of the move.
        std::reverse(array->items + low, array->items + low + walk.count);
        Function_NoteMoved(array, low, low + walk.count);
    }
    SetReal(result, walk.count);
}

// The walked range as the array positions it covers, lowest first.
int32_t RangeLow(const ArrayWalk& walk) { return walk.step > 0 ? walk.start : walk.start - walk.count + 1; }

// Makes eight random swaps per element. The counter is 64-bit because n * 8 can exceed int32_t,
// and for n = 0 the loop does not run, so Random_Int is not called with 0. Swaps leave the counts
// alone, but the caller must follow up with Function_NoteMoved.
void Shuffle(RValue* items, int32_t n)
{
    for (int64_t k = 0; k < int64_t(n) * 8; ++k) {
        const int32_t a = Random_Int(n);
        const int32_t b = Random_Int(n);
        std::swap(items[a], items[b]);
    }
}

FUNCTION_BUILTIN(F_ArrayShuffle)
{
    // A failed argument check leaves the result undefined.
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, walk.count);
    if (!out) return;
    const int32_t low = RangeLow(walk);
    // Copied in plain array order, since the direction of the walk makes no difference to what is
    // shuffled afterwards.
    for (int32_t k = 0; k < walk.count; ++k) Function_FillElement(out, k, array->ElementAt(low + k));
    Shuffle(out->items, out->length);
    Function_NoteMoved(out, 0, out->length);
}

FUNCTION_BUILTIN(F_ArrayShuffleExt)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, 1);
    const int32_t low = RangeLow(walk);
    // Only the walked range takes part; elements outside it keep their places.
    Shuffle(array->items + low, walk.count);
    Function_NoteMoved(array, low, low + walk.count);
}

}  // namespace

// --- Sorting.

namespace {

// An in-place quicksort that stays inside its range whatever the order
// answers (a script comparator need not be consistent): every scan is
// bounded by the range, and a depth limit hands degenerate ranges to a
// heap sort.
template <class Less>
void InsertionSort(RValue* a, int32_t n, Less& less)
{
    // Moves larger elements up one slot until v fits. Until a[j] = v, the value exists only in the
    // raw copy, so the loop must not be left in between. The test j > 0 keeps the scan inside the
    // range whatever `less` answers.
    for (int32_t i = 1; i < n; ++i) {
        RValue v = a[i];
        int32_t j = i;
        while (j > 0 && less(v, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}

template <class Less>
void SiftDown(RValue* a, int32_t root, int32_t n, Less& less)
{
    // The children of a node lie at 2 * root + 1 and 2 * root + 2. The larger child moves up until
    // the value is not less than it, or until there is no child below n.
    for (;;) {
        int32_t child = root * 2 + 1;
        if (child >= n) return;
        if (child + 1 < n && less(a[child], a[child + 1])) ++child;
        if (!less(a[root], a[child])) return;
        std::swap(a[root], a[child]);
        root = child;
    }
}

template <class Less>
void HeapSort(RValue* a, int32_t n, Less& less)
{
    // Builds a heap with the largest value on top, starting at the last node that has a child (4
    // when n is 10). The second loop then swaps the top to the end of a range that shrinks by one
    // each time.
    for (int32_t i = n / 2 - 1; i >= 0; --i) SiftDown(a, i, n, less);
    for (int32_t end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        SiftDown(a, 0, end, less);
    }
}

template <class Less>
void QuickSort(RValue* a, int32_t n, int depth, Less& less)
{
    // Ranges of 16 or fewer elements skip the partitioning and go to the insertion sort after the
    // loop.
    while (n > 16) {
        // Each split uses up one unit of depth. Running out means that the splits were lopsided,
        // and the heap sort then bounds the remaining work at n log n.
        if (depth-- <= 0) {
            HeapSort(a, n, less);
            return;
        }
        // Median of three to the front as the pivot.
        const int32_t mid = n / 2;
        // These three swaps put the values at 0, mid and n - 1 in order; the fourth then moves the
        // middle one to the front. For 9, 4, 7 they give 4, 7, 9, and 7 becomes the pivot.
        if (less(a[mid], a[0])) std::swap(a[mid], a[0]);
        if (less(a[n - 1], a[0])) std::swap(a[n - 1], a[0]);
        if (less(a[n - 1], a[mid])) std::swap(a[n - 1], a[mid]);
        std::swap(a[0], a[mid]);
        const RValue pivot = a[0];
        int32_t i = 0;
        int32_t j = n;
        for (;;) {
            // The scans close in from both ends. The index is tested before the element is read,
            // so a comparator that keeps answering true cannot drive either scan out of the range.
            do ++i; while (i < n && less(a[i], pivot));
            do --j; while (j > 0 && less(pivot, a[j]));
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        // Under a consistent order, j is now the last position whose value is not above the pivot.
        // The swap puts the pivot in its final place, and neither side includes it again.
        std::swap(a[0], a[j]);
        // Recurse into the smaller side, loop on the larger.
        if (j < n - j - 1) {
            // Only the smaller side, at most half of the range, is handled by a call, which keeps
            // the stack logarithmic. With n = 100 and j = 30, the call takes 30 elements and the
            // loop goes on with the 69 after the pivot.
            QuickSort(a, j, depth, less);
            a += j + 1;
            n -= j + 1;
        } else {
            QuickSort(a + j + 1, n - j - 1, depth, less);
            n = j;
        }
    }
    InsertionSort(a, n, less);
}

template <class Less>
void SortValues(RValue* a, int32_t n, Less less)
{
    // Allows two splits for each halving of n: for n = 1000 the loop runs 9 times, so the limit is
    // 18.
    int depth = 0;
    for (int32_t m = n; m > 1; m >>= 1) depth += 2;
    QuickSort(a, n, depth, less);
}

// A single value of another kind sends the full array through the general comparison. An empty
// array passes as all reals, and sorting it then does nothing.
bool AllReals(const RValue* a, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (a[i].kind != VALUE_REAL) return false;
    return true;
}

}  // namespace

int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b) { return RValue_Compare(a, b, Math_Epsilon, true); }
// Negating the comparison reverses the order and leaves equal values equal, so both directions
// rest on the same rule.
int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b) { return -RValue_Compare(a, b, Math_Epsilon, true); }

namespace {

FUNCTION_BUILTIN(F_ArraySort)
{
    if (argc < 1) return;
    RefDynamicArrayOfRValue* array = VXGArray(args, 0, true);
    if (!array) return;
    // Without an order the function getter below reports the missing
    // argument.
    if (argc >= 2 && args[1].Kind() == VALUE_BOOL) {
        const bool ascending = args[1].val != 0;
        // Read once, so that the full sort works with a single epsilon.
        const double eps = Math_Epsilon;
        if (AllReals(array->items, array->length)) {
            // Reals only: the comparison inline, nothing to count.
            if (ascending)
                SortValues(array->items, array->length,
                           [eps](const RValue& x, const RValue& y) { return rvalue_detail::CompareReals(x.val, y.val, eps) < 0; });
            else
                SortValues(array->items, array->length,
                           [eps](const RValue& x, const RValue& y) { return rvalue_detail::CompareReals(x.val, y.val, eps) > 0; });
            return;
        }
        // No script runs during these orders, so the elements are sorted
        // where they lie.
        if (ascending)
            SortValues(array->items, array->length,
                       [](const RValue& x, const RValue& y) { return ArraySort_CompareAscending(&x, &y) < 0; });
        else
            SortValues(array->items, array->length,
                       [](const RValue& x, const RValue& y) { return ArraySort_CompareDescending(&x, &y) < 0; });
        // The values were moved directly in the store, so the collector must be told. The path for
        // reals returns without this, because reals refer to no other object.
        Function_NoteMoved(array, 0, array->length);
        return;
    }
    RValue* func = VXGCallable(self, other, args, 1);
    if (!func) return;
    // The comparator is script code and may change the array: the sort runs
    // over counted copies, written back only when the array still has the
    // length it had.
    ValueList copies;
    copies.Reserve(size_t(array->length));
    for (int32_t i = 0; i < array->length; ++i) copies.Add(array->ElementAt(i));
    bool unwinding = false;
    SortValues(copies.values.data(), int32_t(copies.values.size()), [&](const RValue& x, const RValue& y) {
        // After an exception no further script may be called, but the sort cannot be left from
        // inside a comparison. The remaining comparisons answer false at once, and the half-sorted
        // copies are thrown away below.
        if (unwinding) return false;
        RValue call[2];
        RValue_CopyInit(&call[0], &x);
        RValue_CopyInit(&call[1], &y);
        ScriptVar out;
        const int rc = Method_CallIfMethod(self, other, &out.Value(), func, 2, call);
        RValue_ReleaseRefs(&call[0]);
        RValue_ReleaseRefs(&call[1]);
        if (rc == 2) unwinding = true;
        // Only a negative answer puts x before y; 0 and positive answers do not.
        return RValue_ToInt32(&out.Value()) < 0;
    });
    // The sort itself has not touched the array up to here, so after an exception it keeps its
    // order, apart from changes made by the script.
    if (unwinding || size_t(array->length) != copies.values.size()) return;
    RValue holder = args[0];
    for (int32_t i = 0; i < array->length; ++i) holder.ArraySetElement(&copies.values[size_t(i)], self, i);
}

}  // namespace

RValue* array_get_direct(RValue* result, RValue* value, int32_t index, bool asReference)
{
    // The result is cleared before the array is read, so it must not be the slot that holds the
    // array. Anything but an array gives undefined without an error, while an index out of range
    // still raises in GetElement.
    RValue* holder = Follow(value);
    RValue_ReleaseRefs(result);
    *result = RValue_Undefined();
    if (holder->Kind() == VALUE_ARRAY && holder->arr) GetElement(*result, holder, index, asReference);
    return result;
}

bool RefDynamicArrayOfRValue_SetLength(RefDynamicArrayOfRValue* array, int32_t length)
{
    // A negative length is taken as 0 and empties the array.
    RefArray_SetLength(array, length < 0 ? 0 : length);
    return true;
}

int RefDynamicArrayOfRValue_Compare(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    // Tells equal from different only: 0 or 1, with no sense of which is larger, so it cannot
    // serve as a sort order.
    PairSet open;
    return ArraysEqual(a, b, open) ? 0 : 1;
}

void Function_Array_Init()
{
    Function_Add("array_length", F_ArrayLength, 1, 0);
    Function_Add("array_length_1d", F_ArrayLength, 1, 0);
    Function_Add("array_length_2d", F_ArrayLength2D, 2, 0);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1, 0);
    Function_Add("array_get", F_ArrayGet, 2, 0);
    Function_Add("array_set", F_ArraySet, 3, 0);
    Function_Add("array_set_pre", F_ArraySetPre, 3, 0);
    Function_Add("array_set_post", F_ArraySetPost, 3, 0);
    Function_Add("array_get_2D", F_ArrayGet2D, 2, 0);
    Function_Add("array_set_2D", F_ArraySet2D, 3, 0);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 3, 0);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 3, 0);
    Function_Add("array_equals", F_ArrayEquals, 2, 0);
    // The entries registered with -1 take optional or repeated arguments, so their functions look
    // at argc themselves.
    Function_Add("array_create", F_ArrayCreate, -1, 0);
    Function_Add("array_create_ext", F_ArrayCreateExt, 2, 0);
    Function_Add("array_copy", F_ArrayCopy, 5, 0);
    Function_Add("array_resize", F_ArrayResize, 2, 0);
    Function_Add("array_push", F_ArrayPush, -1, 0);
    Function_Add("array_pop", F_ArrayPop, 1, 0);
    Function_Add("array_shift", F_ArrayShift, 1, 0);
    Function_Add("array_insert", F_ArrayInsert, -1, 0);
    Function_Add("array_delete", F_ArrayDelete, 3, 0);
    Function_Add("array_sort", F_ArraySort, 2, 0);
    Function_Add("array_shuffle", F_ArrayShuffle, -1, 0);
    Function_Add("array_shuffle_ext", F_ArrayShuffleExt, -1, 0);
    Function_Add("array_first", F_ArrayFirst, 1, 0);
    Function_Add("array_last", F_ArrayLast, 1, 0);
    Function_Add("array_find_index", F_ArrayFindIndex, -1, 0);
    Function_Add("array_get_index", F_ArrayGetIndex, -1, 0);
    Function_Add("array_contains", F_ArrayContains, -1, 0);
    Function_Add("array_contains_ext", F_ArrayContainsExt, -1, 0);
    Function_Add("array_any", F_ArrayAny, -1, 0);
    Function_Add("array_all", F_ArrayAll, -1, 0);
    Function_Add("array_foreach", F_ArrayForeach, -1, 0);
    Function_Add("array_reduce", F_ArrayReduce, -1, 0);
    Function_Add("array_filter", F_ArrayFilter, -1, 0);
    Function_Add("array_filter_ext", F_ArrayFilterExt, -1, 0);
    Function_Add("array_map", F_ArrayMap, -1, 0);
    Function_Add("array_map_ext", F_ArrayMapExt, -1, 0);
    Function_Add("array_copy_while", F_ArrayCopyWhile, -1, 0);
    Function_Add("array_unique", F_ArrayUnique, -1, 0);
    Function_Add("array_unique_ext", F_ArrayUniqueExt, -1, 0);
    Function_Add("array_reverse", F_ArrayReverse, -1, 0);
    Function_Add("array_reverse_ext", F_ArrayReverseExt, -1, 0);
    Function_Add("array_concat", F_ArrayConcat, -1, 0);
    Function_Add("array_union", F_ArrayUnion, -1, 0);
    Function_Add("array_intersection", F_ArrayIntersection, -1, 0);
    Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1, 0);
}
