// Fuzzes the debugger's packet handler: the input is cut into packets (a
// u16 body length, a command byte, then the body), each handed whole to
// the handler as the debug server would, with a fake connection whose
// replies are checked for their framing and dropped. No read may pass a
// packet, and every reply must say its own length. One data structure of
// each kind waits at index 0, so that the contents and edit commands reach
// real elements, and a buffer for the page command. The interpreter is
// started first, as the runner starts it before it opens the debug server:
// watches and conditions run their code, under an instruction budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/Debug_Link.h"
#include "Fuzz_Debug.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Exec.h"
#include "debug/VM_Main.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "instance/CInstance.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"

namespace {

#ifdef RUNNER_FUZZ_BUDGET
constexpr int64_t kInstructionBudget = 50000;
#endif

int CheckReply(NetSocket*, const void* bytes, size_t size)
{
    uint32_t header[2];
    if (size < 8) std::abort();
    std::memcpy(header, bytes, 8);
    if (header[0] != Debug_PacketMagic || header[1] != size) std::abort();
    return int(size);
}

// Made once: edits only replace elements, so nothing grows from run to run.
void MakeDataStructures()
{
    static bool made = false;
    if (made) return;
    made = true;
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "text");
    RValue real = RValue_Undefined();
    real.InitReal(1.5);
    auto* list = new CDS_List;
    auto* map = new CDS_Map;
    auto* stack = new CDS_Stack;
    auto* queue = new CDS_Queue;
    auto* priority = new CDS_Priority;
    for (int i = 0; i < 60; ++i) {
        const RValue* value = i % 2 ? &text : &real;
        RValue key = RValue_Undefined();
        key.InitReal(i);
        list->Add(value);
        map->Add(&key, value);
        stack->Push(value);
        queue->Enqueue(value);
        priority->Add(value, i % 3 ? &real : &text);
    }
    DsList_Table().Add(list);
    DsMap_Table().Add(map);
    DsStack_Table().Add(stack);
    DsQueue_Table().Add(queue);
    DsPriority_Table().Add(priority);
    DsGrid_Table().Add(new CDS_Grid(30, 20));
    RValue_ReleaseRefs(&text);
    // A script buffer for the page command: three pages, the last one short.
    Buffer_Create(3000, BUFFER_WRAP, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (VM_Init(), true);
    (void)started;
    Debug_SetSendHook(CheckReply);
    MakeDataStructures();
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = kInstructionBudget;
#endif
    IBuffer reply(131072, BUFFER_GROW, 1);
    size_t at = 0;
    while (at + 3 <= size) {
        size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        const uint32_t command = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        // Exactly the packet's bytes, so a read past it is caught.
        std::vector<uint8_t> packet(16 + length);
        const uint32_t header[4] = {Debug_PacketMagic, 44, uint32_t(packet.size()), command};
        std::memcpy(packet.data(), header, 16);
        if (length) std::memcpy(packet.data() + 16, data + at, length);
        at += length;
        reply.Seek(0, 0);
        ProcessDebugPacket(nullptr, &reply, packet.data(), packet.size());
    }
    Debug_SetSendHook(nullptr);
    // Every evaluation gave back the state it interrupted.
    if (VM_Running() || VMStackPool_Used() != 0 || GCRootStack_Depth() != 0 || Debug_Evaluating()) __builtin_trap();
    FuzzDebug_ForgetEvaluations();
    return 0;
}
