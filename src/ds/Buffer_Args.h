// The argument block the buffer builtins share (Buffer_Builtins.cpp,
// Buffer_Files.cpp).
#pragma once
#include <cstdint>

#include "file/File_Name.h"
#include "script/Builtin_Args.h"
#include "script/RValue.h"

// The caller's arguments, padded with undefined up to kMax (bitwise
// copies: nothing here is released).
struct BufferArgs {
    static constexpr int kMax = 5;
    RValue v[kMax];
    BufferArgs(int argc, const RValue* args)
    {
        for (int i = 0; i < kMax; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    int32_t I32(int n) { return VXGI32(v, n); }
    const char* S(int n) { return VXGS(v, n); }
    // A file name (File_NameArg): null when it holds a NUL byte.
    const char* Name(int n, const char* builtin) { return File_NameArg(v, n, builtin); }
    RValue* operator[](int n) { return &v[n]; }
};
