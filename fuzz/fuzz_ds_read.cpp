// libFuzzer target: any text through the six data-structure readers (and
// the plain-text map form), then written back. Byte 0 picks the reader and
// the legacy flag; the rest, cut at its first NUL, is the text. Whatever the
// text, a reader answers true or false and leaves a container that writes,
// clears and destroys without a fault or a leak.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Object_Table.h"

namespace {

template <class T>
void Run(T* container, const char* text, bool legacy)
{
    container->Read(text, legacy);
    MemoryManager::Free(container->Write());
    delete container;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    Error_State().headless = true;
    Error_State().showDialogs = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (data[0] & 0x80) != 0;
    switch (data[0] % 6) {
    case 0: Run(new CDS_List, text.c_str(), legacy); break;
    case 1: Run(new CDS_Stack, text.c_str(), legacy); break;
    case 2: Run(new CDS_Queue, text.c_str(), legacy); break;
    case 3: Run(new CDS_Priority, text.c_str(), legacy); break;
    case 4: Run(new CDS_Grid(0, 0), text.c_str(), legacy); break;
    default: {
        auto* map = new CDS_Map;
        map->Read(text.c_str());
        MemoryManager::Free(map->Write());
        delete map;
        break;
    }
    }
    DsAll_Destroy();
    GCObjectTable_FreeAll();
    return 0;
}
