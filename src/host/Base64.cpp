// Base64 encoding and decoding.
#include "host/Base64.h"

#include <climits>
#include <cstring>

#include "host/Error.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet position of a character, or -1 for "=" and everything else
// outside the alphabet (all of which end decoding).
int Base64_Value(unsigned char ch)
{
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

void Base64_Encode(const void* bytes, int32_t length, char* out, int32_t outSize)
{
    if (length < 0) {
        length = 0;
    }
    const int64_t encoded = 4 * ((static_cast<int64_t>(length) + 2) / 3);
    if (outSize < encoded + 1) {
        if (outSize > 0) {
            out[0] = '\0';
        }
        Error_Raise("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                    static_cast<int>(encoded > INT_MAX ? INT_MAX : encoded), static_cast<int>(outSize));
        return;
    }

    const auto* in = static_cast<const unsigned char*>(bytes);
    char* o = out;
    int32_t i = 0;
    for (; length - i >= 3; i += 3) {
        const unsigned a = in[i], b = in[i + 1], c = in[i + 2];
        *o++ = kAlphabet[a >> 2];
        *o++ = kAlphabet[((a & 3) << 4) | (b >> 4)];
        *o++ = kAlphabet[((b & 15) << 2) | (c >> 6)];
        *o++ = kAlphabet[c & 63];
    }
    const int32_t rest = length - i;
    if (rest > 0) {
        const unsigned a = in[i];
        const unsigned b = rest == 2 ? in[i + 1] : 0;
        *o++ = kAlphabet[a >> 2];
        *o++ = kAlphabet[((a & 3) << 4) | (b >> 4)];
        *o++ = rest == 2 ? kAlphabet[(b & 15) << 2] : '=';
        *o++ = '=';
    }
    *o = '\0';
}

void Base64_Decode(const char* text, void* out, int32_t outSize, bool terminate)
{
    auto* o = static_cast<unsigned char*>(out);
    const int32_t capacity = outSize <= 0 ? 0 : (terminate ? outSize - 1 : outSize);
    int32_t written = 0;
    auto put = [&](unsigned value) {
        if (written < capacity) {
            o[written++] = static_cast<unsigned char>(value);
        }
    };

    int group[4];
    int count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); written < capacity; ++p) {
        const int value = Base64_Value(*p);
        if (value < 0) {
            break;
        }
        group[count++] = value;
        if (count == 4) {
            put((group[0] << 2) | (group[1] >> 4));
            put(((group[1] & 15) << 4) | (group[2] >> 2));
            put(((group[2] & 3) << 6) | group[3]);
            count = 0;
        }
    }
    // A final group of 2 or 3 characters carries 1 or 2 whole bytes; a lone
    // character carries none.
    if (count >= 2) {
        put((group[0] << 2) | (group[1] >> 4));
    }
    if (count == 3) {
        put(((group[1] & 15) << 4) | (group[2] >> 2));
    }
    if (terminate && outSize > 0) {
        o[written] = 0;
    }
}

int32_t Base64_DecodedLength(const char* text)
{
    const size_t length = std::strlen(text);
    if (length == 0) {
        return 0;
    }
    // Every group before the last counts 3 bytes; the last counts one byte
    // per character after its first, up to padding, a character outside the
    // alphabet or the end of the text (unpadded text ends early).
    const size_t lastGroup = (length + 3) / 4 * 4 - 4;
    size_t result = lastGroup / 4 * 3;
    for (size_t i = lastGroup + 1; i < length && i < lastGroup + 4; ++i) {
        if (Base64_Value(static_cast<unsigned char>(text[i])) < 0) {
            break;
        }
        ++result;
    }
    return result > INT32_MAX ? INT32_MAX : static_cast<int32_t>(result);
}
