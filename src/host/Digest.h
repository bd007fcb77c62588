// SHA-1 and MD5 over caller-held contexts: the digest builtins, the buffer
// digest builtins, the secure ds_map tag and the WebSocket upgrade answer
// all hash through these. The compression itself is libcrypto's (EVP); the
// contexts keep the states the callers rely on: SHA-1's "computed" (the
// digest is final) and "corrupted" (input after the final step, or more
// than 2^64 - 1 bits) flags, and the chaining values as 32-bit words.
//
// A context owns an EVP context from Init until Final or its destruction;
// it cannot be copied. Safe on any thread (no shared state).
#pragma once
#include <cstdint>

struct evp_md_ctx_st;

struct SHA1_Context {
    uint32_t H[5] = {};          // the digest's five words once computed
    uint32_t lengthLow = 0;      // message length in bits
    uint32_t lengthHigh = 0;
    int32_t computed = 0;
    int32_t corrupted = 0;
    evp_md_ctx_st* evp = nullptr;

    SHA1_Context() = default;
    SHA1_Context(const SHA1_Context&) = delete;
    SHA1_Context& operator=(const SHA1_Context&) = delete;
    ~SHA1_Context();
};

struct MD5_Context {
    uint32_t count[2] = {};      // message length in bits, low word first
    uint8_t digest[16] = {};     // filled by MD5_Final
    evp_md_ctx_st* evp = nullptr;

    MD5_Context() = default;
    MD5_Context(const MD5_Context&) = delete;
    MD5_Context& operator=(const MD5_Context&) = delete;
    ~MD5_Context();
};

void SHA1_Init(SHA1_Context* context);
// A length of 0 or less does nothing; input after the final step sets
// corrupted, as does a bit length past 64 bits.
void SHA1_Update(SHA1_Context* context, const void* bytes, int32_t length);
// 0 when corrupted; 1 when the digest is (or already was) final.
int SHA1_Final(SHA1_Context* context);

void MD5_Init(MD5_Context* context);
void MD5_Update(MD5_Context* context, const void* bytes, uint32_t length);
void MD5_Final(MD5_Context* context);

// Lower-case hexadecimal texts: 41 bytes for SHA-1 (the five words, "%08x"
// each), 33 for MD5 (the sixteen bytes, "%02x" each), NUL included.
void SHA1_ToHex(const SHA1_Context* context, char out[41]);
void MD5_ToHex(const MD5_Context* context, char out[33]);
