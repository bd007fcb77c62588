// Fuzzes the debug companion file (".vxdebug") as the debugger reads it:
// the file kept as the running game's companion, then every code entry's
// script name, debug record and pairs, each pair's source line (line table,
// "#line" directives, the line's text) and every instance text looked up.
// Every table, offset and text must lie inside the bytes given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/Debug_Companion.h"
#include "debug/Debug_LineMap.h"
#include "host/Memory_Manager.h"

namespace {

// Lookups per input: enough to walk every table of a seed, bounded for
// inputs that claim millions of entries.
constexpr uint32_t kMostEntries = 256;
constexpr int32_t kMostPairs = 64;

uint32_t g_sink = 0;

void Touch(const char* text)
{
    if (text) g_sink += uint32_t(std::strlen(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    // A tracked buffer of exactly the input's size, as the load reads the
    // file, so a read past it is caught.
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    if (!DebugCompanion_Adopt(bytes, uint32_t(size))) return 0;
    const DebugCompanion& c = DebugCompanion_Get();
    const uint32_t entries = std::max(c.dbgiCount, c.scptCount);
    for (uint32_t index = 0; index < entries + 1 && index < kMostEntries; ++index) {
        Touch(DebugCompanion_ScriptName(index));
        const char* source = nullptr;
        const uint8_t* pairs = nullptr;
        int32_t count = 0;
        if (!DebugCompanion_DebugPairs(index, &source, &pairs, &count)) continue;
        for (int32_t k = 0; k < count && k < kMostPairs; ++k) {
            DebugInfoEntry pair;
            std::memcpy(&pair, pairs + size_t(k) * sizeof pair, sizeof pair);
            std::string file;
            g_sink += uint32_t(Source_MapLine(&pair, source, &file));
            Touch(Source_LineText(&pair, source));
            Touch(file.c_str());
        }
    }
    for (int32_t i = 0; i <= c.instCount && i < int32_t(kMostEntries); ++i) Touch(DebugCompanion_InstanceText(i));
    DebugCompanion_Free();
    return 0;
}
