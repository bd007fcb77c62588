// Secure map files (DS_Secure.h) and the four ds_map_secure_* builtins.
#include "ds/DS_Secure.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins_Common.h"
#include "extension/Extension_Settings.h"
#include "file/File_Name.h"
#include "file/LoadSave.h"
#include "host/Memory_Manager.h"
#include "host/Base64.h"
#include "host/Console.h"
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

std::string DsSecure_KeyFolder(const std::string& saveFolder)
{
    std::string folder = saveFolder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return std::string();
    const size_t cut = folder.find_last_of('/');
    // A save area's own name never starts with '.', so no game's save area
    // is this folder.
    return folder.substr(0, cut + 1) + "." + folder.substr(cut + 1) + ".private/";
}

namespace {

// The secret in a key file: 1 read, 0 missing, -1 there but of the wrong
// size (or unreadable).
int ReadSecret(const std::string& path, uint8_t secret[kDsSecureSecretBytes])
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    uint8_t bytes[kDsSecureSecretBytes + 1];
    size_t got = 0;
    ssize_t n;
    while (got < sizeof bytes && (n = ::read(fd, bytes + got, sizeof bytes - got)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            got = 0;
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    if (got != kDsSecureSecretBytes) return -1;
    std::memcpy(secret, bytes, kDsSecureSecretBytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return 1;
}

// Puts a secret at the key path whole or not at all: a temporary, synced,
// then renamed. Without replace an existing key wins (two writers never
// replace each other's secret) and false comes back.
bool WriteSecret(const std::string& path, const uint8_t secret[kDsSecureSecretBytes], bool replace)
{
    const std::string temp = path + "." + std::to_string(long(getpid())) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && ::write(fd, secret, kDsSecureSecretBytes) == ssize_t(kDsSecureSecretBytes) &&
              fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && replace) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    // link() never replaces: the first writer's key stays.
    else if (ok) ok = ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

bool IsSecureFile(const std::string& path, const std::string& tag)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    char head[kDsSecureTagChars];
    const bool match = ::read(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, tag.data(), sizeof head) == 0;
    ::close(fd);
    return match;
}

// Names every secure file below a folder (links are not followed).
void NameSecureFiles(const std::string& folder, const std::string& tag, int depth)
{
    if (depth > 16) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) NameSecureFiles(path + "/", tag, depth + 1);
        else if (S_ISREG(st.st_mode) && IsSecureFile(path, tag))
            DebugConsole.Output("ds_map_secure: '%s' was sealed with the damaged key and will no longer open\n",
                                path.c_str());
    }
    closedir(dir);
}

bool g_damagedKeyReported = false;

}  // namespace

bool DsSecure_Secret(const std::string& saveFolder, uint8_t secret[kDsSecureSecretBytes])
{
    const std::string keyFolder = DsSecure_KeyFolder(saveFolder);
    if (keyFolder.empty()) return false;
    // Private: the file builtins never reach it, and only this user reads it.
    if (::mkdir(keyFolder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(keyFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string path = keyFolder + kDsSecureSecretName;
    const int state = ReadSecret(path, secret);
    if (state == 1) return true;
    if (state == 0) {
        // A key kept inside the save area by an older runner moves out, so
        // the saves it sealed still open.
        const std::string old = saveFolder + kDsSecureSecretName;
        if (ReadSecret(old, secret) == 1) {
            if (!WriteSecret(path, secret, false)) return ReadSecret(path, secret) == 1;
            ::unlink(old.c_str());
            return true;
        }
        if (RAND_bytes(secret, int(kDsSecureSecretBytes)) != 1) return false;
        if (WriteSecret(path, secret, false)) return true;
        return ReadSecret(path, secret) == 1;
    }
    // A damaged key: the files it sealed are named before a new key
    // replaces it, since they will never open again.
    if (!g_damagedKeyReported) {
        DebugConsole.Output("ds_map_secure: the key '%s' is damaged (not %d bytes); a new key replaces it\n",
                            path.c_str(), int(kDsSecureSecretBytes));
        NameSecureFiles(saveFolder, DsSecure_MakeTag(DsSecure_MachineId()), 0);
        g_damagedKeyReported = true;
    }
    if (RAND_bytes(secret, int(kDsSecureSecretBytes)) != 1) return false;
    return WriteSecret(path, secret, true);
}

void DsSecure_ResetReports() { g_damagedKeyReported = false; }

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
    // The Base64 text runs to the first byte outside the alphabet and the
    // padding (a buffer holds zeros or other data after it); the sealed
    // bytes it decodes to are authenticated below.
    const char* const begin = bytes + kDsSecureTagChars;
    const char* const end = bytes + size;
    const auto inText = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    };
    const char* stop = begin;
    while (stop != end && inText(*stop)) ++stop;
    const std::string text(begin, stop);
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
    const char* name = File_NameArg(args, 1, "ds_map_secure_save");
    const std::string path = name ? LoadSave_WritePath(name) : std::string();
    if (path.empty()) return;
    const std::string sealed = SealMap(map);
    if (sealed.empty()) {
        DebugConsole.Output("ds_map_secure_save: '%s' could not be sealed; nothing was written\n", path.c_str());
        return;
    }
    LoadSave_WriteFileRaw(path.c_str(), sealed.data(), int64_t(sealed.size()));
}

DS_BUILTIN(ds_map_secure_load)
{
    result.AssignReal(-1);
    const char* name = File_NameArg(args, 0, "ds_map_secure_load");
    const std::string path = name ? LoadSave_WritePath(name) : std::string();
    int32_t size = 0;
    uint8_t* block = path.empty() ? nullptr : LoadSave_ReadFileRaw(path.c_str(), &size);
    if (!block) return;
    if (uint32_t(size) <= kMaxSealedBytes) result.AssignReal(OpenMap(reinterpret_cast<const char*>(block), size_t(size)));
    MemoryManager::Free(block);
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
        DebugConsole.Output("ds_map_secure_save_buffer: the map could not be sealed; nothing was written\n");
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
