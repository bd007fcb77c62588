// What fuzz_bytecode and its seed writer share: the input's layout and the
// names its code may call.
//
// Input: byte 0 picks the number of code entries (1 + byte % 4); each entry
// is {u16 length (little-endian), u8 declared argument count, u8 flags,
// length code bytes}. Entry 0 runs as the event; entries 1.. are the
// scripts of slots 0.. (ids 100000..). Calls name builtins by their index
// in kFuzzBuiltinNames; variables are self/local/global names 100000 up to
// 100000 + kFuzzVariableCount - 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kFuzzBuiltinNames[] = {
    "@@try_hook@@", "@@try_unhook@@", "fz_throw", "fz_fail", "fz_text", "fz_count", "fz_method", "fz_stack",
    "@@finish_finally@@",
};
inline constexpr int32_t kFuzzBuiltinCount = int32_t(sizeof kFuzzBuiltinNames / sizeof kFuzzBuiltinNames[0]);
inline constexpr int32_t kFuzzVariableCount = 64;
inline constexpr int32_t kFuzzMaxEntries = 4;

struct FuzzCodeEntry {
    std::vector<uint8_t> code;
    uint8_t arguments = 0;
    uint8_t flags = 0;
};

inline std::vector<uint8_t> FuzzBytecode_Pack(const std::vector<FuzzCodeEntry>& entries)
{
    std::vector<uint8_t> out;
    out.push_back(uint8_t(entries.size() - 1));
    for (const FuzzCodeEntry& e : entries) {
        out.push_back(uint8_t(e.code.size()));
        out.push_back(uint8_t(e.code.size() >> 8));
        out.push_back(e.arguments);
        out.push_back(e.flags);
        out.insert(out.end(), e.code.begin(), e.code.end());
    }
    return out;
}

// False when the bytes end inside an entry.
inline bool FuzzBytecode_Unpack(const uint8_t* data, size_t size, std::vector<FuzzCodeEntry>* entries)
{
    if (size < 1) return false;
    const int count = 1 + data[0] % kFuzzMaxEntries;
    size_t at = 1;
    for (int i = 0; i < count; ++i) {
        if (size - at < 4) return false;
        FuzzCodeEntry e;
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        e.arguments = data[at + 2];
        e.flags = data[at + 3];
        at += 4;
        if (size - at < length) return false;
        e.code.assign(data + at, data + at + length);
        at += length;
        entries->push_back(std::move(e));
    }
    return true;
}
