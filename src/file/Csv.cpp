// CSV parsing and small helpers (Csv.h).
#include "file/Csv.h"

#include <cstring>

#include "ds/DS_Grid.h"
#include "ds/DS_Table.h"
#include "file/LoadSave.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

// The rows of the text: each a span between runs of line breaks.
std::vector<std::string> SplitRows(const char* data, size_t size)
{
    std::vector<std::string> rows;
    // The search for the 0 byte is bounded by size, so the text needs no terminator of its own;
    // without a 0 byte all of it counts.
    const size_t end = [&] {
        const void* nul = std::memchr(data, 0, size);
        return nul ? size_t(static_cast<const char*>(nul) - data) : size;
    }();
    size_t at = 0;
    // Each turn skips one run of line breaks and then takes one row: "a\r\n\r\nb" gives "a" and
    // "b".
    while (at < end) {
        while (at < end && (data[at] == '\r' || data[at] == '\n')) ++at;
        const size_t start = at;
        while (at < end && data[at] != '\r' && data[at] != '\n') ++at;
        // After trailing line breaks nothing is left to take, so start equals at and no empty row
        // is added.
        if (at > start) rows.emplace_back(data + start, at - start);
    }
    return rows;
}

// Splits one row into its fields (all of them, however many).
std::vector<std::string> SplitFields(const std::string& row)
{
    std::vector<std::string> fields;
    std::string field;
    // While set, a comma is ordinary text. Only a quote at the very start of a field sets it.
    bool quoted = false;
    bool fieldStart = true;
    // Set once the first quote of a pair has been dropped. Ordinary characters leave it set, so
    // the two quotes need not be neighbours: a"b"c gives ab"c. It is cleared with the field, so
    // pairs never reach across an unquoted comma.
    bool pendingQuote = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
            fieldStart = true;
            pendingQuote = false;
            continue;
        }
        if (c == '"') {
            // Trace of "a""b",c: the first quote opens, the second is dropped as pending, the
            // third is kept as text, and the fourth stands before the comma and closes. The fields
            // are a"b and c.
            if (fieldStart && !quoted) {
                quoted = true;
            } else if (quoted && (i + 1 == row.size() || row[i + 1] == ',')) {
                // Inside quotes, a quote before a comma or the row's end
                // always closes the field (a pending first of two is
                // dropped with it).
                quoted = false;
                pendingQuote = false;
            } else if (!pendingQuote) {
                pendingQuote = true;  // the first of two is dropped
            } else {
                field += '"';
                pendingQuote = false;
            }
            fieldStart = false;
            continue;
        }
        field += c;
        fieldStart = false;
    }
    // The last field has no comma after it and is added here, even when empty: "a," gives two
    // fields, "a" and "".
    fields.push_back(field);
    return fields;
}

}  // namespace

bool Csv_Parse(const char* data, size_t size, CsvTable* table)
{
    *table = CsvTable{};
    // The table was reset just before, so a false return never leaves rows of an earlier parse in
    // it.
    if (!data || size == 0) return false;
    // Rows are cut before quotes are looked at, so a line break ends the row even inside quotes.
    const std::vector<std::string> rows = SplitRows(data, size);
    if (rows.empty()) return false;
    table->columns = int32_t(SplitFields(rows[0]).size());
    table->rows.reserve(rows.size());
    for (const std::string& row : rows) {
        std::vector<std::string> fields = SplitFields(row);
        // This only ever shortens. With three columns, a row of five fields loses its last two,
        // while a row of two stays at two.
        if (fields.size() > size_t(table->columns)) fields.resize(size_t(table->columns));
        table->rows.push_back(std::move(fields));
    }
    return true;
}

std::string Path_ExtractDir(const char* path, bool keepSeparator)
{
    if (!path) return std::string();
    const std::string text = path;
    // "a/b.txt" has its cut at 1 and gives "a/" with the separator or "a" without; "/b" without
    // the separator gives "".
    const size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return text.substr(0, keepSeparator ? cut + 1 : cut);
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n == 0) return 0;
    // Taking one off first keeps exact powers as they are: 8 becomes 7 and ends at 8 again. The
    // shifts then copy the highest set bit into every lower one, so 5 goes 4, 6, 7 and returns 8.
    // Above 2^31 the final addition wraps to 0.
    uint32_t v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

void DsGrid_SetString(int32_t grid, int32_t column, int32_t row, const char* text, size_t length)
{
    CDS_Grid* found = DsGrid_Table().Get(grid);
    if (!found || !text || !found->InBounds(column, row)) return;
    // A string needs no collector proxy: only arrays, structs and
    // accessors do.
    RValue value = RValue_Undefined();
    RValue_SetStringLength(&value, text, uint32_t(length));
    DsValue_Store(found->Cell(column, row), &value);
    RValue_ReleaseRefs(&value);
}

namespace {

void F_LoadCsv(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // Set first, so that each early return below reports failure without further work.
    result.AssignReal(-1);
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        Error_Raise("load_csv - parameter should be a filename");
        return;
    }
    const char* name = RValue_StringText(&args[0]);
    if (!name) return;
    int32_t size = 0;
    uint8_t* block = nullptr;
    if (LoadSave_FileExistsSave(name)) block = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_FileExistsBundle(name)) block = LoadSave_ReadBundleFile(name, &size);
    if (!block) return;
    CsvTable table;
    const bool parsed = Csv_Parse(reinterpret_cast<const char*>(block), size_t(size), &table);
    // The rows hold their own copies of the text, so the block can go before the result of the
    // parse is looked at.
    MemoryManager::Free(block);
    if (!parsed || table.rows.size() > size_t(INT32_MAX)) return;
    // The grid's size limit refuses (with its error) what a file cannot
    // reasonably ask for.
    const int32_t grid = DsGrid_CreateIndex(table.columns, int32_t(table.rows.size()));
    if (grid < 0) return;
    // Only fields that exist are stored; the cells past the end of a short row keep what the new
    // grid held.
    for (size_t row = 0; row < table.rows.size(); ++row) {
        const std::vector<std::string>& fields = table.rows[row];
        for (size_t column = 0; column < fields.size(); ++column)
            DsGrid_SetString(grid, int32_t(column), int32_t(row), fields[column].data(), fields[column].size());
    }
    result.AssignReal(grid);
}

}  // namespace

void Csv_RegisterBuiltins() { Function_Add("load_csv", F_LoadCsv, 1, 0); }
