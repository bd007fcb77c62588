// DataOutput: the bytes of a game data file as they are written, with the
// string pool. Fields that name a text are written as placeholders and fixed
// up to the text's position once the string chunk has placed the pool.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class DataOutput {
public:
    DataOutput();

    uint32_t Position() const { return uint32_t(m_bytes.size()); }
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U32(uint32_t value);
    void I32(int32_t value) { U32(uint32_t(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void Zeros(uint32_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void Bytes(const std::vector<uint8_t>& bytes);
    void Patch32(uint32_t position, uint32_t value);

    // A string offset to `text`, pooled once however often it is named.
    void StringRef(const std::string& text);
    // As StringRef, but an empty text is written as 0 (none).
    void OptionalStringRef(const std::string& text);
    // The text's entry number in the string chunk (pooled as StringRef
    // does); bytecode names its strings by entry, not by offset.
    uint32_t StringIndex(const std::string& text);

    // The occurrence chains of the bytecode's names, laid by the code chunk
    // and listed by the variable and function chunks written after it:
    // how many occurrences a name has and the file position of the first.
    struct Chain {
        uint32_t count = 0;
        uint32_t first = 0;
    };
    std::map<std::string, Chain>& VariableChains() { return m_variableChains; }
    std::map<std::string, Chain>& FunctionChains() { return m_functionChains; }
    uint32_t Read32(uint32_t position) const;

    // A list {u32 count, count u32 offsets}, then the records: write(i)
    // writes record i where its offset points.
    template <class Write>
    void RecordList(uint32_t count, Write&& write)
    {
        U32(count);
        const uint32_t table = Position();
        Zeros(4 * count);
        for (uint32_t i = 0; i < count; ++i) {
            Patch32(table + 4 * i, Position());
            write(i);
        }
    }

    // A chunk head; EndChunk fills in the size of what was written since.
    uint32_t BeginChunk(uint32_t tag);
    void EndChunk(uint32_t head);

    // The pool, in the order the texts were first named.
    const std::vector<std::string>& Strings() const { return m_strings; }
    // Where string i's first character now stands.
    void PlaceString(uint32_t index, uint32_t position);

    // Writes the container size and resolves every string offset. Throws
    // std::logic_error when a text was named but never placed.
    std::vector<uint8_t> Finish();

private:
    struct Fixup {
        uint32_t position;
        uint32_t string;
    };
    std::vector<uint8_t> m_bytes;
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_stringIndex;
    std::vector<uint32_t> m_placed;  // 0: not placed yet
    std::vector<Fixup> m_fixups;
    std::map<std::string, Chain> m_variableChains;
    std::map<std::string, Chain> m_functionChains;
};
