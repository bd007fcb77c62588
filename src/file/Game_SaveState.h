// Game save-states: a snapshot of the running game written into a byte
// buffer (and, for game_save, into a file of the save area), and the queue
// of one pending load that the next game step restores before anything
// else runs.
//
// Layout, little-endian with no padding: the header (marker 852, then the
// game values), the globals, the cameras, the rooms (s32 slot count, s32
// instance id counter, s32 tile id counter, per slot an s32 present flag
// and the room's own data), the virtual keys (marker 852, s32 count, per
// record two s16 and ten s32).
//
// The game values, cameras, rooms and virtual keys belong to layers above
// this one; they take part through the hooks their owners install. A
// section whose hooks are missing is written empty and, on reading, leaves
// what it would restore as it is.
//
// Counts are checked against the bytes left before anything is restored
// from them: a count the data cannot hold refuses the load with a warning.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

struct SaveStateHeader {
    int32_t gameId = 0;
    int32_t room = -1;
    int32_t pendingRoom = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false;
    bool showScoreSet = false;
    std::string captionScore;
    int32_t lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0;
    bool showHealth = false;
    std::string captionHealth;
    int32_t cursorSprite = -1;
    int32_t stepCount = 0;
    bool drawEvents = true;
};

struct SaveStateVirtualKey {
    int16_t flags = 0;  // bit 0 in use, bit 1 shown
    int16_t slot = 0;
    int32_t values[10] = {};  // x, y, right, bottom, width, height, two states, key, state
};

struct SaveStateHooks {
    void (*getHeader)(SaveStateHeader* out) = nullptr;
    void (*setHeader)(const SaveStateHeader& header) = nullptr;
    void (*writeCameras)(IBuffer* buffer) = nullptr;
    bool (*readCameras)(IBuffer* buffer) = nullptr;
    // Rooms: slot count, present slots, the two id counters, one room's
    // data; on reading, the owner clears the old rooms (beginLoad), reads
    // each present slot (readRoom) and makes the header's room current
    // (endLoad).
    int32_t (*roomSlots)() = nullptr;
    bool (*roomPresent)(int32_t slot) = nullptr;
    void (*writeRoom)(int32_t slot, IBuffer* buffer) = nullptr;
    int32_t (*instanceIdCounter)() = nullptr;
    int32_t (*tileIdCounter)() = nullptr;
    void (*beginLoad)(int32_t slots, int32_t instanceIdCounter, int32_t tileIdCounter) = nullptr;
    bool (*readRoom)(int32_t slot, IBuffer* buffer, bool current) = nullptr;
    void (*endLoad)(int32_t currentRoom) = nullptr;
    void (*getVirtualKeys)(std::vector<SaveStateVirtualKey>* out) = nullptr;
    void (*setVirtualKeys)(const std::vector<SaveStateVirtualKey>& keys) = nullptr;
};
SaveStateHooks& SaveState_Hooks();

void SaveState_WriteHeader(IBuffer* buffer);
bool SaveState_ReadHeader(IBuffer* buffer);
bool SaveState_ReadRooms(IBuffer* buffer);
void SaveState_WriteVirtualKeys(IBuffer* buffer);
bool SaveState_ReadVirtualKeys(IBuffer* buffer);

// The whole layout at the buffer's position.
void Game_SaveToBuffer(IBuffer* buffer);
// game_save: the layout written as a file of the save area.
void Game_SaveToFile(const char* name);
// game_load: reads the file (save area first, then the bundle) and queues
// it; a second load while one is queued is refused with a warning.
void Game_LoadFromFile(const char* name);
// game_save_buffer: the layout at the position of a script's buffer; false
// when the index names no buffer.
bool Game_SaveToBufferIndex(int32_t index);
// game_load_buffer: queues a script's buffer (which stays the script's);
// false when a load is queued or the index names no buffer.
bool Game_LoadFromBufferIndex(int32_t index);

// Whether a load waits for the next game step.
bool Game_LoadQueued();
// First work of each game step: restores the game state from a queued load,
// if any; true when one was applied.
bool Game_RunQueuedLoad();
// Drops a queued load (shutdown, tests).
void Game_ClearQueuedLoad();
