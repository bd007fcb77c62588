// RValue_ToString: the text of a value as printing and string conversion
// give it, and the growable text buffer it appends to.
//
// Re-entrancy: printing a struct calls its "toString" method, which may
// print further values. A call depth (the outermost call empties the set of
// containers being printed), a nesting level (quotes strings inside
// containers) and the sorted set of containers being printed make that safe:
// a container met again while it is being printed appends a warning instead
// of recursing. The counters are restored by scope guards, so a script
// exception that unwinds through a toString leaves them right.
#include <algorithm>
#include <cstdarg>
#include <cinttypes>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Object_Calls.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

// --- Text buffer.

void TextBuffer_Append(TextBuffer* buffer, const char* text, size_t length)
{
    const size_t needed = buffer->length + length + 1;
    if (needed > buffer->capacity) {
        size_t wanted = buffer->capacity * 2;
        if (wanted < needed) wanted = needed + 1;
        void* grown = MemRealloc(buffer->data, wanted);
        if (!grown) throw std::bad_alloc();
        buffer->data = static_cast<char*>(grown);
        buffer->capacity = wanted;
    }
    if (length) std::memcpy(buffer->data + buffer->length, text, length);
    buffer->length += length;
    buffer->data[buffer->length] = '\0';
}

void TextBuffer_AppendText(TextBuffer* buffer, const char* text)
{
    if (text) TextBuffer_Append(buffer, text, std::strlen(text));
}

void TextBuffer_Free(TextBuffer* buffer)
{
    MemoryManager::Free(buffer->data);
    *buffer = TextBuffer{};
}

namespace {

struct PrintState {
    int depth = 0;
    int nesting = 0;
    std::vector<const void*> printing;  // ascending addresses
};

PrintState& Printing()
{
    static PrintState state;
    return state;
}

bool IsPrinting(const void* container)
{
    const std::vector<const void*>& set = Printing().printing;
    return std::binary_search(set.begin(), set.end(), container);
}

void AddPrinting(const void* container)
{
    std::vector<const void*>& set = Printing().printing;
    set.insert(std::lower_bound(set.begin(), set.end(), container), container);
}

void RemovePrinting(const void* container)
{
    std::vector<const void*>& set = Printing().printing;
    auto at = std::lower_bound(set.begin(), set.end(), container);
    if (at == set.end() || *at != container) {
        DebugConsole.Output("This should not happen\n");
        return;
    }
    set.erase(at);
}

struct DepthGuard {
    DepthGuard()
    {
        if (Printing().depth++ == 0) Printing().printing.clear();
    }
    ~DepthGuard() { --Printing().depth; }
};

struct NestingGuard {
    NestingGuard() { ++Printing().nesting; }
    ~NestingGuard() { --Printing().nesting; }
};

// Removes the container from the set however the scope is left.
struct PrintingEntry {
    explicit PrintingEntry(const void* c) : container(c) { AddPrinting(c); }
    ~PrintingEntry() { RemovePrinting(container); }
    const void* container;
};

void AppendFormat(TextBuffer* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(TextBuffer* out, const char* fmt, ...)
{
    char small[64];
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (size_t(n) < sizeof small) {
        TextBuffer_Append(out, small, size_t(n));
    } else {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, copy);
        TextBuffer_Append(out, big.data(), size_t(n));
    }
    va_end(copy);
}

void AppendNumber(TextBuffer* out, double d)
{
    if (std::isnan(d)) {
        TextBuffer_AppendText(out, "NaN");
    } else if (std::isinf(d)) {
        TextBuffer_AppendText(out, d < 0 ? "-inf" : "inf");
    } else {
        // Whole numbers as integers, the rest with two decimals, as printf's
        // "%lld" and "%.2f" would write them (to_chars rounds the same way,
        // exactly, without the format parsing: keys and texts are built from
        // numbers every frame).
        char text[400];
        const bool whole = d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(int64_t(d)) == d;
        const std::to_chars_result r = whole ? std::to_chars(text, text + sizeof text, int64_t(d))
                                             : std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 2);
        if (r.ec == std::errc()) TextBuffer_Append(out, text, size_t(r.ptr - text));
        else AppendFormat(out, "%.2f", d);
    }
}

void AppendQuoted(TextBuffer* out, const char* text)
{
    TextBuffer_Append(out, "\"", 1);
    TextBuffer_AppendText(out, text);
    TextBuffer_Append(out, "\"", 1);
}

void AppendArray(TextBuffer* out, const RValue* v)
{
    NestingGuard nested;
    RefDynamicArrayOfRValue* array = v->arr;
    if (!array || IsPrinting(array)) {
        AppendQuoted(out, "Warning: recursive array found");
        return;
    }
    PrintingEntry entry(array);
    TextBuffer_AppendText(out, "[ ");
    // The length is read on every pass: an element's toString may change
    // the array.
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) TextBuffer_Append(out, ",", 1);
        RValue element;
        RValue_CopyInit(&element, &array->items[i]);
        if (Property_Is(&element)) {
            RValue read = RValue_Undefined();
            Property_Get(element.obj, nullptr, &read, kNoArrayIndex);
            RValue_ToString(&read, out);
            RValue_ReleaseRefs(&read);
        } else {
            RValue_ToString(&element, out);
        }
        RValue_ReleaseRefs(&element);
    }
    TextBuffer_AppendText(out, " ]");
}

void AppendStruct(TextBuffer* out, VXObjectBase* object)
{
    NestingGuard nested;
    if (IsPrinting(object)) {
        AppendQuoted(out, "Warning: recursive struct found");
        return;
    }
    PrintingEntry entry(object);
    const int32_t id = Variable_FindName("toString");
    if (id < 0) return;
    RValue method = RValue_Undefined();
    Variable_GetMember(object, id, kNoArrayIndex, &method, false, false);
    if (JS_IsCallable(&method)) {
        RValue result = RValue_Undefined();
        Method_CallWithSelf(object, &result, &method, 0, nullptr);
        if (const char* text = RValue_StringText(&result)) TextBuffer_AppendText(out, text);
        RValue_ReleaseRefs(&result);
    }
    RValue_ReleaseRefs(&method);
}

}  // namespace

bool RValue_ToStringIsPrinting(const void* container) { return IsPrinting(container); }

void RValue_ToString(const RValue* v, TextBuffer* out)
{
    DepthGuard depth;
    switch (v->Kind()) {
    case VALUE_REAL:
        AppendNumber(out, v->val);
        break;
    case VALUE_STRING:
        if (const char* text = RValue_StringText(v)) {
            if (Printing().nesting > 0) AppendQuoted(out, text);
            else TextBuffer_AppendText(out, text);
        }
        break;
    case VALUE_ARRAY:
        AppendArray(out, v);
        break;
    case VALUE_PTR:
        if (!v->ptr) TextBuffer_AppendText(out, "null");
        else AppendFormat(out, "%p", v->ptr);
        break;
    case VALUE_UNDEFINED:
        TextBuffer_AppendText(out, "undefined");
        break;
    case VALUE_OBJECT:
        if (!v->obj) TextBuffer_AppendText(out, "null");
        else AppendStruct(out, v->obj);
        break;
    case VALUE_INT32:
        AppendFormat(out, "%d", v->v32);
        break;
    case VALUE_INT64:
        AppendFormat(out, "%" PRId64, v->v64);
        break;
    case VALUE_BOOL:
        TextBuffer_AppendText(out, v->val != 0.0 || std::isnan(v->val) ? "1" : "0");
        break;
    case VALUE_REF:
        AppendFormat(out, "ref %d", v->v32);
        break;
    case VALUE_UNSET:
        Error_Raise("STRING argument is unset");
        break;
    default:
        break;
    }
}
