// The engine's session listener (see Rollback_EngineListener.h).
#include "rollback/Rollback_EngineListener.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "ds/Buffer_Codec.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "rollback/Rollback_Diff.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "script/IBuffer.h"
#include "sprite/Sprite_Table.h"

namespace {

// Read at every call of AdvanceFrame or OnEvent, so a change of hook takes effect with the next
// call although the listener itself lives on.
RollbackAdvanceHook g_advance = nullptr;
RollbackEventHook g_event = nullptr;

// A new[] copy of a codec result (a tracked block, freed here), or false
// when there is none.
bool HandOut(uint8_t* block, int32_t size, uint8_t** out, uint32_t* outLength)
{
    // A block that comes with no size must still be released, so the free precedes the failure
    // return. The out parameters stay as the caller left them.
    if (!block || size <= 0) {
        MemoryManager::Free(block);
        return false;
    }
    *out = new uint8_t[size_t(size)];
    std::memcpy(*out, block, size_t(size));
    *outLength = uint32_t(size);
    // The codec's block belongs to MemoryManager while the copy comes from new[], which is what
    // FreeBuffer's delete[] needs. Handing out the block itself would mix the two allocators.
    MemoryManager::Free(block);
    return true;
}

// A fixed buffer holding a copy of the bytes, all of them used.
void Fill(IBuffer* buffer, const uint8_t* bytes, uint32_t length)
{
    if (length) std::memcpy(buffer->Data(), bytes, length);
    // The memcpy bypasses the buffer's own accounting, so the used size is raised by hand to cover
    // the bytes just copied.
    buffer->RaiseUsedSize(int64_t(length));
}

}  // namespace

namespace Rollback {

bool DVSessionListener::SaveState(uint8_t** state, int32_t* length, int32_t** ids, int32_t* idBytes)
{
    std::vector<uint8_t> bytes;
    std::vector<int32_t> list;
    int32_t instanceBytes = 0, instanceCount = 0;
    // A failed save returns before anything is allocated or any out parameter is written.
    if (!RollbackState_Save(&bytes, &list, &instanceBytes, &instanceCount)) return false;
    // The statistics have a place only while a session exists; the save itself does not depend on
    // one.
    if (RollbackSession* session = Rollback_CurrentSession()) {
        session->stats.savedInstanceBytes = instanceBytes;
        session->stats.savedInstanceCount = instanceCount;
    }
    *state = new uint8_t[bytes.size()];
    std::memcpy(*state, bytes.data(), bytes.size());
    *length = int32_t(bytes.size());
    *ids = new int32_t[list.size()];
    // idBytes counts bytes, not ids: a list of 3 ids gives 12. LoadState takes the same unit back.
    std::memcpy(*ids, list.data(), list.size() * sizeof(int32_t));
    *idBytes = int32_t(list.size() * sizeof(int32_t));
    return true;
}

bool DVSessionListener::CompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength)
{
    // IBuffer takes a signed 32-bit size, so a length above INT32_MAX would turn negative in the
    // cast below. Empty input is refused as well.
    if (length == 0 || length > uint32_t(INT32_MAX)) return false;
    IBuffer buffer(int32_t(length), BUFFER_FIXED, 1);
    Fill(&buffer, bytes, length);
    int32_t size = 0;
    uint8_t* block = IBuffer_Compress(&buffer, 0, int64_t(length), &size);
    return HandOut(block, size, out, outLength);
}

bool DVSessionListener::LoadState(const uint8_t* state, int32_t length, const int32_t* ids, int32_t idBytes)
{
    return RollbackState_LoadState(state, length, ids, idBytes);
}

bool DVSessionListener::DecompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength)
{
    if (length == 0 || length > uint32_t(INT32_MAX)) return false;
    IBuffer buffer(int32_t(length), BUFFER_FIXED, 1);
    Fill(&buffer, bytes, length);
    int32_t size = 0;
    // Unlike the compressor, this call gets no length, only the buffer, so what Fill put there and
    // marked as used is all it has to go by.
    uint8_t* block = IBuffer_Decompress(&buffer, &size);
    return HandOut(block, size, out, outLength);
}

bool DVSessionListener::LogState(const char*, const uint8_t* state, int32_t length)
{
    DebugConsole.Output("--------------------------\n");
    RollbackState_PrintSummary(state, length, &DebugConsole);
    DebugConsole.Output("\n");
    // Rows hold 32 bytes: the line break comes after k = 31, 63 and so on, when k + 1 is a
    // multiple of 32.
    for (int32_t k = 0; k < length; ++k) {
        DebugConsole.Output("%02x ", state[k]);
        if ((k + 1) % 32 == 0) DebugConsole.Output("\n");
    }
    DebugConsole.Output("\n--------------------------\n");
    return false;
}

bool DVSessionListener::CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                                      int32_t secondLength)
{
    // A fresh context per comparison, because visited holds slot addresses. Addresses kept from an
    // earlier run could be reused by new slots, which would then be skipped as already compared.
    RollbackDiffContext context;
    RollbackState_Diff(&context, first, firstLength, second, secondLength);
    // True means that the comparison ran, not that the states are equal.
    return true;
}

void* DVSessionListener::AllocateBuffer(uint32_t size) { return new uint8_t[size]; }

void DVSessionListener::FreeBuffer(void* block) { delete[] static_cast<uint8_t*>(block); }

bool DVSessionListener::AdvanceFrame() { return g_advance ? g_advance() : Rollback_SyncFrame(); }

bool DVSessionListener::OnEvent(const SessionEvent& event)
{
    return g_event ? g_event(event) : Rollback_HandleEvent(event);
}

bool DVSessionListener::AllPlayersReady()
{
    const RollbackSessionState& s = Rollback_SessionState();
    // Once the game runs, avatars are no longer looked at, so a player who joins later cannot turn
    // the answer back to false.
    if (s.gameRunning) return true;
    // Every player's avatar must be there: a sprite of more than one pixel.
    for (const auto& entry : s.playerInstances) {
        const auto info = s.playerInfo.find(entry.first);
        // A player who is listed but has no info entry yet counts as not ready.
        if (info == s.playerInfo.end()) return false;
        const CSprite* sprite = Sprite_Data(info->second.avatarSprite);
        // Both sides must be 1 for a refusal: 1 by 1 is not ready, 1 by 2 passes.
        if (!sprite || (sprite->width == 1 && sprite->height == 1)) return false;
    }
    // Also reached when playerInstances is empty, since the loop then has nobody to wait for.
    return true;
}

}  // namespace Rollback

Rollback::DVSessionListener* Rollback_GetSessionListener()
{
    // Built on the first call and kept until the process ends, so callers borrow the pointer and
    // must not delete it.
    static Rollback::DVSessionListener listener;
    return &listener;
}

void Rollback_SetAdvanceHook(RollbackAdvanceHook hook) { g_advance = hook; }
void Rollback_SetEventHook(RollbackEventHook hook) { g_event = hook; }
