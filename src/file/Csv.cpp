// CSV parsing and small helpers (Csv.h).
#include "file/Csv.h"

#include <cstring>

namespace {

// The rows of the text: each a span between runs of line breaks.
std::vector<std::string> SplitRows(const char* data, size_t size)
{
    std::vector<std::string> rows;
    const size_t end = [&] {
        const void* nul = std::memchr(data, 0, size);
        return nul ? size_t(static_cast<const char*>(nul) - data) : size;
    }();
    size_t at = 0;
    while (at < end) {
        while (at < end && (data[at] == '\r' || data[at] == '\n')) ++at;
        const size_t start = at;
        while (at < end && data[at] != '\r' && data[at] != '\n') ++at;
        if (at > start) rows.emplace_back(data + start, at - start);
    }
    return rows;
}

// Splits one row into its fields (all of them, however many).
std::vector<std::string> SplitFields(const std::string& row)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool fieldStart = true;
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
            if (fieldStart && !quoted) {
                quoted = true;
            } else if (quoted && (i + 1 == row.size() || row[i + 1] == ',') && !pendingQuote) {
                quoted = false;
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
    fields.push_back(field);
    return fields;
}

}  // namespace

bool Csv_Parse(const char* data, size_t size, CsvTable* table)
{
    *table = CsvTable{};
    if (!data || size == 0) return false;
    const std::vector<std::string> rows = SplitRows(data, size);
    if (rows.empty()) return false;
    table->columns = int32_t(SplitFields(rows[0]).size());
    table->rows.reserve(rows.size());
    for (const std::string& row : rows) {
        std::vector<std::string> fields = SplitFields(row);
        if (fields.size() > size_t(table->columns)) fields.resize(size_t(table->columns));
        table->rows.push_back(std::move(fields));
    }
    return true;
}

std::string Path_ExtractDir(const char* path, bool keepSeparator)
{
    if (!path) return std::string();
    const std::string text = path;
    const size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return text.substr(0, keepSeparator ? cut + 1 : cut);
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n == 0) return 0;
    uint32_t v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}
