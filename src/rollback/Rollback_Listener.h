// The session listener: the only way the rollback core (backends, saved-frame
// ring) reaches the game. It saves the game state into a block of bytes,
// loads it back, logs and compares two states, hands out and frees blocks,
// advances the game by one frame and receives session events.
//
// Ownership: blocks handed out by SaveState, CompressState, DecompressState
// and AllocateBuffer belong to the caller, who gives them back through
// FreeBuffer. Every operation runs on the main thread.
#pragma once
#include <cstdint>
#include <cstring>

// Session event codes.
enum SessionEventCode : int32_t {
    kEventConnected = 1000,
    kEventSynchronizing = 1001,
    kEventSynchronized = 1002,
    kEventRunning = 1003,
    kEventDisconnected = 1004,
    kEventTimeSync = 1005,
    kEventInterrupted = 1006,
    kEventResumed = 1007,
    kEventGameFull = 1008,
    kEventServerAssignment = 1009,
    kEventVersionUnsupported = 1010,
    kEventUnsupportedProtocol = 1011,
    kEventGameEnded = 1012,
    kEventChat = 1013,
    kEventPreferencesSet = 1014,
    kEventLatencyTooHigh = 1015,
    kEventPlayerJoined = 1016,
};

// The 816-byte event record: the code at byte 0, then fields by code from
// byte 4. Chat: sender, receiver (-1 everyone), text of at most 128 bytes
// with its terminator at byte 12. Preferences set: player, byte size, data
// (at most 800 bytes) at byte 12. Synchronizing: player, count, total.
// Unsupported protocol carries its text from byte 5, game ended from byte 4.
struct SessionEvent {
    static constexpr int32_t kChatTextBytes = 128;
    static constexpr int32_t kPrefsBytes = 800;

    int32_t code = 0;
    uint8_t body[812] = {};

    int32_t Field(int index) const
    {
        int32_t v;
        std::memcpy(&v, body + 4 * index, sizeof v);
        return v;
    }
    void SetField(int index, int32_t v) { std::memcpy(body + 4 * index, &v, sizeof v); }
    // The data or text that starts at byte offset of the record.
    uint8_t* At(int offset) { return body + (offset - 4); }
    const uint8_t* At(int offset) const { return body + (offset - 4); }
};
static_assert(sizeof(SessionEvent) == 816);

class SessionListener {
public:
    virtual bool SaveState(uint8_t** state, int32_t* length, int32_t** ids, int32_t* idBytes) = 0;
    virtual bool CompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) = 0;
    // ids may be null (then the id-list size is not read).
    virtual bool LoadState(const uint8_t* state, int32_t length, const int32_t* ids, int32_t idBytes) = 0;
    virtual bool DecompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) = 0;
    virtual bool LogState(const char* fileName, const uint8_t* state, int32_t length) = 0;
    virtual bool CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                               int32_t secondLength) = 0;
    virtual void* AllocateBuffer(uint32_t size) = 0;
    virtual void FreeBuffer(void* block) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const SessionEvent& event) = 0;
    virtual bool AllPlayersReady() = 0;
    virtual ~SessionListener() = default;
};
