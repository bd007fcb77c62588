// The sync-test backend: all players on one machine, and every simulated
// frame is at once rolled back by one frame and simulated again; the states
// of the two runs are compared by checksum. A difference means the game is
// not deterministic: both states and their differences go to the debug
// console through the listener, and the frame is reported on the standard
// error stream. The game then goes on with the re-simulated state.
//
// EndFrame is re-entered once from inside the listener's AdvanceFrame (the
// re-simulation); the rolling-back flag tells the nested call apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Frames.h"

class ReplayCheckBackend final : public LocalBackend {
public:
    ReplayCheckBackend(SessionListener* listener, const char* gameName, int32_t playerCount, int32_t inputSize,
                       bool manualStart, bool usePrefs);
    ~ReplayCheckBackend() override;

    int32_t RegisterPlayer(const RollbackPlayer& player, int32_t* handle) override;
    int32_t MergeLocalInput(int32_t handle, const uint8_t* input, int32_t size) override;
    int32_t ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t EndFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(int32_t) override;
    int32_t SetPlayerPrefsFor(const uint8_t* data, int32_t size, int32_t player) override;
    int32_t GetConfirmedFrame() override;

    const SavedFrameRing& Ring() const { return m_sync; }
    int32_t LastVerified() const { return m_lastVerified; }
    bool RollingBack() const { return m_rollingBack; }
    const FrameInputBlock& CurrentInput(int32_t player) const { return m_current[size_t(player)]; }

private:
    SavedFrameRing m_sync;
    int32_t m_playerCount;
    int32_t m_inputSize;
    int32_t m_lastVerified = 0;
    int32_t m_roomChangeFrame = -1;
    bool m_rollingBack = false;
    bool m_randomInput = true;
    std::vector<FrameInputBlock> m_current;
    std::vector<FrameInputBlock> m_last;
    struct SavedCopy {
        int32_t frame = 0;
        uint32_t checksum = 0;
        std::vector<uint8_t> state;
        std::vector<FrameInputBlock> inputs;
    } m_saved;
};
