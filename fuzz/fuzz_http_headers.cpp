// libFuzzer target: any bytes as a response's header text (status lines,
// lines without ": ", huge lines, NULs: the text ends at the first) through
// Http_ParseResponseHeaders into a request's map. The map never holds more
// entries than the text has lines, every key and value came from the text,
// and the record and its map go without a leak.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Error.h"
#include "script/RefString.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    Error_State().headless = true;
    Error_State().showDialogs = false;
    AsyncMapService& maps = Async_MapService();
    maps.create = [] { return CreateDsMap(0); };
    maps.destroy = DsMap_DestroyByIndex;
    maps.addString = [](int32_t map, const char* key, const char* value) { DsMap_AddStringByIndex(map, key, value); };
    maps.addReal = [](int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); };
    maps.lock = DsMutex_Enter;
    maps.unlock = DsMutex_Leave;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const std::string original(text.data());
    size_t lines = 1;
    for (char c : original) lines += c == '\r' || c == '\n';

    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    auto* record = new HTTP_REQ_CONTEXT("http://fuzz/", 0, nullptr, nullptr, nullptr, false);
    Http_ParseResponseHeaders(record, text.data());
    CDS_Map* map = DsMap_GetByIndex(record->resultMap);
    if (!map || size_t(map->Size()) > lines) __builtin_trap();
    map->ForEach([&](const DsMapEntry& e) {
        const char* key = RValue_StringText(&e.key);
        const char* value = RValue_StringText(&e.value);
        if (!key || !value || original.find(std::string(key) + ": ") == std::string::npos) __builtin_trap();
        if (original.find(value) == std::string::npos) __builtin_trap();
    });
    const int32_t index = record->resultMap;
    Http_RemoveRequest(record);
    if (DsMap_GetByIndex(index)) __builtin_trap();
    return 0;
}
