// Fuzzes the UTF-8 routines and line splitting over arbitrary bytes
// (malformed and cut sequences, stray continuation bytes): decoding to the
// terminator, counting, comparing, the separator search, splitting with
// and without wrapping, measuring and laying out a box with the built-in
// font.
//
// Input: one byte giving the wrap width, then the text (a NUL ends it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "draw/GR_Text.h"
#include "host/UTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const int32_t width = int32_t(data[0]) - 16;
    // An exact-size copy: any read past the terminator is caught.
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = 0;

    const char* p = text.get();
    int32_t steps = 0;
    while (*p) {
        utf8_next_char(&p);
        ++steps;
    }
    if (steps > utf8_strlen(text.get()) + int32_t(size)) __builtin_trap();
    const char* end = text.get() + std::strlen(text.get());
    for (const char* q = text.get(); q < end;) utf8_next_char_in(&q, end);
    utf8_stricmp(text.get(), text.get() + (size > 2 ? 1 : 0));
    utf8_strncmp(text.get(), "abc", 3);
    utf8_strrchr2(text.get(), '/', '\\');
    utf8_is_whitespace(text.get());

    TStringList list;
    GR_Text_SelectFont();
    GR_Text_SplitLines(text.get(), width, &list);
    GR_Text_SplitLines(text.get(), -1, &list);
    GR_Text_Width(text.get(), width);
    GR_Text_Height(text.get(), -1, width);
    float w, h;
    GR_Text_LayoutBox(text.get(), &list, float(width < 0 ? 100 : width), 50, 3 | (1 << 8), true, 1, 2, 3, &w, &h);
    GR_Text_LayoutBox(text.get(), &list, 100, 50, 2, false, 0, 0, 0, &w, &h);
    return 0;
}
