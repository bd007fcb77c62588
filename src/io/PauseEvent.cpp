// The pause event of a deactivated window: registered by the window
// procedure, it pauses the next frame and is let go of on the one after.
#include "io/PauseEvent.h"

#include "host/Console.h"

namespace {
bool g_registered = false;
bool g_paused = false;
}  // namespace

void PauseEvent_Register() { g_registered = true; }

void PauseEvent_Update()
{
    if (g_registered) {
        g_registered = false;
        g_paused = true;
        MainConsole.Output("Pause event has been registered for this frame\n");
    } else if (g_paused) {
        g_paused = false;
        MainConsole.Output("Pause event has been unregistered\n");
    }
}

bool PauseEvent_Paused() { return g_paused; }
