// The digest builtins: MD5 and SHA-1 of a string's UTF-8 bytes, of its
// 16-bit unit form, or of a file in the save area or the bundle.
//
// A file name comes from a script: it is taken only as a name inside the
// save area or the bundle (relative, no ".." step), never as a path that
// reaches elsewhere.
#include "function/Function_Digest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extension/DLL_Paths.h"
#include "function/Function_Support.h"
#include "function/Function_Text.h"
#include "host/Digest.h"
#include "script/RefString.h"

namespace {

// The 16-bit unit form: each code point below 0x10000 one unit; others two,
// the low 16 bits first, then the bits above. Little-endian bytes.
std::vector<uint8_t> UnitForm(const char* text)
{
    std::vector<uint8_t> bytes;
    const char* p = text;
    const char* end = text + std::strlen(text);
    bytes.reserve(size_t(end - p) * 2);
    auto put = [&bytes](uint32_t unit) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    };
    while (p < end) {
        const uint32_t c = Text_Next(&p, end);
        if (c == 0) break;
        put(c & 0xFFFF);
        if (c >= 0x10000) put(c >> 16);
    }
    return bytes;
}

// Feeds bytes to a digest in pieces that fit its 32-bit length.
template <class Update>
void FeedAll(const uint8_t* bytes, size_t n, Update update)
{
    constexpr size_t kPiece = size_t(1) << 30;
    while (n > 0) {
        const size_t piece = n < kPiece ? n : kPiece;
        update(bytes, piece);
        bytes += piece;
        n -= piece;
    }
}

struct Hasher {
    bool sha1;
    SHA1_Context s;
    MD5_Context m;
    explicit Hasher(bool useSha1) : sha1(useSha1)
    {
        if (sha1) SHA1_Init(&s);
        else MD5_Init(&m);
    }
    void Feed(const uint8_t* bytes, size_t n)
    {
        FeedAll(bytes, n, [this](const uint8_t* b, size_t k) {
            if (sha1) SHA1_Update(&s, b, int32_t(k));
            else MD5_Update(&m, b, uint32_t(k));
        });
    }
    void Finish(RValue& result)
    {
        char hex[41];
        if (sha1) {
            SHA1_Final(&s);
            SHA1_ToHex(&s, hex);
        } else {
            MD5_Final(&m);
            MD5_ToHex(&m, hex);
        }
        RValue_SetString(&result, hex);
    }
};

void HashText(RValue& result, int argc, RValue* args, bool sha1, bool unicode)
{
    if (argc < 1) return;
    // The text up to its first zero byte.
    const char* text = VXGS(args, 0);
    Hasher h(sha1);
    if (unicode) {
        const std::vector<uint8_t> units = UnitForm(text);
        h.Feed(units.data(), units.size());
    } else {
        h.Feed(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
    h.Finish(result);
}

FUNCTION_BUILTIN(F_Md5StringUtf8) { HashText(result, argc, args, false, false); }
FUNCTION_BUILTIN(F_Md5StringUnicode) { HashText(result, argc, args, false, true); }
FUNCTION_BUILTIN(F_Sha1StringUtf8) { HashText(result, argc, args, true, false); }
FUNCTION_BUILTIN(F_Sha1StringUnicode) { HashText(result, argc, args, true, true); }

void HashFile(RValue& result, int argc, RValue* args, bool sha1)
{
    RValue_SetString(&result, "");
    if (argc < 1) return;
    const std::string path = Digest_ResolveFile(VXGS(args, 0));
    if (path.empty()) return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    Hasher h(sha1);
    uint8_t chunk[kDigestFileChunk];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0) break;
        h.Feed(chunk, n);
    }
    std::fclose(file);
    h.Finish(result);
}

FUNCTION_BUILTIN(F_Md5File) { HashFile(result, argc, args, false); }
FUNCTION_BUILTIN(F_Sha1File) { HashFile(result, argc, args, true); }

}  // namespace

std::string Digest_ResolveFile(const char* name)
{
    if (!Function_NameStaysInside(name)) return {};
    std::string save = DLLPath_WriteSide(name);
    if (DLLPath_IsFile(save)) return save;
    std::string bundle = DLLPath_ReadSide(name);
    if (DLLPath_IsFile(bundle)) return bundle;
    return {};
}

void Function_Digest_Init()
{
    Function_Add("md5_string_utf8", F_Md5StringUtf8, 1, 0);
    Function_Add("md5_string_unicode", F_Md5StringUnicode, 1, 0);
    Function_Add("md5_file", F_Md5File, 1, 0);
    Function_Add("sha1_string_utf8", F_Sha1StringUtf8, 1, 0);
    Function_Add("sha1_string_unicode", F_Sha1StringUnicode, 1, 0);
    Function_Add("sha1_file", F_Sha1File, 1, 0);
}
