// The engine's session listener: how the rollback core saves, loads, logs
// and compares the state of the game's managed instances (Rollback_State.h,
// Rollback_Diff.h). One object serves the whole run
// (Rollback_GetSessionListener).
//
// Blocks it hands out are arrays of new[]; FreeBuffer takes any of them
// back. Main thread only.
#pragma once
#include "rollback/Rollback_Listener.h"

namespace Rollback {

class DVSessionListener : public SessionListener {
public:
    bool SaveState(uint8_t** state, int32_t* length, int32_t** ids, int32_t* idBytes) override;
    bool CompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) override;
    bool LoadState(const uint8_t* state, int32_t length, const int32_t* ids, int32_t idBytes) override;
    bool DecompressState(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) override;
    // Summary and hex dump on the debug console; the file name is not used.
    bool LogState(const char* fileName, const uint8_t* state, int32_t length) override;
    bool CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                       int32_t secondLength) override;
    void* AllocateBuffer(uint32_t size) override;
    void FreeBuffer(void* block) override;
    // One more frame of the game, through the installed frame step.
    bool AdvanceFrame() override;
    bool OnEvent(const SessionEvent& event) override;
    bool AllPlayersReady() override;
};

}  // namespace Rollback

Rollback::DVSessionListener* Rollback_GetSessionListener();

// The frame step AdvanceFrame runs (the rollback frame sync); false when no
// step is installed or the frame was not completed.
using RollbackAdvanceHook = bool (*)();
void Rollback_SetAdvanceHook(RollbackAdvanceHook hook);
// What OnEvent hands session events to (the session state and the scripts'
// rollback events); without one events are accepted and dropped.
using RollbackEventHook = bool (*)(const SessionEvent& event);
void Rollback_SetEventHook(RollbackEventHook hook);
