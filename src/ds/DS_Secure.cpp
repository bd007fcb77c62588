// Secure map files (DS_Secure.h) and the four ds_map_secure_* builtins.
#include "ds/DS_Secure.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins_Common.h"
#include "extension/Extension_Settings.h"
#include "file/LoadSave.h"
#include "host/Base64.h"
#include "platform/Platform_System.h"
#include "script/IBuffer.h"

namespace {

constexpr uint8_t kVersion = 1;
constexpr size_t kNonceBytes = 12;
constexpr size_t kGcmTagBytes = 16;
constexpr size_t kKeyBytes = 32;
// A sealed map larger than this is refused when opened: no save of a game
// comes near it, and it bounds what a file can make the loader allocate.
constexpr size_t kMaxSealedBytes = size_t(64) << 20;

DsSecureJson g_json;

bool DeriveKey(const std::string& machineId, const uint8_t secret[kDsSecureSecretBytes], uint8_t key[kKeyBytes])
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    if (!ctx) return false;
    static constexpr char kInfo[] = "ds_map secure v1";
    size_t length = kKeyBytes;
    const bool ok = EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(machineId.data()),
                                                int(machineId.size())) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_key(ctx, secret, int(kDsSecureSecretBytes)) > 0 &&
                    EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(kInfo),
                                                int(sizeof kInfo - 1)) > 0 &&
                    EVP_PKEY_derive(ctx, key, &length) > 0 && length == kKeyBytes;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

void Sha1Words(const std::string& text, uint32_t words[5])
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    for (int i = 0; i < 5; ++i) {
        words[i] = uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                   uint32_t(digest[4 * i + 2]) << 8 | uint32_t(digest[4 * i + 3]);
    }
}

bool ReadFile(const std::string& path, std::vector<char>* out, size_t limit)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out->size() + n > limit) {
            ok = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    std::fclose(f);
    return ok;
}

}  // namespace

std::string DsSecure_MachineId()
{
    std::string id;
    if (!Platform_MachineId(&id) || id.empty()) return "NOT SUPPORTED";
    return id;
}

std::string DsSecure_MakeTag(const std::string& machineId)
{
    uint32_t a[5];
    uint32_t b[5];
    Sha1Words("ds_map secure tag:" + machineId, a);
    Sha1Words(machineId + ":ds_map secure tag", b);
    std::string tag;
    char group[17];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(group, sizeof group, "%08x%08x", a[i], b[i]);
        tag += group;
    }
    return tag;
}

bool DsSecure_Secret(const std::string& folder, uint8_t secret[kDsSecureSecretBytes])
{
    const std::string path = folder + kDsSecureSecretName;
    std::vector<char> bytes;
    if (ReadFile(path, &bytes, kDsSecureSecretBytes + 1) && bytes.size() == kDsSecureSecretBytes) {
        std::memcpy(secret, bytes.data(), kDsSecureSecretBytes);
        return true;
    }
    // Made once: O_EXCL, so two writers never replace each other's secret.
    if (RAND_bytes(secret, int(kDsSecureSecretBytes)) != 1) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        bytes.clear();
        if (!ReadFile(path, &bytes, kDsSecureSecretBytes + 1) || bytes.size() != kDsSecureSecretBytes) return false;
        std::memcpy(secret, bytes.data(), kDsSecureSecretBytes);
        return true;
    }
    const bool ok = ::write(fd, secret, kDsSecureSecretBytes) == ssize_t(kDsSecureSecretBytes);
    ::close(fd);
    if (!ok) ::unlink(path.c_str());
    return ok;
}

std::string DsSecure_Seal(const std::string& json, const std::string& machineId,
                          const uint8_t secret[kDsSecureSecretBytes])
{
    uint8_t key[kKeyBytes];
    if (!DeriveKey(machineId, secret, key)) return "";
    const std::string tag = DsSecure_MakeTag(machineId);
    const size_t plainBytes = json.size() + 1;
    std::vector<uint8_t> sealed(1 + kNonceBytes + plainBytes + kGcmTagBytes);
    sealed[0] = kVersion;
    uint8_t* nonce = &sealed[1];
    uint8_t* cipher = nonce + kNonceBytes;
    if (RAND_bytes(nonce, int(kNonceBytes)) != 1) return "";
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int last = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(tag.data()),
                                      int(tag.size())) == 1 &&
                    EVP_EncryptUpdate(ctx, cipher, &n, reinterpret_cast<const unsigned char*>(json.c_str()),
                                      int(plainBytes)) == 1 &&
                    EVP_EncryptFinal_ex(ctx, cipher + n, &last) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kGcmTagBytes), cipher + plainBytes) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) return "";
    std::vector<char> base64(4 * ((sealed.size() + 2) / 3) + 4);
    Base64_Encode(sealed.data(), int32_t(sealed.size()), base64.data(), int32_t(base64.size()));
    return tag + base64.data();
}

bool DsSecure_Open(const char* bytes, size_t size, const std::string& machineId,
                   const uint8_t secret[kDsSecureSecretBytes], std::string* json)
{
    if (!bytes || size <= kDsSecureTagChars || size > kMaxSealedBytes) return false;
    const std::string tag = DsSecure_MakeTag(machineId);
    if (std::memcmp(bytes, tag.data(), kDsSecureTagChars) != 0) return false;
    // Base64 text: only the alphabet and padding, so the decoder reads it
    // whole (it stops at anything else).
    const std::string text(bytes + kDsSecureTagChars, size - kDsSecureTagChars);
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    }
    const int32_t decodedBytes = Base64_DecodedLength(text.c_str());
    if (decodedBytes < int32_t(1 + kNonceBytes + 1 + kGcmTagBytes)) return false;
    std::vector<uint8_t> sealed(static_cast<size_t>(decodedBytes));
    Base64_Decode(text.c_str(), sealed.data(), decodedBytes, false);
    if (sealed[0] != kVersion) return false;
    const size_t plainBytes = sealed.size() - 1 - kNonceBytes - kGcmTagBytes;
    const uint8_t* nonce = &sealed[1];
    const uint8_t* cipher = nonce + kNonceBytes;
    uint8_t gcmTag[kGcmTagBytes];
    std::memcpy(gcmTag, cipher + plainBytes, kGcmTagBytes);
    uint8_t key[kKeyBytes];
    if (!DeriveKey(machineId, secret, key)) return false;
    std::vector<uint8_t> plain(plainBytes + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int last = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(tag.data()),
                                      int(tag.size())) == 1 &&
                    EVP_DecryptUpdate(ctx, plain.data(), &n, cipher, int(plainBytes)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kGcmTagBytes), gcmTag) == 1 &&
                    EVP_DecryptFinal_ex(ctx, plain.data() + n, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
    // Genuine texts end with their NUL and hold no other.
    if (!ok || plainBytes == 0 || plain[plainBytes - 1] != 0) return false;
    json->assign(reinterpret_cast<const char*>(plain.data()), plainBytes - 1);
    return json->find('\0') == std::string::npos;
}

void DsSecure_SetJson(const DsSecureJson& json) { g_json = json; }

// --- The builtins. They take no lock of their own: the JSON conversions
// take DsMutex themselves.

namespace {

bool SaveAreaSecret(uint8_t secret[kDsSecureSecretBytes]) { return DsSecure_Secret(Extension_SaveFolder(), secret); }

// The sealed text of a map ("{ }" for a dead one), or "" when it cannot be
// made.
std::string SealMap(int32_t map)
{
    if (!g_json.mapToJson) return "";
    std::string json;
    if (!g_json.mapToJson(map, &json)) json = "{ }";
    uint8_t secret[kDsSecureSecretBytes];
    if (!SaveAreaSecret(secret)) return "";
    std::string sealed = DsSecure_Seal(json, DsSecure_MachineId(), secret);
    OPENSSL_cleanse(secret, sizeof secret);
    return sealed;
}

int32_t OpenMap(const char* bytes, size_t size)
{
    if (!g_json.mapFromJson) return -1;
    uint8_t secret[kDsSecureSecretBytes];
    if (!SaveAreaSecret(secret)) return -1;
    std::string json;
    const bool ok = DsSecure_Open(bytes, size, DsSecure_MachineId(), secret, &json);
    OPENSSL_cleanse(secret, sizeof secret);
    return ok ? g_json.mapFromJson(json.c_str()) : -1;
}

DS_BUILTIN(ds_map_secure_save)
{
    result.AssignReal(0);
    const int32_t map = VXGI32(args, 0);
    // The save area's resolver: a name that leads out of it (absolute,
    // "..", a link) resolves to nothing and nothing is written.
    const std::string path = LoadSave_WritePath(VXGS(args, 1));
    if (path.empty()) return;
    const std::string sealed = SealMap(map);
    if (sealed.empty()) return;
    LoadSave_WriteFileRaw(path.c_str(), sealed.data(), int64_t(sealed.size()));
}

DS_BUILTIN(ds_map_secure_load)
{
    result.AssignReal(-1);
    std::vector<char> bytes;
    const std::string path = LoadSave_WritePath(VXGS(args, 0));
    if (path.empty() || !ReadFile(path, &bytes, kMaxSealedBytes)) return;
    result.AssignReal(OpenMap(bytes.data(), bytes.size()));
}

// The sealed text goes into the buffer at its position as a text without
// a terminator (type 13); the result is that write's.
DS_BUILTIN(ds_map_secure_save_buffer)
{
    const int32_t index = VXGI32(args, 1);
    IBuffer* buffer = Buffer_GetChecked(index);
    if (!buffer) {
        result.AssignReal(-1);
        return;
    }
    const std::string sealed = SealMap(VXGI32(args, 0));
    if (sealed.empty()) {
        result.AssignReal(-1);
        return;
    }
    RValue text = RValue_Undefined();
    RValue_SetStringLength(&text, sealed.data(), uint32_t(sealed.size()));
    result.AssignReal(buffer->Write(13, &text));
    RValue_ReleaseRefs(&text);
}

// The tag and the Base64 text from the buffer's position to its end (not
// one byte past it).
DS_BUILTIN(ds_map_secure_load_buffer)
{
    result.AssignReal(-1);
    IBuffer* buffer = Buffer_Get(VXGI32(args, 0));
    if (!buffer) return;
    const int64_t left = int64_t(buffer->Size()) - buffer->Position();
    if (left <= 0 || left > int64_t(kMaxSealedBytes)) return;
    std::vector<char> bytes(static_cast<size_t>(left));
    const int64_t got = buffer->ReadRaw(bytes.data(), 1, left);
    if (got <= 0) return;
    result.AssignReal(OpenMap(bytes.data(), size_t(got)));
}

}  // namespace

void DsSecure_RegisterBuiltins()
{
    Function_Add("ds_map_secure_save", ds_map_secure_save, 2, 1);
    Function_Add("ds_map_secure_load", ds_map_secure_load, 1, 1);
    Function_Add("ds_map_secure_save_buffer", ds_map_secure_save_buffer, 2, 1);
    Function_Add("ds_map_secure_load_buffer", ds_map_secure_load_buffer, 1, 1);
}
