// The game behind fuzz_audio_decode's audio-group inputs: group 1 holds
// four sounds whose entries are 0, 1, 2 and 5 of the group file (so an
// entry past a short table is tried too); its file is the fuzzed input.
#pragma once
#include "GameData_Builder.h"

inline GameDataBuilder FuzzAudioGroupGame()
{
    GameDataBuilder game;
    game.rooms.emplace_back().name = "room_start";
    // Its options turn audio on, so the groups are read and the sounds play.
    game.options = GameDataOptions{};
    game.audioGroups = {"audiogroup_default", "audiogroup_fuzz"};
    const int32_t entries[4] = {0, 1, 2, 5};
    for (int i = 0; i < 4; ++i) {
        GameDataSound& sound = game.sounds.emplace_back();
        sound.name = "snd_" + std::to_string(i);
        sound.group = 1;
        sound.bytes = GameData_SineWav(300.0 + 100.0 * i, 0.01 * (i + 1), 22050, 0.5);
        sound.audioIndex = entries[i];
    }
    return game;
}
