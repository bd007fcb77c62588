// Typed calls of native functions. A native function takes its arguments in
// machine registers by type (reals in floating-point registers, texts in
// integer registers), so every combination of argument and result types
// needs a call through a pointer of exactly that function type. The
// routines here are generated from templates: one per combination of up to
// four real or text arguments with a real or text result (124 in all), and
// one per count of five to sixteen reals with either result (24).
#pragma once
#include <cstdint>

// One argument in both forms; the routine passes the one its type says.
struct NativeArgument {
    double real = 0;
    const char* text = nullptr;
};

// The result: `real` for a real result, `text` for a text result.
struct NativeResult {
    double real = 0;
    const char* text = nullptr;
};

using NativeCall = void (*)(void* address, const NativeArgument* args, NativeResult* out);

// Up to four arguments; bit i of textMask set: argument i is a text. Null for
// a count outside 0..4.
NativeCall DLL_MixedCall(int count, uint32_t textMask, bool textResult);
// Five to sixteen reals. Null for a count outside 5..16.
NativeCall DLL_RealsCall(int count, bool textResult);
