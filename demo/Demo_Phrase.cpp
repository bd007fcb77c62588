// The demo's phrase: three notes (C, E, G, 0.15 s each) written sample by
// sample into one byte buffer at the game's start, queued as three ranges
// of that buffer in a play queue and played once; the queue hands each
// range back as it finishes.
#include <cmath>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr double kRate = 16000;
constexpr int kNoteSamples = 2400;
constexpr double kNotes[3] = {523.25, 659.25, 783.99};
// buffer_fixed, buffer_s16, audio_mono.
constexpr double kBufferFixed = 0, kBufferS16 = 4, kAudioMono = 0;

bool g_played = false;

}  // namespace

void Demo_QueuePhrase(VXObjectBase* self, VXObjectBase* other)
{
    // Once per run, and only where the buffer and queue builtins exist.
    if (g_played || b_buffer_create.Id() < 0 || b_audio_create_play_queue.Id() < 0) return;
    g_played = true;
    const ScriptVar buffer = Compiled_CallBuiltin(b_buffer_create, self, other, ScriptVar(3.0 * kNoteSamples * 2),
                                                  ScriptVar(kBufferFixed), ScriptVar(2.0));
    for (double frequency : kNotes) {
        for (int i = 0; i < kNoteSamples; ++i) {
            // A short fade at each end keeps the joins from clicking.
            const double edge = std::min(1.0, std::min(i, kNoteSamples - 1 - i) / 80.0);
            const double sample = std::round(8000.0 * edge * std::sin(2.0 * M_PI * frequency * i / kRate));
            Compiled_CallBuiltin(b_buffer_write, self, other, buffer, ScriptVar(kBufferS16), ScriptVar(sample));
        }
    }
    const ScriptVar queue = Compiled_CallBuiltin(b_audio_create_play_queue, self, other, ScriptVar(kBufferS16),
                                                 ScriptVar(kRate), ScriptVar(kAudioMono));
    for (int n = 0; n < 3; ++n)
        Compiled_CallBuiltin(b_audio_queue_sound, self, other, queue, buffer, ScriptVar(double(n * kNoteSamples * 2)),
                             ScriptVar(double(kNoteSamples * 2)));
    Compiled_CallBuiltin(b_audio_play_sound, self, other, queue, ScriptVar(0.0), ScriptVar(false));
}
