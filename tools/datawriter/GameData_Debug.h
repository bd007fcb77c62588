// The debug companion file (".vxdebug") beside a game data file: "DBGI",
// "SCPT" and "INST" as the runner reads them (src/data/Debug_Companion.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DebugCompanionCode {
    std::string name;
    std::string source;  // empty: none
    // {code offset, code-point position in source}, by offset.
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

struct DebugCompanionSource {
    // One debug record per code entry, named after it (code index order):
    // the compiled entries, then the bytecode entries (below).
    std::vector<std::string> codeNames;
    // Texts of the creation codes of instances placed in rooms.
    std::vector<std::string> instanceCode;
    // The bytecode entries, with their sources and line pairs.
    std::vector<DebugCompanionCode> bytecode{};
};

std::vector<uint8_t> GameData_BuildDebugCompanion(const DebugCompanionSource& source);
// The companion's path for a game file path (its extension replaced).
std::string GameData_DebugCompanionPath(const std::string& gamePath);
bool GameData_WriteDebugCompanion(const std::string& gamePath, const DebugCompanionSource& source, std::string* error);
