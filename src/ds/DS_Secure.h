// Secure map files: a map's JSON text sealed so that only this machine, and
// only this save area, can open it, and so that any change to the file is
// refused.
//
// Form (kept from the older, unsafe form): an 80-character lower-case hex
// tag made from the machine's identity, then standard Base64 with no
// separator. The tag is five groups of 16 digits, each the 8-digit forms of
// word i of two SHA-1 digests of texts derived from the machine id. The
// Base64 now holds version byte 1, a 12-byte nonce, the AES-256-GCM
// ciphertext of the JSON text with its NUL, and the 16-byte GCM tag; the
// 80-character tag is the associated data, so it is covered too.
//
// Key: HKDF-SHA-256 of a 32-byte random secret, salt the machine id, info
// "ds_map secure v1". The secret is made once, on first use, in the file
// kDsSecureSecretName of a private folder beside the save area (mode 0700,
// the file 0600), out of reach of every file builtin; it is written whole
// or not at all, and never appears in a log or in the source. A key left
// inside the save area by an older runner moves there. A key of the wrong
// size is reported once, the secure files it sealed are named, and a new
// key replaces it. Every failure (another machine, another save area, a
// damaged or edited file, a truncated one) opens as nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kDsSecureSecretName = ".ds_map_secure_key";
constexpr size_t kDsSecureSecretBytes = 32;
constexpr size_t kDsSecureTagChars = 80;

// /etc/machine-id (or the system's other machine id), else "NOT SUPPORTED".
std::string DsSecure_MachineId();
std::string DsSecure_MakeTag(const std::string& machineId);
// The private folder that holds a save area's key: ".<name>.private/"
// beside the save area <name>/; "" without a save area.
std::string DsSecure_KeyFolder(const std::string& saveFolder);
// The secret of a save area (ending in '/'), made when missing. False when
// it can be neither read nor made.
bool DsSecure_Secret(const std::string& saveFolder, uint8_t secret[kDsSecureSecretBytes]);
// Tests: the damaged-key report may come again.
void DsSecure_ResetReports();
// Tag followed by the Base64 of the sealed JSON text (its NUL included).
// Empty when the cipher fails.
std::string DsSecure_Seal(const std::string& json, const std::string& machineId,
                          const uint8_t secret[kDsSecureSecretBytes]);
// The JSON text of sealed bytes (the NUL dropped); false for anything that
// was not sealed by this machine id and secret, unchanged.
bool DsSecure_Open(const char* bytes, size_t size, const std::string& machineId,
                   const uint8_t secret[kDsSecureSecretBytes], std::string* json);

// The map conversions the secure builtins need, from the JSON layer: a
// map's JSON text (false for a dead index) and a new map from a JSON object
// text (its index, or -1). Until they are installed, saves write nothing
// and loads give -1.
struct DsSecureJson {
    bool (*mapToJson)(int32_t map, std::string* json) = nullptr;
    int32_t (*mapFromJson)(const char* json) = nullptr;
};
void DsSecure_SetJson(const DsSecureJson& json);
