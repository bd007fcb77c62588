// The game itself under test: data/game's manifest, with the art the build
// drew, written by the data writer with this program's compiled-code table
// (the table of the runner has no test entries, so its game.win numbers
// the code otherwise), loaded and started as the runner does, with every
// builtin registered. Frames are stepped by the room fixture's Frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "RoomGame_Fixture.h"
#include "script/Script_Var.h"

class CInstance;
class VXObjectBase;

class GameTest : public RoomGameTest {
protected:
    void TearDown() override;

    // Reads and writes the game, loads it and starts it (room 0 and its
    // creation events). False, with the reason in the log, when it fails.
    bool StartGame();
    // The game as the manifest describes it (after StartGame).
    const GameDataBuilder& Game() const { return m_game; }

    // A game server that takes every message and answers none: a TCP
    // connection to a local listener nobody reads, made the session's
    // socket. Tests that play the world without a server call it after
    // StartGame, so that the game's sends (the HUD's AttackUpdate at every
    // room start) succeed instead of ending the session.
    void ConnectSink();

    // Global and instance values by name, for the checks.
    static const RValue* Global(const char* name);
    static std::string Text(const RValue& v);

private:
    GameDataBuilder m_game;
    int m_sink = -1;
};

// While it lives, every step the game reads (delta_time) lasts `micros`
// microseconds, whatever the clock says: movement and animation follow
// the frames, not the machine's speed.
class VirtualStepClock {
public:
    explicit VirtualStepClock(int64_t micros = 16667);
    ~VirtualStepClock();
    VirtualStepClock(const VirtualStepClock&) = delete;
    VirtualStepClock& operator=(const VirtualStepClock&) = delete;
    static void Set(int64_t micros);

private:
    int64_t (*m_saved)() = nullptr;
};

// Calls a builtin by name with these arguments (no self or other).
ScriptVar CallBuiltin(const char* name, std::vector<ScriptVar> args);

// The first active instance of the object, or null.
CInstance* FirstInstance(int32_t objectIndex);
