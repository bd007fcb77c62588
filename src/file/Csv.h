// CSV text into rows of string fields (load_csv fills a grid from them),
// and two small helpers that live beside it.
//
// Rows end at every run of carriage returns and line feeds; empty lines do
// not count; the text ends at its first 0 byte. The column count is taken
// from the first row. A double quote at the start of a field opens quoting
// (commas are then text); inside quotes a double quote before a comma or
// the row's end closes it; any other double quote is paired, the first of
// two dropped and the second kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CsvTable {
    int32_t columns = 0;
    // Each row holds at most `columns` fields; a short row holds fewer.
    std::vector<std::vector<std::string>> rows;
};

// False (table empty) when the text holds no row.
bool Csv_Parse(const char* data, size_t size, CsvTable* table);

// Stores a string in a grid cell; nothing for a missing grid or text or a
// cell outside the grid.
void DsGrid_SetString(int32_t grid, int32_t column, int32_t row, const char* text, size_t length);
// Registers load_csv: a text file (save area first, then the bundle) into
// a new grid of strings, or -1.
void Csv_RegisterBuiltins();

// The path up to its last '\' or '/', with that separator when keep is
// set; "" when it has neither or the result would be empty.
std::string Path_ExtractDir(const char* path, bool keepSeparator);
// The smallest power of two at least n (n from 1 to 2^31); 0 for 0.
uint32_t NextPowerOfTwo(uint32_t n);
