// The game servers' messages for tests and seeds (Peer_Messages.h).
#include "game/peer/Peer_Messages.h"

#include <json-c/json.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>

namespace {

bool IsNumber(json_object* o)
{
    return json_object_is_type(o, json_type_int) || json_object_is_type(o, json_type_double);
}

// Numbers match by value: the engine writes every number as a real.
bool Matches(json_object* pattern, json_object* value)
{
    // Both sides go through double, so a pattern's 3 matches 3.0 although json-c holds them as
    // different types.
    if (IsNumber(pattern) && IsNumber(value)) return json_object_get_double(pattern) == json_object_get_double(value);
    if (json_object_is_type(pattern, json_type_array)) {
        if (!json_object_is_type(value, json_type_array)) return false;
        // Arrays must agree in length and position, but an object inside one may still carry extra
        // members.
        const size_t n = json_object_array_length(pattern);
        if (json_object_array_length(value) != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (!Matches(json_object_array_get_idx(pattern, i), json_object_array_get_idx(value, i))) return false;
        return true;
    }
    // Strings, booleans and null are compared here, and a number against a non-number fails here.
    if (json_object_get_type(pattern) != json_type_object) return json_object_equal(pattern, value) != 0;
    if (json_object_get_type(value) != json_type_object) return false;
    // Only the pattern's keys are looked up: {"Type":"Ping"} matches {"Type":"Ping","Time":5}, and
    // {} matches any object.
    json_object_object_foreach(pattern, key, want)
    {
        json_object* got = nullptr;
        if (!json_object_object_get_ex(value, key, &got) || !Matches(want, got)) return false;
    }
    return true;
}

std::string Base64(const std::string& bytes)
{
    // Four characters for each started group of three bytes, plus the zero EVP_EncodeBlock
    // appends: 4 bytes need 4 * 2 + 1 = 9, and the returned length 8 trims that zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

std::string Deflate(const std::string& bytes)
{
    // compress reads size as the room available and overwrites it with the length written, so the
    // buffer starts at the worst case and is cut afterwards.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
             uLong(bytes.size()));
    out.resize(size);
    return out;
}

}  // namespace

std::string Peer_ChunkText(const std::string& message, bool compressed)
{
    return compressed ? "1" + Base64(Deflate(message)) : "0" + message;
}

std::vector<std::string> Peer_ChunkParts(const std::string& key, const std::string& text, int parts)
{
    std::vector<std::string> out;
    // Rounded up so that the parts cover the whole text; parts must be at least 1.
    const size_t piece = (text.size() + size_t(parts) - 1) / size_t(parts);
    for (int i = 1; i <= parts; ++i) {
        // Rounding up can use up the text early: 5 characters in 4 parts give pieces of 2, 2, 1
        // and 0. Unclamped, the last would begin at 6 and substr would throw.
        const size_t begin = std::min(text.size(), size_t(i - 1) * piece);
        json_object* part = json_object_new_object();
        json_object_object_add(part, "Type", json_object_new_string("Chunked"));
        json_object_object_add(part, "key", json_object_new_string(key.c_str()));
        json_object_object_add(part, "i", json_object_new_int(i));
        json_object_object_add(part, "of", json_object_new_int(parts));
        const std::string sub = text.substr(begin, piece);
        json_object_object_add(part, "subStr", json_object_new_string_len(sub.data(), int(sub.size())));
        // The printed text belongs to the json object, so it is copied before the object is
        // released.
        out.emplace_back(json_object_to_json_string_ext(part, JSON_C_TO_STRING_PLAIN));
        json_object_put(part);
    }
    return out;
}

bool Peer_JsonMatches(const std::string& pattern, const std::string& text)
{
    json_object* p = json_tokener_parse(pattern.c_str());
    json_object* v = json_tokener_parse(text.c_str());
    // Unparsable text yields null, and so does a bare JSON null, so neither matches, even against
    // itself.
    const bool ok = p && v && Matches(p, v);
    json_object_put(p);
    json_object_put(v);
    return ok;
}

