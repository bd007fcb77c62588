// SHA-1 and MD5 contexts over libcrypto's EVP digests (see Digest.h).
#include "host/Digest.h"

#include <openssl/evp.h>

#include <cstdio>

namespace {

// Hashes messages piece by piece through libcrypto, with Init, Update and Final called in that
// order on a context the caller holds. Init creates the EVP state, and Final reads the digest out
// and frees it. SHA-1 records failures in its corrupted flag, while MD5 shows a failed setup only
// by a null evp. The ToHex calls print the stored result.
void FreeEvp(evp_md_ctx_st*& evp)
{
    if (evp) EVP_MD_CTX_free(evp);
    evp = nullptr;
}

// Writes 2 * n + 1 characters, high nibble first: 0xAF becomes "af".
void HexBytes(const uint8_t* bytes, int n, char* out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = '\0';
}

}  // namespace

SHA1_Context::~SHA1_Context() { FreeEvp(evp); }
MD5_Context::~MD5_Context() { FreeEvp(evp); }

void SHA1_Init(SHA1_Context* c)
{
    // Reusing a context must not leak the state of an unfinished hash.
    FreeEvp(c->evp);
    c->H[0] = 0x67452301u;
    c->H[1] = 0xEFCDAB89u;
    c->H[2] = 0x98BADCFEu;
    c->H[3] = 0x10325476u;
    c->H[4] = 0xC3D2E1F0u;
    c->lengthLow = c->lengthHigh = 0;
    c->computed = c->corrupted = 0;
    c->evp = EVP_MD_CTX_new();
    // A failed setup counts as corrupted, so later updates are ignored and SHA1_Final returns 0.
    if (!c->evp || EVP_DigestInit_ex(c->evp, EVP_sha1(), nullptr) != 1) c->corrupted = 1;
}

void SHA1_Update(SHA1_Context* c, const void* bytes, int32_t length)
{
    if (length <= 0) return;
    if (c->computed) {
        c->corrupted = 1;
        return;
    }
    if (c->corrupted) return;
    const uint64_t bits = (uint64_t(c->lengthHigh) << 32 | c->lengthLow);
    const uint64_t added = uint64_t(length) * 8;
    // The unsigned sum wraps when the bit count passes 64 bits.
    if (bits + added < bits) {
        c->corrupted = 1;
        return;
    }
    c->lengthLow = uint32_t(bits + added);
    c->lengthHigh = uint32_t((bits + added) >> 32);
    if (EVP_DigestUpdate(c->evp, bytes, size_t(length)) != 1) c->corrupted = 1;
}

int SHA1_Final(SHA1_Context* c)
{
    if (c->corrupted) return 0;
    if (c->computed) return 1;
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!c->evp || EVP_DigestFinal_ex(c->evp, digest, &n) != 1 || n != 20) {
        c->corrupted = 1;
        return 0;
    }
    // The words are big-endian, so bytes A9 99 3E 36 give 0xA9993E36 and "%08x" prints them in
    // digest order.
    for (int i = 0; i < 5; ++i)
        c->H[i] = uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                  uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3];
    FreeEvp(c->evp);
    c->computed = 1;
    return 1;
}

void MD5_Init(MD5_Context* c)
{
    FreeEvp(c->evp);
    c->count[0] = c->count[1] = 0;
    c->evp = EVP_MD_CTX_new();
    if (c->evp && EVP_DigestInit_ex(c->evp, EVP_md5(), nullptr) != 1) FreeEvp(c->evp);
}

void MD5_Update(MD5_Context* c, const void* bytes, uint32_t length)
{
    if (length == 0 || !c->evp) return;
    // The shift loses the top three bits of length, which length >> 29 adds to the high word:
    // 0x20000000 bytes add 0 here and 1 there.
    const uint32_t low = c->count[0] + (length << 3);
    if (low < c->count[0]) ++c->count[1];
    c->count[0] = low;
    c->count[1] += length >> 29;
    EVP_DigestUpdate(c->evp, bytes, length);
}

void MD5_Final(MD5_Context* c)
{
    unsigned int n = 0;
    uint8_t digest[EVP_MAX_MD_SIZE];
    // On failure, or on a second call, digest keeps its earlier bytes.
    if (c->evp && EVP_DigestFinal_ex(c->evp, digest, &n) == 1 && n == 16) {
        for (int i = 0; i < 16; ++i) c->digest[i] = digest[i];
    }
    FreeEvp(c->evp);
}

void SHA1_ToHex(const SHA1_Context* c, char out[41])
{
    // Each write's NUL is overwritten by the next word's first digit; the last lands at out[40].
    for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", c->H[i]);
}

void MD5_ToHex(const MD5_Context* c, char out[33]) { HexBytes(c->digest, 16, out); }
