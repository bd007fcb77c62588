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
    // One more frame of the game (Rollback_SyncFrame).
    bool AdvanceFrame() override;
    bool OnEvent(const SessionEvent& event) override;
    bool AllPlayersReady() override;
};

}  // namespace Rollback

Rollback::DVSessionListener* Rollback_GetSessionListener();

// For harnesses that drive frames themselves: the frame step AdvanceFrame
// runs in place of Rollback_SyncFrame, and what OnEvent hands events to in
// place of Rollback_HandleEvent (null: the engine's own).
using RollbackAdvanceHook = bool (*)();
void Rollback_SetAdvanceHook(RollbackAdvanceHook hook);
using RollbackEventHook = bool (*)(const SessionEvent& event);
void Rollback_SetEventHook(RollbackEventHook hook);
