// Shared pieces of the general builtins: the builtin signature, reading
// optional arguments, making array and string results, and the range walk
// that every builtin with an offset and a length argument uses.
#pragma once
#include <cstdint>

#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"

class RefDynamicArrayOfRValue;

#define FUNCTION_BUILTIN(name) \
    void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// The elements a walk visits: start, start + step, ... (count of them).
// Every visited index lies inside the array the walk was made for.
struct ArrayWalk {
    int32_t start = 0;
    int32_t step = 1;
    int32_t count = 0;

    int32_t At(int32_t k) const { return start + step * k; }
};

// The walk over an array of `length` elements from `offset` (negative counts
// from the end) for `count` elements (negative walks backward). A backward
// walk that would start at or past the end starts at the last element, so no
// walk ever names an index outside the array.
ArrayWalk Array_Walk(int32_t length, double offset, double count);
// The walk with offset and count read (as reals) from argument positions
// offsetAt and offsetAt + 1 when given.
ArrayWalk Array_WalkArgs(int32_t length, int argc, RValue* args, int offsetAt);

// Optional arguments: the getter's value when the argument was passed, else
// the default.
double Function_OptReal(int argc, RValue* args, int n, double fallback);
bool Function_OptBool(int argc, RValue* args, int n, bool fallback);

// result (released first) becomes a new array of `length` elements (real 0)
// owned by the current owner. Returns the array, or null when a length that
// memory cannot hold was refused (the result is then an empty array).
RefDynamicArrayOfRValue* Function_NewArrayResult(RValue& result, int64_t length);
// Copies value (counted) into element i of a new array being filled
// (0 <= i < length), with the array as the write parent.
void Function_FillElement(RefDynamicArrayOfRValue* array, int32_t i, const RValue* value);
// After elements of one array were moved among themselves without the
// element writer: records the moved references with the collector's slot
// barrier, so the array's cards stay true.
void Function_NoteMoved(RefDynamicArrayOfRValue* array, int32_t from, int32_t to);

// True for a file name a script may use inside the save area or the
// bundle: not empty, relative, and without a ".." step ('\\' counts as '/').
bool Function_NameStaysInside(const char* name);

// result (released first) becomes a new string of `length` bytes of text.
void Function_SetText(RValue& result, const char* text, uint64_t length);

// Builds a text in one tracked block and hands that block to the result's
// string record, so a long result is never copied again. A text longer than
// a string can hold raises one runtime error (naming the running builtin)
// and finishes as the empty string.
class TextBuilder {
public:
    TextBuilder() = default;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder();

    // Room for n bytes in all (and the NUL); false after a failure.
    bool Reserve(uint64_t n);
    void Append(const char* text, size_t n)
    {
        if (m_length + n > m_capacity && !Grow(m_length + n)) return;
        if (n) __builtin_memcpy(m_data + m_length, text, n);
        m_length += n;
    }
    void Push(char c)
    {
        if (m_length + 1 > m_capacity && !Grow(m_length + 1)) return;
        m_data[m_length++] = c;
    }
    size_t Size() const { return m_length; }
    char* Data() { return m_data; }
    void Truncate(size_t n)
    {
        if (n < m_length) m_length = n;
    }
    bool Failed() const { return m_failed; }
    // result (released first) becomes the text as a new string.
    void Finish(RValue& result);

private:
    bool Grow(uint64_t needed);
    char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;  // bytes of text the block holds besides the NUL
    bool m_failed = false;
};
