// libFuzzer target: any bytes as a CSV text; no row is wider than the
// column count the first row gives.
#include <cstdint>

#include "file/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CsvTable table;
    if (!Csv_Parse(reinterpret_cast<const char*>(data), size, &table)) return 0;
    for (const auto& row : table.rows)
        if (row.size() > size_t(table.columns)) __builtin_trap();
    return 0;
}
