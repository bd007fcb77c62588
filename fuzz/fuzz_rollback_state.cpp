// libFuzzer target: any bytes through the game-state reader, twice: as one
// value with an empty mapping (a player-preference blob), and as a record
// list into new instances outside any room (the summary's and the differ's
// rebuild). Whatever the bytes, the reader reports and goes on: it never
// crashes, loops or allocates from a count the bytes cannot hold, and
// everything it made is freed again.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_State.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "sequence/Sequence_Tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    Error_State().headless = true;
    Error_State().showDialogs = false;
    // Reports return to the reader, as under error suppression.
    Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    {
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackDeserializer reader;
        reader.SetForeign(true);
        RValue value = RValue_Undefined();
        reader.ReadValue(&buffer, nullptr, nullptr, &value);
        reader.ResolveInstanceReferences();
        RValue_ReleaseRefs(&value);
    }
    {
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        std::vector<CInstance*> instances;
        RollbackState_RebuildInstances(&buffer, &instances);
        RollbackState_FreeInstances(&instances);
    }
    AnimCurve_FreeAll();
    GCObjectTable_FreeAll();
    Instance_ForgetPrototype();
    return 0;
}
