// The rollback session's backend: the object that drives a rollback game.
// The session calls (Rollback_Session.h) forward every request of the
// builtins and of the frame driver to one of its operations; it talks back
// to the game through the session listener.
//
// Two backends exist: SinglePlayerBackend (one local player, no rollback)
// and ReplayCheckBackend (the local sync test, Rollback_SyncTest.h). There
// is no networked backend.
#pragma once
#include <cstdint>

#include "rollback/Rollback_FrameInput.h"

class SessionListener;

// Results of the backend operations.
enum RollbackResult : int32_t {
    kRollbackOK = 0,
    kRollbackNoSession = 1,         // answered by the session calls, never by a backend
    kRollbackPlayerOutOfRange = 3,
    kRollbackUnsupported = 5,
    kRollbackNotRunning = 6,        // input given before the game runs
    kRollbackNotAllowed = 11,       // preferences off, game running, or start before the preferences
    kRollbackPrefsTooLarge = 14,    // preferences above 800 bytes
};

constexpr int32_t kRollbackPrefsMax = 800;

// Given to RegisterPlayer: kind (0 local, 1 remote; not read by the backends
// here) and the player's number counted from 1.
struct RollbackPlayer {
    int32_t kind = 0;
    int32_t number = 1;
};

// The session's report area, filled after every tick (no backend here
// writes the counters), and the two figures the state save writes.
struct RollbackSessionStats {
    int32_t counters[8] = {};
    int32_t savedInstanceBytes = 0;
    int32_t savedInstanceCount = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Tick() { return kRollbackOK; }
    virtual int32_t RegisterPlayer(const RollbackPlayer& player, int32_t* handle) = 0;
    virtual int32_t MergeLocalInput(int32_t handle, const uint8_t* input, int32_t size) = 0;
    virtual int32_t ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t EndFrame() { return kRollbackOK; }
    // Reserved slots: nothing calls them.
    virtual int32_t SpareA() { return kRollbackOK; }
    virtual int32_t SpareB() { return kRollbackOK; }
    virtual int32_t SetInputFrameDelay(int32_t) { return kRollbackUnsupported; }
    virtual int32_t SpareC() { return kRollbackUnsupported; }
    virtual int32_t SpareD() { return kRollbackUnsupported; }
    virtual int32_t SpareE() { return kRollbackUnsupported; }
    virtual int32_t SetRandomInput(bool) { return kRollbackUnsupported; }
    virtual int32_t SyncOnFrame(int32_t) { return kRollbackUnsupported; }
    virtual int32_t StartGame() { return kRollbackUnsupported; }
    virtual int32_t SendChat(const char*, int32_t) { return kRollbackUnsupported; }
    virtual int32_t SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return kRollbackUnsupported; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t) { return kRollbackUnsupported; }
    virtual int32_t SpareF() { return kRollbackUnsupported; }
    virtual int32_t SetExtraNetworkLatency(int32_t) { return kRollbackUnsupported; }
    // A frame number, not a result.
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void FillReport(RollbackSessionStats*) {}
};

// What the two local backends share: the start conditions, the running
// event, chat and the preferences.
class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs);
    int32_t Tick() override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t receiver) override;
    int32_t SetPlayerPrefs(const uint8_t* data, int32_t size) override;

    bool Running() const { return m_running; }

protected:
    int32_t SendPrefs(const uint8_t* data, int32_t size, int32_t player);
    // Bytes of a player's input that fit its area; logs the cut once.
    int32_t Fit(int32_t size);

    SessionListener* m_listener;
    bool m_running = false;
    bool m_manualStart;
    bool m_usePrefs;
    bool m_prefsSent = false;
    bool m_startRequested = false;
    bool m_cutLogged = false;
};

// One local player, no rollback: collects the local input, runs once the
// start conditions hold and counts frames.
class SinglePlayerBackend final : public LocalBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);
    int32_t RegisterPlayer(const RollbackPlayer& player, int32_t* handle) override;
    int32_t MergeLocalInput(int32_t handle, const uint8_t* input, int32_t size) override;
    int32_t ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t EndFrame() override;
    int32_t SyncOnFrame(int32_t) override { return kRollbackOK; }
    int32_t GetConfirmedFrame() override { return m_frame; }

    const FrameInputBlock& Input() const { return m_input; }

private:
    int32_t m_frame = -1;
    FrameInputBlock m_input;
};
