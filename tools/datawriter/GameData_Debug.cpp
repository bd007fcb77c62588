// Writes the debug companion file (see GameData_Debug.h).
#include "GameData_Debug.h"

#include <cstdio>
#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> GameData_BuildDebugCompanion(const DebugCompanionSource& source)
{
    std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
    Put32(out, 0);
    std::vector<DebugCompanionCode> codes;
    for (const std::string& name : source.codeNames) codes.push_back({name, "", {}});
    codes.insert(codes.end(), source.bytecode.begin(), source.bytecode.end());
    const uint32_t n = uint32_t(codes.size());
    // Places to patch with a text's offset once the texts are written.
    std::vector<std::pair<size_t, std::string>> texts;

    // DBGI: code i has record i: its name's offset, its source's offset (0:
    // none), the pair count and the pairs.
    Tag(out, "DBGI");
    const size_t dbgiSize = out.size();
    Put32(out, 0);
    Put32(out, n);
    for (uint32_t i = 0; i < n; ++i) Put32(out, i);
    Put32(out, n);
    const size_t offsets = out.size();
    for (uint32_t i = 0; i < n; ++i) Put32(out, 0);
    std::vector<size_t> records;
    for (uint32_t i = 0; i < n; ++i) {
        Patch32(out, offsets + 4 * i, uint32_t(out.size()));
        records.push_back(out.size());
        texts.emplace_back(out.size(), codes[i].name);
        Put32(out, 0);
        if (!codes[i].source.empty()) texts.emplace_back(out.size(), codes[i].source);
        Put32(out, 0);
        Put32(out, uint32_t(codes[i].pairs.size()));
        for (const auto& [offset, position] : codes[i].pairs) {
            Put32(out, uint32_t(offset));
            Put32(out, uint32_t(position));
        }
    }
    Patch32(out, dbgiSize, uint32_t(out.size() - dbgiSize - 4));

    // SCPT: the same records, one word per code entry.
    Tag(out, "SCPT");
    Put32(out, n * 4);
    for (size_t record : records) Put32(out, uint32_t(record));

    Tag(out, "INST");
    const size_t instSize = out.size();
    Put32(out, 0);
    // Each entry is the offset of a word that holds the text's offset; the
    // words follow the entries.
    const uint32_t instances = uint32_t(source.instanceCode.size());
    Put32(out, instances);
    const size_t words = out.size() + 4 * size_t(instances);
    for (uint32_t i = 0; i < instances; ++i) Put32(out, uint32_t(words + 4 * size_t(i)));
    for (const std::string& text : source.instanceCode) {
        texts.emplace_back(out.size(), text);
        Put32(out, 0);
    }
    Patch32(out, instSize, uint32_t(out.size() - instSize - 4));

    // The texts, in a chunk of their own so every chunk stays well formed.
    Tag(out, "STRG");
    const size_t strgSize = out.size();
    Put32(out, 0);
    for (const auto& [at, text] : texts) {
        Patch32(out, at, uint32_t(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    while (out.size() % 4) out.push_back(0);
    Patch32(out, strgSize, uint32_t(out.size() - strgSize - 4));
    Patch32(out, 4, uint32_t(out.size() - 8));
    return out;
}

std::string GameData_DebugCompanionPath(const std::string& gamePath)
{
    std::string path = gamePath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".vxdebug";
}

bool GameData_WriteDebugCompanion(const std::string& gamePath, const DebugCompanionSource& source, std::string* error)
{
    const std::vector<uint8_t> bytes = GameData_BuildDebugCompanion(source);
    const std::string path = GameData_DebugCompanionPath(gamePath);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) ok = std::fclose(file) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}
