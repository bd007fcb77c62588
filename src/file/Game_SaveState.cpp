// Game save-states (Game_SaveState.h).
#include "file/Game_SaveState.h"

#include <memory>

#include "ds/Buffer_Table.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Memory_Manager.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/Variable_Global.h"

namespace {

// Saves the game state to a buffer and loads it back, reaching most of that state through hooks. A
// save writes header, globals, cameras, rooms and virtual keys one after another with no table of
// offsets, so the load has to read the same fields in the same order. A load is first queued, from
// a file or a script's buffer, and done later by Game_RunQueuedLoad; one can wait at a time. The
// marker below opens the header and the key section, and a mismatch there fails the load.
constexpr int32_t kMarker = 852;
// Bytes a room slot and a virtual-key record take at the least.
constexpr int64_t kRoomSlotBytes = 4;
// One word packing flags and slot plus ten 32-bit values make 44 bytes, which has to match what
// SaveState_WriteVirtualKeys writes for a key.
constexpr int64_t kVirtualKeyBytes = 4 + 10 * 4;

// The queued load: a buffer the load made itself (deleted after the load),
// or a script's buffer by index, looked up when the load runs (the script
// may delete it in between).
bool g_queued = false;
std::unique_ptr<IBuffer> g_owned;
int32_t g_queuedIndex = -1;

// The value passes through a real, which holds every 32-bit integer exactly.
void WriteS32(IBuffer* b, int32_t v)
{
    RValue r = RValue_Undefined();
    r.InitReal(double(v));
    b->Write(BUFFER_S32, &r);
}

void WriteF64(IBuffer* b, double v)
{
    RValue r = RValue_Undefined();
    r.InitReal(v);
    b->Write(BUFFER_F64, &r);
}

bool ReadS32(IBuffer* b, int32_t* out)
{
    RValue r = RValue_Undefined();
    if (b->Read(BUFFER_S32, &r) != BUFFER_OK) return false;
    *out = int32_t(r.AsReal());
    return true;
}

bool ReadF64(IBuffer* b, double* out)
{
    RValue r = RValue_Undefined();
    if (b->Read(BUFFER_F64, &r) != BUFFER_OK) return false;
    *out = r.AsReal();
    return true;
}

bool ReadFlag(IBuffer* b, bool* out)
{
    int32_t v = 0;
    if (!ReadS32(b, &v)) return false;
    *out = v != 0;
    return true;
}

bool ReadText(IBuffer* b, std::string* out)
{
    const char* text = b->ReadString();
    if (!text) return false;
    *out = text;
    return true;
}

}  // namespace

// One shared set serves saving and loading. A hook may be left unset, so each is tested before it
// is called.
SaveStateHooks& SaveState_Hooks()
{
    static SaveStateHooks hooks;
    return hooks;
}

// Without getHeader the default header is written, so the layout stays the same. The order here
// has to match ReadHeaderFields field by field.
void SaveState_WriteHeader(IBuffer* b)
{
    SaveStateHeader h;
    if (SaveState_Hooks().getHeader) SaveState_Hooks().getHeader(&h);
    WriteS32(b, kMarker);
    WriteS32(b, h.gameId);
    WriteS32(b, h.room);
    WriteS32(b, h.pendingRoom);
    WriteS32(b, h.transitionKind);
    WriteS32(b, h.score);
    WriteS32(b, h.showScore);
    WriteS32(b, h.showScoreSet);
    b->WriteString(h.captionScore.c_str());
    WriteS32(b, h.lives);
    WriteS32(b, h.showLives);
    b->WriteString(h.captionLives.c_str());
    WriteF64(b, h.health);
    WriteS32(b, h.showHealth);
    b->WriteString(h.captionHealth.c_str());
    WriteS32(b, h.cursorSprite);
    WriteS32(b, h.stepCount);
    WriteS32(b, h.drawEvents);
}

namespace {

// The header read whole before anything is set, so that a header cut
// short changes nothing.
bool ReadHeaderFields(IBuffer* b, SaveStateHeader* h)
{
    int32_t marker = 0;
    if (!ReadS32(b, &marker) || marker != kMarker) return false;
    // The && chain reads from left to right in the order written and stops at the first field that
    // fails.
    return ReadS32(b, &h->gameId) && ReadS32(b, &h->room) && ReadS32(b, &h->pendingRoom) &&
           ReadS32(b, &h->transitionKind) && ReadS32(b, &h->score) && ReadFlag(b, &h->showScore) &&
           ReadFlag(b, &h->showScoreSet) && ReadText(b, &h->captionScore) && ReadS32(b, &h->lives) &&
           ReadFlag(b, &h->showLives) && ReadText(b, &h->captionLives) && ReadF64(b, &h->health) &&
           ReadFlag(b, &h->showHealth) && ReadText(b, &h->captionHealth) && ReadS32(b, &h->cursorSprite) &&
           ReadS32(b, &h->stepCount) && ReadFlag(b, &h->drawEvents);
}

// Set by SaveState_ReadHeader and used by SaveState_ReadRooms, so the header must be read first.
int32_t g_loadedRoom = -1;

}  // namespace

bool SaveState_ReadHeader(IBuffer* b)
{
    SaveStateHeader h;
    if (!ReadHeaderFields(b, &h)) return false;
    g_loadedRoom = h.room;
    if (SaveState_Hooks().setHeader) SaveState_Hooks().setHeader(h);
    return true;
}

namespace {

// Without all three room hooks a slot count of 0 is written; the two id counters still follow,
// because the reader expects three integers.
void WriteRooms(IBuffer* b)
{
    const SaveStateHooks& hooks = SaveState_Hooks();
    const bool rooms = hooks.roomSlots && hooks.roomPresent && hooks.writeRoom;
    const int32_t slots = rooms ? hooks.roomSlots() : 0;
    WriteS32(b, slots);
    WriteS32(b, hooks.instanceIdCounter ? hooks.instanceIdCounter() : 0);
    WriteS32(b, hooks.tileIdCounter ? hooks.tileIdCounter() : 0);
    for (int32_t i = 0; i < slots; ++i) {
        const bool present = hooks.roomPresent(i);
        WriteS32(b, present);
        if (present) hooks.writeRoom(i, b);
    }
}

}  // namespace

bool SaveState_ReadRooms(IBuffer* b)
{
    int32_t slots = 0, instanceIds = 0, tileIds = 0;
    if (!ReadS32(b, &slots) || !ReadS32(b, &instanceIds) || !ReadS32(b, &tileIds)) return false;
    // Each slot needs at least its 4-byte present flag, so 40 bytes left allow 10 slots at most.
    // The test comes before beginLoad, so that hook gets no negative or impossible count.
    if (slots < 0 || slots > b->BytesLeft() / kRoomSlotBytes) {
        DebugConsole.Output("WARNING: Game load failed, %d rooms do not fit in the saved data\n", slots);
        return false;
    }
    const SaveStateHooks& hooks = SaveState_Hooks();
    if (!hooks.beginLoad || !hooks.readRoom || !hooks.endLoad) {
        // Nobody owns rooms here: the saved slots are stepped over only
        // when they are all empty (their data has no reader to size it).
        for (int32_t i = 0; i < slots; ++i) {
            int32_t present = 0;
            if (!ReadS32(b, &present) || present) return false;
        }
        return true;
    }
    hooks.beginLoad(slots, instanceIds, tileIds);
    for (int32_t i = 0; i < slots; ++i) {
        int32_t present = 0;
        if (!ReadS32(b, &present)) return false;
        if (present && !hooks.readRoom(i, b, i == g_loadedRoom)) return false;
    }
    hooks.endLoad(g_loadedRoom);
    return true;
}

// The marker is repeated here so that the reader can notice when the earlier sections were not
// read to their exact end.
void SaveState_WriteVirtualKeys(IBuffer* b)
{
    std::vector<SaveStateVirtualKey> keys;
    if (SaveState_Hooks().getVirtualKeys) SaveState_Hooks().getVirtualKeys(&keys);
    WriteS32(b, kMarker);
    WriteS32(b, int32_t(keys.size()));
    for (const SaveStateVirtualKey& k : keys) {
        // The two 16-bit words in their little-endian order: flags first.
        WriteS32(b, int32_t(uint32_t(uint16_t(k.flags)) | uint32_t(uint16_t(k.slot)) << 16));
        for (int32_t v : k.values) WriteS32(b, v);
    }
}

bool SaveState_ReadVirtualKeys(IBuffer* b)
{
    int32_t marker = 0, count = 0;
    if (!ReadS32(b, &marker) || marker != kMarker || !ReadS32(b, &count)) return false;
    // With 100 bytes left, at most two keys of 44 bytes fit. Testing the count first keeps a
    // damaged one from sizing the vector below.
    if (count < 0 || count > b->BytesLeft() / kVirtualKeyBytes) {
        DebugConsole.Output("WARNING: Game load failed, %d virtual keys do not fit in the saved data\n", count);
        return false;
    }
    std::vector<SaveStateVirtualKey> keys(static_cast<size_t>(count));
    for (SaveStateVirtualKey& k : keys) {
        int32_t words = 0;
        if (!ReadS32(b, &words)) return false;
        // Undoes the packing: 0x00020001 gives flags 1 and slot 2, and the cast to int16_t brings
        // back the sign, 0xFFFF becoming -1.
        k.flags = int16_t(uint32_t(words) & 0xFFFF);
        k.slot = int16_t(uint32_t(words) >> 16);
        for (int32_t& v : k.values)
            if (!ReadS32(b, &v)) return false;
    }
    if (SaveState_Hooks().setVirtualKeys) SaveState_Hooks().setVirtualKeys(keys);
    return true;
}

// Game_RunQueuedLoad reads these sections in the same order. Cameras are written only with a hook,
// so writeCameras and readCameras have to be set together.
void Game_SaveToBuffer(IBuffer* b)
{
    DebugLog_Add(kDebugLogFlow, "Save game");
    SaveState_WriteHeader(b);
    Variable_Global_Serialise(b);
    if (SaveState_Hooks().writeCameras) SaveState_Hooks().writeCameras(b);
    WriteRooms(b);
    SaveState_WriteVirtualKeys(b);
}

void Game_SaveToFile(const char* name)
{
    IBuffer buffer(131072, BUFFER_GROW, 1);
    Game_SaveToBuffer(&buffer);
    // The position, not the buffer's capacity, gives the length, so the unused part of the buffer
    // isn't saved.
    LoadSave_WriteSaveFile(name, buffer.Data(), buffer.Position());
}

// The file is read now, so later changes to it don't affect the queued load. When a load is
// already waiting, the block just read must be freed before returning.
void Game_LoadFromFile(const char* name)
{
    if (!name) {
        DebugConsole.Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    char path[1024] = {0};
    LoadSave_ResolveExisting(path, sizeof path, name);
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadFileRaw(path, &size);
    if (!block) {
        DebugConsole.Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    if (g_queued) {
        DebugConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        MemoryManager::Free(block);
        return;
    }
    auto buffer = std::make_unique<IBuffer>();
    buffer->WriteRaw(block, 1, size);
    MemoryManager::Free(block);
    g_owned = std::move(buffer);
    g_queued = true;
    DebugLog_Add(kDebugLogFlow, "Load game");
}

bool Game_SaveToBufferIndex(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    Game_SaveToBuffer(buffer);
    return true;
}

// Keeps the index, not the pointer, so the load uses what the buffer holds when it runs, not what
// it holds now.
bool Game_LoadFromBufferIndex(int32_t index)
{
    if (g_queued) {
        DebugConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(index)) {
        DebugConsole.Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    g_queuedIndex = index;
    g_queued = true;
    DebugLog_Add(kDebugLogFlow, "Load game");
    return true;
}

bool Game_LoadQueued() { return g_queued; }

bool Game_RunQueuedLoad()
{
    if (!g_queued) return false;
    // Cleared before the work, so a load that fails isn't tried again.
    g_queued = false;
    // A file load left its own buffer in g_owned, which goes first; otherwise the script's buffer
    // is looked up afresh.
    IBuffer* b = g_owned ? g_owned.get() : Buffer_Get(g_queuedIndex);
    g_queuedIndex = -1;
    if (!b) {
        DebugConsole.Output("WARNING: Game load failed, the queued buffer no longer exists\n");
        return false;
    }
    b->Seek(0, 0);
    const SaveStateHooks& hooks = SaveState_Hooks();
    bool ok = SaveState_ReadHeader(b) && Variable_Global_Deserialise(b);
    if (ok && hooks.readCameras) ok = hooks.readCameras(b);
    // Each section starts where the one before ended, so the first failure skips the rest.
    ok = ok && SaveState_ReadRooms(b) && SaveState_ReadVirtualKeys(b);
    g_owned.reset();
    return ok;
}

// Drops a waiting load without running it. A buffer made for a file load is freed, while a
// script's buffer is merely forgotten.
void Game_ClearQueuedLoad()
{
    g_queued = false;
    g_queuedIndex = -1;
    g_owned.reset();
}
