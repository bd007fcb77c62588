// Buffer hashing, Base64 and compression: digests, CRC, Base64 text and
// zlib streams of a buffer's bytes, and the blocks that become new buffers.
//
// Ranges: MD5, SHA-1 and CRC32 measure (offset, size) on the buffer's size
// (a wrap buffer's range continues from the start); Base64Encode and
// Compress on its used size; Decompress takes the whole used size. A size
// below 0 means up to the end. None of them moves the position or changes
// the used size.
#pragma once
#include <cstdint>

class IBuffer;
struct RValue;

// 32 lower-case hex digits; a buffer of size 0 leaves out unchanged.
void IBuffer_MD5(IBuffer* buffer, RValue* out, int64_t offset, int64_t size);
// 40 lower-case hex digits (the digest of no bytes for a size-0 buffer).
void IBuffer_SHA1(IBuffer* buffer, RValue* out, int64_t offset, int64_t size);
// The CRC register after the range, without the final inversion.
uint32_t IBuffer_CRC32(IBuffer* buffer, int64_t offset, int64_t size);
// The Base64 text of the range (empty for an empty range).
void IBuffer_Base64Encode(IBuffer* buffer, RValue* out, int64_t offset, int64_t size);
// Decodes text and copies the bytes in at offset (size below 0: all);
// false when there is no text or it decodes to no bytes.
bool IBuffer_Base64Decode(IBuffer* buffer, const char* text, int64_t offset, int64_t size);
// A new block (tracked allocator) holding the zlib stream of the range, or
// null for an empty range or a zlib failure.
uint8_t* IBuffer_Compress(IBuffer* buffer, int64_t offset, int64_t size, int32_t* length);
// A new block holding the inflated used bytes, or null: no data, a stream
// zlib refuses, or output past the limit (each with its console line).
uint8_t* IBuffer_Decompress(IBuffer* buffer, int32_t* length);

// The most bytes Decompress produces; a stream that inflates to more fails.
void Buffer_SetDecompressLimit(int64_t bytes);
int64_t Buffer_DecompressLimit();
