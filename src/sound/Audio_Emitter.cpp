// The emitter table and each emitter's voice list.
#include "sound/Audio_Emitter.h"

#include "host/Console.h"
#include "sound/Audio_Voice.h"

namespace {

int32_t g_falloffModel = 0;

}  // namespace

void CEmitter::AddVoice(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (!entry || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CEmitter::RemoveVoice(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (entry == voice) {
            entry = nullptr;
            voice->emitter = nullptr;
            return;
        }
    }
}

std::vector<std::unique_ptr<CEmitter>>& Audio_Emitters()
{
    static std::vector<std::unique_ptr<CEmitter>> table;
    return table;
}

CEmitter* Audio_GetEmitter(int32_t index)
{
    auto& table = Audio_Emitters();
    if (index < 0 || size_t(index) >= table.size()) return nullptr;
    return table[size_t(index)].get();
}

int32_t Audio_GetFalloffDistanceModel()
{
    if (g_falloffModel == 0) return 0;
    if (g_falloffModel >= 1 && g_falloffModel <= 8) return 0xD000 + g_falloffModel;
    DebugConsole.Output("Audio falloff is an unknown model\n");
    return -1;
}

void Audio_SetFalloffModel(int32_t model) { g_falloffModel = model; }
