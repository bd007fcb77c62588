// The highscore table and its file (Score.h).
//
// "hiscore.dat", little-endian: "HISC", u32 total size, then ten entries of
// {u32 name length n, n bytes of name padded with 0xF0 to a multiple of 4,
// s32 value}. The file lives in the save area only; the bundle is never
// read for it.
#include "file/Score.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "file/LoadSave.h"
#include "host/Memory_Manager.h"

namespace {

constexpr int kEntries = 10;
constexpr uint32_t kMagic = 0x43534948;  // "HISC"
constexpr uint32_t kMaxNameLength = 256;

struct Entry {
    bool hasName = true;
    std::string name = "<nobody>";
    int32_t value = 0;
};
Entry g_table[kEntries];
bool g_dirty = false;
int g_lastPosition = 0;

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void Score_Clear()
{
    for (Entry& e : g_table) e = Entry{};
}

void Score_Add(const char* name, int32_t value)
{
    int at = 0;
    while (at < kEntries && g_table[at].value >= value) ++at;
    if (at == kEntries) return;
    for (int i = kEntries - 1; i > at; --i) g_table[i] = g_table[i - 1];
    g_table[at] = Entry{name != nullptr, name ? name : "", value};
    g_lastPosition = at;
    g_dirty = true;
}

const char* Score_GetName(int position)
{
    if (position < 1 || position > kEntries) return "";
    const Entry& e = g_table[position - 1];
    return e.hasName ? e.name.c_str() : "";
}

int32_t Score_GetValue(int position) { return position >= 1 && position <= kEntries ? g_table[position - 1].value : 0; }

int Score_LastPosition() { return g_lastPosition; }

void Score_WriteFile()
{
    if (!g_dirty) return;
    g_dirty = false;
    std::string out;
    PutU32(out, kMagic);
    PutU32(out, 0);
    for (const Entry& e : g_table) {
        if (!e.hasName) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        PutU32(out, uint32_t(e.name.size()));
        out += e.name;
        while ((out.size() % 4) != 0) out += char(0xF0);
        PutU32(out, uint32_t(e.value));
    }
    const uint32_t size = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = char((size >> (8 * i)) & 0xFF);
    LoadSave_WriteSaveFile("hiscore.dat", out.data(), int64_t(out.size()));
}

void Score_ReadFile()
{
    g_dirty = false;
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadSaveFile("hiscore.dat", &size);
    if (!block) return;
    const uint32_t length = uint32_t(size);
    if (length >= 8 && GetU32(block) == kMagic && GetU32(block + 4) <= length) {
        uint32_t at = 8;
        for (Entry& e : g_table) {
            if (at + 4 > length) break;
            const uint32_t n = GetU32(block + at);
            if (n > kMaxNameLength) break;
            const uint32_t padded = (n + 3) & ~3u;
            if (at + 4 + padded + 4 > length) break;
            at += 4;
            e.hasName = n != 0;
            e.name.assign(reinterpret_cast<const char*>(block + at), n);
            at += padded;
            e.value = int32_t(GetU32(block + at));
            at += 4;
        }
    }
    MemoryManager::Free(block);
}
