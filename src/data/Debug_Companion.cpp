// The debug companion file (see Debug_Companion.h).
#include "data/Debug_Companion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/Console.h"
#include "host/Memory_Manager.h"

namespace {

// Holds one debug companion for the running game and answers lookups from it by code or instance
// index. Load builds the path, reads the whole file and passes the buffer to Adopt, which has
// Parse check the container and locate the tables before the shared companion is filled. Parse
// bounds the tables but not the offsets stored in them; each lookup checks those as it follows
// them, so a bad entry costs one answer and not the whole file. Free empties the shared companion,
// and the serial tells holders of copied data that it changed.
DebugCompanion g_companion;
uint32_t g_serial = 0;

uint32_t U32(const uint8_t* p)
{
    // Tables and records may start at any byte, so the word is copied out instead of read through
    // a cast pointer.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint32_t Tag(const char (&name)[5])
{
    // The first letter goes into the low byte, matching a little-endian word read by U32: "FORM"
    // gives 0x4D524F46.
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

// A text at an offset of the file, NUL-terminated inside it; null else.
const char* TextAt(const uint8_t* base, uint32_t size, uint32_t offset)
{
    if (offset == 0 || offset >= size) return nullptr;
    const void* end = std::memchr(base + offset, 0, size - offset);
    return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

}  // namespace

const DebugCompanion& DebugCompanion_Get() { return g_companion; }

bool DebugCompanion_Parse(const uint8_t* bytes, uint32_t size, DebugCompanion* out)
{
    // Tables are gathered here and copied to out only at the end, so a refusal halfway through
    // leaves out cleared.
    DebugCompanion found;
    *out = DebugCompanion{};
    // The FORM length leaves out its own 8-byte head: a 108-byte file must say 100. The sum is
    // 64-bit, so a huge length cannot wrap round to match.
    if (!bytes || size < 8 || U32(bytes) != Tag("FORM") || uint64_t(U32(bytes + 4)) + 8 != size) return false;
    uint64_t at = 8;
    // Fewer than 8 bytes left cannot hold a chunk head, so such a tail ends the walk without a
    // refusal.
    while (at + 8 <= size) {
        const uint32_t tag = U32(bytes + at);
        const uint32_t length = U32(bytes + at + 4);
        const uint64_t data = at + 8;
        if (data + length > size) return false;
        const uint8_t* p = bytes + data;
        if (tag == Tag("DBGI")) {
            if (length < 4) return false;
            const uint32_t n = U32(p);
            // The 8 covers both count words, so m is known to be inside the chunk before it is
            // read. With n = 3 the chunk needs 20 bytes, and m stands at byte 16.
            if (uint64_t(n) * 4 + 8 > length) return false;
            const uint32_t m = U32(p + 4 + uint64_t(n) * 4);
            if (uint64_t(n) * 4 + 8 + uint64_t(m) * 4 > length) return false;
            found.dbgiMap = p + 4;
            found.dbgiCount = n;
            found.dbgiOffsets = p + 8 + uint64_t(n) * 4;
            found.dbgiRecords = m;
        } else if (tag == Tag("SCPT")) {
            found.scpt = p;
            // This chunk stores no count; its length gives it, and a remainder of 1 to 3 bytes is
            // dropped.
            found.scptCount = length / 4;
        } else if (tag == Tag("INST")) {
            if (length < 4) return false;
            const uint32_t count = U32(p);
            if (count > 0x7FFFFFFFu || uint64_t(count) * 4 + 4 > length) return false;
            found.inst = p + 4;
            found.instCount = int32_t(count);
        }
        // The tag has no NUL after it in the file, so the precision of 4 ends the text.
        QuietConsole.Output("Process Chunk: %.4s   %u\n", reinterpret_cast<const char*>(bytes + at), length);
        at = data + length;
    }
    *out = found;
    return true;
}

const char* DebugCompanion_PathFor(const char* gamePath, char* out, uint32_t outSize)
{
    std::string path = gamePath ? gamePath : "";
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/game" becomes "a.b/game.vxdebug",
    // while "a/game.x" becomes "a/game.vxdebug".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += ".vxdebug";
    std::snprintf(out, outSize, "%s", path.c_str());
    return out;
}

bool DebugCompanion_Load(const char* gamePath)
{
    // The old companion goes first, so a game without one does not keep its predecessor's.
    DebugCompanion_Free();
    char path[4096];
    DebugCompanion_PathFor(gamePath, path, sizeof path);
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 8 && length < 0x7FFFFFFF && std::fseek(file, 0, SEEK_SET) == 0;
    uint8_t* buffer = ok ? static_cast<uint8_t*>(MemAlloc(uint64_t(length))) : nullptr;
    ok = buffer && std::fread(buffer, 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    if (!ok) {
        MemoryManager::Free(buffer);
        return false;
    }
    // Ownership passes here; Adopt frees the buffer itself if it refuses it.
    return DebugCompanion_Adopt(buffer, uint32_t(length));
}

bool DebugCompanion_Adopt(uint8_t* buffer, uint32_t size)
{
    DebugCompanion_Free();
    DebugCompanion parsed;
    if (!DebugCompanion_Parse(buffer, size, &parsed)) {
        if (buffer) MemoryManager::Free(buffer);
        return false;
    }
    parsed.buffer = buffer;
    parsed.size = size;
    g_companion = parsed;
    // Replacing a held companion moves the serial twice, once in Free and once here.
    ++g_serial;
    return true;
}

uint32_t DebugCompanion_Serial() { return g_serial; }

void DebugCompanion_Free()
{
    // Only a held buffer moves the serial, so repeated calls do not make users rebuild for
    // nothing.
    if (g_companion.buffer) {
        MemoryManager::Free(g_companion.buffer);
        ++g_serial;
    }
    g_companion.buffer = nullptr;
    g_companion.size = 0;
    g_companion.dbgiOffsets = nullptr;
    g_companion.dbgiMap = nullptr;
    g_companion.dbgiCount = g_companion.dbgiRecords = 0;
    g_companion.inst = nullptr;
    g_companion.instCount = 0;
    g_companion.scpt = nullptr;
    g_companion.scptCount = 0;
}

const char* DebugCompanion_ScriptName(uint32_t codeIndex)
{
    const DebugCompanion& c = g_companion;
    if (!c.buffer || !c.scpt || codeIndex >= c.scptCount) return nullptr;
    const uint32_t record = U32(c.scpt + uint64_t(codeIndex) * 4);
    // The sum is 64-bit because a record near 0xFFFFFFFF would wrap past the check in 32 bits.
    if (record == 0 || uint64_t(record) + 4 > c.size) return nullptr;
    return TextAt(c.buffer, c.size, U32(c.buffer + record));
}

const char* DebugCompanion_InstanceText(int32_t i)
{
    const DebugCompanion& c = g_companion;
    if (!c.buffer || !c.inst || i < 0 || i >= c.instCount) return nullptr;
    // The entry is the place of the text's offset.
    const uint32_t entry = U32(c.inst + uint64_t(i) * 4);
    if (entry == 0 || uint64_t(entry) + 4 > c.size) return nullptr;
    return TextAt(c.buffer, c.size, U32(c.buffer + entry));
}

bool DebugCompanion_DebugPairs(uint32_t codeIndex, const char** source, const uint8_t** pairs, int32_t* count)
{
    const DebugCompanion& c = g_companion;
    if (!c.buffer || !c.dbgiMap || codeIndex >= c.dbgiCount) return false;
    const uint32_t recordIndex = U32(c.dbgiMap + uint64_t(codeIndex) * 4);
    // The map value comes from the file, so it is bounded by the record count before it indexes
    // the offsets.
    if (recordIndex >= c.dbgiRecords) return false;
    const uint64_t record = U32(c.dbgiOffsets + uint64_t(recordIndex) * 4);
    if (record == 0 || record + 12 > c.size) return false;
    const uint32_t k = U32(c.buffer + record + 8);
    // Dividing the room left avoids multiplying k. With size 100 and record 40, 48 bytes remain
    // after the 12-byte head, so k may be at most 6. The check above keeps the subtraction from
    // going below zero.
    if (k > (c.size - record - 12) / 8) return false;
    const char* text = TextAt(c.buffer, c.size, U32(c.buffer + record + 4));
    if (!text) return false;
    *source = text;
    *pairs = c.buffer + record + 12;
    *count = int32_t(k);
    // The three outputs are written only on this path; a false answer leaves the caller's values
    // untouched.
    return true;
}
