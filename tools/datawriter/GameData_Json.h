// Typed reads of manifest values (json-c): each checks the value's kind, and
// a whole number its range, and throws ManifestError naming the key.
#pragma once
#include <json-c/json.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Thrown with the message for the caller's error text.
struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

inline std::string ReadString(json_object* value, const std::string& key)
{
    if (!json_object_is_type(value, json_type_string)) throw ManifestError(Quoted(key) + " must be a string");
    return json_object_get_string(value);
}

inline int64_t ReadInteger(json_object* value, const std::string& key, int64_t low, int64_t high)
{
    if (!json_object_is_type(value, json_type_int)) throw ManifestError(Quoted(key) + " must be a whole number");
    const int64_t number = json_object_get_int64(value);
    if (number < low || number > high)
        throw ManifestError(Quoted(key) + " must be from " + std::to_string(low) + " to " + std::to_string(high));
    return number;
}

inline bool ReadBool(json_object* value, const std::string& key)
{
    if (!json_object_is_type(value, json_type_boolean)) throw ManifestError(Quoted(key) + " must be true or false");
    return json_object_get_boolean(value);
}

// "#RRGGBB" as the blue-green-red word rooms store.
inline uint32_t ReadColour(json_object* value, const std::string& key)
{
    std::string text = ReadString(value, key);
    bool valid = text.size() == 7 && text[0] == '#';
    for (size_t i = 1; valid && i < text.size(); ++i) valid = std::isxdigit(uint8_t(text[i])) != 0;
    if (!valid) throw ManifestError(Quoted(key) + " must be a colour \"#RRGGBB\"");
    unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
    return uint32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}
