// Buffer hashing, Base64 and compression (see Buffer_Codec.h). zlib gives
// the CRC, deflate and inflate; OpenSSL gives MD5, SHA-1 and the Base64
// encoder. The decoder is the engine's own (its stopping rules are the
// engine's, not OpenSSL's).
#include "ds/Buffer_Codec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "host/Base64.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

// 256 MiB: far above any message, well below what a hostile stream could
// make the process allocate.
int64_t s_decompressLimit = int64_t(256) << 20;

// Up to two pieces of a range: the second is set when a wrap range passes
// the end of the buffer.
struct Pieces {
    const uint8_t* first = nullptr;
    int64_t firstLength = 0;
    const uint8_t* second = nullptr;
    int64_t secondLength = 0;
};

// A range measured on the size; a wrap buffer continues from the start.
Pieces SizeRange(IBuffer* b, int64_t offset, int64_t size)
{
    Pieces p;
    const int64_t n = b->Size();
    if (n <= 0 || !b->Data()) return p;
    if (b->Kind() == BUFFER_WRAP) {
        offset %= n;
        if (offset < 0) offset += n;
        if (size < 0) size = n - offset;
        size = std::min(size, n);
        p.first = b->Data() + offset;
        p.firstLength = std::min(size, n - offset);
        p.second = b->Data();
        p.secondLength = size - p.firstLength;
        return p;
    }
    offset = std::clamp<int64_t>(offset, 0, n - 1);
    if (size < 0 || size > n - offset) size = n - offset;
    p.first = b->Data() + offset;
    p.firstLength = size;
    return p;
}

// A range measured on the used size, never wrapping.
Pieces UsedRange(IBuffer* b, int64_t offset, int64_t size)
{
    Pieces p;
    const int64_t used = b->UsedSize();
    if (used <= 0 || !b->Data()) return p;
    offset = std::clamp<int64_t>(offset, 0, used - 1);
    if (size < 0 || size > used - offset) size = used - offset;
    p.first = b->Data() + offset;
    p.firstLength = size;
    return p;
}

// A per-thread work area that deflate and inflate write into before the
// result is copied to a block of its exact size. Kept between calls, so its
// pages are already mapped: a fresh block per call would fault in every page
// of it, and growing one by doubling would copy and fault again at each
// step. Areas above kScratchKept bytes are let go after the call.
constexpr int64_t kScratchKept = int64_t(32) << 20;

struct Scratch {
    uint8_t* block = nullptr;
    int64_t capacity = 0;
    ~Scratch() { MemoryManager::Free(block); }
    uint8_t* Reserve(int64_t bytes)
    {
        if (bytes > capacity) {
            MemoryManager::Free(block);
            block = static_cast<uint8_t*>(MemAlloc(uint64_t(bytes)));
            capacity = bytes;
        }
        return block;
    }
    // Grows to bytes, keeping what it holds.
    uint8_t* Grow(int64_t bytes)
    {
        if (bytes > capacity) {
            block = static_cast<uint8_t*>(MemRealloc(block, uint64_t(bytes)));
            capacity = bytes;
        }
        return block;
    }
    // A new block holding the first n bytes; the area shrinks back when it
    // grew large.
    uint8_t* Take(int64_t n)
    {
        uint8_t* out = static_cast<uint8_t*>(MemAlloc(uint64_t(n)));
        std::memcpy(out, block, size_t(n));
        Trim();
        return out;
    }
    void Trim()
    {
        if (capacity > kScratchKept) {
            MemoryManager::Free(block);
            block = nullptr;
            capacity = 0;
        }
    }
};

Scratch& WorkArea()
{
    thread_local Scratch scratch;
    return scratch;
}

void Digest(const EVP_MD* md, const Pieces& p, RValue* out)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    if (p.firstLength > 0) EVP_DigestUpdate(ctx, p.first, size_t(p.firstLength));
    if (p.secondLength > 0) EVP_DigestUpdate(ctx, p.second, size_t(p.secondLength));
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    static const char kHex[] = "0123456789abcdef";
    char text[2 * EVP_MAX_MD_SIZE + 1];
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[2 * length] = 0;
    RValue_SetString(out, text);
}

}  // namespace

void Buffer_SetDecompressLimit(int64_t bytes) { s_decompressLimit = std::max<int64_t>(bytes, 0); }
int64_t Buffer_DecompressLimit() { return s_decompressLimit; }

void IBuffer_MD5(IBuffer* buffer, RValue* out, int64_t offset, int64_t size)
{
    if (buffer->Size() <= 0) return;
    Digest(EVP_md5(), SizeRange(buffer, offset, size), out);
}

void IBuffer_SHA1(IBuffer* buffer, RValue* out, int64_t offset, int64_t size)
{
    Digest(EVP_sha1(), SizeRange(buffer, offset, size), out);
}

uint32_t IBuffer_CRC32(IBuffer* buffer, int64_t offset, int64_t size)
{
    const Pieces p = SizeRange(buffer, offset, size);
    // zlib's value is the inverted register; the engine keeps the register.
    uLong crc = crc32_z(0, nullptr, 0);
    if (p.firstLength > 0) crc = crc32_z(crc, p.first, size_t(p.firstLength));
    if (p.secondLength > 0) crc = crc32_z(crc, p.second, size_t(p.secondLength));
    return ~uint32_t(crc);
}

void IBuffer_Base64Encode(IBuffer* buffer, RValue* out, int64_t offset, int64_t size)
{
    const Pieces p = UsedRange(buffer, offset, size);
    const int64_t textLength = (p.firstLength + 2) / 3 * 4;
    // A string value's length is 32-bit.
    if (p.firstLength <= 0 || textLength >= INT32_MAX) {
        RValue_SetString(out, "");
        return;
    }
    char* text = static_cast<char*>(MemAlloc(uint64_t(textLength) + 1));
    // EVP_EncodeBlock takes an int length: encode in whole groups of 3.
    constexpr int64_t kChunk = int64_t(3) << 28;
    int64_t done = 0;
    char* at = text;
    while (done < p.firstLength) {
        const int64_t n = std::min(kChunk, p.firstLength - done);
        at += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(at), p.first + done, int(n));
        done += n;
    }
    // The string takes the encoded block over (a record owns its text):
    // no second pass over a text a third larger than the bytes.
    RefString* record = RefString_New(nullptr, 0);
    record->text = text;
    record->length = uint32_t(at - text);
    RValue_ReleaseRefs(out);
    out->str = record;
    out->flags = 0;
    out->kind = VALUE_STRING;
}

bool IBuffer_Base64Decode(IBuffer* buffer, const char* text, int64_t offset, int64_t size)
{
    if (!text) return false;
    const int32_t length = Base64_DecodedLength(text);
    if (length <= 0) return false;
    uint8_t* bytes = static_cast<uint8_t*>(MemAlloc(uint64_t(length), true));
    Base64_Decode(text, bytes, length, false);
    const bool mayGrow = buffer->Kind() == BUFFER_GROW || buffer->Size() == 0;
    IBuffer_CopyMemoryIn(buffer, bytes, length, 0, size, offset, mayGrow, buffer->Kind() == BUFFER_WRAP, false);
    MemoryManager::Free(bytes);
    return true;
}

uint8_t* IBuffer_Compress(IBuffer* buffer, int64_t offset, int64_t size, int32_t* length)
{
    *length = 0;
    const Pieces p = UsedRange(buffer, offset, size);
    if (p.firstLength <= 0) return nullptr;
    uLongf bound = compressBound(uLong(p.firstLength));
    if (bound > uLongf(INT32_MAX)) return nullptr;
    Scratch& area = WorkArea();
    uint8_t* work = area.Reserve(int64_t(bound));
    if (compress2(work, &bound, p.first, uLong(p.firstLength), Z_DEFAULT_COMPRESSION) != Z_OK) {
        area.Trim();
        return nullptr;
    }
    *length = int32_t(bound);
    return area.Take(int64_t(bound));
}

uint8_t* IBuffer_Decompress(IBuffer* buffer, int32_t* length)
{
    *length = 0;
    const int64_t used = buffer->UsedSize();
    if (!buffer->Data() || used <= 0) return nullptr;
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        DebugConsole.Output("inflateInit failed with error:%d\n", code);
        return nullptr;
    }
    const int64_t limit = std::min(s_decompressLimit, IBuffer_MaxSize(buffer->Alignment()));
    Scratch& area = WorkArea();
    // The area as it is when it is larger already: fewer rounds of growth.
    int64_t capacity = std::min(std::max({int64_t(8192), 2 * used, area.capacity}), std::max<int64_t>(limit, 1));
    uint8_t* out = area.Reserve(capacity);
    stream.next_in = buffer->Data();
    stream.avail_in = uInt(used);
    int64_t produced = 0;
    const char* failure = nullptr;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= limit) {
                code = Z_BUF_ERROR;
                failure = "output larger than the limit";
                break;
            }
            // Doubling keeps a stream that expands a hundredfold to a few
            // copies.
            capacity = std::min(capacity * 2, limit);
            out = area.Grow(capacity);
        }
        const int64_t room = std::min<int64_t>(capacity - produced, UINT32_MAX);
        stream.next_out = out + produced;
        stream.avail_out = uInt(room);
        code = inflate(&stream, Z_NO_FLUSH);
        produced += room - int64_t(stream.avail_out);
        if (code == Z_STREAM_END) break;
        if (code == Z_BUF_ERROR && stream.avail_out != 0) {
            // The input ended before the stream did.
            failure = "";
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            failure = stream.msg ? stream.msg : "";
            break;
        }
    }
    inflateEnd(&stream);
    if (failure || produced <= 0) {
        if (failure) DebugConsole.Output("inflate failed with error:%d %s\n", code, failure);
        area.Trim();
        return nullptr;
    }
    *length = int32_t(produced);
    return area.Take(produced);
}
