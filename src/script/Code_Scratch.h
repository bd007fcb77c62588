// The per-frame scratch area: a bump allocator for short-lived results of
// the argument getters (the texts VXGS makes, the method values VXGCallable
// makes).
//
// Lifetime: everything handed out is valid until the next Code_ScratchReset,
// which the frame tick calls once at its start. A builtin that keeps such a
// result longer must copy it. Memory is never freed piece by piece.
//
// Main thread only.
#pragma once
#include <cstddef>

// n bytes, 16-byte aligned. Null only when memory is exhausted and the
// memory manager's out-of-memory handler returned. A request the current block cannot meet
// takes a new zero-filled extra block of the wanted capacity, which grows by
// half (or to 3/2 of n when that is not enough).
void* Code_ScratchAlloc(size_t n);
// Frees the extra blocks and makes the base block the wanted capacity, so
// that it settles at the largest per-frame need and a steady frame allocates
// nothing. Invalidates everything handed out.
void Code_ScratchReset();
// The frame tick's name for the reset.
inline void ArgumentScratch_Reset() { Code_ScratchReset(); }

// For tests and diagnostics: the base block's size and the extra blocks
// taken since the last reset.
size_t Code_ScratchBaseSize();
int Code_ScratchExtraBlocks();
