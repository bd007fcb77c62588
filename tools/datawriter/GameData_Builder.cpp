// GameDataBuilder: lays the file out through the chunk writers' table and
// writes it.
#include "GameData_Builder.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "GameData_Chunks.h"
#include "GameData_Output.h"

uint32_t GameData_Tag(std::string_view tag)
{
    if (tag.size() != 4) throw std::invalid_argument("a chunk tag has four characters");
    uint32_t value = 0;
    // The cast to uint8_t stops a negative char from spreading its sign into the higher bytes.
    // "FORM" becomes 0x4D524F46.
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(tag[i])) << (8 * i);
    return value;
}

void GameDataBuilder::AddRawChunk(std::string_view tag, std::vector<uint8_t> data)
{
    // A tag of the wrong length throws here, before Build is reached.
    m_rawChunks.push_back({GameData_Tag(tag), std::move(data)});
}

std::vector<int32_t> GameDataBuilder::EffectiveRoomOrder() const
{
    // An order that is set is returned unchecked, even when it is empty or leaves rooms out.
    if (roomOrder) return *roomOrder;
    std::vector<int32_t> order;
    for (size_t i = 0; i < rooms.size(); ++i) order.push_back(int32_t(i));
    return order;
}

int32_t GameDataBuilder::CodeIndex(const std::string& compiledName) const
{
    // Build fills this map, so before the first Build every name throws, and names added since the
    // last one are not found.
    auto it = m_codeIndex.find(compiledName);
    if (it == m_codeIndex.end())
        throw std::invalid_argument("code \"" + compiledName +
                                    "\" is not in the compiled-code table");
    return it->second;
}

int32_t GameDataBuilder::OptionalCodeIndex(const std::string& compiledName) const
{
    return compiledName.empty() ? -1 : CodeIndex(compiledName);
}

int32_t GameDataBuilder::ObjectIndex(const std::string& name) const
{
    auto it = m_objectIndex.find(name);
    if (it == m_objectIndex.end())
        throw std::invalid_argument("there is no object named \"" + name + "\"");
    return it->second;
}

int32_t GameDataBuilder::LastInstanceId() const
{
    int64_t count = 0;
    for (const GameDataRoom& room : rooms) count += int64_t(room.instances.size());
    // With a counter of 100000 and two rooms of three instances this is 100006; without instances
    // it is the counter itself.
    return int32_t(header.firstInstanceId + count);
}

std::vector<uint8_t> GameDataBuilder::Build() const
{
    // The first of equal names wins, as the runner's lookups would have it.
    m_codeIndex.clear();
    // try_emplace leaves an existing key alone. A repeated name still takes up its position, so
    // later indices do not shift.
    for (size_t i = 0; i < codeNames.size(); ++i) m_codeIndex.try_emplace(codeNames[i], int32_t(i));
    // With two table names the first bytecode entry is index 2. Adding these second is what lets
    // the table win over a bytecode entry of the same name.
    for (size_t k = 0; k < bytecode.size(); ++k)
        m_codeIndex.try_emplace(bytecode[k].name, int32_t(codeNames.size() + k));
    if (!bytecode.empty() && header.formatVersion < 15)
        throw std::invalid_argument("bytecode needs format version 15 or above");
    m_objectIndex.clear();
    for (size_t i = 0; i < objects.size(); ++i) m_objectIndex.try_emplace(objects[i].name, int32_t(i));

    DataOutput out;
    for (const ChunkWriter& writer : GameData_ChunkWriters()) {
        // A null test means the chunk is always written, as with GEN8 and STRG.
        if (writer.present && !writer.present(*this)) continue;
        uint32_t head = out.BeginChunk(GameData_Tag(writer.tag));
        writer.write(*this, out);
        out.EndChunk(head);
    }
    // These follow STRG, the last chunk of the table.
    for (const RawChunk& chunk : m_rawChunks) {
        uint32_t head = out.BeginChunk(chunk.tag);
        out.Bytes(chunk.data);
        out.EndChunk(head);
    }
    return out.Finish();
}

namespace {

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    // Keeping the temporary in the target's folder lets the rename replace the target without
    // copying across file systems.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + temporary;
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It can fail itself,
    // since buffered bytes may reach the disk only then.
    written = std::fclose(file) == 0 && written;
    std::error_code renameError;
    if (written) std::filesystem::rename(temporary, path, renameError);
    // After a failed write the rename is skipped and renameError stays clear, so both must be
    // tested.
    if (!written || renameError) {
        // The error code is reused only to keep remove from throwing; its result is not looked at.
        std::filesystem::remove(temporary, renameError);
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool GameDataBuilder::WriteExternalPages(const std::string& path, std::string* error) const
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const GameDataTexturePage& page : textures.pages) {
        if (page.externalFile.empty()) continue;
        const std::filesystem::path file = folder / page.externalFile;
        std::error_code ignored;
        // A failure here is left for fopen to show, as the file then cannot be created.
        std::filesystem::create_directories(file.parent_path(), ignored);
        FILE* out = std::fopen(file.c_str(), "wb");
        bool written = out && std::fwrite(page.image.data(), 1, page.image.size(), out) == page.image.size();
        if (out) written = std::fclose(out) == 0 && written;
        if (!written) {
            *error = "cannot write " + file.string();
            return false;
        }
    }
    return true;
}

bool GameDataBuilder::Write(const std::string& path, std::string* error) const
{
    // Build finishes before WriteWhole opens anything, so an exception for an unknown name leaves
    // the disk untouched. It passes through to the caller and does not set *error.
    if (!WriteWhole(path, Build(), error) || !WriteExternalPages(path, error)) return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Group 0 is skipped because its sounds are in the data file's own AUDO chunk. A named group
    // without sounds still gets a file, with a count of 0.
    for (size_t g = 1; g < audioGroups.size(); ++g) {
        const std::string name = "audiogroup" + std::to_string(g) + ".dat";
        if (!WriteWhole((folder / name).string(), BuildAudioGroupFile(int32_t(g)), error)) return false;
    }
    return true;
}
