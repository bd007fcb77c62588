// DataOutput: bytes, chunk heads and the string pool with its fix-ups.
#include "GameData_Output.h"

#include <cstring>
#include <stdexcept>

#include "GameData_Builder.h"

// Builds the file in one growing byte buffer, least significant byte first, and goes back to patch
// sizes and offsets once they are known. The constructor writes the container head, chunks follow,
// and a text stays a zero placeholder until PlaceString has given its position. Finish comes last,
// as it resolves the placeholders and moves the buffer out.
DataOutput::DataOutput()
{
    U32(GameData_Tag("FORM"));
    U32(0);  // container size, written by Finish
}

void DataOutput::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
}

void DataOutput::U64(uint64_t value)
{
    U32(uint32_t(value));
    U32(uint32_t(value >> 32));
}

void DataOutput::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
}

void DataOutput::Bytes(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void DataOutput::Patch32(uint32_t position, uint32_t value)
{
    for (int i = 0; i < 4; ++i) m_bytes.at(position + i) = uint8_t(value >> (8 * i));
}

uint32_t DataOutput::StringIndex(const std::string& text)
{
    // The new number is the pool's size before the push, so the map, m_strings and m_placed stay
    // in step.
    auto [it, added] = m_stringIndex.try_emplace(text, uint32_t(m_strings.size()));
    if (added) {
        m_strings.push_back(text);
        m_placed.push_back(0);
    }
    return it->second;
}

void DataOutput::StringRef(const std::string& text)
{
    // Position is taken before the placeholder is written, so it points at the placeholder.
    m_fixups.push_back({Position(), StringIndex(text)});
    U32(0);
}

uint32_t DataOutput::Read32(uint32_t position) const
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(m_bytes.at(position + i)) << (8 * i);
    return value;
}

void DataOutput::OptionalStringRef(const std::string& text)
{
    if (text.empty())
        U32(0);
    else
        StringRef(text);
}

uint32_t DataOutput::BeginChunk(uint32_t tag)
{
    uint32_t head = Position();
    U32(tag);
    U32(0);
    return head;
}

// The size leaves out the 8-byte head: a chunk from 8 to 40 stores 24.
void DataOutput::EndChunk(uint32_t head) { Patch32(head + 4, Position() - head - 8); }

void DataOutput::PlaceString(uint32_t index, uint32_t position) { m_placed.at(index) = position; }

std::vector<uint8_t> DataOutput::Finish()
{
    for (const Fixup& fixup : m_fixups) {
        uint32_t position = m_placed[fixup.string];
        // Zero can mean unplaced because the container head occupies byte 0.
        if (position == 0)
            throw std::logic_error("text \"" + m_strings[fixup.string] +
                                   "\" was named after the string chunk was written");
        Patch32(fixup.position, position);
    }
    Patch32(4, Position() - 8);
    return std::move(m_bytes);
}
