// The source-line map (Debug_LineMap.h).
#include "debug/Debug_LineMap.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "data/Debug_Companion.h"
#include "script/Code_Table.h"

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx: for the pair C3 A9, C3 masks to C0 and
// starts a code point, A9 masks to 80 and belongs to it.
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the code point that starts at p (1 for a stray byte).
int32_t CodePointBytes(const uint8_t* p, const uint8_t* end)
{
    // Starts at 1 whatever the first byte is, so loops that step by this width always advance.
    int32_t n = 1;
    while (p + n < end && IsContinuation(p[n])) ++n;
    return n;
}

int32_t CodePointCount(const char* text)
{
    int32_t count = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        if (!IsContinuation(*p)) ++count;
    return count;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::unordered_map<const char*, std::unique_ptr<LineTable>>& Cache()
{
    // The map is allocated once and never freed. Its tables are held by pointer, so a reference
    // from TableFor survives later insertions and ends only when the cache is cleared or that
    // text's table is rebuilt.
    static auto* cache = new std::unordered_map<const char*, std::unique_ptr<LineTable>>();
    return *cache;
}

// By the text's address, for the companion in use: another companion's
// texts may come at the same addresses, and so may a caller's own text of
// another length.
const LineTable& TableFor(const char* text)
{
    static uint32_t serial = DebugCompanion_Serial();
    if (serial != DebugCompanion_Serial()) {
        Cache().clear();
        serial = DebugCompanion_Serial();
    }
    std::unique_ptr<LineTable>& table = Cache()[text];
    if (!table || table->length != int64_t(std::strlen(text))) {
        table = std::make_unique<LineTable>();
        LineTable_Build(table.get(), text);
    }
    return *table;
}

// The code entries' pairs, copied out of the companion once (its words are
// not aligned), by code index; dropped when another companion is loaded.
struct CodeInfo {
    std::vector<DebugInfoEntry> pairs;
    // Stays null for an index without debug information; InfoFor tells a cached miss from a hit by
    // it.
    const char* source = nullptr;
};

const CodeInfo* InfoFor(int32_t index)
{
    static std::unordered_map<int32_t, CodeInfo> infos;
    static uint32_t serial = DebugCompanion_Serial();
    if (serial != DebugCompanion_Serial()) {
        infos.clear();
        serial = DebugCompanion_Serial();
    }
    auto found = infos.find(index);
    if (found == infos.end()) {
        CodeInfo info;
        const uint8_t* pairs = nullptr;
        int32_t count = 0;
        if (index >= 0 && DebugCompanion_DebugPairs(uint32_t(index), &info.source, &pairs, &count)) {
            info.pairs.resize(size_t(count));
            std::memcpy(info.pairs.data(), pairs, size_t(count) * sizeof(DebugInfoEntry));
        }
        // Misses are stored too, so the companion is asked only once per index. Map nodes do not
        // move, so the returned pointer holds until another companion is loaded.
        found = infos.emplace(index, std::move(info)).first;
    }
    return found->second.source ? &found->second : nullptr;
}

}  // namespace

const DebugInfoEntry* DebugInfo_FindEntry(const DebugInfo* info, int32_t offset)
{
    if (!info || !info->entries) return nullptr;
    const int32_t count = info->size / int32_t(sizeof(DebugInfoEntry));
    const DebugInfoEntry* found = nullptr;
    // Relies on the pairs being sorted by offset. With offsets 0, 8 and 20, asking for 12 stops at
    // 20 and yields the pair at 8; among equal offsets the last one wins.
    for (int32_t i = 0; i < count && info->entries[i].offset <= offset; ++i) found = &info->entries[i];
    return found;
}

void LineTable_Build(LineTable* table, const char* text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t length = std::strlen(text);
    const uint8_t* end = bytes + length;
    int32_t newlines = 0;
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] == '\n') ++newlines;
    table->count = newlines + 1;
    table->length = int64_t(length);
    table->entries.clear();
    table->files.clear();
    // The copies stay where they are while entries point at them.
    table->files.reserve(size_t(newlines));
    table->entries.reserve(size_t(newlines) + 2);
    // The first line has no newline before it, so its entry is made here; a directive is
    // recognised only after a newline.
    table->entries.push_back({0, 1, nullptr});
    // Line numbers count in 32 bits and wrap: a directive may name any
    // number, the largest included.
    uint32_t line = 1;
    const char* file = nullptr;
    int32_t position = 0;
    for (const uint8_t* p = bytes; p < end; p += CodePointBytes(p, end), ++position) {
        if (*p != '\n') continue;
        if (p + 1 < end && end - (p + 2) >= 6 && std::memcmp(p + 2, "#line ", 6) == 0) {
            const uint8_t* name = p + 8;
            const uint8_t* q = name;
            while (q < end && !IsSpace(*q)) ++q;
            table->files.emplace_back(reinterpret_cast<const char*>(name), size_t(q - name));
            file = table->files.back().c_str();
            while (q < end && IsSpace(*q) && *q != '\n') ++q;
            // One less than the directive's number, because the increment below runs for this line
            // too: "#line a 10" sets 9, and the directive's own line becomes 10.
            line = uint32_t(std::strtol(reinterpret_cast<const char*>(q), nullptr, 10)) - 1u;
        }
        ++line;
        table->entries.push_back({position, int32_t(line), file});
    }
    // The sentinel closes the last line's range, so the search can read entry mid + 1 for every
    // line. A position at or past the end of the text falls in no range and gives -1.
    table->entries.push_back({position, int32_t(line), nullptr});
}

int32_t Source_MapLine(const DebugInfoEntry* pair, const char* text, std::string* file)
{
    if (!pair || !text) return -1;
    const LineTable& table = TableFor(text);
    int32_t lo = 0;
    int32_t hi = table.count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const LineTableEntry& e = table.entries[size_t(mid)];
        // Each line covers the half-open range from its own position up to the next entry's.
        if (e.position <= pair->position && pair->position < table.entries[size_t(mid) + 1].position) {
            if (file && e.file) *file = e.file;
            return e.line;
        }
        if (pair->position < e.position) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

const char* Source_LineText(const DebugInfoEntry* pair, const char* text)
{
    static char buffer[256];
    if (!pair || !text) return "<unknown source line>";
    int32_t n = pair->position;
    const int32_t points = CodePointCount(text);
    // A position beyond the text is pulled back to its last code point: with 5 code points, 9
    // becomes 4. In an empty text it becomes -1 and the walk below does not run.
    if (n > points) n = points - 1;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + std::strlen(text);
    const uint8_t* lineStart = p;
    for (int32_t i = 0; i < n && p < end; ++i) {
        const bool newline = *p == '\n';
        p += CodePointBytes(p, end);
        // Moves only once the newline has been stepped over, so lineStart is the byte after the
        // last newline before the position.
        if (newline) lineStart = p;
    }
    size_t used = 0;
    for (const uint8_t* q = lineStart; q < end && *q != '\n';) {
        const int32_t width = CodePointBytes(q, end);
        // Keeps one byte for the terminator and never splits a code point: with 253 bytes used, a
        // three-byte one ends the copy.
        if (used + size_t(width) > 255) break;
        std::memcpy(buffer + used, q, size_t(width));
        used += size_t(width);
        q += width;
    }
    buffer[used] = 0;
    return buffer;
}

bool Debug_CodeInfo(const CCode* code, DebugInfo* info, const char** source)
{
    if (!code) return false;
    const CodeInfo* found = InfoFor(code->index);
    if (!found) return false;
    // Size is in bytes, as DebugInfo_FindEntry divides it by the pair size. The entries still
    // belong to the cache, so they must not be freed or kept past a change of companion.
    info->size = int32_t(found->pairs.size() * sizeof(DebugInfoEntry));
    info->entries = found->pairs.data();
    *source = found->source;
    return true;
}

int32_t Debug_CodeLine(const CCode* code, int32_t offset)
{
    DebugInfo info;
    const char* source = nullptr;
    if (!Debug_CodeInfo(code, &info, &source)) return -1;
    // An offset below the first pair gives a null pair, which Source_MapLine turns into -1.
    return Source_MapLine(DebugInfo_FindEntry(&info, offset), source, nullptr);
}
