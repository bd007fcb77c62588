// SHA-1 and MD5: the RFC vectors, random inputs in random pieces against
// one-shot libcrypto, the 16-bit unit form and the file builtins.
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "Function_TestSupport.h"
#include "extension/Extension_Settings.h"
#include "function/Function_Digest.h"
#include "host/Digest.h"
#include "script/RefString.h"

namespace {

using DigestBuiltins = FunctionFixture;

// Runs the context through its required order: start, input, final step, and only then the
// conversion to text. The buffer holds 40 hex digits for the 20 bytes and the closing zero.
std::string Sha1Hex(const std::string& data)
{
    SHA1_Context c;
    SHA1_Init(&c);
    SHA1_Update(&c, data.data(), int32_t(data.size()));
    EXPECT_EQ(SHA1_Final(&c), 1);
    char hex[41];
    SHA1_ToHex(&c, hex);
    return hex;
}

// The same path for MD5, whose 16 bytes make 32 digits and the closing zero. Its final step
// returns nothing to check.
std::string Md5Hex(const std::string& data)
{
    MD5_Context c;
    MD5_Init(&c);
    MD5_Update(&c, data.data(), uint32_t(data.size()));
    MD5_Final(&c);
    char hex[33];
    MD5_ToHex(&c, hex);
    return hex;
}

// The independent reference: libcrypto hashes the whole input in one call and sets n to the
// digest's length, so one helper serves both algorithms. Two digits are printed for each byte,
// which keeps leading zeros.
std::string OneShot(const EVP_MD* md, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, md, nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

TEST(Digest, RfcVectors)
{
    // A million bytes run through many blocks, and the repeated text is 10 * 64 = 640 bytes, ten
    // full blocks with nothing left over. The 56-byte text below leaves no room for the padding
    // and the 8-byte length in its own block, so a second one is needed.
    const std::string million(1000000, 'a');
    std::string repeated;
    for (int i = 0; i < 10; ++i) repeated += "0123456701234567012345670123456701234567012345670123456701234567";
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(repeated), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    const struct {
        const char* text;
        const char* md5;
    } md5[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : md5) EXPECT_EQ(Md5Hex(v.text), v.md5) << v.text;
}

TEST(Digest, RandomPiecesMatchOneShotLibcrypto)
{
    // The fixed seed makes each run use the same inputs, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::string data(size_t(rng() % 5000), '\0');
        for (char& c : data) c = char(rng());
        SHA1_Context s;
        MD5_Context m;
        SHA1_Init(&s);
        MD5_Init(&m);
        size_t at = 0;
        while (at < data.size()) {
            // A piece may be empty, which must change nothing, and is never longer than the rest.
            // Up to 199 bytes at a time, the pieces end at arbitrary places inside the 64-byte
            // blocks.
            const size_t piece = std::min<size_t>(data.size() - at, rng() % 200);
            SHA1_Update(&s, data.data() + at, int32_t(piece));
            MD5_Update(&m, data.data() + at, uint32_t(piece));
            at += piece;
        }
        ASSERT_EQ(SHA1_Final(&s), 1);
        MD5_Final(&m);
        char sh[41], mh[33];
        SHA1_ToHex(&s, sh);
        MD5_ToHex(&m, mh);
        EXPECT_EQ(sh, OneShot(EVP_sha1(), data));
        EXPECT_EQ(mh, OneShot(EVP_md5(), data));
        // Both contexts count bits in two 32-bit halves, and the padding of the final step is not
        // counted. 100 bytes, for example, read as 800.
        EXPECT_EQ(uint64_t(s.lengthHigh) << 32 | s.lengthLow, uint64_t(data.size()) * 8);
        EXPECT_EQ(uint64_t(m.count[1]) << 32 | m.count[0], uint64_t(data.size()) * 8);
    }
}

TEST(Digest, InputAfterTheFinalStepCorrupts)
{
    SHA1_Context c;
    SHA1_Init(&c);
    SHA1_Update(&c, "abc", 3);
    EXPECT_EQ(SHA1_Final(&c), 1);
    // Finishing twice is allowed and succeeds again. It is the input after the final step that
    // marks the context as corrupted, and from then on the final step returns 0.
    EXPECT_EQ(SHA1_Final(&c), 1);
    SHA1_Update(&c, "d", 1);
    EXPECT_EQ(c.corrupted, 1);
    EXPECT_EQ(SHA1_Final(&c), 0);
}

// The UTF-8 form hashes the string's bytes as they are, while the unicode form hashes 16-bit units
// with the low byte first. The character U+1F600 becomes 0xF600 and then 0x0001, so the bytes are
// 00 F6 01 00 and not a surrogate pair.
TEST_F(DigestBuiltins, StringForms)
{
    EXPECT_EQ(Show(Call("md5_string_utf8", {""})), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Show(Call("md5_string_unicode", {""})), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Show(Call("sha1_string_utf8", {"abc"})), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // ASCII letters: each followed by a zero byte.
    EXPECT_EQ(Show(Call("sha1_string_unicode", {"ab"})), OneShot(EVP_sha1(), std::string("a\0b\0", 4)));
    // Above U+FFFF: the low 16 bits, then the high bits.
    EXPECT_EQ(Show(Call("md5_string_unicode", {"\xF0\x9F\x98\x80"})),
              OneShot(EVP_md5(), std::string("\x00\xF6\x01\x00", 4)));
    EXPECT_EQ(Show(Call("md5_string_utf8", {"\xC3\xA9"})), OneShot(EVP_md5(), "\xC3\xA9"));
    // Hashed up to an embedded zero byte.
    ScriptVar embedded;
    // Sets the length explicitly, as the zero byte would otherwise end the text after "ab".
    RValue_SetStringLength(&embedded.Value(), "ab\0cd", 5);
    EXPECT_EQ(Show(Call("sha1_string_utf8", {embedded})), OneShot(EVP_sha1(), "ab"));
    // A number is hashed as its text with two decimals.
    EXPECT_EQ(Show(Call("md5_string_utf8", {12.5})), OneShot(EVP_md5(), "12.50"));
}

TEST_F(DigestBuiltins, FilesResolveInTheSaveAreaThenTheBundle)
{
    namespace fs = std::filesystem;
    // Static because the folder hooks below capture nothing and return pointers into these
    // strings.
    static std::string save, bundle;
    const fs::path root = fs::temp_directory_path() / ("digest_test_" + std::to_string(::getpid()));
    fs::create_directories(root / "save");
    fs::create_directories(root / "bundle");
    save = (root / "save").string() + "/";
    bundle = (root / "bundle").string() + "/";
    Extension_Settings().saveFolder = [] { return save.c_str(); };
    Extension_Settings().bundleFolder = [] { return bundle.c_str(); };
    auto write = [](const std::string& path, const std::string& data) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    // Sizes just below, at and just above 2048 bytes and one well beyond. The different last byte
    // makes a lost or repeated tail change the digest.
    for (size_t size : {size_t(2047), size_t(2048), size_t(2049), size_t(5000)}) {
        std::string data(size, 'x');
        data[size - 1] = 'y';
        write(save + "f.bin", data);
        EXPECT_EQ(Show(Call("md5_file", {"f.bin"})), OneShot(EVP_md5(), data)) << size;
        EXPECT_EQ(Show(Call("sha1_file", {"f.bin"})), OneShot(EVP_sha1(), data)) << size;
    }
    // While only the bundle has the file, it is found there. Once the save area has one of the
    // same name, that copy wins.
    write(bundle + "both.txt", "bundle");
    EXPECT_EQ(Show(Call("md5_file", {"both.txt"})), OneShot(EVP_md5(), "bundle"));
    write(save + "both.txt", "save");
    EXPECT_EQ(Show(Call("md5_file", {"both.txt"})), OneShot(EVP_md5(), "save"));
    // A missing file gives an empty string, not the digest of empty input, and reports no error.
    EXPECT_EQ(Show(Call("md5_file", {"missing.txt"})), "");
    // Names never reach outside the two areas.
    write((root / "outside.txt").string(), "outside");
    EXPECT_EQ(Show(Call("sha1_file", {"../outside.txt"})), "");
    // The backslash counts as a separator as well, so mixing the two kinds does not lead outside.
    // An absolute path is refused in the same way.
    EXPECT_EQ(Show(Call("sha1_file", {"sub/..\\../outside.txt"})), "");
    EXPECT_EQ(Show(Call("sha1_file", {(root / "outside.txt").string().c_str()})), "");
    // The hooks are removed before the folders they name are deleted.
    Extension_Settings().saveFolder = nullptr;
    Extension_Settings().bundleFolder = nullptr;
    fs::remove_all(root);
    EXPECT_TRUE(s_errors.empty());
}

}  // namespace
