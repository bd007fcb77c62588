// The per-frame scratch area.
//
// Blocks: one base block (kept across frames, resized at a reset) and a
// chain of extra blocks taken during a frame, each headed by the link to the
// previous extra block. The current block is the one allocations are cut
// from: the base block at the start of a frame, the newest extra block after
// an overflow.
#include "script/Code_Scratch.h"

#include <cstdint>

#include "host/Memory_Manager.h"

namespace {

constexpr size_t kAlign = 16;
// The header of an extra block: its link, padded so that the data after it
// keeps the alignment.
struct ExtraBlock {
    ExtraBlock* previous;
};
constexpr size_t kExtraHeader = (sizeof(ExtraBlock) + kAlign - 1) & ~(kAlign - 1);

struct ScratchArea {
    char* base = nullptr;
    size_t baseSize = 0;
    char* position = nullptr;
    size_t remaining = 0;
    size_t wanted = 0;
    ExtraBlock* extras = nullptr;
    int extraCount = 0;
};

constinit ScratchArea g_scratch;

size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

void* Code_ScratchAlloc(size_t n)
{
    ScratchArea& s = g_scratch;
    // Rounding every piece keeps the next one aligned for values.
    n = AlignUp(n == 0 ? 1 : n);
    if (s.remaining < n) {
        s.wanted += s.wanted / 2;
        if (s.wanted < n) s.wanted = n + n / 2;
        auto* block = static_cast<ExtraBlock*>(MemAlloc(kExtraHeader + s.wanted, true));
        if (!block) return nullptr;  // reported by the memory manager
        block->previous = s.extras;
        s.extras = block;
        ++s.extraCount;
        s.position = reinterpret_cast<char*>(block) + kExtraHeader;
        s.remaining = s.wanted;
    }
    void* piece = s.position;
    s.position += n;
    s.remaining -= n;
    return piece;
}

void Code_ScratchReset()
{
    ScratchArea& s = g_scratch;
    while (s.extras) {
        ExtraBlock* previous = s.extras->previous;
        MemoryManager::Free(s.extras);
        s.extras = previous;
    }
    s.extraCount = 0;
    if (s.wanted != s.baseSize) {
        // On failure the old base block stays, and so does its size.
        if (MemReallocPtr(s.base, s.wanted) || s.wanted == 0) s.baseSize = s.wanted;
        else s.wanted = s.baseSize;
    }
    s.position = s.base;
    s.remaining = s.baseSize;
}

size_t Code_ScratchBaseSize() { return g_scratch.baseSize; }
int Code_ScratchExtraBlocks() { return g_scratch.extraCount; }
