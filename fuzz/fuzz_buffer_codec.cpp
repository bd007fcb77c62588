// libFuzzer target: any bytes as a buffer's contents through inflate,
// Base64 decoding, Base64 encoding and the digests, and typed reads, peeks
// and seeks of every type at every alignment and kind. Whatever the bytes,
// every read stays inside the block and inflated output stays under the
// cap; ASan and UBSan abort on the first fault, LeakSanitizer on a leak.
// The same bytes, as a file of a scratch save area, go through buffer_load
// and its partial form into buffers of every kind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ds/Buffer_Codec.h"
#include "ds/Buffer_Files.h"
#include "file/LoadSave.h"
#include "host/Memory_Manager.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// Small sizes keep an input to a fraction of a millisecond: the bounds are
// the same at any size, and thousands of inputs a second find more.
constexpr size_t kMaxInput = 4096;
constexpr int64_t kInflateCap = int64_t(1) << 16;
// Peeks cover this many offsets at each end of a buffer, where a bound can
// be one off; the middle adds time, not coverage.
constexpr int64_t kPeekEdge = 16;

// A block of exactly the input's size (a read one byte past it is caught),
// owned by the buffer made around it.
IBuffer* Around(const uint8_t* data, size_t size, int32_t kind, int32_t alignment)
{
    IBuffer* b;
    if (kind == BUFFER_FAST) b = new Buffer_Fast(int32_t(size), kind, alignment);
    else b = new Buffer_Standard(int32_t(size), kind, alignment);
    if (size) std::memcpy(b->Data(), data, size);
    b->RaiseUsedSize(int64_t(size));
    return b;
}

void ReadEverything(IBuffer* b, uint8_t seed)
{
    RValue v = RValue_Undefined();
    for (int32_t type = 0; type <= 14; ++type) {
        // Each text read makes a string value: fewer of them, at the ends.
        const bool text = type == BUFFER_STRING || type == BUFFER_TEXT;
        const int reads = text ? 4 : 16;
        const int64_t edge = text ? 6 : kPeekEdge;
        b->Seek(0, seed % 7);
        for (int i = 0; i < reads; ++i) {
            b->Read(type, &v);
            RValue_ReleaseRefs(&v);
        }
        const int64_t end = b->Size() + 1;
        for (int64_t offset = -1; offset <= end; offset += 1 + seed % 5) {
            if (offset >= edge && offset < end - edge) offset = end - edge;
            b->Peek(offset, type, &v);
            RValue_ReleaseRefs(&v);
            v = RValue_Undefined();
        }
    }
    b->Seek(1, -int64_t(seed) * 1000003);
    b->Read(BUFFER_F64, &v);
    RValue_ReleaseRefs(&v);
}

std::string g_save;

void RemoveScratch()
{
    unlink((g_save + "scratch.bin").c_str());
    rmdir(g_save.c_str());
}

// The save area of the loads: a folder of its own, removed at exit.
void SetupScratch()
{
    if (!g_save.empty()) return;
    char pattern[] = "/tmp/runner_fuzz_buffer_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_save = std::string(pattern) + "/";
    LoadSave_Settings().saveFolder = [] { return g_save.c_str(); };
    std::atexit(RemoveScratch);
}

void LoadScratch(const uint8_t* data, size_t size, uint8_t seed)
{
    SetupScratch();
    std::ofstream(g_save + "scratch.bin", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                  std::streamsize(size));
    // A whole load gives exactly the file.
    IBuffer* whole = new Buffer_Standard();
    if (!IBuffer_Load(whole, "scratch.bin", 0, -1, 0) || whole->Size() != int32_t(size) ||
        whole->UsedSize() != int32_t(size) || (size && std::memcmp(whole->Data(), data, size) != 0))
        __builtin_trap();
    delete whole;
    // Each file read costs system calls: one load per kind, its range
    // picked by the seed.
    const int64_t offsets[] = {-1, 0, seed, int64_t(size) - 1, int64_t(size) + seed, INT64_MAX / 2};
    for (int32_t kind = BUFFER_FIXED; kind <= BUFFER_VBUFFER; ++kind) {
        IBuffer* b = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(seed % 13, kind, 1))
                                         : new Buffer_Standard(seed % 13, kind, 1 << (seed % 4));
        const int64_t source = offsets[(seed + kind) % 6];
        IBuffer_Load(b, "scratch.bin", source, seed % 5 - 1, offsets[(seed + kind) % 4]);
        if (b->UsedSize() > b->Size()) __builtin_trap();
        delete b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) return 0;
    Buffer_SetDecompressLimit(kInflateCap);
    const uint8_t seed = size ? data[0] : 0;

    // Inflate: a block under the cap, or nothing.
    {
        IBuffer* b = Around(data, size, BUFFER_GROW, 1);
        int32_t length = 0;
        uint8_t* out = IBuffer_Decompress(b, &length);
        if (out && (length <= 0 || length > kInflateCap)) __builtin_trap();
        if (out) {
            // Back through deflate: the round trip keeps the bytes.
            IBuffer* plain = new Buffer_Standard(out, length, BUFFER_FIXED, 1, true);
            int32_t packedLength = 0;
            uint8_t* packed = IBuffer_Compress(plain, 0, -1, &packedLength);
            if (!packed) __builtin_trap();
            IBuffer* again = new Buffer_Standard(packed, packedLength, BUFFER_GROW, 1, true);
            int32_t backLength = 0;
            uint8_t* back = IBuffer_Decompress(again, &backLength);
            if (!back || backLength != length || std::memcmp(back, plain->Data(), size_t(length)) != 0)
                __builtin_trap();
            MemoryManager::Free(back);
            delete again;
            delete plain;
        }
        delete b;
    }

    // Base64 text: decoded into an empty grow buffer and a small wrap one.
    {
        const std::string text(reinterpret_cast<const char*>(data), size);
        IBuffer* grow = new Buffer_Standard();
        IBuffer_Base64Decode(grow, text.c_str(), seed % 3, -1);
        IBuffer* wrap = new Buffer_Standard(5, BUFFER_WRAP, 1);
        IBuffer_Base64Decode(wrap, text.c_str(), -int64_t(seed), -1);
        RValue v = RValue_Undefined();
        IBuffer_Base64Encode(grow, &v, seed, -1);
        RValue_ReleaseRefs(&v);
        v = RValue_Undefined();
        IBuffer_MD5(wrap, &v, seed, 7);
        RValue_ReleaseRefs(&v);
        v = RValue_Undefined();
        IBuffer_SHA1(wrap, &v, -1, -1);
        RValue_ReleaseRefs(&v);
        IBuffer_CRC32(wrap, seed, seed);
        delete grow;
        delete wrap;
    }

    // The file loads cost system calls: one input in eight (by its first
    // byte) goes through them.
    if (seed % 8 == 0) LoadScratch(data, size, seed);

    // Typed access of every kind over the bytes, unaligned and at an
    // alignment the seed picks (1 to 512).
    for (int32_t kind = BUFFER_FIXED; kind <= BUFFER_VBUFFER; ++kind) {
        for (int32_t alignment : {1, 1 << (1 + (seed + kind) % 9)}) {
            IBuffer* b = Around(data, size, kind, alignment);
            ReadEverything(b, seed);
            delete b;
        }
    }
    return 0;
}
