// Fuzzes the reader of the debug companion file (".vxdebug"): every table it
// keeps must lie inside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/Debug_Companion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    DebugCompanion c;
    if (!DebugCompanion_Parse(bytes.data(), uint32_t(size), &c)) return 0;
    uint32_t sum = 0;
    auto read = [&sum](const uint8_t* table, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, table + 4 * i, 4);
            sum += v;
        }
    };
    if (c.dbgiMap) read(c.dbgiMap, c.dbgiCount);
    if (c.dbgiOffsets) read(c.dbgiOffsets, c.dbgiRecords);
    if (c.scpt) read(c.scpt, c.scptCount);
    if (c.inst) read(c.inst, uint64_t(c.instCount));
    return int(sum & 0);
}
